#include "platform/gui/Button.h"

#include <QKeySequence>
#include <QPushButton>

#include "platform/gui/Bridge.h"
#include "platform/gui/Edge.h"
#include "platform/gui/Form.h"

namespace gui {

namespace {

class ButtonWidget : public QPushButton, public WidgetLink {
public:
    explicit ButtonWidget(QWidget* parent) : QPushButton(parent) {}
};

}  // namespace

TButton::TButton(core::TComponent* owner) : TWinControl(owner) {
    // Clicks come from the button window, not from mouse messages.
    MutableControlStyle() -= csClickEvents;
    MutableControlStyle() -= csAcceptsControls;
    SetBounds(0, 0, 75, 25);
    SetTabStop(true);
}

void TButton::SetDefault(bool value) {
    if (value == default_) return;
    default_ = value;
    if (auto* b = dynamic_cast<QPushButton*>(Widget())) b->setDefault(value);
}

void TButton::Click() {
    if (TCustomForm* form = ParentForm()) form->SetModalResult(modalResult_);
    TWinControl::Click();
}

QWidget* TButton::CreateWidget(QWidget* parent) {
    auto* button = new ButtonWidget(parent);
    QObject::connect(button, &QPushButton::clicked, button, [button] {
        if (button->control != nullptr) SafeCall([&] { button->control->Click(); });
    });
    return button;
}

void TButton::InitializeWidget() {
    TWinControl::InitializeWidget();
    auto* b = static_cast<QPushButton*>(Widget());
    b->setFocusPolicy(TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
    b->setAutoDefault(false);
    b->setDefault(default_);
}

void TButton::ApplyText() {
    auto* b = dynamic_cast<QPushButton*>(Widget());
    if (b == nullptr) return;
    b->setText(ToQString(Caption()));
    // Accelerators go through CM_DIALOGCHAR, not the toolkit's own shortcut.
    b->setShortcut(QKeySequence());
    ApplyAccessibleName();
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
