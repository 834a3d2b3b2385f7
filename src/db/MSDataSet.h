// TCustomMSDataSet: the dataset engine. It presents one ADO Recordset as a
// dataset of the platform's framework: field definitions from the
// Recordset's Fields, record buffers that hold a row's bookmark and status
// and fetch each value lazily, bookmarks, master-detail linking (by
// parameters or by a filter on the detail's rows) and the cursor settings.
// Every query component of the layer derives from it.
//
// The dataset does not run statements itself: it owns a TMSCommand carrying
// text, type, connection (or connection string), execute options and
// parameters, and opens the Recordset with that command as its source.
//
// The implementation is split by concern:
//   MSDataSetCursor.cpp      construction, open/close, field definitions, requery
//   MSDataSetBuffers.cpp     record buffers, fetching rows, navigation, bookmarks
//   MSDataSetFields.cpp      moving values between ADO, buffers and fields
//   MSDataSetProperties.cpp  property accessors, sort and order fields, positions
//   MSDataSetMaster.cpp      master-detail links and the key criterion
//   MSDataSetNested.cpp      nested datasets opening and closing with this one
//   MSDataSetEditing.cpp     edit, insert, post, cancel and delete
//   MSDataSetFiltering.cpp   filter text, find, locate and lookup through clones
//   MSDataSetIndexes.cpp     index definitions and the recordset events
//   MSDataSetProvider.cpp    provider support: statements, keys, transactions
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/AdoValues.h"
#include "db/MSCommand.h"
#include "db/MSConnection.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Sets.h"
#include "platform/core/Strings.h"
#include "platform/core/Variant.h"
#include "platform/data/DataLinks.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/data/Params.h"

#include "platform/ado/RecordsetEvents.h"

namespace ado {
class Error;
class IConnectionPoint;
class Field;
class Recordset;
}  // namespace ado

namespace db {

class TMSBlobStream;

//! What a cursor offers (CursorSupports), in set order.
enum TCursorOption {
    coHoldRecords,
    coMovePrevious,
    coAddNew,
    coDelete,
    coUpdate,
    coBookmark,
    coApproxPosition,
    coUpdateBatch,
    coResync,
    coNotify,
    coFind,
    coSeek,
    coIndex
};
using TCursorOptions = core::Set<TCursorOption>;
//! ADO's CursorOptionEnum value of each option.
inline constexpr std::array<int, 13> CursorOptionValues{256,   512,    16778240, 16779264, 16809984, 8192,   16384,
                                                        65536, 131072, 262144,   524288,   4194304,  8388608};

//! The state of the current row (RowStatus), in set order.
enum TRecordStatus {
    rsOK,
    rsNew,
    rsModified,
    rsDeleted,
    rsUnmodified,
    rsInvalid,
    rsMultipleChanges,
    rsPendingChanges,
    rsCanceled,
    rsCantRelease,
    rsConcurrencyViolation,
    rsIntegrityViolation,
    rsMaxChangesExceeded,
    rsObjectOpen,
    rsOutOfMemory,
    rsPermissionDenied,
    rsSchemaViolation,
    rsDBDeleted
};
using TRecordStatusSet = core::Set<TRecordStatus>;
//! ADO's RecordStatusEnum value each flag tests.
inline constexpr std::array<int, 18> RecordStatusValues{0,    1,    2,    4,    8,     16,    64,    128,    256,
                                                        1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072, 262144};

//! Which rows a delete affects (DeleteRows), in set order.
enum TAffectRecords { arCurrent, arFiltered, arAll, arAllChapters };
//! ADO's AffectEnum value of each choice.
inline constexpr std::array<int, 4> AffectRecordsValues{1, 2, 3, 4};

//! A database error raised for an ADO failure while writing rows: the
//! message is ADO's text (no component named), and the driver's
//! diagnostic records travel with it, so a caller can tell a duplicate key
//! (SQLSTATE 23xxx) from a lost connection (08xxx).
class EMSDatabaseError : public data::EDatabaseError {
public:
    using data::EDatabaseError::EDatabaseError;
    explicit EMSDatabaseError(const core::EOleException& error);
    //! `error` as this class: an ADO error keeps its diagnostics, one of
    //! this class is copied, any other keeps its text.
    static EMSDatabaseError From(const std::exception& error);
    //! The HRESULT of the ADO error; 0 when it came from elsewhere.
    std::int32_t ErrorCode() const { return errorCode_; }
    const std::vector<core::DiagnosticRecord>& Records() const { return records_; }
    //! The first diagnostic record's SQLSTATE, "" without one.
    std::string SqlState() const;

private:
    std::int32_t errorCode_ = 0;
    std::vector<core::DiagnosticRecord> records_;
};

//! The bookmark flag of a row that has no usable bookmark (after the
//! platform's bfCurrent .. bfInserted).
inline constexpr std::uint8_t kNoBookmarkFlag = 4;

//! The condition text of one key field for an ADO filter or find:
//! "(" name "=" value ")". Values are quoted so that no value can change the
//! condition's shape: a name that is not a plain identifier goes in brackets
//! with "]" doubled; text goes in single quotes with "'" doubled (partial:
//! " like " and a trailing '*'); dates in '#' as yyyy-mm-dd hh:nn:ss; numbers
//! with '.' whatever the locale; Null and Empty as Null.
std::string KeyCriterion(const data::TField& field, const core::Variant& value, bool partial);
//! A field name as ADO's filter and sort text takes it: as it is when it
//! is a plain identifier, else in brackets with "]" doubled.
std::string CriterionName(const std::string& fieldName);

//! Why ADO raised a recordset event (EventReasonEnum), in ADO's order.
enum TEventReason {
    erAddNew,
    erDelete,
    erUpdate,
    erUndoUpdate,
    erUndoAddNew,
    erUndoDelete,
    erRequery,
    erResynch,
    erClose,
    erMove,
    erFirstChange,
    erMoveFirst,
    erMoveNext,
    erMovePrevious,
    erMoveLast
};
//! ADO's EventReasonEnum value of each reason.
inline constexpr std::array<int, 15> EventReasonValues{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

class TCustomMSDataSet;
// The recordset events as the dataset publishes them. `fields` is ADO's
// array of the Field objects concerned; `error` is nullptr on success; a
// handler may change `status` (esCancel stops a Will... operation).
using TWillChangeFieldEvent =
    std::function<void(TCustomMSDataSet* dataSet, int fieldCount, const core::Variant& fields, TEventStatus& status)>;
using TFieldChangeCompleteEvent =
    std::function<void(TCustomMSDataSet* dataSet, int fieldCount, const core::Variant& fields, const ado::Error* error,
                       TEventStatus& status)>;
using TWillChangeRecordEvent =
    std::function<void(TCustomMSDataSet* dataSet, TEventReason reason, int recordCount, TEventStatus& status)>;
using TRecordChangeCompleteEvent = std::function<void(TCustomMSDataSet* dataSet, TEventReason reason, int recordCount,
                                                      const ado::Error* error, TEventStatus& status)>;
using TRecordsetReasonEvent = std::function<void(TCustomMSDataSet* dataSet, TEventReason reason, TEventStatus& status)>;
using TRecordsetErrorEvent =
    std::function<void(TCustomMSDataSet* dataSet, TEventReason reason, const ado::Error* error, TEventStatus& status)>;
//! moreData is ADO's own flag: what the handler leaves there reaches ADO.
using TEndOfRecordsetEvent = std::function<void(TCustomMSDataSet* dataSet, bool& moreData, TEventStatus& status)>;
using TFetchProgressEvent =
    std::function<void(TCustomMSDataSet* dataSet, int progress, int maxProgress, TEventStatus& status)>;
using TRecordsetEvent = std::function<void(TCustomMSDataSet* dataSet, const ado::Error* error, TEventStatus& status)>;

class TCustomMSDataSet : public data::TDataSet, public IConnectionClient, public ado::RecordsetEvents {
public:
    //! Creates the command (its errors name this dataset), the index
    //! definitions, the field lists and the master link. Defaults: keyset
    //! cursor, optimistic locking, client-side cursor, cache size 1, cmdText,
    //! EnableBCD on.
    explicit TCustomMSDataSet(core::TComponent* owner);
    //! Closes, leaves the connection, then frees what it owns.
    ~TCustomMSDataSet() override;
    //! Forgets the owned command once its owner's destruction has freed it.
    void Notification(core::TComponent* component, core::TOperation operation) override;

    //! A failure while opening at load goes to the application's exception
    //! handler instead of stopping the load.
    void Loaded() override;
    //! "DesignerData", stored when it differs from the ancestor's or,
    //! without an ancestor, when it is not empty.
    void DefineProperties(core::TFiler& filer) override;

    // --- the Recordset ------------------------------------------------------
    const std::shared_ptr<ado::Recordset>& Recordset() const { return recordset_; }
    //! Closes, takes `recordset` and, when it is not nullptr, opens on it
    //! without creating a Recordset of its own.
    void SetRecordset(std::shared_ptr<ado::Recordset> recordset);
    //! The object states of Recordset.State; empty without a Recordset.
    TObjectStates CursorStates() const;
    //! Runs the query again on the same Recordset and goes to the first row.
    //! Refused after the connection was changed while open.
    void RequeryRecordset(TExecuteOptions options = {});
    //! Sets MasterFields from the input parameters the master dataset has
    //! fields for, and copies the master values into them.
    void DeriveMasterFields();
    //! ADO's Supports for the sum of the options' values (dataset must be active).
    bool CursorSupports(TCursorOptions options);
    //! Status flags of the current row.
    TRecordStatusSet RowStatus();
    data::TUpdateStatus UpdateStatus() override;
    //! Whether RecNo is a stable position: a client cursor with approximate
    //! positions and no filter.
    bool IsSequenced();
    //! The record-status bits of the buffer the fields show now.
    int RowStatusBits() const;

    // --- properties kept in the command ---------------------------------------
    TMSCommand* Command() const { return command_; }
    const core::WideString& CommandText() const;
    void SetCommandText(const core::WideString& value) { ChangeCommandText(value); }
    TCommandType CommandType() const;
    void SetCommandType(TCommandType value);
    TMSConnection* Connection() const;
    void SetConnection(TMSConnection* value) { ChangeConnection(value); }
    const core::WideString& ConnectionString() const;
    void SetConnectionString(const core::WideString& value);
    TExecuteOptions ExecuteOptions() const;
    void SetExecuteOptions(TExecuteOptions value);
    TMSParams* Params() const;
    //! Copies value's items into the command's collection.
    void SetParams(const TMSParams* value);
    bool ParamCheck() const;
    void SetParamCheck(bool value);

    // --- cursor settings (read back from the Recordset when there is one) ----
    TCursorLocation CursorLocation() const;
    void SetCursorLocation(TCursorLocation value);
    TCursorType CursorType() const;
    TADOLockType LockType() const;
    void SetLockType(TADOLockType value);
    int CacheSize() const;
    void SetCacheSize(int value);
    int MaxRecords() const;
    void SetMaxRecords(int value);
    bool EnableBCD() const { return enableBCD_; }
    void SetEnableBCD(bool value);

    // --- master-detail -----------------------------------------------------------
    data::TDataSource* DataSource() const { return GetDataSource(); }
    void SetDataSource(data::TDataSource* value) { ChangeDataSource(value); }
    const std::string& MasterFields() const;
    //! Refused while a Filter is set.
    void SetMasterFields(const std::string& value);
    data::TMasterDataLink* MasterLink() const { return masterLink_.get(); }
    const std::string& MasterFilterText() const { return masterFilterText_; }

    // --- order ----------------------------------------------------------------------
    std::string IndexName();
    void SetIndexName(const std::string& value);
    std::string IndexFieldNames();
    void SetIndexFieldNames(const std::string& value);
    core::WideString RecordsetSort() const;
    void SetRecordsetSort(const core::WideString& value);
    data::TField* OrderFields(int index) const { return orderFields_.at(static_cast<std::size_t>(index)); }
    //! Rebuilds the order-field list, then returns its length.
    int OrderFieldCount();

    // --- other state -------------------------------------------------------------------
    const std::string& DesignerData() const { return designerData_; }
    void SetDesignerData(const std::string& value) { designerData_ = value; }
    //! Deletes the rows `affectRecords` names; a failure cancels the
    //! pending change and is raised as a database error with ADO's text.
    void DeleteRows(TAffectRecords affectRecords);

    //! Fields changed since the current edit or insert began.
    const std::vector<data::TField*>& ChangedFields() const { return changedFields_; }
    TCustomMSDataSet* NestingParent() const { return nestingParent_; }
    //! For a nested dataset: the parent's record number it was opened for.
    std::int32_t ParentRecordNumber() const { return parentRecordNumber_; }
    std::int32_t FieldListSignature() const { return fieldListSignature_; }
    std::int32_t EventsCookie() const { return eventsCookie_; }
    //! The read-only clones the find operations and Locate / Lookup search
    //! in; nullptr until first used and after ReleaseCursors.
    const std::shared_ptr<ado::Recordset>& SearchClone() const { return searchClone_; }
    const std::shared_ptr<ado::Recordset>& LookupClone() const { return lookupClone_; }

    // --- filtering and searching (MSDataSetFiltering.cpp) --------------------------------
    //! Only the empty set: the filter text is ADO's, and ADO decides case.
    void SetFilterOptions(data::TFilterOptions value) override;
    //! The text goes to the Recordset as an ADO filter while Filtered.
    //! Refused on a detail dataset.
    void SetFilterText(const std::string& value) override;
    void SetFiltered(bool value) override;
    //! Searches a clone for the key values (KeyCriterion per field), then
    //! moves there. Any failure (no such field, a value of the wrong type,
    //! no match) is False, the dataset on its row.
    bool Locate(const std::string& keyFields, const core::Variant& keyValues, data::TLocateOptions options) override;
    //! The result fields of the row a clone finds, without moving; a
    //! variant array for several fields; Null when nothing matches.
    core::Variant Lookup(const std::string& keyFields, const core::Variant& keyValues,
                         const std::string& resultFields) override;
    //! The find operations search the rows the Filter text selects, also
    //! while Filtered is False.
    bool FindRecord(bool restart, bool goForward) override;
    //! Positions the lookup clone on the first row with the key values
    //! (one value, or a variant array for "A;B"); loPartialKey matches the
    //! last text key by its start. syncCursor: the Recordset follows;
    //! otherwise the row's values go to the temporary buffer.
    bool FindByKeys(const std::string& keyFields, const core::Variant& keyValues, data::TLocateOptions options,
                    bool syncCursor);
    bool ConnectionSwapped() const { return connectionSwapped_; }

    // --- overrides of the framework -----------------------------------------------------
    void CheckActive() override;
    void DataEvent(data::TDataEvent event, std::intptr_t info) override;
    bool BookmarkValid(const data::TBookmark& bookmark) override;
    int CompareBookmarks(const data::TBookmark& a, const data::TBookmark& b) override;
    bool GetFieldData(data::TField* field, void* buffer) override;
    bool GetFieldData(int fieldNo, void* buffer) override;
    bool GetFieldData(data::TField* field, void* buffer, bool nativeFormat) override;
    void SetFieldData(data::TField* field, const void* buffer) override;
    void SetFieldData(data::TField* field, const void* buffer, bool nativeFormat) override;
    core::Variant GetStateFieldValue(data::TDataSetState state, data::TField* field) override;
    std::unique_ptr<core::TStream> CreateBlobStream(data::TField* field, data::TBlobStreamMode mode) override;

    // --- recordset events (MSDataSetIndexes.cpp) -------------------------------------------
    // The dataset is the Recordset's events sink while the cursor is open,
    // when any of these has a handler at the open; a notification without
    // a handler is answered adStatusUnwantedEvent, so ADO stops sending it.
    TWillChangeFieldEvent OnWillChangeField;
    TFieldChangeCompleteEvent OnFieldChangeComplete;
    TWillChangeRecordEvent OnWillChangeRecord;
    TRecordChangeCompleteEvent OnRecordChangeComplete;
    TRecordsetReasonEvent OnWillChangeRecordset;
    TRecordsetErrorEvent OnRecordsetChangeComplete;
    TRecordsetReasonEvent OnWillMove;
    TRecordsetErrorEvent OnMoveComplete;
    TEndOfRecordsetEvent OnEndOfRecordset;
    TFetchProgressEvent OnFetchProgress;
    TRecordsetEvent OnFetchComplete;

    int WillChangeField(int cFields, const core::Variant& fields, int& adStatus, ado::Recordset* pRecordset) override;
    int FieldChangeComplete(int cFields, const core::Variant& fields, ado::Error* pError, int& adStatus,
                            ado::Recordset* pRecordset) override;
    int WillChangeRecord(int adReason, int cRecords, int& adStatus, ado::Recordset* pRecordset) override;
    int RecordChangeComplete(int adReason, int cRecords, ado::Error* pError, int& adStatus,
                             ado::Recordset* pRecordset) override;
    int WillChangeRecordset(int adReason, int& adStatus, ado::Recordset* pRecordset) override;
    int RecordsetChangeComplete(int adReason, ado::Error* pError, int& adStatus, ado::Recordset* pRecordset) override;
    int WillMove(int adReason, int& adStatus, ado::Recordset* pRecordset) override;
    int MoveComplete(int adReason, ado::Error* pError, int& adStatus, ado::Recordset* pRecordset) override;
    int EndOfRecordset(bool& fMoreData, int& adStatus, ado::Recordset* pRecordset) override;
    int FetchProgress(int Progress, int MaxProgress, int& adStatus, ado::Recordset* pRecordset) override;
    int FetchComplete(ado::Error* pError, int& adStatus, ado::Recordset* pRecordset) override;

    // --- provider support (MSDataSetProvider.cpp) ---------------------------------------------
    // Statements run through a temporary TMSCommand on the dataset's ADO
    // connection; transactions go to that connection directly and hold the
    // command's UseProvider connection use from start to end.
    void PSStartTransaction() override;
    void PSEndTransaction(bool commit) override;
    bool PSInTransaction() override;
    void PSExecute() override;
    int PSExecuteStatement(const std::string& sql, data::TParams* params,
                           std::unique_ptr<data::TDataSet>* resultSet = nullptr) override;
    bool PSIsSQLBased() override { return true; }
    bool PSIsSQLSupported() override { return true; }
    //! cmdText: the table of a simple SELECT; cmdTable / cmdTableDirect: the
    //! command text; otherwise "".
    std::string PSGetTableName() override;
    //! The pfInKey fields, else the first unique index whose fields all exist.
    std::string PSGetKeyFields() override;
    std::string PSGetQuoteChar() override { return {}; }
    //! IndexName's or IndexFieldNames' index, else the first primary, else
    //! the first unique index whose fields all exist.
    std::unique_ptr<data::TIndexDef> PSGetDefaultOrder() override;
    data::TParams* PSGetParams() override;
    //! Table commands: the parameters filter the rows by the fields of their
    //! names; other commands: they become Params and the dataset closes.
    void PSSetParams(data::TParams* params) override;
    void PSSetCommandText(const std::string& text) override;
    //! An ADO error keeps its code and text in the update error.
    std::unique_ptr<data::EUpdateError> PSGetUpdateException(const std::exception& error,
                                                             const data::EUpdateError* previous) override;

    // --- the connection's side ----------------------------------------------------------
    //! Moves the dataset to another connection (nullptr: none); an open
    //! dataset stays open and a client-side Recordset follows (or works
    //! disconnected), but cannot be requeried until reopened.
    void ChangeConnection(TMSConnection* connection) override;
    //! Finishes an open left in dsOpening when the connection reports the
    //! asynchronous execute of `recordset` done. True when this dataset was
    //! waiting for it. Leading results without rows are skipped as in a
    //! synchronous open. When the execute failed (`error`), or no result has
    //! rows, or the open itself fails, the dataset goes back to inactive and
    //! the failure is raised for the caller to report.
    bool CompleteAsyncOpen(const ado::Recordset* recordset, const ado::Error* error = nullptr);

protected:
    // --- virtuals this class adds, in their slot order ------------------------------------
    virtual void ChangeCommandText(const core::WideString& text);
    //! Lets go of the clones find and lookup use.
    virtual void ReleaseCursors();
    virtual void MasterLinkChanged(core::TObject* sender);
    virtual void MasterLinkDisabled(core::TObject* sender);
    //! Sort from IndexFieldNames, the detail filter, Filter, then the first row.
    virtual void ApplyCursorSettings();
    virtual void MarkConnectionUse(int flag, bool value);
    virtual void ChangeDataSource(data::TDataSource* source);

    // --- nested datasets ------------------------------------------------------------
    //! The Recordset a nested dataset found in its parent's chapter column;
    //! OpenCursor then opens on it.
    void AdoptRecordset(std::shared_ptr<ado::Recordset> recordset) { recordset_ = std::move(recordset); }
    void SetNestingParent(TCustomMSDataSet* parent) { nestingParent_ = parent; }
    void SetParentRecordNumber(std::int32_t value) { parentRecordNumber_ = value; }
    //! The nested datasets bound to this dataset's fields open when it has
    //! opened and close before it closes, as they do on the platform.
    void DoAfterOpen() override;
    void OpenNestedDataSets();
    void CloseNestedDataSets();

    //! Reads the value of `field`'s column in the row of `buffer`, moving
    //! the Recordset to that row when it stands elsewhere. The one place a
    //! value is fetched, so a descendant can watch fetches.
    virtual core::Variant ReadColumnValue(data::TRecordBuffer buffer, const data::TField* field);

    // --- the cursor protocol --------------------------------------------------------------
    void OpenCursor(bool infoQuery) override;
    void InternalOpen() override;
    void InternalClose() override;
    void InternalRefresh() override;
    bool IsCursorOpen() const override;
    void InternalInitFieldDefs() override;
    void InternalHandleException() override;
    void CheckFieldCompatibility(data::TField* field, data::TFieldDef* fieldDef) override;

    int GetRecordSize() const override;
    data::TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(data::TRecordBuffer& buffer) override;
    data::TGetResult GetRecord(data::TRecordBuffer buffer, data::TGetMode getMode, bool doCheck) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalGotoBookmark(const void* bookmark) override;
    void InternalSetToRecord(data::TRecordBuffer buffer) override;
    void GetBookmarkData(data::TRecordBuffer buffer, void* data) override;
    void SetBookmarkData(data::TRecordBuffer buffer, const void* data) override;
    data::TBookmarkFlag GetBookmarkFlag(data::TRecordBuffer buffer) override;
    void SetBookmarkFlag(data::TRecordBuffer buffer, data::TBookmarkFlag value) override;
    void InternalInitRecord(data::TRecordBuffer buffer) override;
    void ClearCalcFields(data::TRecordBuffer buffer) override;
    void DoOnNewRecord() override;

    // --- editing (MSDataSetEditing.cpp) ------------------------------------------------------
    //! Whether the Recordset takes updates (Supports(adUpdate)).
    bool GetCanModify() override;
    void InternalEdit() override;
    void InternalInsert() override;
    void InternalAddRecord(data::TRecordBuffer buffer, bool append) override;
    //! Adds the new row (insert) and writes the changed fields; any failure
    //! is raised as a database error with ADO's text, the dataset still
    //! editing or inserting. Then the Recordset re-seats on the posted row.
    void InternalPost() override;
    //! Nothing reached ADO before the post: the framework drops the buffer.
    void InternalCancel() override;
    void InternalDelete() override;
    //! The changed fields of the active buffer into the Recordset's row, in
    //! the order they were first changed (read-only fields and untouched
    //! values skipped), then Recordset.Update when anything is pending. A
    //! Null the column does not take is reported in a message box naming
    //! the field and left out; the other fields are still written. Any
    //! other failure cancels the Recordset's pending change and is raised.
    void WriteChangedFields();
    //! Puts the Recordset back on the posted row through its bookmark; a
    //! failure only marks the cursor position changed.
    void ResyncAfterPost();

    //! Where the cached-updates layer follows the rows changed: an edit
    //! begins (the Recordset is on the row, its values not yet changed), a
    //! post succeeded (the Recordset is on the posted row), the current row
    //! is about to be deleted. The engine itself does nothing.
    virtual void RowEditing();
    virtual void RowPosted(bool inserted);
    virtual void RowDeleting();
    //! The ADO field of a data field (by FieldNo).
    const std::shared_ptr<ado::Field>& AdoFieldOf(const data::TField* field) const {
        return adoFields_.at(static_cast<std::size_t>(field->FieldNo() - 1));
    }

    int GetRecordCount() override;
    int GetRecNo() override;
    void SetRecNoImpl(int value) override;
    data::TDataSource* GetDataSource() const override;

    // --- index definitions and events (MSDataSetIndexes.cpp) -----------------------------
    //! For a table command: IndexDefs from the provider's index schema
    //! (names, fields, primary, unique, descending fields). Other commands
    //! get none, without touching the connection; a failure leaves the
    //! definitions read so far.
    void UpdateIndexDefs() override;
    //! UpdateIndexDefs' reading of the schema rows, while the command holds
    //! its connection for it.
    void ReadIndexDefs();
    //! Advises this dataset as the Recordset's events sink when any
    //! recordset event has a handler; refused for a server-side table-direct
    //! cursor.
    void AdviseRecordsetEvents();
    //! The Recordset's connection point for its events.
    std::shared_ptr<ado::IConnectionPoint> RecordsetEventsPoint() const;
    //! Gives the sink's cookie back; a failure is raised.
    void UnadviseRecordsetEvents();

    //! Raises the property-change data event unless the component is read
    //! from a stream.
    void NotifyPropertyChange();
    //! Assigns the filter text to the Recordset; a rejected text marks the
    //! cursor position changed and is raised.
    void ApplyRecordsetFilter(const std::string& text);
    void ClearRecordsetFilter();

private:
    friend class TMSBlobStream;  // works on the buffer field access works on

    //! The header of every record buffer; the value variants follow it.
    struct RecInfo {
        core::Variant rowBookmark;
        std::uint8_t rowFlag = 0;
        std::int32_t rowStatusBits = 0;
        std::int32_t rowPosition = 0;
        std::int32_t valueCount = 0;  //!< variants that follow, fixed at allocation
    };
    static RecInfo& Info(data::TRecordBuffer buffer) { return *reinterpret_cast<RecInfo*>(buffer); }
    static core::Variant* Values(data::TRecordBuffer buffer) {
        return reinterpret_cast<core::Variant*>(buffer + sizeof(RecInfo));
    }

    bool HasBookmarks() const { return BookmarkSize() > 0; }
    data::TGetResult FetchRecord(data::TRecordBuffer buffer, data::TGetMode getMode, bool doCheck);
    //! The buffer field access works on in the current state, or nullptr.
    data::TRecordBuffer CurrentRecBuf();
    void SyncRecordsetToBuffer(data::TRecordBuffer buffer);
    void DefineAdoField(const std::shared_ptr<ado::Field>& adoField, bool hasAutoIncrementProperty);
    //! Builds the detail filter; applies it and returns true when it changed.
    bool BuildDetailFilter();
    void CopyMasterValuesToParams();
    void RebuildOrderFields();
    //! Opens the Recordset; the part of OpenCursor before the framework's.
    void OpenRecordset();
    //! Moves past the closed results that statements without rows leave at
    //! the start of a batch; false when no result with rows follows.
    bool SkipResultsWithoutRows();
    //! InternalOpen's work: definitions, fields, buffer size, cursor settings.
    void OpenFields();
    void ReleaseRecordset();
    //! Closes and lets go of the Recordset and the connection while the
    //! command still exists; nothing once it is gone.
    void ShutDown();
    void ValueToFieldBuffer(data::TField* field, const core::Variant& value, void* buffer, bool nativeFormat);
    core::Variant FieldBufferToValue(data::TField* field, const void* buffer, bool nativeFormat);
    [[noreturn]] static void UnsupportedFieldType(const data::TField* field);

    std::shared_ptr<ado::Recordset> recordset_;
    std::shared_ptr<ado::Recordset> searchClone_;
    std::shared_ptr<ado::Recordset> lookupClone_;
    std::int32_t eventsCookie_ = 0;
    TMSCommand* command_ = nullptr;  //!< owned
    data::TRecordBuffer filterRecBuf_ = nullptr;
    std::int32_t recordBufferSize_ = 0;
    std::int32_t cacheSize_ = 1;
    std::string masterFilterText_;
    std::string indexFieldNames_;
    std::int32_t maxRecords_ = 0;
    std::vector<data::TField*> changedFields_;
    std::int32_t parentRecordNumber_ = 0;
    std::vector<data::TField*> orderFields_;
    std::unique_ptr<data::TParams> providerParams_;
    std::string indexName_;
    std::string designerData_;
    std::unique_ptr<data::TMasterDataLink> masterLink_;
    TCursorLocation cursorLocation_ = clUseClient;
    TCursorType cursorType_ = ctKeyset;
    TADOLockType lockType_ = ltOptimistic;
    TCommandType tableCommandType_ = cmdUnknown;
    TCustomMSDataSet* nestingParent_ = nullptr;
    bool enableBCD_ = true;
    bool connectionSwapped_ = false;
    std::int32_t fieldListSignature_ = 0;
    //! The ADO field each definition was built from, by FieldNo - 1; columns
    //! of a type without a field type get no definition, so FieldNo and ADO
    //! position can differ.
    std::vector<std::shared_ptr<ado::Field>> adoFields_;
    std::vector<int> adoIndexes_;  //!< the ADO position of each of adoFields_
    //! Takes the Recordset's Field objects again (a requery makes new ones).
    void RefreshAdoFields();
};

}  // namespace db
