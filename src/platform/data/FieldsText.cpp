// The text fields (TStringField, TGuidField, TWideStringField) and
// TBooleanField.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/Conversions.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/data/DataInternal.h"
#include "platform/data/DataMessages.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"

namespace data {

namespace {

//! A zeroed buffer of `count` characters for one value read through
//! GetData: on the stack for the usual short field, on the heap otherwise
//! (every field read of every row passes through here).
template <class Char>
class FieldBuffer {
public:
    // Counts up to 256 stay in local_: a string of size 255 needs 256 characters and stays local,
    // while size 256 needs 257 and uses the heap.
    explicit FieldBuffer(std::size_t count) {
        if (count > kLocal) {
            heap_.assign(count, Char{});
            data_ = heap_.data();
        } else {
            std::fill_n(local_, count, Char{});
        }
    }
    // Copying is deleted because data_ may point into this object's own local_ array; a copy would
    // keep pointing at the source's storage.
    FieldBuffer(const FieldBuffer&) = delete;
    FieldBuffer& operator=(const FieldBuffer&) = delete;
    Char* Data() { return data_; }

private:
    static constexpr std::size_t kLocal = 256;
    Char local_[kLocal];
    std::vector<Char> heap_;
    Char* data_ = local_;
};

}  // namespace

// --- TStringField ---------------------------------------------------------------

TStringField::TStringField(core::TComponent* owner) : TStringField(owner, ftString, 20) {}

TStringField::TStringField(core::TComponent* owner, TFieldType dataType, int size) : TField(owner, dataType) {
    SetSizeUnchecked(size);
}

void TStringField::CheckTypeSize(int value) const {
    if (value < 0) DatabaseError(DataMessage::InvalidFieldSize, this);
}

bool TStringField::GetValue(std::string& value) const {
    // One extra character beyond Size leaves room for a terminator.
    const auto count = static_cast<std::size_t>(Size()) + 1;
    FieldBuffer<char> buffer(count);
    if (!GetData(buffer.Data())) return false;
    // The last character is forced to NUL, so assign stops even when the stored value fills all
    // Size bytes with no terminator of its own.
    buffer.Data()[count - 1] = '\0';
    value.assign(buffer.Data());
    // Fixed-width values were padded with spaces on write; all trailing spaces are stripped here,
    // including any the user typed.
    if (fixedChar_) {
        while (!value.empty() && value.back() == ' ') value.pop_back();
    }
    return true;
}

std::string TStringField::GetAsString() const {
    std::string value;
    if (!GetValue(value)) value.clear();
    return value;
}

namespace {

//! A data field's value goes to the data source: cutting it there would lose
//! what the user typed, so a value that does not fit is refused. Calculated
//! and lookup fields only show a value, and keep the cut.
void CheckFits(const TField& field, std::size_t length, const char* unit) {
    // Only data fields refuse an overlong value. With Size 20, a 21-byte value raises
    // FieldValueTooLong on a data field but is cut to fit on a calculated field. Length is in
    // bytes for TStringField and in UTF-16 units for TWideStringField.
    if (field.FieldKind() != fkData || length <= static_cast<std::size_t>(field.Size())) return;
    DatabaseError(DataMessage::FieldValueTooLong,
                  {detail::MsgText(field.DisplayName()), field.Size(), std::string(unit)});
}

}  // namespace

void TStringField::SetAsStringImpl(const std::string& value) {
    CheckFits(*this, value.size(), "bytes");
    // The buffer is zero-filled to Size+1, so the copied bytes always end in NUL.
    std::vector<char> buffer(static_cast<std::size_t>(Size()) + 1, '\0');
    // Cut at Size bytes without splitting a double-byte character.
    std::size_t n = 0;
    while (n < value.size() && n < static_cast<std::size_t>(Size())) {
        // With Size 3 and a double-byte character at bytes 2 and 3, n reaches 2 and then 2+2 > 3
        // breaks the loop, so the whole pair is dropped. A lead byte in the value's last position
        // counts as one byte.
        std::size_t step = core::IsLeadByte(value[n]) && n + 1 < value.size() ? 2 : 1;
        if (n + step > static_cast<std::size_t>(Size())) break;
        n += step;
    }
    std::memcpy(buffer.data(), value.data(), n);
    // A fixed-width field is padded with spaces up to Size; GetValue strips them again.
    if (fixedChar_)
        for (std::size_t i = n; i < static_cast<std::size_t>(Size()); ++i) buffer[i] = ' ';
    SetData(buffer.data());
}

std::u16string TStringField::GetAsWideString() const { return core::AnsiToWide(GetAsString()); }

// These conversions parse or produce text, so a field with text that is not a number makes the
// Str* call fail.
std::int32_t TStringField::GetAsInteger() const { return core::StrToInt(GetAsString()); }
void TStringField::SetAsIntegerImpl(std::int32_t value) { SetAsStringImpl(core::IntToStr(value)); }
std::int64_t TStringField::GetAsLargeInt() const { return core::StrToInt64(GetAsString()); }
double TStringField::GetAsFloat() const { return core::StrToFloat(GetAsString()); }
void TStringField::SetAsFloatImpl(double value) { SetAsStringImpl(core::FloatToStr(value)); }
core::Currency TStringField::GetAsCurrency() const { return core::StrToCurr(GetAsString()); }
core::TDateTime TStringField::GetAsDateTime() const { return core::StrToDateTime(GetAsString()); }
void TStringField::SetAsDateTimeImpl(core::TDateTime value) { SetAsStringImpl(core::DateTimeToStr(value)); }

bool TStringField::GetAsBoolean() const {
    std::string text = GetAsString();
    // Only the first character counts: "Yes", "true" and "y" read as true; anything else,
    // including empty text, reads as false.
    return !text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
}

void TStringField::SetAsBooleanImpl(bool value) { SetAsStringImpl(value ? "T" : "F"); }

core::Variant TStringField::GetAsVariant() const {
    std::string value;
    if (!GetValue(value)) return core::Null();
    return core::Variant(value);
}

// --- TGuidField ---------------------------------------------------------------------

TGuidField::TGuidField(core::TComponent* owner) : TStringField(owner, ftGuid, 38) {}

void TGuidField::CheckTypeSize(int value) const {
    // Sizes below 38, the size the constructor gives, are refused.
    if (value < 38) DatabaseError(DataMessage::InvalidFieldSize, this);
}

// --- TWideStringField -------------------------------------------------------------------

TWideStringField::TWideStringField(core::TComponent* owner) : TField(owner, ftWideString) { SetSizeUnchecked(20); }

void TWideStringField::CheckTypeSize(int value) const {
    if (value < 0) DatabaseError(DataMessage::InvalidFieldSize, this);
}

bool TWideStringField::GetValue(std::u16string& value) const {
    const auto count = static_cast<std::size_t>(Size()) + 1;
    FieldBuffer<char16_t> buffer(count);
    if (!GetData(buffer.Data())) return false;
    buffer.Data()[count - 1] = u'\0';
    value.assign(buffer.Data());
    return true;
}

std::u16string TWideStringField::GetAsWideString() const {
    std::u16string value;
    if (!GetValue(value)) value.clear();
    return value;
}

void TWideStringField::SetAsWideStringImpl(const std::u16string& value) {
    CheckFits(*this, value.size(), "characters");
    std::vector<char16_t> buffer(static_cast<std::size_t>(Size()) + 1, u'\0');
    // n counts UTF-16 units, not characters.
    std::size_t n = std::min(value.size(), static_cast<std::size_t>(Size()));
    // Never keep half of a surrogate pair.
    if (n > 0 && n < value.size() && value[n - 1] >= 0xD800 && value[n - 1] <= 0xDBFF) --n;
    std::memcpy(buffer.data(), value.data(), n * sizeof(char16_t));
    SetData(buffer.data());
}

std::string TWideStringField::GetAsString() const { return core::WideToAnsi(GetAsWideString()); }
void TWideStringField::SetAsStringImpl(const std::string& value) { SetAsWideStringImpl(core::AnsiToWide(value)); }

core::Variant TWideStringField::GetAsVariant() const {
    std::u16string value;
    if (!GetValue(value)) return core::Null();
    return core::Variant(value);
}

// Every non-null variant, numbers included, is converted to text by VarToWideStr.
void TWideStringField::SetAsVariantImpl(const core::Variant& value) {
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else
        SetAsWideStringImpl(core::VarToWideStr(value));
}

// --- TBooleanField ---------------------------------------------------------------------------

TBooleanField::TBooleanField(core::TComponent* owner) : TField(owner, ftBoolean) {}

void TBooleanField::SetDisplayValues(const std::string& value) {
    std::size_t sep = value.find(';');
    // "Yes;No" gives true text "Yes" and false text "No". Only the first ';' splits, so "a;b;c"
    // makes the false text "b;c".
    if (sep == std::string::npos || value.empty()) DatabaseError(DataMessage::InvalidBoolDisplay, {value}, this);
    displayValues_ = value;
    trueText_ = value.substr(0, sep);
    falseText_ = value.substr(sep + 1);
}

bool TBooleanField::GetAsBoolean() const {
    std::uint16_t value = 0;
    // Stored as 16 bits; any non-zero value reads as true.
    return GetData(&value) && value != 0;
}

void TBooleanField::SetAsBooleanImpl(bool value) {
    std::uint16_t data = value ? 1 : 0;
    SetData(&data);
}

std::string TBooleanField::GetAsString() const {
    std::uint16_t value = 0;
    if (!GetData(&value)) return std::string();
    // The text is the display value set by SetDisplayValues, not a fixed "True" or "False".
    return value != 0 ? trueText_ : falseText_;
}

void TBooleanField::SetAsStringImpl(const std::string& value) {
    std::string text = core::Trim(value);
    if (text.empty()) {
        Clear();
        return;
    }
    auto prefixOf = [&](const std::string& word) {
        // Matches a case-insensitive prefix of the display text, so "y" and "YE" both match "Yes".
        // An empty display text never matches.
        return !word.empty() && text.size() <= word.size() && core::SameText(word.substr(0, text.size()), text);
    };
    // The true text is tried first, so when both texts share a prefix, a short input that fits
    // both sets true.
    if (prefixOf(trueText_))
        SetAsBooleanImpl(true);
    else if (prefixOf(falseText_))
        SetAsBooleanImpl(false);
    else
        throw core::EConvertError(
            core::Format("'%s' is not a valid boolean value for field '%s'", {value, detail::MsgText(DisplayName())}));
}

std::int32_t TBooleanField::GetAsInteger() const { return GetAsBoolean() ? 1 : 0; }
// Any non-zero integer stores true.
void TBooleanField::SetAsIntegerImpl(std::int32_t value) { SetAsBooleanImpl(value != 0); }

core::Variant TBooleanField::GetAsVariant() const {
    std::uint16_t value = 0;
    if (!GetData(&value)) return core::Null();
    return core::Variant(value != 0);
}

// String variants are matched against the display texts; all other variants go through AsBoolean.
void TBooleanField::SetAsVariantImpl(const core::Variant& value) {
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else if (value.VType() == core::varString || value.VType() == core::varOleStr)
        SetAsStringImpl(core::VarToStr(value));
    else
        SetAsBooleanImpl(value.AsBoolean());
}

}  // namespace data
