/*
 * Maps each field type to its display name and registers the enumerator identifiers under
 * "TFieldType" with the type-information registry.
 */
#include "platform/data/FieldTypes.h"

namespace data {

std::string FieldTypeName(TFieldType type) {
    // One entry per enumerator in TFieldType order, so a new enumerator needs an entry at the same
    // place here. For example, ftBCD at position 8 maps to "BCD".
    static const char* const names[] = {
        "Unknown",    "String",    "SmallInt",  "Integer",    "Word",      "Boolean",     "Float",   "Currency",
        "BCD",        "Date",      "Time",      "DateTime",   "Bytes",     "VarBytes",    "AutoInc", "Blob",
        "Memo",       "Graphic",   "FmtMemo",   "ParadoxOle", "dBaseOle",  "TypedBinary", "Cursor",  "FixedChar",
        "WideString", "LargeInt",  "ADT",       "Array",      "Reference", "DataSet",     "OraBlob", "OraClob",
        "Variant",    "Interface", "IDispatch", "Guid",       "TimeStamp", "FMTBcd"};
    auto index = static_cast<std::size_t>(type);
    // A value past the table, such as a cast integer, gives "Unknown" instead of reading outside
    // the array.
    if (index >= sizeof(names) / sizeof(names[0])) return "Unknown";
    return names[index];
}

}  // namespace data

#include "platform/core/TypInfo.h"

namespace data {

namespace {

// Runs once during static initialization; the bool exists only to make the call. The identifiers
// are listed in enumerator order.
const bool fieldTypeNames = core::RegisterEnum<TFieldType>(
    "TFieldType",
    {"ftUnknown",     "ftString",    "ftSmallint",  "ftInteger",    "ftWord",     "ftBoolean",    "ftFloat",
     "ftCurrency",    "ftBCD",       "ftDate",      "ftTime",       "ftDateTime", "ftBytes",      "ftVarBytes",
     "ftAutoInc",     "ftBlob",      "ftMemo",      "ftGraphic",    "ftFmtMemo",  "ftParadoxOle", "ftDBaseOle",
     "ftTypedBinary", "ftCursor",    "ftFixedChar", "ftWideString", "ftLargeint", "ftADT",        "ftArray",
     "ftReference",   "ftDataSet",   "ftOraBlob",   "ftOraClob",    "ftVariant",  "ftInterface",  "ftIDispatch",
     "ftGuid",        "ftTimeStamp", "ftFMTBcd"});

}  // namespace

}  // namespace data
