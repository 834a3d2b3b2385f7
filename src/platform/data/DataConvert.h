// The native field formats the dataset framework moves between a dataset and
// its fields, and the conversions between them and the formats fields use:
//  - BCD: TBcd (precision, sign and places, packed decimal digits) <-> Currency;
//  - dates and times: TDateTimeRec (days since 0001-01-01 plus one for dates,
//    milliseconds since midnight for times, milliseconds since 0001-01-01 for
//    date-times) <-> TDateTime;
//  - bytes: raw bytes (ftBytes) or a 16-bit length followed by the bytes
//    (ftVarBytes) <-> a byte-array Variant.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

namespace data {

//! A packed decimal of up to 64 digits. Fraction holds the digits two to a
//! byte, most significant first (high nibble first); Precision counts the
//! digits, the low six bits of SignSpecialPlaces the digits after the
//! decimal point, bit 7 the sign.
struct TBcd {
    std::uint8_t Precision = 0;
    std::uint8_t SignSpecialPlaces = 0;
    std::uint8_t Fraction[32] = {};

    int Places() const { return SignSpecialPlaces & 0x3F; }
    bool IsNegative() const { return (SignSpecialPlaces & 0x80) != 0; }
};
static_assert(sizeof(TBcd) == 34);

//! Exact; raises EConvertError when the value does not fit Currency.
core::Currency BCDToCurr(const TBcd& bcd);
//! The currency value with `precision` digits and `scale` places (32 and 4
//! by default). Raises EConvertError when it needs more digits than allowed.
TBcd CurrToBCD(core::Currency value, int precision = 32, int scale = 4);
//! Exact decimal text with '.' (or the separator given).
std::string BcdToStr(const TBcd& bcd, char decimalSeparator = '.');
//! Parses [sign]digits[sep digits]; EConvertError "'%s' is not a valid BCD value".
TBcd StrToBcd(std::string_view text, char decimalSeparator = '.');
double BcdToDouble(const TBcd& bcd);
TBcd DoubleToBcd(double value);
int BcdCompare(const TBcd& a, const TBcd& b);

//! The native form of ftDate, ftTime and ftDateTime values.
union TDateTimeRec {
    std::int32_t Date;  //!< ftDate: days since 0001-01-01, plus one
    std::int32_t Time;  //!< ftTime: milliseconds since midnight
    double DateTime;  //!< ftDateTime: milliseconds since 0001-01-01 00:00
};

struct TTimeStamp {
    std::int32_t Time = 0;  //!< milliseconds since midnight
    std::int32_t Date = 0;  //!< days since 0001-01-01, plus one
};

TTimeStamp DateTimeToTimeStamp(core::TDateTime value);
//! EConvertError "'%d.%d' is not a valid timestamp" for a date below 1 or a
//! time outside one day.
core::TDateTime TimeStampToDateTime(const TTimeStamp& value);
double TimeStampToMSecs(const TTimeStamp& value);
TTimeStamp MSecsToTimeStamp(double msecs);

//! A byte-array Variant (varArray | varByte, lower bound 0) of the bytes.
core::Variant BytesToVariant(const std::uint8_t* data, std::size_t size);
//! The bytes of a byte array (or the bytes of a string) Variant.
std::vector<std::uint8_t> VariantToBytes(const core::Variant& value);

}  // namespace data
