/*
 * Translates between ODBC SQL type codes and ADO DataTypeEnum values in both directions, and
 * answers questions about ADO types: which are long, text, wide text, binary, fixed-size or
 * signed, how many bytes a value takes and what precision it has by nature. AdoTypeOfSql reads a
 * column's SQL type, its signedness and the driver's type name. DbTypeOfSql is built on it: it
 * folds the text and binary families into one OLE DB indicator each and reports length through a
 * separate long flag. SqlTypeOfAdo goes the other way, for parameters. None of the functions keep
 * state.
 */
#include "platform/ado/engine/TypeMapping.h"

#include "platform/ado/AdoConsts.h"

namespace ado::odbc {

namespace {

// Driver-specific SQL types of the SQL Server drivers.
constexpr SQLSMALLINT kSqlServerVariant = -150;
constexpr SQLSMALLINT kSqlServerXml = -152;
constexpr SQLSMALLINT kSqlServerTime2 = -154;

// Compares case-insensitively, folding only ASCII A to Z; every other code unit must match
// exactly, and a length difference fails at once. For example, "SmallMoney" against u"smallmoney"
// is true.
bool SameAscii(const core::WideString& a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

int AdoTypeOfSql(SQLSMALLINT sqlType, bool isUnsigned, const core::WideString& typeName) {
    switch (sqlType) {
    case SQL_CHAR:
        return adChar;
    case SQL_VARCHAR:
        return adVarChar;
    case SQL_LONGVARCHAR:
        return adLongVarChar;
    case SQL_WCHAR:
        return adWChar;
    case SQL_WVARCHAR:
        return adVarWChar;
    case SQL_WLONGVARCHAR:
    // The driver's XML type is shown to ADO as long wide text, the same as SQL_WLONGVARCHAR.
    case kSqlServerXml:
        return adLongVarWChar;
    case SQL_BINARY:
        return adBinary;
    case SQL_VARBINARY:
        return adVarBinary;
    case SQL_LONGVARBINARY:
        return adLongVarBinary;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        // The SQL Server drivers report money as a decimal; its type name tells.
        if (SameAscii(typeName, u"money") || SameAscii(typeName, u"smallmoney")) return adCurrency;
        // Any other decimal or numeric column comes out as adNumeric. This includes one read with
        // the empty default typeName, since SameAscii of an empty name against "money" fails on
        // length.
        return adNumeric;
    case SQL_TINYINT:
        // isUnsigned is looked at only for the four integer types; the other branches ignore it.
        return isUnsigned ? adUnsignedTinyInt : adTinyInt;
    case SQL_SMALLINT:
        return isUnsigned ? adUnsignedSmallInt : adSmallInt;
    case SQL_INTEGER:
        return isUnsigned ? adUnsignedInt : adInteger;
    case SQL_BIGINT:
        return isUnsigned ? adUnsignedBigInt : adBigInt;
    case SQL_REAL:
        return adSingle;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return adDouble;
    case SQL_BIT:
        return adBoolean;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return adDBDate;
    case SQL_TYPE_TIME:
    case SQL_TIME:
    // The driver's time2 type is treated like a plain ODBC time.
    case kSqlServerTime2:
        return adDBTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return adDBTimeStamp;
    case SQL_GUID:
        return adGUID;
    case kSqlServerVariant:
        return adVariant;
    default:
        return adVarWChar;  // intervals and driver types are read as text
    }
}

int DbTypeOfSql(SQLSMALLINT sqlType, bool isUnsigned, bool& isLong) {
    // isLong is set before the switch so it is assigned on every path. XML counts as long even
    // though its indicator comes from the default branch: kSqlServerXml gives adLongVarWChar
    // there, then 130, with isLong true.
    isLong = sqlType == SQL_LONGVARCHAR || sqlType == SQL_WLONGVARCHAR || sqlType == SQL_LONGVARBINARY ||
        sqlType == kSqlServerXml;
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
        return 129;  // DBTYPE_STR
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return 128;  // DBTYPE_BYTES
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return 130;  // DBTYPE_WSTR
    default: {
        // No type name is passed, so a money column reported as decimal yields adNumeric here, not
        // adCurrency, and that value is returned unchanged.
        const int ado = AdoTypeOfSql(sqlType, isUnsigned);
        // Every other ADO type number is the OLE DB indicator itself.
        return ado == adVarWChar || ado == adLongVarWChar ? 130 : ado;
    }
    }
}

bool IsLongType(int t) { return t == adLongVarChar || t == adLongVarWChar || t == adLongVarBinary; }

// Wide text, adBSTR included, counts as text through IsWideTextType.
bool IsTextType(int t) { return t == adChar || t == adVarChar || t == adLongVarChar || IsWideTextType(t); }

bool IsWideTextType(int t) { return t == adWChar || t == adVarWChar || t == adLongVarWChar || t == adBSTR; }

bool IsBinaryType(int t) { return t == adBinary || t == adVarBinary || t == adLongVarBinary; }

// Byte sizes per ADO type. The default of 0 marks every type not listed, meaning text, binary and
// any unknown value, as variable-length.
int FixedSize(int t) {
    switch (t) {
    case adTinyInt:
    case adUnsignedTinyInt:
        return 1;
    case adSmallInt:
    case adUnsignedSmallInt:
    case adBoolean:
        return 2;
    case adInteger:
    case adUnsignedInt:
    case adSingle:
    case adError:
        return 4;
    case adBigInt:
    case adUnsignedBigInt:
    case adDouble:
    case adCurrency:
    case adDate:
    case adFileTime:
    case adDBFileTime:
        return 8;
    case adDBDate:
    case adDBTime:
        return 6;
    case adDecimal:
    case adDBTimeStamp:
    case adGUID:
    case adVariant:
        return 16;
    case adNumeric:
    case adVarNumeric:
        return 19;
    default:
        return 0;
    }
}

// adVariant has a FixedSize of 16 but is excluded here, so a type can have a size without counting
// as fixed.
bool IsFixedType(int t) { return FixedSize(t) > 0 && t != adVariant; }

// Unsigned integers, booleans, dates and GUIDs are not listed and give false.
bool IsSignedNumericType(int t) {
    switch (t) {
    case adTinyInt:
    case adSmallInt:
    case adInteger:
    case adBigInt:
    case adSingle:
    case adDouble:
    case adCurrency:
    case adDecimal:
    case adNumeric:
    case adVarNumeric:
        return true;
    default:
        return false;
    }
}

// -1 tells the caller to use the driver's precision. 255 is returned for every type not listed,
// including text, binary and booleans.
int NaturalPrecision(int t) {
    switch (t) {
    case adTinyInt:
    case adUnsignedTinyInt:
        return 3;
    case adSmallInt:
    case adUnsignedSmallInt:
        return 5;
    case adInteger:
    case adUnsignedInt:
        return 10;
    case adBigInt:
    // adCurrency shares 19 with adBigInt; adUnsignedBigInt gets 20.
    case adCurrency:
        return 19;
    case adUnsignedBigInt:
        return 20;
    case adSingle:
        return 7;
    case adDouble:
        return 15;
    case adDecimal:
    case adNumeric:
    case adVarNumeric:
    case adDate:
    case adDBDate:
    case adDBTime:
    case adDBTimeStamp:
        return -1;
    default:
        return 255;
    }
}

// The integer mapping widens by one step: adTinyInt and adUnsignedTinyInt become SQL_SMALLINT,
// adUnsignedSmallInt becomes SQL_INTEGER, and adUnsignedInt becomes SQL_BIGINT. adUnsignedBigInt
// stays SQL_BIGINT.
SQLSMALLINT SqlTypeOfAdo(int t, bool longValue) {
    switch (t) {
    case adTinyInt:
    case adUnsignedTinyInt:
    case adSmallInt:
        return SQL_SMALLINT;
    case adUnsignedSmallInt:
    case adInteger:
        return SQL_INTEGER;
    case adUnsignedInt:
    case adBigInt:
    case adUnsignedBigInt:
        return SQL_BIGINT;
    case adSingle:
        return SQL_REAL;
    case adDouble:
        return SQL_DOUBLE;
    case adCurrency:
    case adDecimal:
        return SQL_DECIMAL;
    case adNumeric:
    case adVarNumeric:
        return SQL_NUMERIC;
    case adBoolean:
        return SQL_BIT;
    case adDate:
    case adDBTimeStamp:
    case adFileTime:
    case adDBFileTime:
        // All four ADO timestamp-like types, file times included, are sent as an ODBC timestamp.
        return SQL_TYPE_TIMESTAMP;
    case adDBDate:
        return SQL_TYPE_DATE;
    case adDBTime:
        return SQL_TYPE_TIME;
    case adGUID:
        return SQL_GUID;
    case adChar:
        // longValue turns fixed and variable narrow text into SQL_LONGVARCHAR. The same pattern
        // follows for wide text and binary.
        return longValue ? SQL_LONGVARCHAR : SQL_CHAR;
    case adVarChar:
        return longValue ? SQL_LONGVARCHAR : SQL_VARCHAR;
    case adLongVarChar:
        return SQL_LONGVARCHAR;
    case adWChar:
        return longValue ? SQL_WLONGVARCHAR : SQL_WCHAR;
    // adVarWChar has no case of its own; it reaches the default and goes as SQL_WVARCHAR, or
    // SQL_WLONGVARCHAR when longValue is set.
    case adLongVarWChar:
        return SQL_WLONGVARCHAR;
    case adBinary:
        return longValue ? SQL_LONGVARBINARY : SQL_BINARY;
    case adVarBinary:
        return longValue ? SQL_LONGVARBINARY : SQL_VARBINARY;
    case adLongVarBinary:
        return SQL_LONGVARBINARY;
    default:
        // Every type not listed, such as adVarWChar, adBSTR or adVariant, is sent as wide text, in
        // long form when longValue is set.
        return longValue ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
    }
}

}  // namespace ado::odbc
