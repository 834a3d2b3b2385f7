/*
 * Translations between ADO's integer codes and this layer's enums and sets. Each one uses either a
 * table scan or a switch, so an unknown code becomes a fixed value and nothing raises.
 */
#include "db/AdoValues.h"

namespace db {

// Searches at most the first highest+1 entries. A value that is not found gives highest+1; for
// example, table {5,7,9} with highest 2 and value 8 returns 3.
int AdoValueToOrdinal(std::span<const int> table, int highest, int value) {
    for (int ordinal = 0; ordinal <= highest && ordinal < static_cast<int>(table.size()); ++ordinal) {
        if (table[static_cast<std::size_t>(ordinal)] == value) return ordinal;
    }
    return highest + 1;
}

// Table entry i stands for the state one past it. A state of 0 matches no bit, and the set becomes
// {stClosed}.
TObjectStates AdoStateToSet(int adoState) {
    TObjectStates result;
    for (std::size_t i = 0; i < ObjectStateValues.size(); ++i) {
        if (adoState & ObjectStateValues[i]) result += static_cast<TObjectState>(i + 1);
    }
    if (result.Empty()) result += stClosed;
    return result;
}

// Adds up the codes of the options that are set; for example, options whose codes are 16 and 128
// give 144.
int ExecuteOptionsToAdo(TExecuteOptions options) {
    int bits = 0;
    for (std::size_t i = 0; i < ExecuteOptionValues.size(); ++i) {
        if (options.Contains(static_cast<TExecuteOption>(i))) bits += ExecuteOptionValues[i];
    }
    return bits;
}

// An option is included when its code shares any bit with adoOptions.
TExecuteOptions ExecuteOptionsFromAdo(int adoOptions) {
    TExecuteOptions options;
    for (std::size_t i = 0; i < ExecuteOptionValues.size(); ++i) {
        if (adoOptions & ExecuteOptionValues[i]) options += static_cast<TExecuteOption>(i);
    }
    return options;
}

// A code with no case gives ftUnknown. When useBCD is false, the decimal and numeric codes (14,
// 131, 139) come back as ftFloat.
data::TFieldType AdoTypeToFieldType(int adoType, bool useBCD) {
    using namespace data;
    switch (adoType) {
    case 2:
    case 16:
        return ftSmallint;  // adSmallInt, adTinyInt
    case 3:
    case 10:
    case 19:
        return ftInteger;  // adInteger, adError, adUnsignedInt
    case 4:
    case 5:
        return ftFloat;  // adSingle, adDouble
    case 6:
        return ftBCD;  // adCurrency
    case 7:
    case 64:
    case 135:
    case 137:
        return ftDateTime;  // adDate, adFileTime, adDBTimeStamp, adDBFileTime
    case 8:
    case 130:
    case 202:
        return ftWideString;  // adBSTR, adWChar, adVarWChar
    case 9:
        return ftIDispatch;
    case 11:
        return ftBoolean;
    case 12:
    case 138:
        return ftVariant;  // adVariant, adPropVariant
    case 13:
        return ftInterface;  // adIUnknown
    case 14:
    case 131:
    case 139:
        return useBCD ? ftBCD : ftFloat;  // adDecimal, adNumeric, adVarNumeric
    case 17:
    case 18:
        return ftWord;  // adUnsignedTinyInt, adUnsignedSmallInt
    case 20:
    case 21:
        return ftLargeint;  // adBigInt, adUnsignedBigInt
    case 72:
        return ftGuid;
    case 128:
        return ftBytes;  // adBinary
    case 129:
        return ftFixedChar;  // adChar
    case 133:
        return ftDate;  // adDBDate
    case 134:
        return ftTime;  // adDBTime
    case 136:
        return ftDataSet;  // adChapter
    case 200:
        return ftString;  // adVarChar
    case 201:
    case 203:
        return ftMemo;  // adLongVarChar, adLongVarWChar
    case 204:
        return ftVarBytes;  // adVarBinary
    case 205:
        return ftBlob;  // adLongVarBinary
    default:
        return ftUnknown;
    }
}

}  // namespace db
