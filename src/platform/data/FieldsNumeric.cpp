// The numeric fields: integers of every width, 64-bit integers, floats,
// currency and BCD.
#include <cmath>
#include <cstring>

#include "platform/core/Conversions.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/data/DataInternal.h"
#include "platform/data/DataMessages.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"

namespace data {

namespace {

// Callers pass the caller's untrimmed text, so the message shows exactly what was given.
[[noreturn]] void InvalidInteger(const std::string& text, const TField* field) {
    throw core::EConvertError(core::Format("'%s' is not a valid integer value for field '%s'",
                                           {text, detail::MsgText(field->DisplayName())}));
}

[[noreturn]] void InvalidFloat(const std::string& text, const TField* field) {
    throw core::EConvertError(core::Format("'%s' is not a valid floating point value for field '%s'",
                                           {text, detail::MsgText(field->DisplayName())}));
}

}  // namespace

// --- TIntegerField and its narrower kinds ------------------------------------------------

TIntegerField::TIntegerField(core::TComponent* owner) : TIntegerField(owner, ftInteger, INT32_MIN, INT32_MAX) {}

// minRange and maxRange are the bounds of the stored width. CheckRange always applies them, even
// when no MinValue or MaxValue is set.
TIntegerField::TIntegerField(core::TComponent* owner, TFieldType dataType, std::int32_t minRange, std::int32_t maxRange)
    : TNumericField(owner, dataType), minRange_(minRange), maxRange_(maxRange) {}

TSmallintField::TSmallintField(core::TComponent* owner) : TIntegerField(owner, ftSmallint, -32768, 32767) {}
TWordField::TWordField(core::TComponent* owner) : TIntegerField(owner, ftWord, 0, 65535) {}
TAutoIncField::TAutoIncField(core::TComponent* owner) : TIntegerField(owner, ftAutoInc, INT32_MIN, INT32_MAX) {}

// Reads the width that matches the type: 16-bit signed for smallint, 16-bit unsigned for word, 32
// bits otherwise. It then widens to int32, which holds every word value up to 65535.
bool TIntegerField::GetValue(std::int32_t& value) const {
    switch (DataType()) {
    case ftSmallint: {
        std::int16_t v = 0;
        if (!GetData(&v)) return false;
        value = v;
        return true;
    }
    case ftWord: {
        std::uint16_t v = 0;
        if (!GetData(&v)) return false;
        value = v;
        return true;
    }
    default: {
        std::int32_t v = 0;
        if (!GetData(&v)) return false;
        value = v;
        return true;
    }
    }
}

// Takes int64, so a value too wide for the field is caught here before any narrowing cast can wrap
// it.
void TIntegerField::CheckRange(std::int64_t value) const {
    std::int64_t low = minRange_, high = maxRange_;
    // MinValue and MaxValue both zero means no user limit. Once either is set, both count and are
    // intersected with the type bounds. For example, a smallint with only MaxValue 10 gives low
    // max(0, -32768) = 0 and high 10.
    if (minValue_ != 0 || maxValue_ != 0) {
        low = std::max<std::int64_t>(minValue_, minRange_);
        high = std::min<std::int64_t>(maxValue_, maxRange_);
    }
    if (value < low || value > high)
        DatabaseError(DataMessage::IntegerOutOfRange, {value, detail::MsgText(DisplayName()), low, high});
}

void TIntegerField::SetAsLargeIntImpl(std::int64_t value) {
    // The range check comes first, so the casts below only narrow values that already fit the
    // type.
    CheckRange(value);
    switch (DataType()) {
    case ftSmallint: {
        auto v = static_cast<std::int16_t>(value);
        SetData(&v);
        break;
    }
    case ftWord: {
        auto v = static_cast<std::uint16_t>(value);
        SetData(&v);
        break;
    }
    default: {
        auto v = static_cast<std::int32_t>(value);
        SetData(&v);
        break;
    }
    }
}

std::string TIntegerField::GetAsString() const {
    std::int32_t value = 0;
    return GetValue(value) ? core::IntToStr(value) : std::string();
}

void TIntegerField::SetAsStringImpl(const std::string& value) {
    std::string text = core::Trim(value);
    if (text.empty()) {
        Clear();
        return;
    }
    std::int64_t v = 0;
    // Parsing as int64 lets a number like 5000000000 reach CheckRange and give a range error
    // rather than a conversion error.
    if (!core::TryStrToInt64(text, v)) InvalidInteger(value, this);
    SetAsLargeIntImpl(v);
}

std::int32_t TIntegerField::GetAsInteger() const {
    std::int32_t value = 0;
    return GetValue(value) ? value : 0;
}

void TIntegerField::SetAsIntegerImpl(std::int32_t value) { SetAsLargeIntImpl(value); }
std::int64_t TIntegerField::GetAsLargeInt() const { return GetAsInteger(); }
double TIntegerField::GetAsFloat() const { return GetAsInteger(); }

void TIntegerField::SetAsFloatImpl(double value) {
    // Rounds half to even: 2.5 becomes 2 and 3.5 becomes 4.
    double rounded = core::RoundHalfEven(value);
    // A non-finite result, or one beyond about 9.2e18, would overflow the int64 cast. It is sent
    // to CheckRange as INT64_MIN or INT64_MAX, a value no integer field accepts, so the range
    // error is raised before the cast. NaN compares false and is reported as INT64_MAX.
    if (!std::isfinite(rounded) || rounded < -9.2e18 || rounded > 9.2e18) CheckRange(value < 0 ? INT64_MIN : INT64_MAX);
    SetAsLargeIntImpl(static_cast<std::int64_t>(rounded));
}

core::Currency TIntegerField::GetAsCurrency() const { return core::Currency::FromInt64(GetAsInteger()); }

core::Variant TIntegerField::GetAsVariant() const {
    std::int32_t value = 0;
    if (!GetValue(value)) return core::Null();
    return core::Variant(value);
}

// Non-string variants are read as int64, so an oversized value reaches CheckRange instead of being
// cut by a narrower read.
void TIntegerField::SetAsVariantImpl(const core::Variant& value) {
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else if (value.VType() == core::varString || value.VType() == core::varOleStr)
        SetAsStringImpl(core::VarToStr(value));
    else
        SetAsLargeIntImpl(value.AsInt64());
}

// Display text and plain text are the same for integer fields; the flag is ignored.
std::string TIntegerField::GetText(bool /*displayText*/) const { return GetAsString(); }

// --- TLargeintField -------------------------------------------------------------------------

TLargeintField::TLargeintField(core::TComponent* owner) : TNumericField(owner, ftLargeint) {}

bool TLargeintField::GetValue(std::int64_t& value) const { return GetData(&value); }

// A 64-bit field has no narrower storage bound. Only a user MinValue or MaxValue, with the same
// both-zero-means-unset rule, limits it.
void TLargeintField::CheckRange(std::int64_t value) const {
    if ((minValue_ != 0 || maxValue_ != 0) && (value < minValue_ || value > maxValue_))
        DatabaseError(DataMessage::IntegerOutOfRange, {value, detail::MsgText(DisplayName()), minValue_, maxValue_});
}

std::string TLargeintField::GetAsString() const {
    std::int64_t value = 0;
    return GetValue(value) ? core::IntToStr(value) : std::string();
}

void TLargeintField::SetAsStringImpl(const std::string& value) {
    std::string text = core::Trim(value);
    if (text.empty()) {
        Clear();
        return;
    }
    std::int64_t v = 0;
    if (!core::TryStrToInt64(text, v)) InvalidInteger(value, this);
    SetAsLargeIntImpl(v);
}

std::int32_t TLargeintField::GetAsInteger() const {
    std::int64_t value = GetAsLargeInt();
    // A stored 64-bit value that does not fit int32 raises an access error instead of being
    // truncated.
    if (value < INT32_MIN || value > INT32_MAX) AccessError("Integer");
    return static_cast<std::int32_t>(value);
}

void TLargeintField::SetAsIntegerImpl(std::int32_t value) { SetAsLargeIntImpl(value); }

std::int64_t TLargeintField::GetAsLargeInt() const {
    std::int64_t value = 0;
    return GetValue(value) ? value : 0;
}

void TLargeintField::SetAsLargeIntImpl(std::int64_t value) {
    CheckRange(value);
    SetData(&value);
}

double TLargeintField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }

void TLargeintField::SetAsFloatImpl(double value) {
    double rounded = core::RoundHalfEven(value);
    // Unlike TIntegerField, a double too large for int64 is reported as an invalid integer, not as
    // out of range.
    if (!std::isfinite(rounded) || rounded < -9.2e18 || rounded > 9.2e18) InvalidInteger(core::FloatToStr(value), this);
    SetAsLargeIntImpl(static_cast<std::int64_t>(rounded));
}

core::Variant TLargeintField::GetAsVariant() const {
    std::int64_t value = 0;
    if (!GetValue(value)) return core::Null();
    return core::Variant(value);
}

void TLargeintField::SetAsVariantImpl(const core::Variant& value) {
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else if (value.VType() == core::varString || value.VType() == core::varOleStr)
        SetAsStringImpl(core::VarToStr(value));
    else
        SetAsLargeIntImpl(value.AsInt64());
}

std::string TLargeintField::GetText(bool /*displayText*/) const { return GetAsString(); }

// --- TFloatField, TCurrencyField ------------------------------------------------------------------

TFloatField::TFloatField(core::TComponent* owner) : TFloatField(owner, ftFloat) {}
TFloatField::TFloatField(core::TComponent* owner, TFieldType dataType) : TNumericField(owner, dataType) {}

// The currency flag makes GetText show display text as money with two decimals.
TCurrencyField::TCurrencyField(core::TComponent* owner) : TFloatField(owner, ftCurrency) { SetCurrency(true); }

void TFloatField::CheckRange(double value) const {
    // Both limits zero means no limit; a set range is inclusive at both ends.
    if ((minValue_ != 0 || maxValue_ != 0) && (value < minValue_ || value > maxValue_))
        DatabaseError(DataMessage::ValueOutOfRange,
                      {core::FloatToStr(value), detail::MsgText(DisplayName()), core::FloatToStr(minValue_),
                       core::FloatToStr(maxValue_)});
}

double TFloatField::GetAsFloat() const {
    double value = 0;
    return GetData(&value) ? value : 0;
}

void TFloatField::SetAsFloatImpl(double value) {
    // NaN must be refused here because every comparison with NaN is false, so CheckRange would let
    // it through.
    if (!std::isfinite(value)) InvalidFloat(core::FloatToStr(value), this);
    CheckRange(value);
    SetData(&value);
}

std::string TFloatField::GetAsString() const {
    double value = 0;
    if (!GetData(&value)) return std::string();
    // Precision is passed as the significant-digit count of the general format.
    return core::FloatToStrF(value, core::ffGeneral, precision_, 0);
}

void TFloatField::SetAsStringImpl(const std::string& value) {
    std::string text = core::Trim(value);
    if (text.empty()) {
        Clear();
        return;
    }
    double v = 0;
    if (!core::TryStrToFloat(text, v)) InvalidFloat(value, this);
    SetAsFloatImpl(v);
}

std::int32_t TFloatField::GetAsInteger() const {
    // Rounds half to even before the int32 bounds test, so 2.5 reads as 2.
    double value = core::RoundHalfEven(GetAsFloat());
    if (value < INT32_MIN || value > INT32_MAX) AccessError("Integer");
    return static_cast<std::int32_t>(value);
}

void TFloatField::SetAsIntegerImpl(std::int32_t value) { SetAsFloatImpl(value); }

std::int64_t TFloatField::GetAsLargeInt() const {
    double value = core::RoundHalfEven(GetAsFloat());
    // The 9.2e18 bound sits below the int64 maximum, so the cast that follows cannot overflow.
    if (value < -9.2e18 || value > 9.2e18) AccessError("LargeInt");
    return static_cast<std::int64_t>(value);
}

core::Currency TFloatField::GetAsCurrency() const { return core::Currency::FromDouble(GetAsFloat()); }
void TFloatField::SetAsCurrencyImpl(core::Currency value) { SetAsFloatImpl(value.ToDouble()); }

core::Variant TFloatField::GetAsVariant() const {
    double value = 0;
    if (!GetData(&value)) return core::Null();
    return core::Variant(value);
}

void TFloatField::SetAsVariantImpl(const core::Variant& value) {
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else if (value.VType() == core::varString || value.VType() == core::varOleStr)
        SetAsStringImpl(core::VarToStr(value));
    else
        SetAsFloatImpl(value.AsDouble());
}

std::string TFloatField::GetText(bool displayText) const {
    double value = 0;
    if (!GetData(&value)) return std::string();
    // Only display text of a currency field uses money formatting. GetAsString keeps the general
    // form.
    if (displayText && currency_) return core::CurrToStrF(core::Currency::FromDouble(value), 2, core::FormatSettings());
    return core::FloatToStrF(value, core::ffGeneral, precision_, 0);
}

// --- TBCDField ---------------------------------------------------------------------------------------

TBCDField::TBCDField(core::TComponent* owner) : TNumericField(owner, ftBCD) { SetSizeUnchecked(4); }

void TBCDField::CheckTypeSize(int value) const {
    // Size is the number of digits after the point and is limited to 0 through 4.
    if (value < 0 || value > 4) DatabaseError(DataMessage::InvalidFieldSize, this);
}

bool TBCDField::GetValue(core::Currency& value) const { return GetData(&value, false); }

void TBCDField::CheckRange(core::Currency value) const {
    if ((minValue_.value != 0 || maxValue_.value != 0) && (value < minValue_ || value > maxValue_))
        DatabaseError(DataMessage::ValueOutOfRange,
                      {core::CurrToStr(value), detail::MsgText(DisplayName()), core::CurrToStr(minValue_),
                       core::CurrToStr(maxValue_)});
    // With Precision 6 and Size 2, four whole digits are allowed. 12345.50 has whole part 12345,
    // which is five digits, so it is refused. Integer division truncates toward zero, so -0.5
    // counts as 0 whole digits.
    if (precision_ > 0) {
        // The digits before the point may not exceed Precision - Size.
        std::int64_t whole = value.value / core::Currency::kScale;
        if (whole < 0) whole = -whole;
        int digits = 0;
        while (whole > 0) {
            ++digits;
            whole /= 10;
        }
        if (digits > precision_ - Size())
            DatabaseError(DataMessage::FieldValueOutOfRange, {detail::MsgText(DisplayName())});
    }
}

core::Currency TBCDField::GetAsCurrency() const {
    core::Currency value{};
    return GetValue(value) ? value : core::Currency{};
}

void TBCDField::SetAsCurrencyImpl(core::Currency value) {
    CheckRange(value);
    SetData(&value, false);
}

std::string TBCDField::GetAsString() const {
    core::Currency value{};
    return GetValue(value) ? core::CurrToStr(value) : std::string();
}

void TBCDField::SetAsStringImpl(const std::string& value) {
    std::string text = core::Trim(value);
    if (text.empty()) {
        Clear();
        return;
    }
    core::Currency v{};
    if (!core::TryStrToCurr(text, v)) InvalidFloat(value, this);
    SetAsCurrencyImpl(v);
}

std::int32_t TBCDField::GetAsInteger() const {
    std::int64_t whole = GetAsLargeInt();
    if (whole < INT32_MIN || whole > INT32_MAX) AccessError("Integer");
    return static_cast<std::int32_t>(whole);
}

void TBCDField::SetAsIntegerImpl(std::int32_t value) { SetAsCurrencyImpl(core::Currency::FromInt64(value)); }

std::int64_t TBCDField::GetAsLargeInt() const {
    // Converts through double and rounds half to even, so 2.5 gives 2 and 3.5 gives 4.
    return static_cast<std::int64_t>(core::RoundHalfEven(GetAsCurrency().ToDouble()));
}

double TBCDField::GetAsFloat() const { return GetAsCurrency().ToDouble(); }

void TBCDField::SetAsFloatImpl(double value) {
    if (!std::isfinite(value)) InvalidFloat(core::FloatToStr(value), this);
    core::Currency c{};
    // A conversion failure from FromDouble is reported as the field's out-of-range error rather
    // than a conversion error.
    try {
        c = core::Currency::FromDouble(value);
    } catch (const core::EConvertError&) {
        DatabaseError(DataMessage::FieldValueOutOfRange, {detail::MsgText(DisplayName())});
    }
    SetAsCurrencyImpl(c);
}

core::Variant TBCDField::GetAsVariant() const {
    core::Currency value{};
    if (!GetValue(value)) return core::Null();
    return core::Variant(value);
}

void TBCDField::SetAsVariantImpl(const core::Variant& value) {
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else if (value.VType() == core::varString || value.VType() == core::varOleStr)
        SetAsStringImpl(core::VarToStr(value));
    else
        SetAsCurrencyImpl(value.AsCurrency());
}

std::string TBCDField::GetText(bool displayText) const {
    core::Currency value{};
    if (!GetValue(value)) return std::string();
    // Currency display uses two decimals. Otherwise CurrToStr is used, as in GetAsString.
    if (displayText && currency_) return core::CurrToStrF(value, 2, core::FormatSettings());
    return core::CurrToStr(value);
}

}  // namespace data
