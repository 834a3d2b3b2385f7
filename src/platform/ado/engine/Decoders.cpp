/*
 * Holds the out-of-line decoders from ODBC buffers to ADO values. ReadCType maps each ADO type to
 * the one C type it is read as. The date decoders turn ODBC date, time and timestamp structs into
 * OLE dates, and TryDecodeNumeric parses the digits a decimal or money column arrives as. The date
 * decoders and DecodeNumeric report a value they cannot represent by throwing the exception that
 * ConversionError builds (adErrDataConversion, source kProviderSource). GuidText rewrites text
 * that parses as a GUID.
 */
#include "platform/ado/engine/Decoders.h"

#include "platform/ado/AdoConsts.h"
#include "platform/ado/Guid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace ado::odbc {

core::EOleException ConversionError(const std::string& what) {
    return core::EOleException("The value of " + what + " cannot be converted to its ADO type.", adErrDataConversion,
                               kProviderSource);
}

// Every integer width reads as SQL_C_SBIGINT so IntegerVariant can later narrow it or keep all 64
// bits. Decimals and money come as character digits so no precision is lost before
// TryDecodeNumeric. Any type not listed falls to SQL_C_WCHAR.
SQLSMALLINT ReadCType(int adoType) {
    switch (adoType) {
    case adTinyInt:
    case adUnsignedTinyInt:
    case adSmallInt:
    case adUnsignedSmallInt:
    case adInteger:
    case adUnsignedInt:
    case adBigInt:
        return SQL_C_SBIGINT;
    case adUnsignedBigInt:
        return SQL_C_UBIGINT;
    case adSingle:
    case adDouble:
        return SQL_C_DOUBLE;
    case adBoolean:
        return SQL_C_BIT;
    case adNumeric:
    case adDecimal:
    case adCurrency:
        return SQL_C_CHAR;
    case adDBDate:
        return SQL_C_TYPE_DATE;
    case adDBTime:
        return SQL_C_TYPE_TIME;
    case adDate:
    case adDBTimeStamp:
        return SQL_C_TYPE_TIMESTAMP;
    case adBinary:
    case adVarBinary:
    case adLongVarBinary:
        return SQL_C_BINARY;
    default:
        return SQL_C_WCHAR;
    }
}

core::TDateTime DecodeDate(const SQL_DATE_STRUCT& d) {
    core::TDateTime out = 0;
    if (!core::TryEncodeDate(d.year, d.month, d.day, out)) throw ConversionError("a date");
    return out;
}

core::TDateTime DecodeTime(const SQL_TIME_STRUCT& t) {
    core::TDateTime out = 0;
    if (!core::TryEncodeTime(t.hour, t.minute, t.second, 0, out)) throw ConversionError("a time");
    return out;
}

core::TDateTime DecodeTimestamp(const SQL_TIMESTAMP_STRUCT& ts) {
    core::TDateTime date = 0, time = 0;
    // ODBC's fraction counts nanoseconds, so a fraction of 123456789 gives 123 ms and the rest is
    // dropped. The min keeps a fraction above 999999999 from producing an out-of-range
    // millisecond.
    const int ms = static_cast<int>(ts.fraction / 1000000u);
    if (!core::TryEncodeDate(ts.year, ts.month, ts.day, date) ||
        !core::TryEncodeTime(ts.hour, ts.minute, ts.second, std::min(ms, 999), time))
        throw ConversionError("a date and time");
    return core::ComposeDateTime(date, time);
}

// Any cType other than the date or time one is read as a timestamp struct, so a caller must pass
// one of the three.
core::TDateTime DecodeDateTime(SQLSMALLINT cType, const void* p) {
    switch (cType) {
    case SQL_C_TYPE_DATE:
        return DecodeDate(Load<SQL_DATE_STRUCT>(p));
    case SQL_C_TYPE_TIME:
        return DecodeTime(Load<SQL_TIME_STRUCT>(p));
    default:
        return DecodeTimestamp(Load<SQL_TIMESTAMP_STRUCT>(p));
    }
}

bool TryDecodeNumeric(std::string_view text, int adoType, Numeric& out) {
    out = Numeric{};
    core::Decimal d;
    if (core::Decimal::TryParse(text, '.', d)) {
        // Money goes through ToCurrency and back, which rounds it to four decimal places.
        out.decimal = adoType == adCurrency ? core::Decimal::FromCurrency(d.ToCurrency()) : d;
        return true;
    }
    // NOTE: beyond the 28 digits an OLE decimal holds the value is kept as a double.
    const std::string s(text);
    char* end = nullptr;
    // This fallback accepts the text only when strtod consumes at least one character and the
    // result is finite; an overflow to infinity returns false.
    const double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || !std::isfinite(v)) return false;
    out.isReal = true;
    out.real = v;
    return true;
}

Numeric DecodeNumeric(std::string_view text, int adoType) {
    Numeric out;
    if (!TryDecodeNumeric(text, adoType, out)) throw ConversionError("'" + std::string(text) + "'");
    return out;
}

core::Variant NumericVariant(const Numeric& value, int adoType) {
    // A value kept as a double stays a double Variant even for a money column.
    if (value.isReal) return core::Variant(value.real);
    if (adoType == adCurrency) return core::Variant(value.decimal.ToCurrency());
    return core::Variant(value.decimal);
}

core::WideString GuidText(std::u16string_view text) {
    // Text that parses as a GUID is re-rendered by Guid::ToString; anything else comes back
    // unchanged.
    if (auto g = Guid::TryParse(core::WideToUtf8(text))) return core::Utf8ToWide(g->ToString());
    return core::WideString(text);
}

}  // namespace ado::odbc
