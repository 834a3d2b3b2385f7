#include "app/TarvoFrm.h"

#include <string_view>

#include "app/ConfirmPasswordForm.h"
#include "db/MSDataSets.h"
#include "platform/core/Filer.h"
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
    flow_ = std::make_unique<TPasswordFlow>(*dbTarvo, *qryTarvo);
}

TfrmTarvo::~TfrmTarvo() = default;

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
    if (flow_->ConnectServer(true, std::string())) {
        // The note must stay readable, so the field no longer masks its text.
        edtOldTarvo->SetPasswordChar(0);
        edtOldTarvo->SetText(kNoInputNeeded);
        edtOldTarvo->SetEnabled(false);
    }
}

void TfrmTarvo::FormClose(core::TObject*, gui::TCloseAction&) { dbTarvo->Close(); }

void TfrmTarvo::btnOkClick(core::TObject*) {
    flow_->ChangePassword(*this, edtOldTarvo->Text(), edtNewTarvo->Text());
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

void TfrmTarvo::ShowResult(bool succeeded, const std::string& text) {
    util::AppMessageBox(text, succeeded ? util::mkInformation : util::mkError, 0);
}

}  // namespace app
