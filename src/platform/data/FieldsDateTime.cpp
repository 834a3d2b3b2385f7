// TDateTimeField, TDateField and TTimeField: the field's own format is a
// TDateTime; the dataset keeps the native TDateTimeRec form.
#include <cmath>

#include "platform/core/Conversions.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/data/DataInternal.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"

namespace data {

TDateTimeField::TDateTimeField(core::TComponent* owner) : TDateTimeField(owner, ftDateTime) {}
TDateTimeField::TDateTimeField(core::TComponent* owner, TFieldType dataType) : TField(owner, dataType) {}
TDateField::TDateField(core::TComponent* owner) : TDateTimeField(owner, ftDate) {}
TTimeField::TTimeField(core::TComponent* owner) : TDateTimeField(owner, ftTime) {}

// GetData fills value and returns false when the field holds no value; each getter below maps that
// false to 0, an empty string or Null.
bool TDateTimeField::GetValue(core::TDateTime& value) const { return GetData(&value, false); }

core::TDateTime TDateTimeField::GetAsDateTime() const {
    core::TDateTime value = 0;
    return GetValue(value) ? value : 0;
}

void TDateTimeField::SetAsDateTimeImpl(core::TDateTime value) {
    // NaN and infinities are refused here, before the date and time trimming below could work on
    // them.
    if (!std::isfinite(value))
        throw core::EConvertError(core::Format("'%s' is not a valid date and time", {core::FloatToStr(value)}));
    // A date field keeps the day only, a time field the time of day only.
    if (DataType() == ftDate) value = std::trunc(value);
    // Keeps only the fraction and drops the sign: 3.75 becomes 0.75, and -1.25 becomes trunc -1,
    // then -0.25, then 0.25. A date field keeps trunc instead, so 3.75 becomes 3 and -1.25 becomes
    // -1.
    if (DataType() == ftTime) value = std::fabs(value - std::trunc(value));
    SetData(&value, false);
}

double TDateTimeField::GetAsFloat() const { return GetAsDateTime(); }
void TDateTimeField::SetAsFloatImpl(double value) { SetAsDateTimeImpl(value); }

std::string TDateTimeField::GetText(bool displayText) const {
    core::TDateTime value = 0;
    if (!GetValue(value)) return std::string();
    // DisplayFormat applies only to display text. GetAsString passes false, so it always gets the
    // plain form for the field's type.
    if (displayText && !displayFormat_.empty()) return core::FormatDateTime(displayFormat_, value);
    switch (DataType()) {
    case ftDate:
        return core::DateToStr(value);
    case ftTime:
        return core::TimeToStr(value);
    default:
        return core::DateTimeToStr(value);
    }
}

std::string TDateTimeField::GetAsString() const { return GetText(false); }

void TDateTimeField::SetAsStringImpl(const std::string& value) {
    std::string text = core::Trim(value);
    // Blank or whitespace-only text clears the field instead of being parsed.
    if (text.empty()) {
        Clear();
        return;
    }
    core::TDateTime v = 0;
    switch (DataType()) {
    case ftDate:
        v = core::StrToDate(text);
        break;
    case ftTime:
        v = core::StrToTime(text);
        break;
    default:
        v = core::StrToDateTime(text);
        break;
    }
    // Parsed values go through SetAsDateTimeImpl, so a date field typed with a time part still
    // keeps only the day.
    SetAsDateTimeImpl(v);
}

core::Variant TDateTimeField::GetAsVariant() const {
    core::TDateTime value = 0;
    if (!GetValue(value)) return core::Null();
    return core::VarFromDateTime(value);
}

void TDateTimeField::SetAsVariantImpl(const core::Variant& value) {
    // String variants are parsed with the parser for this field's type. Every other non-null
    // variant is converted by VarToDateTime and then trimmed the same way.
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else if (value.VType() == core::varString || value.VType() == core::varOleStr)
        SetAsStringImpl(core::VarToStr(value));
    else
        SetAsDateTimeImpl(core::VarToDateTime(value));
}

}  // namespace data
