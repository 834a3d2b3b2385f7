// TButton: clicks and the modal result they set, when the button is active,
// its accelerator and Enter and Escape, and its stored properties. The widget
// side is ButtonQt.cpp.
#include "platform/gui/Button.h"

#include "platform/gui/Edge.h"
#include "platform/gui/Form.h"

namespace gui {

TButton::TButton(core::TComponent* owner) : TWinControl(owner) {
    // Clicks come from the button window, not from mouse messages.
    MutableControlStyle() -= csClickEvents;
    MutableControlStyle() -= csAcceptsControls;
    SetBounds(0, 0, 75, 25);
    SetTabStop(true);
}

void TButton::Click() {
    if (TCustomForm* form = ParentForm()) form->SetModalResult(modalResult_);
    TWinControl::Click();
}

std::string TButton::DefaultAccessibleName() const { return StripAccelChars(Caption()); }

bool TButton::IsActive() const {
    const TCustomForm* form = ParentForm();
    const TWinControl* focused = form != nullptr ? form->ActiveControl() : nullptr;
    if (focused == this) return true;
    return default_ && dynamic_cast<const TButton*>(focused) == nullptr;
}

void TButton::CMDialogChar(TMessage& message) {
    if (IsAccel(static_cast<unsigned>(message.WParam), Caption()) && CanFocus()) {
        Click();
        message.Result = 1;
    }
}

void TButton::CMDialogKey(TMessage& message) {
    const bool plain = CurrentKeyShiftState().Empty();
    if (plain && CanFocus() &&
        ((message.WParam == VK_RETURN && IsActive()) || (message.WParam == VK_ESCAPE && cancel_))) {
        Click();
        message.Result = 1;
    }
}

}  // namespace gui

#include "platform/core/TypInfo.h"

namespace gui {

namespace {

const bool registered = core::RegisterClass<TButton>("TButton", "TWinControl", [](auto& c) {
    c.Property("Cancel", &TButton::Cancel, &TButton::SetCancel).Default(false);
    c.Property("Caption", &TButton::Caption, &TButton::SetCaption);
    c.Property("Default", &TButton::Default, &TButton::SetDefault).Default(false);
    c.Property("ModalResult", &TButton::ModalResult, &TButton::SetModalResult).Default(0);
    c.Property("TabStop", &TButton::TabStop, &TButton::SetTabStop).Default(true);
});

}  // namespace

}  // namespace gui
