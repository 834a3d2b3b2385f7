// TButton's push button in the toolkit: the widget and its click signal, the
// default button and the caption put on the widget. The button's own rules
// (clicks, modal result, accelerators, Enter and Escape) are in Button.cpp.
#include "platform/gui/Button.h"

#include <QKeySequence>
#include <QPushButton>

#include "platform/gui/Bridge.h"

namespace gui {

namespace {

class ButtonWidget : public QPushButton, public WidgetLink {
public:
    explicit ButtonWidget(QWidget* parent) : QPushButton(parent) {}
};

}  // namespace

void TButton::SetDefault(bool value) {
    if (value == default_) return;
    default_ = value;
    if (auto* b = dynamic_cast<QPushButton*>(Widget())) b->setDefault(value);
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

}  // namespace gui
