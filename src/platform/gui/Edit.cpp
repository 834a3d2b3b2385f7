#include "platform/gui/Edit.h"

#include <algorithm>

#include <QApplication>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleFactory>

#include "platform/core/CodePage.h"
#include "platform/core/SecureMemory.h"
#include "platform/gui/Bridge.h"

namespace gui {

namespace {

class EditWidget : public QLineEdit, public WidgetLink {
public:
    explicit EditWidget(QWidget* parent) : QLineEdit(parent) {}
};

// The toolkit takes the password character from the style; each edit with
// its own character gets a style that answers with it.
class PasswordStyle : public QProxyStyle {
public:
    PasswordStyle(QStyle* base, char32_t ch) : QProxyStyle(base), ch_(ch) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return static_cast<int>(ch_);
        if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

private:
    char32_t ch_;
};

}  // namespace

TCustomEdit::TCustomEdit(core::TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 121, 21);
    SetTabStop(true);
    SetColor(clWindow);
}

TCustomEdit::~TCustomEdit() {
    if (passwordChar_ != 0) WipeText();
}

void TCustomEdit::WipeText() {
    if (auto* edit = dynamic_cast<QLineEdit*>(Widget())) {
        QString held = edit->text();  // shares the edit's own buffer
        applying_ = true;
        edit->setText(QString());  // which also drops its undo history
        applying_ = false;
        // `held` is now the buffer's only owner, so this writes in place.
        core::SecureZeroMemory(held.data(), static_cast<std::size_t>(held.size()) * sizeof(QChar));
    }
    core::WipeString(text_);
}

void TCustomEdit::SetPasswordChar(char32_t value) {
    if (value == passwordChar_) return;
    passwordChar_ = value;
    ApplyEditState();
}

void TCustomEdit::SetMaxLength(int value) {
    if (value < 0) value = 0;
    if (value == maxLength_) return;
    maxLength_ = value;
    ApplyEditState();
}

void TCustomEdit::SetReadOnly(bool value) {
    if (value == readOnly_) return;
    readOnly_ = value;
    ApplyEditState();
}

std::string TCustomEdit::DisplayText() const {
    if (auto* edit = dynamic_cast<QLineEdit*>(Widget())) return FromQString(edit->displayText());
    if (passwordChar_ == 0) return text_;
    const std::size_t n = core::AnsiToWide(text_).size();
    std::u32string shown(n, passwordChar_);
    return FromQString(QString::fromUcs4(shown.data(), static_cast<qsizetype>(shown.size())));
}

void TCustomEdit::SelectAll() {
    if (auto* edit = dynamic_cast<QLineEdit*>(Widget())) edit->selectAll();
}

QWidget* TCustomEdit::CreateWidget(QWidget* parent) {
    auto* edit = new EditWidget(parent);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
        auto* self = dynamic_cast<TCustomEdit*>(edit->control);
        if (self != nullptr) SafeCall([&] { self->WidgetTextChanged(FromQString(text)); });
    });
    return edit;
}

void TCustomEdit::InitializeWidget() {
    TWinControl::InitializeWidget();
    Widget()->setFocusPolicy(TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
    ApplyEditState();
}

void TCustomEdit::ApplyEditState() {
    auto* edit = dynamic_cast<QLineEdit*>(Widget());
    if (edit == nullptr) return;
    edit->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
    edit->setReadOnly(readOnly_);
    QStyle* old = edit->style() != QApplication::style() ? edit->style() : nullptr;
    if (passwordChar_ != 0) {
        auto* style = new PasswordStyle(QStyleFactory::create(QApplication::style()->name()), passwordChar_);
        style->setParent(edit);
        edit->setStyle(style);
        edit->setEchoMode(QLineEdit::Password);
    } else {
        edit->setStyle(nullptr);
        edit->setEchoMode(QLineEdit::Normal);
    }
    if (old != nullptr && old->parent() == edit) old->deleteLater();
}

void TCustomEdit::ApplyText() {
    auto* edit = dynamic_cast<QLineEdit*>(Widget());
    if (edit == nullptr) return;
    const QString text = ToQString(text_);
    if (edit->text() == text) return;
    applying_ = true;
    edit->setText(text);
    applying_ = false;
}

void TCustomEdit::ApplyFontAndColor() {
    QWidget* w = Widget();
    if (w == nullptr) return;
    w->setFont(ToQFont(*Font()));
    QPalette pal = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Base, ToQColor(Color()));
        pal.setColor(group, QPalette::Text, ToQColor(Font()->Color()));
    }
    // Disabled: grey text on the button face, still readable.
    pal.setColor(QPalette::Disabled, QPalette::Base, ToQColor(clBtnFace));
    pal.setColor(QPalette::Disabled, QPalette::Text, ToQColor(clGrayText));
    w->setPalette(pal);
}

void TCustomEdit::WidgetTextChanged(const std::string& text) {
    if (applying_ || text == text_) return;
    text_ = text;
    Perform(CM_TEXTCHANGED);
}

void TCustomEdit::CMTextChanged(TMessage& message) {
    TWinControl::CMTextChanged(message);
    Change();
}

void TCustomEdit::Change() {
    if (OnChange) OnChange(this);
}

}  // namespace gui

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/core/TypInfo.h"

namespace gui {

namespace {

// PasswordChar is stored as a one-character string; #0 (none) is not stored.
std::string PasswordCharText(TCustomEdit& edit) {
    const char32_t c = edit.PasswordChar();
    if (c == 0) return std::string();
    std::u16string wide;
    if (c > 0xFFFF) {
        wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        wide += static_cast<char16_t>(c);
    }
    return core::WideToUtf8(wide);
}

void SetPasswordCharText(TCustomEdit& edit, const std::string& text) {
    const std::u16string wide = core::Utf8ToWide(text);
    char32_t c = 0;
    if (wide.size() == 2 && wide[0] >= 0xD800 && wide[0] < 0xDC00)
        c = 0x10000 + ((static_cast<char32_t>(wide[0]) - 0xD800) << 10) + (wide[1] - 0xDC00);
    else if (wide.size() == 1)
        c = wide[0];
    else if (!wide.empty())
        throw core::EConvertError("PasswordChar must be one character: '" + text + "'");
    edit.SetPasswordChar(c);
}

const bool registered = core::RegisterClass<TCustomEdit>("TCustomEdit", "TWinControl", [](auto& c) {
    c.Property("ParentColor", &TCustomEdit::ParentColor, &TCustomEdit::SetParentColor).Default(false);
    c.Property("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength).Default(0);
    c.Property("PasswordChar", PasswordCharText, SetPasswordCharText);
    c.Property("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false);
    c.Property("TabStop", &TCustomEdit::TabStop, &TCustomEdit::SetTabStop).Default(true);
    c.Property("Text", &TCustomEdit::Text, &TCustomEdit::SetText);
    c.Event("OnChange", &TCustomEdit::OnChange);
});
const bool editRegistered = core::RegisterClass<TEdit>("TEdit", "TCustomEdit", [](auto&) {});

}  // namespace

}  // namespace gui
