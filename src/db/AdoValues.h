// The enumerations the database components publish, with the ADO value that
// stands for each member, and the conversions between the two. Conversion to
// ADO is a lookup by ordinal; conversion back goes through AdoValueToOrdinal,
// which answers "one past the table" for a value it does not know.
#pragma once

#include "platform/core/Sets.h"
#include "platform/data/FieldTypes.h"

#include <array>
#include <cstdint>
#include <span>

namespace db {

enum TEventStatus { esOK, esErrorsOccured, esCantDeny, esCancel, esUnwantedEvent };
enum TConnectOption { coConnectUnspecified, coAsyncConnect };
enum TCursorLocation { clUseServer, clUseClient };
enum TConnectMode {
    cmUnknown,
    cmRead,
    cmWrite,
    cmReadWrite,
    cmShareDenyRead,
    cmShareDenyWrite,
    cmShareExclusive,
    cmShareDenyNone
};
enum TCommandType { cmdUnknown, cmdText, cmdTable, cmdStoredProc, cmdFile, cmdTableDirect };
enum TCursorType { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };
enum TADOLockType { ltUnspecified, ltReadOnly, ltPessimistic, ltOptimistic, ltBatchOptimistic };
enum TExecuteOption { eoAsyncExecute, eoAsyncFetch, eoAsyncFetchNonBlocking, eoExecuteNoRecords };
using TExecuteOptions = core::Set<TExecuteOption>;
enum TObjectState { stClosed, stOpen, stConnecting, stExecuting, stFetching };
using TObjectStates = core::Set<TObjectState>;

//! ADO values by ordinal, one table per enumeration.
inline constexpr std::array<int, 5> EventStatusValues{1, 2, 3, 4, 5};
inline constexpr std::array<int, 2> ConnectOptionValues{-1, 0x10};
inline constexpr std::array<int, 2> CursorLocationValues{2, 3};
inline constexpr std::array<int, 8> ConnectModeValues{0, 1, 2, 3, 4, 8, 0x0C, 0x10};
inline constexpr std::array<int, 6> CommandTypeValues{8, 1, 2, 4, 0x100, 0x200};
inline constexpr std::array<int, 5> CursorTypeValues{-1, 0, 1, 2, 3};
inline constexpr std::array<int, 5> LockTypeValues{-1, 1, 2, 3, 4};
inline constexpr std::array<int, 4> ExecuteOptionValues{0x10, 0x20, 0x40, 0x80};
//! ADO bits of the object states after stClosed, which has none.
inline constexpr std::array<int, 4> ObjectStateValues{1, 2, 4, 8};

//! The first ordinal whose table entry equals `value`; `highest` + 1 when
//! none does. Never raises.
int AdoValueToOrdinal(std::span<const int> table, int highest, int value);

//! Typed form of AdoValueToOrdinal for one of the tables above.
template <typename Enum, std::size_t N>
Enum AdoValueTo(const std::array<int, N>& table, int value) {
    return static_cast<Enum>(AdoValueToOrdinal(table, static_cast<int>(N) - 1, value));
}

//! ADO value of an enumeration member. Callers holding an ordinal from
//! AdoValueToOrdinal must not pass one past the table.
template <typename Enum, std::size_t N>
int AdoValueOf(const std::array<int, N>& table, Enum member) {
    return table.at(static_cast<std::size_t>(member));
}

TObjectStates AdoStateToSet(int adoState);
int ExecuteOptionsToAdo(TExecuteOptions options);
TExecuteOptions ExecuteOptionsFromAdo(int adoOptions);

//! The field type a column of ADO data type `adoType` gets; decimals become
//! ftBCD only when `useBCD` is set.
data::TFieldType AdoTypeToFieldType(int adoType, bool useBCD);

}  // namespace db
