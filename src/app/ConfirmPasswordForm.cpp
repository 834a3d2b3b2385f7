#include "app/ConfirmPasswordForm.h"

#include <initializer_list>

#include "platform/core/Classes.h"
#include "platform/gui/Button.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Label.h"

namespace app {

TfrmConfirmPassword::TfrmConfirmPassword(core::TComponent* owner) : gui::TForm(owner) {
    lblConfirm = new gui::TLabel(this);
    edtConfirm = new gui::TEdit(this);
    btnOk = new gui::TButton(this);
    btnCancel = new gui::TButton(this);
    for (gui::TControl* control :
         std::initializer_list<gui::TControl*>{lblConfirm, edtConfirm, btnOk, btnCancel})
        control->SetParent(this);

    SetName("frmConfirmPassword");
    SetCaption("确认新sa密码");
    SetBorderStyle(gui::bsDialog);
    SetBorderIcons({gui::biSystemMenu});
    SetPosition(gui::poMainFormCenter);
    SetClientWidth(280);
    SetClientHeight(100);
    SetColor(gui::clBtnFace);
    Font()->SetHeight(-12);
    Font()->SetName("宋体");

    lblConfirm->SetName("lblConfirm");
    lblConfirm->SetBounds(20, 24, 72, 12);
    lblConfirm->SetCaption("再次输入新密码：");

    edtConfirm->SetName("edtConfirm");
    edtConfirm->SetBounds(115, 20, 145, 20);
    // Masked like the field it repeats.
    edtConfirm->SetPasswordChar(U'*');
    edtConfirm->SetTabOrder(0);

    btnOk->SetName("btnOk");
    btnOk->SetBounds(108, 64, 75, 25);
    btnOk->SetCaption("确定(&O)");
    btnOk->SetDefault(true);
    btnOk->SetModalResult(gui::mrOk);
    btnOk->SetTabOrder(1);

    btnCancel->SetName("btnCancel");
    btnCancel->SetBounds(188, 64, 75, 25);
    btnCancel->SetCaption("取消");
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(gui::mrCancel);
    btnCancel->SetTabOrder(2);
}

TfrmConfirmPassword::~TfrmConfirmPassword() = default;

std::optional<std::string> TfrmConfirmPassword::Ask() {
    // Wiped as the window's password fields are: the toolkit's copy and
    // the undo history go too, so nothing typed here outlives the answer.
    edtConfirm->WipeText();
    SetActiveControl(edtConfirm);
    std::optional<std::string> typed;
    if (ShowModal() == gui::mrOk) typed = edtConfirm->Text();
    edtConfirm->WipeText();
    return typed;
}

}  // namespace app
