// The modal box that asks for the new password a second time before the
// window sends anything: a masked field, OK (Enter) and Cancel (Escape).
#pragma once

#include <optional>
#include <string>

#include "platform/gui/Form.h"

namespace gui {
class TButton;
class TEdit;
class TLabel;
}  // namespace gui

namespace app {

class TfrmConfirmPassword : public gui::TForm {
public:
    explicit TfrmConfirmPassword(core::TComponent* owner);
    ~TfrmConfirmPassword() override;

    gui::TLabel* lblConfirm = nullptr;
    gui::TEdit* edtConfirm = nullptr;
    gui::TButton* btnOk = nullptr;
    gui::TButton* btnCancel = nullptr;

    //! Shows the box with an empty field; the text typed when OK closes it,
    //! nullopt when it is cancelled. The field is wiped again after.
    std::optional<std::string> Ask();
};

}  // namespace app
