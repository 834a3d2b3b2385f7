#include "app/TarvoFrm.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "app/ConfirmPasswordForm.h"
#include "db/MSDataSets.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/StringList.h"
#include "platform/core/Strings.h"
#include "platform/gui/Button.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Label.h"
#include "util/WindowUtils.h"

namespace app {

TfrmTarvo* frmTarvo = nullptr;

namespace {

const char* const kNoInputNeeded = "(不需要输入)";

// The old and new passwords are never shown as typed.
constexpr char32_t kPasswordChar = U'*';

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
    // The form reader creates every component with its owner and parent
    // first; while loading, a component only stores what it is given and
    // acts on it in Loaded (a database stored as connected opens there).
    lblOldTarvo = new gui::TLabel(this);
    lblNewTarvo = new gui::TLabel(this);
    edtOldTarvo = new gui::TEdit(this);
    edtNewTarvo = new gui::TEdit(this);
    btnOk = new gui::TButton(this);
    btnClose = new gui::TButton(this);
    dbTarvo = new db::TMSDatabase(this);
    // After dbTarvo, so that its name finds the database.
    qryTarvo = new db::TMSQuery(this);
    for (gui::TControl* control : std::initializer_list<gui::TControl*>{
             lblOldTarvo, lblNewTarvo, edtOldTarvo, edtNewTarvo, btnOk, btnClose})
        control->SetParent(this);

    core::BeginLoad(*this);

    SetName("frmTarvo");
    // 192,133 is the design position only: Position centres the window.
    SetLeft(192);
    SetTop(133);
    SetBorderIcons({gui::biSystemMenu, gui::biMinimize});
    SetBorderStyle(gui::bsSingle);
    SetCaption("更改sa密码");
    SetClientHeight(145);
    SetClientWidth(273);
    SetColor(gui::clBtnFace);
    Font()->SetCharset(gui::DEFAULT_CHARSET);
    Font()->SetColor(gui::clWindowText);
    Font()->SetHeight(-12);
    Font()->SetName("宋体");
    Font()->SetStyle({});
    SetOldCreateOrder(false);
    SetPosition(gui::poScreenCenter);
    OnClose = [this](core::TObject* sender, gui::TCloseAction& action) { FormClose(sender, action); };
    OnCreate = [this](core::TObject* sender) { FormCreate(sender); };
    // PixelsPerInch 96 and TextHeight 12: the platform layer lays out at 96.

    lblOldTarvo->SetName("lblOldTarvo");
    lblOldTarvo->SetBounds(32, 24, 60, 12);
    lblOldTarvo->SetCaption("旧sa密码：");
    // The label names its field for a screen reader.
    lblOldTarvo->SetFocusControl(edtOldTarvo);

    lblNewTarvo->SetName("lblNewTarvo");
    lblNewTarvo->SetBounds(32, 60, 60, 12);
    lblNewTarvo->SetCaption("新sa密码：");
    lblNewTarvo->SetFocusControl(edtNewTarvo);

    edtOldTarvo->SetName("edtOldTarvo");
    edtOldTarvo->SetBounds(91, 20, 145, 20);
    edtOldTarvo->SetPasswordChar(kPasswordChar);
    edtOldTarvo->SetTabOrder(0);

    edtNewTarvo->SetName("edtNewTarvo");
    edtNewTarvo->SetBounds(91, 56, 145, 20);
    edtNewTarvo->SetPasswordChar(kPasswordChar);
    edtNewTarvo->SetTabOrder(1);

    btnOk->SetName("btnOk");
    btnOk->SetBounds(108, 108, 75, 25);
    btnOk->SetCaption("确定(&O)");
    btnOk->SetTabOrder(2);
    btnOk->OnClick = [this](core::TObject* sender) { btnOkClick(sender); };

    btnClose->SetName("btnClose");
    btnClose->SetBounds(188, 108, 75, 25);
    btnClose->SetCaption("关闭(&C)");
    btnClose->SetTabOrder(3);
    btnClose->OnClick = [this](core::TObject* sender) { btnCloseClick(sender); };

    LoadStoredDatabase(*dbTarvo, *qryTarvo);

    core::EndLoad(*this);
}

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
