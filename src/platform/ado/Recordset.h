// ADO's Recordset object.
//
// The object keeps ADO's surface (State, Fields, BOF/EOF, the Move methods,
// NextRecordset, Close, the cursor properties) and hands rows and movement
// to its cursor strategy (Cursor.h):
//   - ServerCursor (adUseServer): forward-only, read-only, streaming;
//   - ClientCursor (adUseClient): every row fetched into a columnar store,
//     with bookmarks, positions, Sort, Filter, Find and Clone.
// The cursor location is the Recordset's when it was set, otherwise its
// connection's (so Command.Execute on an adUseClient connection gives a
// client cursor too, as in ADO).
//
// Methods only a client cursor offers raise adErrFeatureNotAvailable on a
// server cursor, matching its Supports answer.
//
// A Recordset from a batch remembers the rest of the batch even while it is
// closed (a statement without rows gives a closed Recordset, as in ADO);
// NextRecordset clears this object and returns the next result as a new
// one: open (possibly empty) for rows, closed for a statement without rows,
// nullptr when the batch is done.
//
// Events: see RecordsetEvents.h for which operation fires which event.
//
// Open (and Requery) with adAsyncExecute return while the statement still
// runs: State is adStateExecuting until the completion arrives through the
// application's message processing; AsyncExecute.h has the threading rule.
//
// With adAsyncFetch or adAsyncFetchNonBlocking a client cursor returns from
// Open with the first CacheSize rows (at least kInitialFetchRows) and reads
// the rest on a worker (BackgroundFetch.h): State is adStateOpen |
// adStateFetching until every row is in, FetchProgress and FetchComplete
// arrive through the application's message processing, Cancel stops the
// fetch (the rows read stay; FetchComplete reports adErrOperationCancelled)
// and a failure of the worker's reads reaches FetchComplete and Errors. What
// the cursor's operations do meanwhile is written down in ClientCursor.h.
#pragma once

#include "platform/ado/AdoConsts.h"
#include "platform/ado/ConnectionPoints.h"
#include "platform/ado/Cursor.h"
#include "platform/ado/Fields.h"
#include "platform/ado/RecordsetEvents.h"
#include "platform/core/IInterface.h"
#include "platform/core/Strings.h"
#include "platform/core/Variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ado {

class AsyncExecution;
class BackgroundFetch;
class ClientCursor;
class RowStore;
class RowWriter;
//! A row of a client cursor's store (RowStore.h).
using RowId = std::uint32_t;
class Command;
class Connection;

class Error;

class Recordset : public core::IInterface,
                  public IConnectionPointContainer,
                  public std::enable_shared_from_this<Recordset> {
public:
    Recordset();
    ~Recordset() override;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // --- opening -----------------------------------------------------------
    //! Runs `source` and takes its first result. `source`: a Command (its
    //! connection is used; `activeConnection` must then be missing) or
    //! command text (EmptyParam: the Source set before). `activeConnection`:
    //! a Connection, a connection string (a connection of the Recordset's
    //! own is opened) or EmptyParam for the one set before. `cursorType` and
    //! `lockType` (-1: the values set before) are what the cursor reports
    //! when it can give them; a client cursor is always adOpenStatic.
    //! `options`: a CommandTypeEnum value (adCmdText, adCmdTable,
    //! adCmdTableDirect, adCmdStoredProc, adCmdUnknown) with execute bits.
    //! Raises adErrObjectOpen when open, adErrInvalidConnection without a
    //! usable connection, and the driver's error when the statement fails.
    void Open(const core::Variant& source = core::EmptyParam(),
              const core::Variant& activeConnection = core::EmptyParam(), int cursorType = adOpenUnspecified,
              int lockType = adLockUnspecified, int options = adCmdUnspecified);
    //! Runs the same command again into this Recordset (filter and sort are
    //! reset); a Recordset from Command.Execute runs that command. Raises
    //! adErrObjectClosed when closed, adErrInvalidConnection when
    //! disconnected, adErrIllegalOperation while a new row is pending (or
    //! without a command to run) and adErrInvalidArgument for
    //! adExecuteNoRecords.
    void Requery(int options = adOptionUnspecified);
    void SetSource(const core::WideString& text);

    // --- state and rows --------------------------------------------------
    //! adStateOpen while a cursor is open (with adStateFetching while its
    //! rows are still being read in the background), adStateExecuting while
    //! an asynchronous open runs, adStateClosed otherwise (also after the
    //! connection closed underneath).
    int State() const;
    //! Stops an asynchronous Open or Requery still executing; it completes
    //! at once as failed (ExecuteComplete with adErrOperationCancelled).
    //! Stops a background fetch; the rows read so far stay and
    //! FetchComplete reports adErrOperationCancelled. Raises
    //! adErrIllegalOperation when nothing is executing or fetching.
    void Cancel();
    //! Raise adErrObjectClosed when closed. EndOfFile is ADO's EOF, whose
    //! name C reserves for a macro.
    bool BOF() const;
    bool EndOfFile() const;
    //! An empty collection while closed.
    std::shared_ptr<ado::Fields> Fields() const;

    void MoveNext();
    //! On a forward-only cursor: DB_E_CANTFETCHBACKWARDS.
    void MovePrevious();
    //! On a forward-only cursor: nothing on the first row, otherwise DB_E_CANNOTRESTART.
    void MoveFirst();
    //! On a forward-only cursor: DB_E_CANTFETCHBACKWARDS.
    void MoveLast();
    void Move(std::int64_t numRecords);
    //! With a start: EmptyParam, a BookmarkEnum value or a bookmark (client cursor only).
    void Move(std::int64_t numRecords, const core::Variant& start);

    // --- client cursor: bookmarks, positions, order, search ---------------
    //! The current row's bookmark; adErrNoCurrentRecord without one.
    core::Variant Bookmark() const;
    //! Whether the current row is the one of `bookmark` (a client cursor's
    //! bookmark, a number): false at BOF or EOF, where Bookmark raises.
    //! Cheaper than comparing Bookmark(), for a dataset that checks its
    //! place before every read.
    bool StandsOnBookmark(double bookmark) const;
    void SetBookmark(const core::Variant& bookmark);
    //! CompareEnum value.
    int CompareBookmarks(const core::Variant& bookmark1, const core::Variant& bookmark2) const;
    void SetAbsolutePosition(std::int64_t position);
    //! RecordStatusEnum bits of the current row.
    int Status() const;
    core::WideString Sort() const;
    void SetSort(const core::WideString& text);
    //! Criteria text, or the integer adFilterNone (also while closed).
    core::Variant Filter() const;
    void SetFilter(const core::Variant& filter);
    void Find(const core::WideString& criteria, std::int64_t skipRecords = 0, int searchDirection = adSearchForward,
              const core::Variant& start = core::EmptyParam());
    //! A search by bisection for criteria of any conditions: when the rows
    //! are still in the order of their sort and the matches lie together in
    //! it, moves to the first match (past the end when none) and returns
    //! true; otherwise returns false without moving (also for a server cursor).
    bool FindSorted(const core::WideString& criteria);
    //! Whether this Recordset and `other` (a clone) stand on the same row;
    //! false at BOF, EOF, on a new row or for a server cursor.
    bool OnSameRow(const Recordset& other) const;
    //! Re-reads the rows from the base table by their key (the table's
    //! primary key, else its first unique index), keeping row ids, position
    //! and bookmarks; clones see the new values. `affectRecords`:
    //! adAffectCurrent, adAffectGroup (the rows the filter shows), adAffectAll
    //! (every row, but only the rows shown under a criteria filter) or
    //! adAffectAllChapters (every row). `resyncValues`: adResyncAllValues
    //! takes the data source's values; adResyncUnderlyingValues leaves the
    //! values held (UnderlyingValue reads the data source) and only finds
    //! rows gone. A row no longer found keeps its values and gets
    //! adRecDBDeleted in Status; the other rows are refreshed, then
    //! DB_E_DELETEDROW is raised (and left in Errors). Raises E_FAIL
    //! "Insufficient key column information ..." when the rows do not come
    //! from one table with a key, and adErrInvalidConnection when
    //! disconnected.
    void Resync(int affectRecords = adAffectAll, int resyncValues = adResyncAllValues);
    //! The index in force ("" for none). Set while closed, it applies when
    //! the rows arrive; set while open on a client cursor, it orders the
    //! rows by the named index of the base table (read from the driver's
    //! statistics), through the view's sort, so Sort then reads the index's
    //! columns. Raises adErrInvalidArgument for a name the table has no
    //! index of, adErrFeatureNotAvailable when the rows do not come from one
    //! table (Supports(adIndex) tells).
    core::WideString Index() const { return index_; }
    void SetIndex(const core::WideString& name);
    //! A second Recordset over the same rows with its own position, filter
    //! and sort. `lockType`: adLockUnspecified (the original's) or adLockReadOnly.
    std::shared_ptr<Recordset> Clone(int lockType = adLockUnspecified);

    // --- client cursor: changing rows (RecordsetRows.cpp) --------------------
    // Rows are written back to their one base table, found by its key (the
    // primary key, else the first unique index, else every column's
    // original value). Where the rows have no single base table (a join,
    // an expression column, no table), Supports(adUpdate ...) is false and
    // every write raises E_FAIL "Insufficient key column information for
    // updating or refreshing." before anything is sent. A server cursor's
    // rows are read-only (adErrFeatureNotAvailable). A row the data source
    // no longer matches raises DB_E_CONCURRENCYVIOLATION ("Row cannot be
    // located for updating ...") and gets adRecConcurrencyViolation.

    //! With both arguments omitted: a pending new row of Nulls becomes
    //! current (Status adRecNew, EditMode adEditAdd). With a field (name or
    //! position) and a value, or arrays of both: the row takes them and is
    //! updated at once (Update).
    //! Events: WillChangeRecord / RecordChangeComplete (adRsnAddNew).
    void AddNew(const core::Variant& fieldList = core::EmptyParam(), const core::Variant& values = core::EmptyParam());
    //! Discards the pending new row (adRsnUndoAddNew events; back to the row
    //! current before AddNew) or the edited values of the current row
    //! (adRsnUndoUpdate events); nothing to cancel does nothing.
    void CancelUpdate();
    //! Marks the current row (adAffectCurrent) or the rows the filter shows
    //! (adAffectGroup) deleted (Status adRecDeleted). With
    //! adLockOptimistic the rows are deleted in the data source at once;
    //! with adLockBatchOptimistic at the next UpdateBatch. The deleted row
    //! stays current, its values unreadable, until the cursor moves; then
    //! it is gone from view.
    //! Events: WillChangeRecord / RecordChangeComplete (adRsnDelete).
    void Delete(int affectRecords = adAffectCurrent);
    //! EditModeEnum of the current row.
    int EditMode() const;
    //! Saves the changes of the current row (a pending new row or edited
    //! values). `fields` and `values`: a field name or position and its
    //! value, or arrays of both, assigned before saving. With
    //! adLockOptimistic the row is written to the data source at once;
    //! with adLockBatchOptimistic it stays pending until UpdateBatch.
    //! Events: WillChangeRecord / RecordChangeComplete (adRsnUpdate).
    void Update(const core::Variant& fields = core::EmptyParam(), const core::Variant& values = core::EmptyParam());
    //! Writes the pending changes of the rows `affectRecords` names
    //! (adAffectCurrent, adAffectGroup: the rows the filter shows,
    //! adAffectAll) to the data source in one transaction. A row the data
    //! source no longer matches gets adRecConcurrencyViolation and stays
    //! pending; the others are written, then the conflict is raised.
    void UpdateBatch(int affectRecords = adAffectAll);
    //! Discards the pending changes of the rows `affectRecords` names: new
    //! rows go, changed rows get their original values back, deleted rows
    //! come back. Nothing is sent to the data source.
    void CancelBatch(int affectRecords = adAffectAll);

    //! Raises adErrObjectClosed when already closed, adErrIllegalOperation
    //! while a new row is pending outside batch mode; discards the rest of a
    //! batch.
    void Close();
    //! Clears this Recordset and returns the batch's next result; nullptr
    //! when there is none. `recordsAffected` gets that result's count of
    //! changed rows (-1 for rows). Raises adErrObjectClosed on a Recordset
    //! that never held a result, adErrIllegalOperation while a new row is
    //! pending outside batch mode.
    std::shared_ptr<Recordset> NextRecordset(core::Variant* recordsAffected = nullptr);

    //! CursorOptionEnum bits; raises adErrObjectClosed while closed.
    bool Supports(int cursorOptions) const;

    // --- properties ------------------------------------------------------
    //! Settable while closed; an open Recordset reports its cursor's.
    int CursorType() const;
    void SetCursorType(int value);
    int LockType() const;
    void SetLockType(int value);
    int CursorLocation() const;
    void SetCursorLocation(int value);
    //! Rows to return at most (0: all); set while closed.
    std::int64_t MaxRecords() const { return maxRecords_; }
    void SetMaxRecords(std::int64_t value);
    int CacheSize() const { return cacheSize_; }
    void SetCacheSize(int value);
    //! -1 when the cursor cannot know (forward-only). While rows are read in
    //! the background: the rows read so far.
    std::int64_t RecordCount() const;
    //! A PositionEnum value when there is no position (forward-only: adPosUnknown).
    std::int64_t AbsolutePosition() const;
    //! The text of the command that produced the rows.
    core::WideString Source() const { return source_; }
    std::shared_ptr<Connection> ActiveConnection() const { return connection_; }
    //! By reference, while closed; nullptr disconnects (an open client
    //! Recordset keeps its rows and goes on working; the rest of a batch is
    //! dropped). A server cursor needs its connection: adErrObjectOpen.
    void SetActiveConnection(std::shared_ptr<Connection> connection);
    //! The Command that produced the rows, or nullptr.
    std::shared_ptr<Command> ActiveCommand() const { return command_.lock(); }

    //! The event source for IID_RecordsetEvents; advised sinks stay
    //! through Close and Open (each Open lets them hear every event again).
    std::shared_ptr<IConnectionPoint> FindConnectionPoint(const Guid& iid) override;

    // --- inside the layer ------------------------------------------------
    //! The field and record events, for the operations that change rows.
    //! A Will* returns the status the sinks left: adStatusCancel means the
    //! operation must not happen (the caller then raises OperationCancelled()
    //! after the Complete event with adStatusErrorsOccurred). `status`:
    //! adStatusOK, or adStatusCantDeny when the change cannot be refused
    //! (a cancel answer then comes back as adStatusCantDeny).
    int NotifyWillChangeField(int count, const core::Variant& fields, int status = adStatusOK);
    void NotifyFieldChangeComplete(int count, const core::Variant& fields, Error* error, int status);
    int NotifyWillChangeRecord(int reason, int count, int status = adStatusOK);
    void NotifyRecordChangeComplete(int reason, int count, Error* error, int status);
    //! ADO's error for an operation a sink cancelled.
    static core::EOleException OperationCancelled();

    //! Takes over a statement positioned on a result: an open cursor for a
    //! result with columns, a closed Recordset (remembering the rest of the
    //! batch) for one without. Returns the result's count of changed rows
    //! (-1 for rows).
    std::int64_t AttachResult(std::shared_ptr<odbc::Statement> statement, std::shared_ptr<Connection> connection,
                              const core::WideString& source, std::weak_ptr<Command> command);

    //! The execute options of the command about to fill this Recordset:
    //! adAsyncFetch and adAsyncFetchNonBlocking read a client cursor's rows
    //! after the first ones in the background.
    void SetFetchOptions(int executeOptions) {
        fetchOptions_ = executeOptions & (adAsyncFetch | adAsyncFetchNonBlocking);
    }
    //! Rows Open reads itself before the background fetch takes over, when
    //! CacheSize asks for fewer (ADO's "Initial Fetch Size").
    static constexpr int kInitialFetchRows = 50;

    //! Takes over a client cursor built by the data-shaping provider.
    void AttachShaped(std::shared_ptr<ClientCursor> cursor, std::shared_ptr<Connection> connection,
                      const core::WideString& source, std::weak_ptr<Command> command);

    //! The cursor strategy, for the layer's own use; nullptr while closed.
    const std::shared_ptr<RecordsetCursor>& Cursor() const { return cursor_; }

private:
    friend class AsyncExecution;
    //! The asynchronous execute this Recordset waits for; dropping the last
    //! reference cancels it.
    std::shared_ptr<AsyncExecution> executing_;
    //! What an asynchronous Open or Requery still owes its sinks once the
    //! rows are there: the move onto the first row, the Complete events.
    std::function<void(Error* error, int status)> afterAsync_;
    //! Called by the completion, after ExecuteComplete.
    void AsyncCompleted(Error* error, int status);

    //! adAsyncFetch, adAsyncFetchNonBlocking or 0.
    int fetchOptions_ = 0;
    //! The background fetch whose FetchComplete is still due.
    std::shared_ptr<BackgroundFetch> fetching_;
    //! The row count FetchProgress last reported.
    std::size_t progressRows_ = 0;
    //! Open's own read for a background fetch: the first rows into `store`;
    //! returns the fetch of the rest, or nullptr when every row came.
    std::shared_ptr<BackgroundFetch> FetchFirstRows(RowStore& store, const std::shared_ptr<odbc::Statement>& statement);
    //! Posted by the worker: takes its rows, fires FetchProgress, and
    //! FetchComplete once the rows are all in.
    void FetchNews();
    void FireFetchProgress(std::size_t rows);
    void FireFetchComplete(Error* error, int status);
    //! FetchComplete for a background fetch that is over.
    void FetchOver(const BackgroundFetch& fetch);
    //! Cancel of a background fetch.
    void CancelFetch(ClientCursor& client);
    //! Open and not executing, without taking rows that arrived.
    bool Opens() const;
    //! Fires `complete` now, or when the rows of the asynchronous execute
    //! the operation started have arrived.
    void WhenDone(Error* error, int status, std::function<void(Error*, int)> complete);

    // Events (RecordsetEvents.h); each returns the status the sinks left.
    int FireWillMove(int reason, int status);
    void FireMoveComplete(int reason, Error* error, int status);
    int FireWillChangeRecordset(int reason, int status);
    void FireRecordsetChangeComplete(int reason, Error* error, int status);
    //! After a forward move: EndOfRecordset when it passed the last row.
    void FireEndIfPassed(bool wasAtEnd);
    //! Runs `op` between WillMove and MoveComplete for `reason`.
    template <class Op>
    void Moving(int reason, Op&& op);
    //! Runs `op` between WillChangeRecordset and RecordsetChangeComplete.
    template <class Op>
    void ChangingRecordset(int reason, bool canDeny, Op&& op);
    void ResyncRows(ClientCursor& client, int affectRecords, int resyncValues);
    //! Runs `op` between WillChangeRecord and RecordChangeComplete.
    void ChangingRecord(int reason, int count, const std::function<void()>& op);
    //! Fields over the cursor, with the key lookup of this connection.
    std::shared_ptr<ado::Fields> MakeFields();
    //! Field::SetValue: the value, coerced to the column, into the current
    //! row's edit buffer, between the field events (and the record events
    //! of a row's first change).
    void SetFieldValue(int index, const core::Variant& value);
    //! Before a Null goes into column `index`: when the driver called the
    //! column nullable, asks the catalog once which base columns are not.
    void ConfirmNullability(ClientCursor& client, int index);
    //! The columns of `table` that take no Null, by the catalog (SQLColumns).
    static std::vector<core::WideString> NotNullColumns(Connection& connection, const core::WideString& table);
    //! Assigns AddNew's and Update's field lists and values.
    void AssignFields(const core::Variant& fields, const core::Variant& values);
    //! Moves the current row's edit into the store and, outside batch mode, writes it.
    void CommitCurrent(ClientCursor& client);
    //! Writes `rows` in one transaction (unless the application's is open),
    //! takes the outcome into the store, and raises for conflicts.
    void WriteRows(ClientCursor& client, const std::vector<RowId>& rows);
    //! The pending rows `affectRecords` names, in row order.
    std::vector<RowId> PendingRows(ClientCursor& client, int affectRecords) const;
    //! The writer for these rows; raises when they cannot be written back.
    RowWriter& Writer();
    //! Whether the rows can be written back: -1 not yet known.
    mutable int writable_ = -1;
    std::unique_ptr<RowWriter> writer_;
    //! The key columns of `table`: its primary key, else its first unique index.
    static std::vector<core::WideString> KeyNames(Connection& connection, const core::WideString& table);

    RecordsetCursor& Opened() const;
    ClientCursor& Client() const;
    struct ResyncPlan {
        core::WideString sql;  //!< reads every column from the base table
        std::vector<int> keys;  //!< the key columns' indices
        std::vector<core::WideString> quotedColumns;  //!< base column of each column, quoted
        core::WideString quotedTable;
    };
    //! Field::UnderlyingValue: column `index` of the current row read
    //! again from the base table by the row's key.
    core::Variant ReadUnderlying(int index);
    //! The statement and key columns Resync needs; raises when there are
    //! none. `needKey` false: a table without a key gives no key columns.
    ResyncPlan PlanResync(bool needKey = true) const;
    //! Where a result on `connection` keeps its cursor.
    int LocationFor(const Connection* connection) const;
    void RequireClosed() const;
    //! Raises adErrIllegalOperation while a new row is pending, outside
    //! batch mode unless `evenInBatchMode`.
    void RequireNoEditInProgress(bool evenInBatchMode) const;
    void Clear();

    std::shared_ptr<RecordsetCursor> cursor_;
    std::shared_ptr<ado::Fields> fields_ = std::make_shared<ado::Fields>();
    //! The Fields a Requery replaces, kept to adopt the new rows' columns.
    std::shared_ptr<ado::Fields> requeriedFields_;
    //! The rest of the batch while closed: a statement already on its next result.
    std::shared_ptr<odbc::Statement> pending_;
    bool fromBatch_ = false;

    std::shared_ptr<Connection> connection_;
    std::weak_ptr<Command> command_;
    core::WideString source_;
    int cursorType_ = adOpenForwardOnly;
    int lockType_ = adLockReadOnly;
    int cursorLocation_ = adUseServer;
    bool locationSet_ = false;  //!< CursorLocation set on the Recordset itself
    //! What Open ran, for Requery (a text source runs through a Command of its own).
    std::shared_ptr<Command> openedCommand_;
    int openedOptions_ = adOptionUnspecified;
    //! The one base table every column comes from, or "".
    core::WideString BaseTable() const;
    //! Orders the open client cursor by the index `name` ("" clears).
    void ApplyIndex(const core::WideString& name);
    core::WideString index_;
    //! Whether Resync can work here: -1 not yet known.
    mutable int resyncable_ = -1;
    std::int64_t maxRecords_ = 0;
    int cacheSize_ = 1;
    std::shared_ptr<SinkList<RecordsetEvents>> sinks_;
};

}  // namespace ado
