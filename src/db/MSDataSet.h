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
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/AdoValues.h"
#include "db/MSCommand.h"
#include "db/MSConnection.h"
#include "platform/core/Sets.h"
#include "platform/core/Strings.h"
#include "platform/core/Variant.h"
#include "platform/data/DataLinks.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/data/Params.h"

namespace ado {
class ClientCursor;
class Field;
class Recordset;
class RecordsetCursor;
}  // namespace ado

namespace db {

class TMSBlobStream;

//! What a cursor offers (CursorSupports), in set order.
enum TCursorOption {
    coHoldRecords, coMovePrevious, coAddNew, coDelete, coUpdate, coBookmark, coApproxPosition,
    coUpdateBatch, coResync, coNotify, coFind, coSeek, coIndex
};
using TCursorOptions = core::Set<TCursorOption>;
//! ADO's CursorOptionEnum value of each option.
inline constexpr std::array<int, 13> CursorOptionValues{
    256, 512, 16778240, 16779264, 16809984, 8192, 16384, 65536, 131072, 262144, 524288, 4194304, 8388608};

//! The state of the current row (RowStatus), in set order.
enum TRecordStatus {
    rsOK, rsNew, rsModified, rsDeleted, rsUnmodified, rsInvalid, rsMultipleChanges, rsPendingChanges,
    rsCanceled, rsCantRelease, rsConcurrencyViolation, rsIntegrityViolation, rsMaxChangesExceeded,
    rsObjectOpen, rsOutOfMemory, rsPermissionDenied, rsSchemaViolation, rsDBDeleted
};
using TRecordStatusSet = core::Set<TRecordStatus>;
//! ADO's RecordStatusEnum value each flag tests.
inline constexpr std::array<int, 18> RecordStatusValues{
    0, 1, 2, 4, 8, 16, 64, 128, 256, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072, 262144};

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

class TCustomMSDataSet : public data::TDataSet, public IConnectionClient {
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
    //! Fields changed since the current edit or insert began.
    const std::vector<data::TField*>& ChangedFields() const { return changedFields_; }
    TCustomMSDataSet* NestingParent() const { return nestingParent_; }
    //! For a nested dataset: the parent's record number it was opened for.
    std::int32_t ParentRecordNumber() const { return parentRecordNumber_; }
    std::int32_t FieldListSignature() const { return fieldListSignature_; }
    std::int32_t EventsCookie() const { return eventsCookie_; }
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

    //! Reads the value of `field`'s column in the Recordset's current row.
    //! The one place a value is fetched, so a descendant can watch fetches.
    virtual core::Variant ReadColumnValue(const data::TField* field) const;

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

    int GetRecordCount() override;
    int GetRecNo() override;
    void SetRecNoImpl(int value) override;
    data::TDataSource* GetDataSource() const override;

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
    //! The Recordset's client cursor, or nullptr (closed, or a server
    //! cursor): the type is asked once per cursor, not at every field read.
    ado::ClientCursor* ClientCursorOf();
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
    //! The cursor ClientCursorOf last looked at (held, so its address is
    //! never taken by another) and what it found.
    std::shared_ptr<ado::RecordsetCursor> cursorSeen_;
    ado::ClientCursor* clientSeen_ = nullptr;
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
