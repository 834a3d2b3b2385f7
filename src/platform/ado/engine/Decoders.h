// From ODBC buffers to ADO values: one decoder per C type, shared by every
// read path (the row store's bound row arrays, SQLGetData on a streamed row,
// output parameters), so a value reads the same whichever way it came.
//
// A column of an ADO type is always read as the same C type (ReadCType);
// the decoders take the bytes the driver left in a buffer of that type and
// give the typed value the row store keeps, and Variant builders give ADO's
// Variant of the column's type from it. An impossible value (a date the
// calendar does not have, a decimal that is not a number) raises
// adErrDataConversion.
#pragma once

#include "platform/ado/AdoConsts.h"
#include "platform/ado/engine/Odbc.h"
#include "platform/core/DateTime.h"
#include "platform/core/Decimal.h"
#include "platform/core/Variant.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace ado::odbc {

//! The C type a value of the ADO type is read as: SQL_C_SBIGINT for the
//! signed and narrow integers, SQL_C_UBIGINT, SQL_C_DOUBLE, SQL_C_BIT,
//! SQL_C_CHAR for decimals and money (their digits), the date and time
//! structs, SQL_C_BINARY, and SQL_C_WCHAR for text and everything else.
SQLSMALLINT ReadCType(int adoType);

//! The value a fixed-size C type left at `p` (which may be unaligned).
template <class T>
T Load(const void* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// SQL_C_SBIGINT ------------------------------------------------------------
//! ADO's Variant of an integer column: the declared type's variant when the
//! value fits it; a wider value (SQLite's integers are 64-bit whatever the
//! declaration says) keeps all its bits as a 64-bit integer. Inline: the
//! row store calls it for every integer a caller reads.
inline core::Variant IntegerVariant(std::int64_t v, int adoType) {
    auto fits = [&](std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; };
    switch (adoType) {
    case adTinyInt:
        if (fits(-128, 127)) return core::Variant(static_cast<std::int8_t>(v));
        break;
    case adUnsignedTinyInt:
        if (fits(0, 255)) return core::Variant(static_cast<std::uint8_t>(v));
        break;
    case adSmallInt:
        if (fits(-32768, 32767)) return core::Variant(static_cast<std::int16_t>(v));
        break;
    case adUnsignedSmallInt:
        if (fits(0, 65535)) return core::Variant(static_cast<std::uint16_t>(v));
        break;
    case adInteger:
        if (fits(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()))
            return core::Variant(static_cast<std::int32_t>(v));
        break;
    case adUnsignedInt:
        if (fits(0, std::numeric_limits<std::uint32_t>::max())) return core::Variant(static_cast<std::uint32_t>(v));
        break;
    default:
        break;
    }
    return core::Variant(v);
}

// SQL_C_TYPE_DATE, SQL_C_TYPE_TIME, SQL_C_TYPE_TIMESTAMP -----------------------
core::TDateTime DecodeDate(const SQL_DATE_STRUCT& d);
core::TDateTime DecodeTime(const SQL_TIME_STRUCT& t);
//! Fractions below a millisecond are dropped.
core::TDateTime DecodeTimestamp(const SQL_TIMESTAMP_STRUCT& ts);
//! The date or time a buffer of `cType` (one of the three) holds.
core::TDateTime DecodeDateTime(SQLSMALLINT cType, const void* p);

// SQL_C_CHAR of a decimal column -------------------------------------------------
//! A decimal or money value. Beyond the 28 digits an OLE decimal holds
//! (PostgreSQL's unconstrained numeric) it is kept as the nearest double.
struct Numeric {
    core::Decimal decimal;
    bool isReal = false;
    double real = 0;
};
//! The digits as a value of `adoType` (money rounds to four places); false
//! when the text is no number.
bool TryDecodeNumeric(std::string_view text, int adoType, Numeric& out);
//! As TryDecodeNumeric, raising adErrDataConversion naming the text.
Numeric DecodeNumeric(std::string_view text, int adoType);
core::Variant NumericVariant(const Numeric& value, int adoType);

// SQL_C_WCHAR of a GUID column ---------------------------------------------
//! ADO shows a GUID in its registry form whatever the driver's spelling;
//! text that is no GUID stays as it is.
core::WideString GuidText(std::u16string_view text);

//! The error a value that has no ADO form raises; `what` names it.
core::EOleException ConversionError(const std::string& what);

}  // namespace ado::odbc
