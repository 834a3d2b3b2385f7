#include "app/ConfirmPasswordForm.h"

#include <string_view>

#include "platform/core/Filer.h"
#include "platform/core/TypInfo.h"
#include "platform/gui/Button.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Label.h"

namespace app {

namespace {

// The stored form (res/ConfirmPasswordFrm.dfm), compiled in.
#include "ConfirmPasswordFrmForm.inc"

const bool registered = core::RegisterClass<TfrmConfirmPassword>("TfrmConfirmPassword", "TForm", [](auto& c) {
    c.Field("lblConfirm", &TfrmConfirmPassword::lblConfirm);
    c.Field("edtConfirm", &TfrmConfirmPassword::edtConfirm);
    c.Field("btnOk", &TfrmConfirmPassword::btnOk);
    c.Field("btnCancel", &TfrmConfirmPassword::btnCancel);
});

}  // namespace

TfrmConfirmPassword::TfrmConfirmPassword(core::TComponent* owner) : gui::TForm(owner) {
    // The reader creates each control with this box as owner and parent and
    // sets the fields above by name.
    core::ReadComponentFromText(*this, std::string_view(kConfirmPasswordFrmForm, sizeof kConfirmPasswordFrmForm),
                                "ConfirmPasswordFrm.dfm");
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
