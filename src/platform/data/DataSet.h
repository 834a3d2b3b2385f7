// TDataSet, the base of every dataset: states, the window of record buffers,
// navigation, bookmarks, editing, calculated and lookup fields, data links.
//
// A descendant supplies the cursor through the protected virtual protocol:
// it allocates and frees record buffers (raw byte blocks of its own layout),
// fetches records into them (GetRecord with gmCurrent / gmNext / gmPrior),
// positions its cursor (InternalFirst, InternalLast, InternalSetToRecord,
// InternalGotoBookmark), keeps bookmark data and flags inside its buffers,
// and moves field values between its buffers and field buffers
// (GetFieldData / SetFieldData, see Fields.h for the field buffer formats).
//
// The buffer window: BufferCount buffers (as many as the most demanding data
// link asks for, at least one) hold the records around the active one;
// BufferRecordCount of them are filled, ActiveRecord is the index of the
// current one. One more buffer is kept for fetching, and a calculation
// buffer. The descendant's cursor stands on buffer CurrentRecord (or
// somewhere unknown after CursorPosChanged; UpdateCursorPos puts it back on
// the active record).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Sets.h"
#include "platform/core/Streams.h"
#include "platform/core/Variant.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/FieldTypes.h"

namespace data {

enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening
};

//! What happened, told to a dataset through DataEvent; the meaning of the
//! accompanying info depends on the event (deConnectChange: 1 connecting,
//! 0 disconnecting; deFieldChange, deRecordChange: the TField* or 0;
//! deDataSetScroll: how far the buffer window moved).
enum TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl,
    deParentScroll,
    deConnectChange,
    deReconcileError,
    deDisabledStateChange
};

using TRecordBuffer = std::uint8_t*;
//! A bookmark: BookmarkSize bytes of the descendant's bookmark data; empty
//! means none.
using TBookmark = std::vector<std::uint8_t>;

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TResyncModeMember { rmExact, rmCenter };
using TResyncMode = core::Set<TResyncModeMember>;
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TDataAction { daFail, daAbort, daRetry };
enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
enum TFilterOption { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = core::Set<TFilterOption>;
enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = core::Set<TLocateOption>;

class TDataSet;
class TDataSource;
class TDataLink;
class TField;
class TFields;
class TFieldDef;
class TFieldDefs;
class TIndexDef;
class TIndexDefs;
class TParams;
class TDataSetField;

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
//! e is the failure; the handler picks the action: daFail re-raises it,
//! daAbort ends the operation silently (EAbort), daRetry tries again.
using TDataSetErrorEvent = std::function<void(TDataSet* dataSet, EDatabaseError& e, TDataAction& action)>;
using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& accept)>;
//! Creates the dataset a TDataSetField shows (the nested dataset class).
using TDataSetFactory = std::function<TDataSet*(core::TComponent* owner)>;

class TDataSet : public core::TComponent {
public:
    explicit TDataSet(core::TComponent* owner);
    //! Descendants close the dataset in their own destructor (the cursor
    //! protocol is gone by the time this one runs); this one frees fields,
    //! definitions, buffers and detaches data sources.
    ~TDataSet() override;

    // --- state and opening ----------------------------------------------
    TDataSetState State() const { return state_; }
    //! True once the cursor is open (not while it is still opening).
    bool Active() const { return state_ != dsInactive && state_ != dsOpening; }
    //! Opens or closes; while loading the value is kept for Loaded.
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    void Loaded() override;
    //! Closes the dataset (no events) while every override still works.
    void BeforeDestruction() override;

    //! "Cannot perform this operation on a closed dataset" unless Active.
    virtual void CheckActive();
    //! "Cannot perform this operation on an open dataset" when Active.
    void CheckInactive();
    //! CheckActive, tells links (deCheckBrowseMode), then posts a modified
    //! edit or cancels an unmodified one.
    void CheckBrowseMode();
    //! Finishes an open that OpenCursor left in dsOpening (asynchronous
    //! opens): runs InternalOpen and the rest of the open sequence.
    void OpenCursorComplete();

    // --- navigation --------------------------------------------------------
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    //! Returns the number of records actually moved (signed).
    int MoveBy(int distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const;
    //! Re-reads the buffer window around the cursor's current record.
    //! rmExact: that record must still be there ("Record not found");
    //! rmCenter: it goes to the middle of the window, else it keeps its place.
    virtual void Resync(TResyncMode mode);
    void Refresh();
    void UpdateCursorPos();
    void CursorPosChanged() { currentRecord_ = -1; }
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ != 0; }
    virtual int RecordCount() { return GetRecordCount(); }
    virtual int RecNo() { return GetRecNo(); }
    void SetRecNo(int value) { SetRecNoImpl(value); }
    //! The record buffer (and fields) as the dataset state selects it.
    TRecordBuffer ActiveBuffer() const;

    // --- bookmarks -----------------------------------------------------------
    int BookmarkSize() const { return bookmarkSize_; }
    //! Bookmark of the active record; empty when there is none.
    TBookmark GetBookmark();
    //! Moves to the bookmarked record (CheckBrowseMode, scroll events).
    void GotoBookmark(const TBookmark& bookmark);
    void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }
    virtual bool BookmarkValid(const TBookmark& bookmark);
    //! <0, 0, >0; an empty bookmark is 0 against an empty one, and sorts after
    //! a non-empty one (the platform: nil vs bookmark is 1 and -1).
    virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);
    //! The current bookmark; assigning goes to that record.
    TBookmark Bookmark() { return GetBookmark(); }
    void SetBookmark(const TBookmark& value) { GotoBookmark(value); }

    // --- editing ---------------------------------------------------------------
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    //! Appends / inserts a record with these values (Null-padded) and posts it.
    void AppendRecord(const std::vector<core::Variant>& values);
    void InsertRecord(const std::vector<core::Variant>& values);
    //! Stores these values into the active record's fields (skipping Empty).
    void SetFields(const std::vector<core::Variant>& values);
    void ClearFields();
    //! Tells the links to store pending control values (deUpdateRecord);
    //! "Dataset not in edit or insert mode" outside editing.
    void UpdateRecord();
    bool Modified() const { return modified_; }
    bool CanModify() { return GetCanModify() && !readOnly_; }
    //! A dataset may refuse modification on its own as well.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    virtual TUpdateStatus UpdateStatus() { return usUnmodified; }

    // --- fields ----------------------------------------------------------------
    TFields& Fields() const { return *fields_; }
    int FieldCount() const;
    TFieldDefs& FieldDefs() const { return *fieldDefs_; }
    //! The definitions as a flat list (this platform keeps no child definitions).
    std::vector<TFieldDef*> FieldDefList() const;
    TIndexDefs& IndexDefs() const { return *indexDefs_; }
    TField* FindField(std::string_view name) const;
    //! FindField, or "Field '%s' not found" naming the dataset.
    TField* FieldByName(std::string_view name) const;
    TField* FieldByNumber(int fieldNo) const;
    //! The fields named in "A;B;C", in order ("Field '%s' not found").
    void GetFieldList(std::vector<TField*>& list, std::string_view fieldNames) const;
    void GetFieldNames(std::vector<std::string>& names) const;
    //! One name: that field's value; several ("A;B"): a Variant array.
    core::Variant FieldValues(std::string_view fieldNames) const;
    void SetFieldValues(std::string_view fieldNames, const core::Variant& value);
    //! True when the dataset made its fields from the definitions at open.
    bool DefaultFields() const { return defaultFields_; }
    //! Calculated and lookup values are recomputed as data fields change in
    //! edit (default true).
    bool AutoCalcFields() const { return autoCalcFields_; }
    void SetAutoCalcFields(bool value) { autoCalcFields_ = value; }
    //! Bytes of the calculated-field area (sum of DataSize + 1 of calculated
    //! and lookup fields).
    int CalcFieldsSize() const { return calcFieldsSize_; }
    TRecordBuffer CalcBuffer() const { return calcBuffer_; }

    //! The field's value as the dataset holds it: false for Null. The field
    //! buffer is in the native format (see Fields.h).
    virtual bool GetFieldData(TField* field, void* buffer);
    virtual bool GetFieldData(int fieldNo, void* buffer);
    //! The base converts from the native format with DataConvert when
    //! nativeFormat is false.
    virtual bool GetFieldData(TField* field, void* buffer, bool nativeFormat);
    virtual void SetFieldData(TField* field, const void* buffer);
    virtual void SetFieldData(TField* field, const void* buffer, bool nativeFormat);
    //! Converts a field buffer between the native format and the field's
    //! own (BCD, dates and times, bytes); other types are copied.
    virtual void DataConvert(TField* field, const void* source, void* dest, bool toNative);
    //! A stream over a blob field's value. The base works through
    //! GetFieldData / SetFieldData with a Variant buffer; the caller owns it.
    virtual std::unique_ptr<core::TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
    //! OldValue, CurValue, NewValue: the field read in that state.
    virtual core::Variant GetStateFieldValue(TDataSetState state, TField* field);
    virtual void SetStateFieldValue(TDataSetState state, TField* field, const core::Variant& value);

    // --- filtering, locating ------------------------------------------------------
    const std::string& Filter() const { return filterText_; }
    bool Filtered() const { return filtered_; }
    TFilterOptions FilterOptions() const { return filterOptions_; }
    //! The property setters; descendants that filter override them (and
    //! call the base to store the value).
    virtual void SetFiltered(bool value);
    virtual void SetFilterText(const std::string& value);
    virtual void SetFilterOptions(TFilterOptions value);
    //! Scans from the first record for the key values (one value, or a
    //! Variant array for "A;B"); moves there when found.
    virtual bool Locate(const std::string& keyFields, const core::Variant& keyValues, TLocateOptions options);
    //! The result fields' value(s) of the first record with the key values,
    //! without moving; Null when there is none.
    virtual core::Variant Lookup(const std::string& keyFields, const core::Variant& keyValues,
                                 const std::string& resultFields);
    //! The find operations: the first, last, next or prior record that the
    //! dataset's search accepts; they move there and set Found.
    bool FindFirst() { return FindRecord(true, true); }
    bool FindLast() { return FindRecord(true, false); }
    bool FindNext() { return FindRecord(false, true); }
    bool FindPrior() { return FindRecord(false, false); }
    //! Whether the last find operation found a record.
    bool Found() const { return found_; }
    //! restart: from the first (goForward) or last record, else from the
    //! current one onwards. The base walks the records and takes the first
    //! that OnFilterRecord accepts (every record without a handler); when
    //! none does, the dataset stays where it was.
    virtual bool FindRecord(bool restart, bool goForward);

    // --- provider support ---------------------------------------------------------------
    // What a provider asks of the dataset it reads and writes through. The
    // base answers for a dataset without SQL: no table, no statements
    // (EDatabaseError), no transactions.
    virtual void PSStartTransaction() {}
    //! commit: make the changes since PSStartTransaction permanent, else undo them.
    virtual void PSEndTransaction(bool /*commit*/) {}
    virtual bool PSInTransaction() { return false; }
    //! Runs the dataset's own command.
    virtual void PSExecute();
    //! Runs sql with params bound to its "?" markers in order; the count of
    //! rows it changed. With resultSet: an open dataset over the statement's
    //! rows goes there (the caller owns it) and the result is 0.
    virtual int PSExecuteStatement(const std::string& sql, TParams* params,
                                   std::unique_ptr<TDataSet>* resultSet = nullptr);
    virtual bool PSIsSQLBased() { return false; }
    virtual bool PSIsSQLSupported() { return false; }
    //! The table updates go to ("" when unknown).
    virtual std::string PSGetTableName() { return {}; }
    //! The fields that identify a row, "A;B": the fields flagged pfInKey.
    virtual std::string PSGetKeyFields();
    //! The quote of names in generated statements ("" for none).
    virtual std::string PSGetQuoteChar() { return "\""; }
    //! The index that orders the rows (the caller owns it), or nullptr.
    virtual std::unique_ptr<TIndexDef> PSGetDefaultOrder();
    //! The index definitions whose options contain every one of `types`.
    virtual std::vector<const TIndexDef*> PSGetIndexDefs(TIndexOptions types);
    //! The dataset's parameters as platform parameters (nullptr: none).
    virtual TParams* PSGetParams() { return nullptr; }
    virtual void PSSetParams(TParams* /*params*/) {}
    virtual void PSSetCommandText(const std::string& /*text*/) {}
    virtual void PSReset() {}
    //! The failure of a row as an update error; `previous` is the one
    //! before it (nullptr for none).
    virtual std::unique_ptr<EUpdateError> PSGetUpdateException(const std::exception& error,
                                                               const EUpdateError* previous);
    //! True when the dataset applied the change itself; false leaves it to the provider.
    virtual bool PSUpdateRecord(TUpdateKind /*kind*/, TDataSet* /*delta*/) { return false; }

    // --- data links and nested datasets ----------------------------------------------
    //! The master data source of a detail dataset (nullptr: none).
    TDataSource* DataSource() const { return GetDataSource(); }
    //! True when dataSource belongs to this dataset's master chain.
    bool IsLinkedTo(TDataSource* dataSource) const;
    int DataSourceCount() const { return static_cast<int>(dataSources_.size()); }
    //! The maximum BufferCount its links want; window size.
    int BufferCount() const { return bufferCount_; }
    //! The buffer a link or field works on (0..BufferCount-1).
    TRecordBuffer Buffers(int index) const { return buffers_.at(static_cast<std::size_t>(index)); }
    int ActiveRecord() const { return activeRecord_; }
    //! Records filled in the buffer window.
    int BufferRecordCount() const { return recordCount_; }
    int CurrentRecord() const { return currentRecord_; }
    //! Recomputes BufferCount from the links and resizes the window.
    void UpdateBufferCount();

    TDataSetField* DataSetField() const { return dataSetField_; }
    virtual void SetDataSetField(TDataSetField* value);
    const TDataSetFactory& NestedDataSetClass() const { return nestedDataSetClass_; }
    void SetNestedDataSetClass(TDataSetFactory value) { nestedDataSetClass_ = std::move(value); }
    //! The nested datasets opened on this dataset's TDataSetFields.
    const std::vector<TDataSet*>& NestedDataSets() const { return nestedDataSets_; }
    bool ObjectView() const { return objectView_; }
    void SetObjectView(bool value);
    bool SparseArrays() const { return sparseArrays_; }
    void SetSparseArrays(bool value) { sparseArrays_ = value; }

    //! Notification from the dataset's connection, links and fields; the
    //! base keeps calculated fields and links up to date.
    virtual void DataEvent(TDataEvent event, std::intptr_t info);

    // --- events -----------------------------------------------------------------
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnCalcFields, OnNewRecord;
    TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;
    TFilterRecordEvent OnFilterRecord;

protected:
    // === the cursor protocol a descendant implements ===========================
    //! Opens the descendant's cursor; raising leaves the dataset inactive.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    //! The base: from the start of the framework's open to the close.
    virtual bool IsCursorOpen() const;
    //! infoQuery: only the field definitions are wanted (InternalInitFieldDefs);
    //! otherwise InternalOpen runs unless the state is dsOpening.
    virtual void OpenCursor(bool infoQuery);
    virtual void CloseCursor();
    //! Fills FieldDefs from the data source; the base adds none.
    virtual void InternalInitFieldDefs() {}
    //! Called with the exception being handled (inside a catch block).
    virtual void InternalHandleException();

    //! Record buffers: the base allocates RecordSize() zeroed bytes.
    virtual TRecordBuffer AllocRecordBuffer();
    virtual void FreeRecordBuffer(TRecordBuffer& buffer);
    //! Bytes the base AllocRecordBuffer allocates (plus CalcFieldsSize).
    virtual int GetRecordSize() const { return 0; }
    //! Fetches the current / next / prior record into buffer; doCheck: raise
    //! failures instead of answering grError. The base has no records.
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck);
    virtual void InternalFirst() {}
    virtual void InternalLast() {}
    //! Puts the cursor on the record held in buffer.
    virtual void InternalSetToRecord(TRecordBuffer buffer);
    virtual void InternalGotoBookmark(const void* /*bookmark*/) {}
    virtual void GetBookmarkData(TRecordBuffer /*buffer*/, void* /*data*/) {}
    //! data may be nullptr (the record has no bookmark).
    virtual void SetBookmarkData(TRecordBuffer /*buffer*/, const void* /*data*/) {}
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer /*buffer*/) { return bfCurrent; }
    virtual void SetBookmarkFlag(TRecordBuffer /*buffer*/, TBookmarkFlag /*value*/) {}
    void SetBookmarkSize(int value) { bookmarkSize_ = value; }

    virtual bool GetCanModify() { return true; }
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    //! Empties the buffer for a new record.
    virtual void InternalInitRecord(TRecordBuffer /*buffer*/) {}
    //! InternalInitRecord, ClearCalcFields, bookmark flag bfInserted.
    virtual void InitRecord(TRecordBuffer buffer);
    //! The base checks required fields ("Field '%s' must have a value").
    virtual void InternalPost();
    virtual void InternalCancel() {}
    virtual void InternalDelete() {}
    //! Adds the record held in buffer (append: at the end).
    virtual void InternalAddRecord(TRecordBuffer /*buffer*/, bool /*append*/) {}
    virtual void InternalRefresh() {}
    //! The base: RecordCount -1 (unknown), RecNo -1; SetRecNo does nothing.
    virtual int GetRecordCount() { return -1; }
    virtual int GetRecNo() { return -1; }
    virtual void SetRecNoImpl(int /*value*/) {}

    //! Sets the calculated and lookup values of buffer to Null; the base does
    //! nothing (descendants own the layout).
    virtual void ClearCalcFields(TRecordBuffer /*buffer*/) {}
    //! Computes calculated and lookup fields for buffer (dsCalcFields).
    virtual void GetCalcFields(TRecordBuffer buffer);
    //! Lookup values, then OnCalcFields.
    virtual void CalculateFields(TRecordBuffer buffer);

    //! The master data source (detail datasets override).
    virtual TDataSource* GetDataSource() const { return nullptr; }
    //! Accepts a persistent field for a definition (type and size must
    //! match: "Type mismatch for field '%s', expecting: %s actual: %s").
    virtual void CheckFieldCompatibility(TField* field, TFieldDef* fieldDef);
    //! The definitions are up to date for an open (base: FieldDefs.Update).
    virtual void InitFieldDefs();
    //! Fills IndexDefs (base: nothing).
    virtual void UpdateIndexDefs() {}

    // Event dispatch, overridable.
    virtual void DoBeforeOpen() { Fire(BeforeOpen); }
    virtual void DoAfterOpen() { Fire(AfterOpen); }
    virtual void DoBeforeClose() { Fire(BeforeClose); }
    virtual void DoAfterClose() { Fire(AfterClose); }
    virtual void DoBeforeInsert() { Fire(BeforeInsert); }
    virtual void DoAfterInsert() { Fire(AfterInsert); }
    virtual void DoBeforeEdit() { Fire(BeforeEdit); }
    virtual void DoAfterEdit() { Fire(AfterEdit); }
    virtual void DoBeforePost() { Fire(BeforePost); }
    virtual void DoAfterPost() { Fire(AfterPost); }
    virtual void DoBeforeCancel() { Fire(BeforeCancel); }
    virtual void DoAfterCancel() { Fire(AfterCancel); }
    virtual void DoBeforeDelete() { Fire(BeforeDelete); }
    virtual void DoAfterDelete() { Fire(AfterDelete); }
    virtual void DoBeforeScroll() { Fire(BeforeScroll); }
    virtual void DoAfterScroll() { Fire(AfterScroll); }
    virtual void DoBeforeRefresh() { Fire(BeforeRefresh); }
    virtual void DoAfterRefresh() { Fire(AfterRefresh); }
    virtual void DoOnCalcFields() { Fire(OnCalcFields); }
    virtual void DoOnNewRecord() { Fire(OnNewRecord); }

    // === services for descendants ==================================================
    void SetState(TDataSetState value);
    //! Enters a temporary state (dsCalcFields, dsFilter, dsOldValue...)
    //! without telling links; returns the state to restore.
    TDataSetState SetTempState(TDataSetState value);
    void RestoreState(TDataSetState value);
    //! Creates fields from FieldDefs (DefaultFields).
    virtual void CreateFields();
    virtual void DestroyFields();
    //! binding: gives data fields their FieldNo from FieldDefs, lays out
    //! calculated fields (Offset, CalcFieldsSize) and checks lookups;
    //! unbinding clears it.
    virtual void BindFields(bool binding);
    void SetDefaultFields(bool value) { defaultFields_ = value; }
    //! Frees and re-reads every buffer (after the cursor moved on its own).
    void ClearBuffers();
    //! Fetches records after / before the window: true when one came.
    virtual bool GetNextRecord();
    virtual bool GetPriorRecord();
    //! Fill the window forward / backward; return the records fetched.
    virtual int GetNextRecords();
    virtual int GetPriorRecords();
    //! Sets the cursor to buffer index (InternalSetToRecord when it moved).
    void SetCurrentRecord(int index);
    //! Runs operation; an EDatabaseError goes to errorEvent (daFail raises,
    //! daAbort raises EAbort, daRetry runs it again).
    void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent);
    //! "Cannot modify a read-only dataset" unless CanModify.
    void CheckCanModify();
    //! The buffer of the scratch slot after the window.
    TRecordBuffer TempBuffer() const { return buffers_.empty() ? nullptr : buffers_.back(); }
    void SetModified(bool value) { modified_ = value; }
    void SetFound(bool value) { found_ = value; }
    //! Tells every data source and link.
    void NotifyDataSources(TDataEvent event, std::intptr_t info);
    //! Asks the master chain / nested datasets to follow (deParentScroll).
    void DataSetFieldChanged();
    //! Is the calculated-field area in use (any calculated or lookup field)?
    bool HasCalcFields() const { return calcFieldsSize_ > 0; }
    //! BlockReadSize > 0 puts the dataset into dsBlockRead while scrolling.
    int BlockReadSize() const { return blockReadSize_; }
    virtual void SetBlockReadSize(int value);
    //! Resize the buffer window to count buffers (plus the scratch buffer).
    virtual void SetBufferCount(int count);
    //! Computes the lookup field's value for the calc buffer.
    void CalcLookupValue(TField* field);

private:
    friend class TField;
    friend class TFields;
    friend class TFieldDefs;
    friend class TIndexDefs;
    friend class TDataSource;
    friend class TDataLink;
    friend class TDataSetField;

    template <typename Event>
    void Fire(const Event& event) {
        if (event) event(this);
    }
    void DoInternalOpen();
    void BeginInsertAppend();
    void EndInsertAppend();
    void FreeBuffers();
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    //! Moves the active record by one buffer index while fetching forward / back.
    void ShiftBuffersUp();  // first buffer goes to the end
    void ShiftBuffersDown();  // scratch buffer comes to the front
    void DoFieldChanged(TField* field);
    void UpdateCalcFieldsOnChange();
    void RegisterNested(TDataSet* nested);
    void UnregisterNested(TDataSet* nested);

    TDataSetState state_ = dsInactive;
    std::unique_ptr<TFields> fields_;
    std::unique_ptr<TFieldDefs> fieldDefs_;
    std::unique_ptr<TIndexDefs> indexDefs_;
    std::vector<TDataSource*> dataSources_;
    std::vector<TRecordBuffer> buffers_;  // bufferCount_ window buffers + 1 scratch
    TRecordBuffer calcBuffer_ = nullptr;  // the buffer being calculated
    bool cursorOpening_ = false;  // between OpenCursor and CloseCursor
    int bufferCount_ = 0;
    int recordCount_ = 0;
    int activeRecord_ = 0;
    int currentRecord_ = -1;
    int bookmarkSize_ = 0;
    int calcFieldsSize_ = 0;
    int disableCount_ = 0;
    int blockReadSize_ = 0;
    TDataEvent enableEvent_ = deDataSetChange;
    int windowShift_ = 0;  // buffer window movement during one scroll
    TDataSetState disableState_ = dsInactive;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    bool readOnly_ = false;
    bool defaultFields_ = false;
    bool autoCalcFields_ = true;
    bool streamedActive_ = false;
    bool internalOpenComplete_ = false;
    bool filtered_ = false;
    bool found_ = false;
    std::string filterText_;
    TFilterOptions filterOptions_;
    TDataSetField* dataSetField_ = nullptr;
    TDataSetFactory nestedDataSetClass_;
    std::vector<TDataSet*> nestedDataSets_;
    bool objectView_ = false;
    bool sparseArrays_ = false;
};

}  // namespace data
