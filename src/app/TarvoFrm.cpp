#include "app/TarvoFrm.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/ConfirmPasswordForm.h"
#include "db/MSDataSets.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Filer.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Strings.h"
#include "platform/core/TypInfo.h"
#include "platform/gui/Button.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Label.h"
#include "util/WindowUtils.h"

namespace app {

TfrmTarvo* frmTarvo = nullptr;

namespace {

const char* const kNoInputNeeded = "(不需要输入)";

// The stored form (res/TarvoFrm.dfm), compiled in.
#include "TarvoFrmForm.inc"

}  // namespace

TfrmTarvo::TfrmTarvo(core::TComponent* owner) : ui::TSkinForm(owner) {
    ReadStoredForm();
    flow_ = std::make_unique<TPasswordFlow>(*dbTarvo, *qryTarvo,
                                            [this](const std::function<void()>& step) { RunStep(step); });
}

TfrmTarvo::~TfrmTarvo() = default;

void TfrmTarvo::BeforeDestruction() {
    step_.Wait();
    ui::TSkinForm::BeforeDestruction();
}

void TfrmTarvo::ReadStoredForm() {
    // The reader creates each component with this window as owner and
    // parent, sets the fields above by name, binds the events to the
    // methods registered below, and calls Loaded once all are read (a
    // database stored as connected opens there).
    core::ReadComponentFromText(*this, std::string_view(kTarvoFrmForm, sizeof kTarvoFrmForm), "TarvoFrm.dfm");
}

namespace {

const bool registered = core::RegisterClass<TfrmTarvo>("TfrmTarvo", "TSkinForm", [](auto& c) {
    c.Field("lblOldTarvo", &TfrmTarvo::lblOldTarvo);
    c.Field("lblNewTarvo", &TfrmTarvo::lblNewTarvo);
    c.Field("edtOldTarvo", &TfrmTarvo::edtOldTarvo);
    c.Field("edtNewTarvo", &TfrmTarvo::edtNewTarvo);
    c.Field("btnOk", &TfrmTarvo::btnOk);
    c.Field("btnClose", &TfrmTarvo::btnClose);
    c.Field("dbTarvo", &TfrmTarvo::dbTarvo);
    c.Field("qryTarvo", &TfrmTarvo::qryTarvo);
    c.Method("FormCreate", &TfrmTarvo::FormCreate);
    c.Method("FormClose", &TfrmTarvo::FormClose);
    c.Method("btnOkClick", &TfrmTarvo::btnOkClick);
    c.Method("btnCloseClick", &TfrmTarvo::btnCloseClick);
});

}  // namespace

void TfrmTarvo::FormCreate(core::TObject*) {
    util::TrimSystemMenu(*this, true);
    bool connected = false;
    try {
        connected = flow_->ConnectServer(true, std::string());
    } catch (const core::EAbort&) {
        return;  // closed meanwhile
    }
    if (connected) {
        // The note must stay readable, so the field no longer masks its text.
        edtOldTarvo->SetPasswordChar(0);
        edtOldTarvo->SetText(kNoInputNeeded);
        edtOldTarvo->SetEnabled(false);
    }
}

void TfrmTarvo::FormClose(core::TObject*, gui::TCloseAction&) {
    if (step_.Running()) {
        givingUp_ = true;
        return;
    }
    dbTarvo->Close();
}

void TfrmTarvo::btnOkClick(core::TObject*) {
    // Also what keeps Enter or a click queued during a step from starting
    // a second change.
    if (busy_ || step_.Running()) return;
    givingUp_ = false;
    busy_ = true;
    // Disabling the focused OK would pass the focus on to Close, where the
    // Enter of a user who means OK again would close the window; the new
    // password's field takes it instead, where Enter does nothing.
    const bool okFocused = ActiveControl() == btnOk;
    if (okFocused && edtNewTarvo->CanFocus()) edtNewTarvo->SetFocus();
    btnOk->SetEnabled(false);
    const core::ScopeExit done([this, okFocused] {
        busy_ = false;
        btnOk->SetEnabled(true);
        if (okFocused && !givingUp_ && btnOk->CanFocus()) btnOk->SetFocus();
    });
    try {
        flow_->ChangePassword(*this, edtOldTarvo->Text(), edtNewTarvo->Text());
    } catch (const core::EAbort&) {
        // The window was closed during a step: there is no one to tell.
    }
}

void TfrmTarvo::RunStep(const std::function<void()>& step) {
    step_.Run(step, [this] { return givingUp_; });
}

void TfrmTarvo::btnCloseClick(core::TObject*) { Close(); }

TfrmConfirmPassword* TfrmTarvo::ConfirmationBox() const { return confirming_ ? confirmBox_.get() : nullptr; }

std::optional<std::string> TfrmTarvo::ConfirmNewPassword() {
    if (!confirmBox_) {
        confirmBox_.reset(new TfrmConfirmPassword(nullptr));
        confirmBox_->AfterConstruction();
    }
    confirming_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{confirming_};
    return confirmBox_->Ask();
}

void TfrmTarvo::ConfirmationMismatch() { util::AppMessageBox(kConfirmationMismatch, util::mkWarning, 0); }

void EndIfStepRunning(const TfrmTarvo* form) {
    if (form == nullptr || !form->StepRunning()) return;
    std::fflush(nullptr);
    std::_Exit(0);
}

void TfrmTarvo::ShowResult(bool succeeded, const std::string& text) {
    util::AppMessageBox(text, succeeded ? util::mkInformation : util::mkError, 0);
}

}  // namespace app
