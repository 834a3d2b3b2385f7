// ADO's enumerations with ADO's own values. Everything that crosses the ADO
// object model (properties, event arguments, option bits) uses these.
#pragma once

#include <cstdint>

namespace ado {

//! The type of a field or parameter (DataTypeEnum).
enum DataTypeEnum : int {
    // The numbering has gaps (15, 22 to 63, 65 to 71, 73 to 127, 140 to 199), so these values
    // can't be treated as a dense range or used as array indexes.
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBSTR = 8,
    adIDispatch = 9,
    adError = 10,
    adBoolean = 11,
    adVariant = 12,
    adIUnknown = 13,
    adDecimal = 14,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adUnsignedSmallInt = 18,
    adUnsignedInt = 19,
    adBigInt = 20,
    adUnsignedBigInt = 21,
    adFileTime = 64,
    adGUID = 72,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adUserDefined = 132,
    adDBDate = 133,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adChapter = 136,
    adDBFileTime = 137,
    adPropVariant = 138,
    adVarNumeric = 139,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205,
};

//! State bits of a Connection, Command or Recordset (ObjectStateEnum).
enum ObjectStateEnum : int {
    // Apart from closed these are bits, and a state can hold several at once; open while executing
    // is 1 | 4 = 5, so test with a mask rather than with equality.
    adStateClosed = 0,
    adStateOpen = 1,
    adStateConnecting = 2,
    adStateExecuting = 4,
    adStateFetching = 8,
};

enum CursorLocationEnum : int {
    adUseNone = 1,
    adUseServer = 2,
    adUseClient = 3,
};

enum CursorTypeEnum : int {
    adOpenUnspecified = -1,
    adOpenForwardOnly = 0,
    adOpenKeyset = 1,
    adOpenDynamic = 2,
    adOpenStatic = 3,
};

enum LockTypeEnum : int {
    adLockUnspecified = -1,
    adLockReadOnly = 1,
    adLockPessimistic = 2,
    adLockOptimistic = 3,
    adLockBatchOptimistic = 4,
};

// The command kinds take separate bits, so they can be ORed with the ExecuteOptionEnum bits into
// one options value.
enum CommandTypeEnum : int {
    adCmdUnspecified = -1,
    adCmdText = 0x1,
    adCmdTable = 0x2,
    adCmdStoredProc = 0x4,
    adCmdUnknown = 0x8,
    adCmdFile = 0x100,
    adCmdTableDirect = 0x200,
};

// These bits sit above the command-type bits they are combined with; adCmdText |
// adExecuteNoRecords gives 0x1 | 0x80 = 0x81.
enum ExecuteOptionEnum : int {
    adOptionUnspecified = -1,
    adAsyncExecute = 0x10,
    adAsyncFetch = 0x20,
    adAsyncFetchNonBlocking = 0x40,
    adExecuteNoRecords = 0x80,
};

// The mode values build on each other: read-write 3 is read 1 | write 2, and share-exclusive 0xC
// is deny-read 4 | deny-write 8.
enum ConnectModeEnum : int {
    adModeUnknown = 0,
    adModeRead = 1,
    adModeWrite = 2,
    adModeReadWrite = 3,
    adModeShareDenyRead = 4,
    adModeShareDenyWrite = 8,
    adModeShareExclusive = 0xC,
    adModeShareDenyNone = 0x10,
    adModeRecursive = 0x400000,
};

enum ConnectOptionEnum : int {
    adConnectUnspecified = -1,
    adAsyncConnect = 0x10,
};

//! The status argument of every event (EventStatusEnum).
enum EventStatusEnum : int {
    // These status values are plain values, not bits: compare them with equality.
    adStatusOK = 1,
    adStatusErrorsOccurred = 2,
    adStatusCantDeny = 3,
    adStatusCancel = 4,
    adStatusUnwantedEvent = 5,
};

//! Why a recordset event fires (EventReasonEnum).
enum EventReasonEnum : int {
    adRsnAddNew = 1,
    adRsnDelete = 2,
    adRsnUpdate = 3,
    adRsnUndoUpdate = 4,
    adRsnUndoAddNew = 5,
    adRsnUndoDelete = 6,
    adRsnRequery = 7,
    adRsnResynch = 8,
    adRsnClose = 9,
    adRsnMove = 10,
    adRsnFirstChange = 11,
    adRsnMoveFirst = 12,
    adRsnMoveNext = 13,
    adRsnMovePrevious = 14,
    adRsnMoveLast = 15,
};

// Several names share a value (read-uncommitted and browse are both 0x100, cursor-stability and
// read-committed are both 0x1000, serializable and isolated are both 0x100000), so a switch can't
// list both names of a pair as case labels.
enum IsolationLevelEnum : int {
    adXactUnspecified = -1,
    adXactChaos = 0x10,
    adXactReadUncommitted = 0x100,
    adXactBrowse = 0x100,
    adXactCursorStability = 0x1000,
    adXactReadCommitted = 0x1000,
    adXactRepeatableRead = 0x10000,
    adXactSerializable = 0x100000,
    adXactIsolated = 0x100000,
};

// These are bits that can be ORed together into one attribute value, 0x60000 when both are set.
enum XactAttributeEnum : int {
    adXactCommitRetaining = 0x20000,
    adXactAbortRetaining = 0x40000,
};

//! The run-time errors this layer raises (ErrorValueEnum), as HRESULTs.
enum ErrorValueEnum : std::int32_t {
    // The hexadecimal values are above the int32 range, so the cast wraps each to a negative
    // number, which makes Failed report true for every one of them.
    adErrProviderFailed = static_cast<std::int32_t>(0x800A0BB8),
    adErrInvalidArgument = static_cast<std::int32_t>(0x800A0BB9),
    adErrOpeningFile = static_cast<std::int32_t>(0x800A0BBA),
    adErrReadFile = static_cast<std::int32_t>(0x800A0BBB),
    adErrWriteFile = static_cast<std::int32_t>(0x800A0BBC),
    adErrIllegalOperation = static_cast<std::int32_t>(0x800A0C93),
    adErrInTransaction = static_cast<std::int32_t>(0x800A0CAE),
    adErrFeatureNotAvailable = static_cast<std::int32_t>(0x800A0CB3),
    adErrItemNotFound = static_cast<std::int32_t>(0x800A0CC1),
    adErrObjectClosed = static_cast<std::int32_t>(0x800A0E78),
    adErrObjectOpen = static_cast<std::int32_t>(0x800A0E79),
    adErrProviderNotFound = static_cast<std::int32_t>(0x800A0E7A),
    adErrInvalidConnection = static_cast<std::int32_t>(0x800A0E7D),
    adErrNotReentrant = static_cast<std::int32_t>(0x800A0E7E),
    adErrOperationCancelled = static_cast<std::int32_t>(0x800A0E80),
    adErrStillConnecting = static_cast<std::int32_t>(0x800A0E81),
    adErrStillExecuting = static_cast<std::int32_t>(0x800A0E7F),
};

// COM result codes used beside ADO's own.
inline constexpr std::int32_t S_OK = 0;
// S_FALSE is 1 and so counts as success under Succeeded, like S_OK.
inline constexpr std::int32_t S_FALSE = 1;
inline constexpr std::int32_t E_FAIL = static_cast<std::int32_t>(0x80004005);
inline constexpr std::int32_t E_UNEXPECTED = static_cast<std::int32_t>(0x8000FFFF);
inline constexpr std::int32_t E_NOINTERFACE = static_cast<std::int32_t>(0x80004002);
inline constexpr std::int32_t REGDB_E_CLASSNOTREG = static_cast<std::int32_t>(0x80040154);
inline constexpr std::int32_t CONNECT_E_NOCONNECTION = static_cast<std::int32_t>(0x80040200);
inline constexpr std::int32_t STG_E_FILENOTFOUND = static_cast<std::int32_t>(0x80030002);
//! OLE DB: the data source refused the credentials.
inline constexpr std::int32_t DB_SEC_E_AUTH_FAILED = static_cast<std::int32_t>(0x80040E4D);
//! OLE DB: no transaction is active / one is already active.
inline constexpr std::int32_t XACT_E_NOTRANSACTION = static_cast<std::int32_t>(0x8004D00E);
inline constexpr std::int32_t XACT_E_XTIONEXISTS = static_cast<std::int32_t>(0x8004D013);

// --- Commands, parameters and recordsets --------------------------------

enum ParameterDirectionEnum : int {
    adParamUnknown = 0,
    adParamInput = 1,
    adParamOutput = 2,
    adParamInputOutput = 3,
    adParamReturnValue = 4,
};

// Attribute bits that can be combined: a signed, nullable parameter has 0x10 | 0x40 = 0x50.
enum ParameterAttributesEnum : int {
    adParamSigned = 0x10,
    adParamNullable = 0x40,
    adParamLong = 0x80,
};

// Bit flags apart from the -1 marker, which has every bit set and so must be compared for equality
// before any mask test.
enum FieldAttributeEnum : int {
    adFldUnspecified = -1,
    adFldMayDefer = 0x2,
    adFldUpdatable = 0x4,
    adFldUnknownUpdatable = 0x8,
    adFldFixed = 0x10,
    adFldIsNullable = 0x20,
    adFldMayBeNull = 0x40,
    adFldLong = 0x80,
    adFldRowID = 0x100,
    adFldRowVersion = 0x200,
    adFldCacheDeferred = 0x1000,
    adFldIsChapter = 0x2000,
    adFldNegativeScale = 0x4000,
    adFldKeyColumn = 0x8000,
};

enum CursorOptionEnum : int {
    adHoldRecords = 0x100,
    adMovePrevious = 0x200,
    // The add, delete and update values share the 0x1000000 bit, so a test like (options &
    // adAddNew) != 0 also passes when only delete is supported; compare (options & adAddNew) ==
    // adAddNew instead.
    adAddNew = 0x1000400,
    adDelete = 0x1000800,
    adUpdate = 0x1008000,
    adBookmark = 0x2000,
    adApproxPosition = 0x4000,
    adUpdateBatch = 0x10000,
    adResync = 0x20000,
    adNotify = 0x40000,
    adFind = 0x80000,
    adSeek = 0x400000,
    adIndex = 0x800000,
};

//! PropertyAttributesEnum bits of a Property.
enum PropertyAttributesEnum : int {
    // Not-supported is 0, so it can only be found by equality on the whole value, never by a mask
    // test.
    adPropNotSupported = 0x0,
    adPropRequired = 0x1,
    adPropOptional = 0x2,
    adPropRead = 0x200,
    adPropWrite = 0x400,
};

enum PositionEnum : int {
    // The markers are negative, so they can never equal a position of zero or more.
    adPosUnknown = -1,
    adPosBOF = -2,
    adPosEOF = -3,
};

enum RecordStatusEnum : int {
    // OK is 0 and the rest are bits; a modified row that also failed on concurrency has 0x2 |
    // 0x800 = 0x802.
    adRecOK = 0x0,
    adRecNew = 0x1,
    adRecModified = 0x2,
    adRecDeleted = 0x4,
    adRecUnmodified = 0x8,
    adRecInvalid = 0x10,
    adRecMultipleChanges = 0x40,
    adRecPendingChanges = 0x80,
    adRecCanceled = 0x100,
    adRecCantRelease = 0x400,
    adRecConcurrencyViolation = 0x800,
    adRecIntegrityViolation = 0x1000,
    adRecMaxChangesExceeded = 0x2000,
    adRecObjectOpen = 0x4000,
    adRecOutOfMemory = 0x8000,
    adRecPermissionDenied = 0x10000,
    adRecSchemaViolation = 0x20000,
};

//! RecordStatusEnum: the row is gone from the data source (seen by Resync).
inline constexpr int adRecDBDeleted = 0x40000;

enum EditModeEnum : int {
    // None is 0 and the others are separate bits, so test the edit mode with a mask.
    adEditNone = 0x0,
    adEditInProgress = 0x1,
    adEditAdd = 0x2,
    adEditDelete = 0x4,
};

enum AffectEnum : int {
    adAffectCurrent = 1,
    adAffectGroup = 2,
    adAffectAll = 3,
    adAffectAllChapters = 4,
};

enum ResyncEnum : int {
    adResyncUnderlyingValues = 1,
    adResyncAllValues = 2,
};

enum SearchDirectionEnum : int {
    adSearchBackward = -1,
    adSearchForward = 1,
};

enum BookmarkEnum : int {
    adBookmarkCurrent = 0,
    adBookmarkFirst = 1,
    adBookmarkLast = 2,
};

enum CompareEnum : int {
    adCompareLessThan = 0,
    adCompareEqual = 1,
    adCompareGreaterThan = 2,
    adCompareNotEqual = 3,
    adCompareNotComparable = 4,
};

enum FilterGroupEnum : int {
    adFilterNone = 0,
};

//! The schema rowsets Connection.OpenSchema returns (SchemaEnum).
enum SchemaEnum : int {
    adSchemaIndexes = 12,
};

// These error results are plain constants rather than enumerators, but they have the same wrapped
// negative form as ErrorValueEnum.
inline constexpr std::int32_t adErrNoCurrentRecord = static_cast<std::int32_t>(0x800A0BCD);
inline constexpr std::int32_t adErrDataConversion = static_cast<std::int32_t>(0x800A0D5D);
inline constexpr std::int32_t adErrInvalidParamInfo = static_cast<std::int32_t>(0x800A0E7C);
inline constexpr std::int32_t adErrObjectInCollection = static_cast<std::int32_t>(0x800A0D27);
// OLE DB results the layer reports as a provider would.
inline constexpr std::int32_t DB_E_BADBOOKMARK = static_cast<std::int32_t>(0x80040E0E);
inline constexpr std::int32_t DB_E_NOCOMMAND = static_cast<std::int32_t>(0x80040E0C);
inline constexpr std::int32_t DB_E_ERRORSINCOMMAND = static_cast<std::int32_t>(0x80040E14);
inline constexpr std::int32_t DB_E_DELETEDROW = static_cast<std::int32_t>(0x80040E23);
//! The row to update or delete is no longer as it was read.
inline constexpr std::int32_t DB_E_CONCURRENCYVIOLATION = static_cast<std::int32_t>(0x80040E38);
inline constexpr std::int32_t DB_E_CANNOTRESTART = static_cast<std::int32_t>(0x80040E18);
inline constexpr std::int32_t DB_E_CANTFETCHBACKWARDS = static_cast<std::int32_t>(0x80040E24);
inline constexpr std::int32_t DB_E_PARAMUNAVAILABLE = static_cast<std::int32_t>(0x80040E51);

// Only the sign decides: S_OK 0 and S_FALSE 1 pass Succeeded, while any value cast from
// 0x8000_0000 or above is negative and passes Failed.
inline constexpr bool Succeeded(std::int32_t hr) { return hr >= 0; }
inline constexpr bool Failed(std::int32_t hr) { return hr < 0; }

}  // namespace ado
