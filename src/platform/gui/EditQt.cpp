// TCustomEdit's line edit in the toolkit: the widget and its text signal, the
// password character's style, the edit state, text, font and colours put on
// the widget, and wiping the widget's copy of a password. The edit's own
// properties and change notification are in Edit.cpp.
#include "platform/gui/Edit.h"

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

}  // namespace gui
