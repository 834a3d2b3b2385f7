// How ODBC's SQL data types and ADO's DataTypeEnum meet.
//
// A result column or a described parameter arrives as an ODBC SQL type; ADO
// shows it as a DataTypeEnum value with ADO's sizes, precisions and
// attributes. The provider level (OLE DB's parameter description) speaks in
// OLE DB type indicators instead, where all 8-bit text is DBTYPE_STR, all
// UTF-16 text DBTYPE_WSTR and all binary DBTYPE_BYTES, lengths told apart by
// flags. Only this layer includes ODBC, so the mapping lives here.
#pragma once

#include "platform/ado/engine/Odbc.h"

#include <cstdint>

namespace ado::odbc {

//! The ADO type of an ODBC SQL type (SQL_CHAR -> adChar, SQL_WVARCHAR ->
//! adVarWChar, SQL_NUMERIC -> adNumeric ...). `isUnsigned` picks the unsigned
//! integer types; `typeName` (the driver's, may be empty) recognises money.
int AdoTypeOfSql(SQLSMALLINT sqlType, bool isUnsigned, const core::WideString& typeName = {});

//! The OLE DB type indicator of an ODBC SQL type and whether the provider
//! flags it long (DBPARAMFLAGS_ISLONG).
int DbTypeOfSql(SQLSMALLINT sqlType, bool isUnsigned, bool& isLong);

//! True for ADO's long types (adLongVarChar, adLongVarWChar, adLongVarBinary).
bool IsLongType(int adoType);
//! True for text types (narrow and wide, adBSTR included).
bool IsTextType(int adoType);
bool IsWideTextType(int adoType);
bool IsBinaryType(int adoType);
//! Types whose values have one size (numbers, dates, booleans, GUIDs).
bool IsFixedType(int adoType);
//! Integer and decimal types that carry a sign.
bool IsSignedNumericType(int adoType);

//! Bytes a value of a fixed-length ADO type takes (adInteger 4, adDate 8,
//! adDBTimeStamp 16 ...), 0 for variable-length types.
int FixedSize(int adoType);
//! ADO's precision for a type that has one by nature (adInteger 10,
//! adDouble 15 ...); 255 where precision does not apply; -1 when the
//! driver's figure is to be used (decimals, date-times).
int NaturalPrecision(int adoType);

//! The ODBC SQL type a parameter of the ADO type is sent as. `longValue`
//! turns text and binary into their long forms.
SQLSMALLINT SqlTypeOfAdo(int adoType, bool longValue);

//! ADO's largest size, used where a driver reports none for a long column.
inline constexpr std::int64_t kUnboundedSize = 2147483647;

}  // namespace ado::odbc
