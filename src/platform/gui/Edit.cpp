// TCustomEdit: its properties (password character, maximum length, read-only),
// the text it takes from its widget and its change notification, and its
// stored properties. The widget side is EditQt.cpp.
#include "platform/gui/Edit.h"

namespace gui {

// Defaults are 121 by 21 pixels, in the tab order, with the window colour.
TCustomEdit::TCustomEdit(core::TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 121, 21);
    SetTabStop(true);
    SetColor(clWindow);
}

// Only a masked edit wipes its text; a plain edit leaves its text as it is.
TCustomEdit::~TCustomEdit() {
    if (passwordChar_ != 0) WipeText();
}

void TCustomEdit::SetPasswordChar(char32_t value) {
    if (value == passwordChar_) return;
    passwordChar_ = value;
    ApplyEditState();
}

void TCustomEdit::SetMaxLength(int value) {
    // Negative lengths are clamped to 0, meaning no limit, for which ApplyEditState gives the
    // widget 32767.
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

void TCustomEdit::WidgetTextChanged(const std::string& text) {
    // applying_ is set while the edit writes text into its own widget, so the resulting signal
    // does not count as a change. Identical text is also ignored, so OnChange fires once per real
    // edit.
    if (applying_ || text == text_) return;
    text_ = text;
    Perform(CM_TEXTCHANGED);
}

// The base handler runs first, then OnChange.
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
    // A character above 0xFFFF becomes a UTF-16 surrogate pair before conversion to UTF-8; e.g.
    // U+1F512 gives 0xF512 after subtraction, so 0xD83D then 0xDD12.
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

// Accepts one UTF-16 unit, or a pair starting with a high surrogate. Empty text sets 0, and
// anything longer throws.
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
    // The TabStop default matches what the constructor sets.
    c.Property("TabStop", &TCustomEdit::TabStop, &TCustomEdit::SetTabStop).Default(true);
    c.Property("Text", &TCustomEdit::Text, &TCustomEdit::SetText);
    c.Event("OnChange", &TCustomEdit::OnChange);
});
// TEdit is registered with no properties of its own, so it uses those of TCustomEdit.
const bool editRegistered = core::RegisterClass<TEdit>("TEdit", "TCustomEdit", [](auto&) {});

}  // namespace

}  // namespace gui
