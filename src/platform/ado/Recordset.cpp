/*
 * Implements the ADO Recordset over two kinds of cursor: a ClientCursor holding rows in a
 * RowStore, optionally filled by a background fetch, and a ServerCursor reading from the
 * statement. Open and Requery build or reuse a Command and run it with this Recordset as the
 * target. AttachResult then takes the statement, chooses the cursor by location, builds Fields,
 * and keeps a statement without rows pending for NextRecordset. Each move and recordset change
 * goes through Paired, which fires the Will event, runs the operation and fires the Complete
 * event; while an asynchronous execute runs, WhenDone queues the Complete events in afterAsync_
 * until AsyncCompleted. Resync, UnderlyingValue and write support share PlanResync, whose answers
 * are cached until Clear or a disconnect.
 */
#include "platform/ado/Recordset.h"

#include "platform/ado/AdoErrors.h"
#include "platform/ado/AdoObjects.h"
#include "platform/ado/engine/AsyncExecute.h"
#include "platform/ado/engine/BackgroundFetch.h"
#include "platform/ado/engine/ClientCursor.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/engine/RowStore.h"
#include "platform/ado/engine/RowWriter.h"
#include "platform/ado/engine/ServerCursor.h"
#include "platform/ado/engine/SortParser.h"
#include "platform/ado/engine/Statement.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace ado {

namespace {

constexpr const char* kSource = "ADODB.Recordset";

[[noreturn]] void ObjectClosed() { RaiseAdoError(AdoError::ObjectClosed, kSource); }

[[noreturn]] void InvalidArgument() { RaiseAdoError(AdoError::InvalidArgument, kSource); }

[[noreturn]] void FeatureNotAvailable() { RaiseAdoError(AdoError::BookmarksNotSupported, kSource); }

[[noreturn]] void IllegalOperation() { RaiseAdoError(AdoError::IllegalOperation, kSource); }

[[noreturn]] void InvalidConnection() { RaiseAdoError(AdoError::InvalidConnection, kSource); }

// Clamps to a 32-bit count: -1 stays -1, values below it become -1, and 3,000,000,000 becomes
// 2147483647.
core::Variant Count(std::int64_t rows) {
    return core::Variant(static_cast<std::int32_t>(std::clamp<std::int64_t>(rows, -1, 0x7FFFFFFF)));
}

// Event numbers: the interface's method order. A sink refuses an event for
// one reason at a time, so each (event, reason) pair is numbered apart.
enum : int {
    // Numbered from 0 in declaration order; EventKey scales these numbers.
    evWillChangeField,
    evFieldChangeComplete,
    evWillChangeRecord,
    evRecordChangeComplete,
    evWillChangeRecordset,
    evRecordsetChangeComplete,
    evWillMove,
    evMoveComplete,
    evEndOfRecordset,
    evFetchProgress,
    evFetchComplete,
};

// Sixteen keys per event, one per reason, keeping only the reason's low four bits. Event 6 with
// reason 3 gives key 99, and reasons 3 and 19 share that key.
constexpr int EventKey(int event, int reason = 0) { return event * 16 + (reason & 15); }

//! A change that cannot be refused is not cancelled whatever the sinks answered.
int Undeniable(int asked, int answered) {
    // Asked adStatusCantDeny and answered Cancel gives CantDeny; asked OK and answered Cancel
    // stays Cancel.
    return asked == adStatusCantDeny && answered == adStatusCancel ? adStatusCantDeny : answered;
}

std::shared_ptr<Error> ErrorOf(const core::Exception& e) {
    // An exception that is not an OLE one is reported with E_FAIL under this Recordset's source
    // name.
    if (const auto* ole = dynamic_cast<const core::EOleException*>(&e)) return ErrorFromException(*ole);
    return ErrorFromException(core::EOleException(e.Message(), E_FAIL, kSource));
}

// Runs `op` between a Will event and its Complete event (RecordsetEvents.h).
template <class Will, class Complete, class Op>
void Paired(bool quiet, bool canDeny, Will&& will, Complete&& complete, Op&& op) {
    // With no sinks (quiet) the operation runs without either event.
    if (quiet) {
        op();
        return;
    }
    // When the change cannot be refused, Will sees adStatusCantDeny and a Cancel answer is
    // ignored. Otherwise a Cancel fires Complete with the cancellation error and throws before the
    // operation runs.
    if (will(canDeny ? adStatusOK : adStatusCantDeny) == adStatusCancel && canDeny) {
        const auto cancelled = Recordset::OperationCancelled();
        complete(ErrorFromException(cancelled).get(), adStatusErrorsOccurred);
        throw cancelled;
    }
    // Only core::Exception is reported to Complete before it is rethrown; other exceptions leave
    // without a Complete event.
    try {
        op();
    } catch (const core::Exception& e) {
        complete(ErrorOf(e).get(), adStatusErrorsOccurred);
        throw;
    }
    complete(nullptr, adStatusOK);
}

}  // namespace

// The sink list is shared so FindConnectionPoint can hand the same list to callers.
Recordset::Recordset() : sinks_(std::make_shared<SinkList<RecordsetEvents>>(IID_RecordsetEvents)) {}

core::EOleException Recordset::OperationCancelled() { return AdoErrorOf(AdoError::OperationCancelled, kSource); }

// Only IID_RecordsetEvents has a connection point; any other IID raises CONNECT_E_NOCONNECTION.
std::shared_ptr<IConnectionPoint> Recordset::FindConnectionPoint(const Guid& iid) {
    if (iid != IID_RecordsetEvents)
        throw core::EOleSysError("The object has no connection point for " + iid.ToString() + ".",
                                 CONNECT_E_NOCONNECTION);
    return sinks_;
}

// Returns status after the sinks have seen it; Paired compares it with adStatusCancel.
int Recordset::FireWillMove(int reason, int status) {
    sinks_->Fire(EventKey(evWillMove, reason), status,
                 [&](RecordsetEvents& s) { return s.WillMove(reason, status, this); });
    return status;
}

void Recordset::FireMoveComplete(int reason, Error* error, int status) {
    sinks_->Fire(EventKey(evMoveComplete, reason), status,
                 [&](RecordsetEvents& s) { return s.MoveComplete(reason, error, status, this); });
}

int Recordset::FireWillChangeRecordset(int reason, int status) {
    sinks_->Fire(EventKey(evWillChangeRecordset, reason), status,
                 [&](RecordsetEvents& s) { return s.WillChangeRecordset(reason, status, this); });
    return status;
}

void Recordset::FireRecordsetChangeComplete(int reason, Error* error, int status) {
    sinks_->Fire(EventKey(evRecordsetChangeComplete, reason), status,
                 [&](RecordsetEvents& s) { return s.RecordsetChangeComplete(reason, error, status, this); });
}

// Fires EndOfRecordset only when a forward move has just reached EOF from a row, with sinks
// listening and the cursor open. The `more` answer from the sinks is not used afterwards.
void Recordset::FireEndIfPassed(bool wasAtEnd) {
    if (wasAtEnd || sinks_->Empty() || !cursor_ || !cursor_->IsOpen() || !cursor_->EndOfFile()) return;
    bool more = false;
    int status = adStatusOK;
    sinks_->Fire(EventKey(evEndOfRecordset), status,
                 [&](RecordsetEvents& s) { return s.EndOfRecordset(more, status, this); });
}

// The sinks' answer is passed through Undeniable, so a change asked as CantDeny cannot come back
// cancelled.
int Recordset::NotifyWillChangeField(int count, const core::Variant& fields, int status) {
    const int asked = status;
    sinks_->Fire(EventKey(evWillChangeField), status,
                 [&](RecordsetEvents& s) { return s.WillChangeField(count, fields, status, this); });
    return Undeniable(asked, status);
}

void Recordset::NotifyFieldChangeComplete(int count, const core::Variant& fields, Error* error, int status) {
    sinks_->Fire(EventKey(evFieldChangeComplete), status,
                 [&](RecordsetEvents& s) { return s.FieldChangeComplete(count, fields, error, status, this); });
}

int Recordset::NotifyWillChangeRecord(int reason, int count, int status) {
    const int asked = status;
    sinks_->Fire(EventKey(evWillChangeRecord, reason), status,
                 [&](RecordsetEvents& s) { return s.WillChangeRecord(reason, count, status, this); });
    return Undeniable(asked, status);
}

void Recordset::NotifyRecordChangeComplete(int reason, int count, Error* error, int status) {
    sinks_->Fire(EventKey(evRecordChangeComplete, reason), status,
                 [&](RecordsetEvents& s) { return s.RecordChangeComplete(reason, count, error, status, this); });
}

// canDeny is true, so sinks may cancel any move. Opened() inside the update check raises
// ObjectClosed first on a closed Recordset.
template <class Op>
void Recordset::Moving(int reason, Op&& op) {
    // As in ADO, leaving a row with edited values updates it first.
    if (auto* client = Opened().AsClient(); client != nullptr && client->EditMode() == adEditInProgress) Update();
    Paired(
        sinks_->Empty(), true, [&](int status) { return FireWillMove(reason, status); },
        [&](Error* error, int status) {
            // The Complete event goes through WhenDone so that a requery still executing
            // asynchronously delivers it later.
            WhenDone(error, status, [this, reason](Error* e, int st) { FireMoveComplete(reason, e, st); });
        },
        op);
}

template <class Op>
void Recordset::ChangingRecordset(int reason, bool canDeny, Op&& op) {
    Paired(
        sinks_->Empty(), canDeny, [&](int status) { return FireWillChangeRecordset(reason, status); },
        [&](Error* error, int status) {
            WhenDone(error, status, [this, reason](Error* e, int st) { FireRecordsetChangeComplete(reason, e, st); });
        },
        op);
}

// An error, or a state other than executing, completes at once. Otherwise each completion is
// appended after the earlier ones: in a requery, MoveComplete is queued before
// RecordsetChangeComplete, and AsyncCompleted runs them in that order.
void Recordset::WhenDone(Error* error, int status, std::function<void(Error*, int)> complete) {
    // An operation that left an asynchronous execute running is complete
    // when its rows arrive; the events wait, in the order they were due.
    if (error != nullptr || State() != adStateExecuting) return complete(error, status);
    afterAsync_ = [earlier = std::move(afterAsync_), complete = std::move(complete)](Error* e, int st) {
        if (earlier) earlier(e, st);
        complete(e, st);
    };
}

Recordset::~Recordset() {
    // The worker goes with the Recordset that started it, even while a
    // Fields object still holds the cursor.
    if (fetching_ && cursor_)
        if (auto* client = cursor_->AsClient()) client->StopFetch();
}

// Raises ObjectClosed when there is no cursor or it is closed; every row operation starts here.
RecordsetCursor& Recordset::Opened() const {
    if (!cursor_ || !cursor_->IsOpen()) ObjectClosed();
    return *cursor_;
}

// A server cursor raises BookmarksNotSupported, so every client-only feature is refused with the
// same error.
ClientCursor& Recordset::Client() const {
    auto* client = Opened().AsClient();
    if (client == nullptr) FeatureNotAvailable();
    return *client;
}

// The Recordset's own CursorLocation counts only when set explicitly or when there is no
// connection; otherwise the connection's location is used.
int Recordset::LocationFor(const Connection* connection) const {
    if (locationSet_ || connection == nullptr) return cursorLocation_;
    return connection->CursorLocation();
}

void Recordset::RequireClosed() const {
    if (State() != adStateClosed) RaiseAdoError(AdoError::ObjectOpen, kSource);
}

// Forgets everything tied to the current result without closing the cursor; callers close it
// first. The cached answers go back to -1, meaning not yet known, and a pending statement is
// released.
void Recordset::Clear() {
    resyncable_ = -1;
    writable_ = -1;
    writer_.reset();
    cursor_.reset();
    fetching_.reset();
    progressRows_ = 0;
    fields_ = std::make_shared<ado::Fields>();
    if (pending_) pending_->Release();
    pending_.reset();
}

// Open means a cursor is open and no asynchronous execute is still running.
bool Recordset::Opens() const { return !(executing_ && executing_->Executing()) && cursor_ && cursor_->IsOpen(); }

// Executing takes precedence over everything else, then closed; an open client cursor still
// fetching also reports adStateFetching.
int Recordset::State() const {
    if (executing_ && executing_->Executing()) return adStateExecuting;
    if (!cursor_ || !cursor_->IsOpen()) return adStateClosed;
    auto* client = cursor_->AsClient();
    return client != nullptr && client->Fetching() ? adStateOpen | adStateFetching : adStateOpen;
}

bool Recordset::BOF() const { return Opened().BOF(); }
bool Recordset::EndOfFile() const { return Opened().EndOfFile(); }

// A closed or executing Recordset returns a new empty Fields object on each call.
std::shared_ptr<ado::Fields> Recordset::Fields() const {
    if (!Opens()) return std::make_shared<ado::Fields>();
    return fields_;
}

void Recordset::MoveNext() {
    Moving(adRsnMoveNext, [&] {
        // The EOF test is made only when sinks listen, since FireEndIfPassed needs it only then.
        const bool wasAtEnd = !sinks_->Empty() && cursor_->EndOfFile();
        cursor_->MoveNext();
        FireEndIfPassed(wasAtEnd);
    });
}
void Recordset::MovePrevious() {
    Moving(adRsnMovePrevious, [&] { cursor_->MovePrevious(); });
}
void Recordset::MoveFirst() {
    Moving(adRsnMoveFirst, [&] { cursor_->MoveFirst(); });
}
void Recordset::MoveLast() {
    Moving(adRsnMoveLast, [&] { cursor_->MoveLast(); });
}
void Recordset::Move(std::int64_t numRecords) {
    Moving(adRsnMove, [&] {
        const bool wasAtEnd = !sinks_->Empty() && cursor_->EndOfFile();
        cursor_->Move(numRecords);
        // EndOfRecordset is considered only for forward moves.
        if (numRecords > 0) FireEndIfPassed(wasAtEnd);
    });
}

// The resync and write checks each try PlanResync once and cache the outcome in
// resyncable_/writable_ until Clear. Writes are planned with needKey false, so a base table
// without a key still counts as writable. The resync and index bits answered here are removed
// before the cursor is asked; write bits still go on to the cursor.
bool Recordset::Supports(int cursorOptions) const {
    RecordsetCursor& cursor = Opened();
    if ((cursorOptions & adResync) != 0 && cursor.AsClient() != nullptr) {
        if (resyncable_ < 0) {
            try {
                PlanResync();
                resyncable_ = 1;
            } catch (const core::Exception&) {
                resyncable_ = 0;
            }
        }
        if (resyncable_ == 0) return false;
        cursorOptions &= ~adResync;
    }
    // The write options share a bit (0x1000000); their own bits tell them apart.
    constexpr int kWrites = (adAddNew | adUpdate | adDelete | adUpdateBatch) & ~0x1000000;
    // A server cursor or a read-only lock skips this planning and leaves the answer to the cursor.
    if ((cursorOptions & kWrites) != 0 && cursor.AsClient() != nullptr && cursor.LockType() != adLockReadOnly) {
        if (writable_ < 0) {
            try {
                PlanResync(false);
                writable_ = 1;
            } catch (const core::Exception&) {
                writable_ = 0;
            }
        }
        if (writable_ == 0) return false;
    }
    if ((cursorOptions & adIndex) == adIndex && cursor.AsClient() != nullptr) {
        // Index orders by the base table's indexes: it needs that table and its connection.
        if (BaseTable().empty() || !connection_ || connection_->State() != adStateOpen) return false;
        cursorOptions &= ~adIndex;
    }
    return cursor.Supports(cursorOptions);
}
// RecordCount counts only the rows a background fetch has delivered so far.
std::int64_t Recordset::RecordCount() const {
    RecordsetCursor& cursor = Opened();
    if (auto* client = cursor.AsClient()) client->Fetching();  // the rows read so far
    return cursor.RecordCount();
}
std::int64_t Recordset::AbsolutePosition() const { return Opened().AbsolutePosition(); }

// While open these report the cursor's actual settings; otherwise the values set for the next
// open.
int Recordset::CursorType() const { return Opens() ? cursor_->CursorType() : cursorType_; }
int Recordset::LockType() const { return Opens() ? cursor_->LockType() : lockType_; }
int Recordset::CursorLocation() const { return Opens() ? cursor_->CursorLocation() : cursorLocation_; }

// Only while closed, and only adOpenUnspecified to adOpenStatic.
void Recordset::SetCursorType(int value) {
    RequireClosed();
    if (value < adOpenUnspecified || value > adOpenStatic) InvalidArgument();
    cursorType_ = value;
}

void Recordset::SetLockType(int value) {
    RequireClosed();
    if (value != adLockUnspecified && (value < adLockReadOnly || value > adLockBatchOptimistic)) InvalidArgument();
    lockType_ = value;
}

// Marks the location as explicit so LocationFor stops following the connection.
void Recordset::SetCursorLocation(int value) {
    RequireClosed();
    if (value != adUseNone && value != adUseServer && value != adUseClient) InvalidArgument();
    cursorLocation_ = value;
    locationSet_ = true;
}

void Recordset::SetMaxRecords(std::int64_t value) {
    RequireClosed();
    if (value < 0) InvalidArgument();
    maxRecords_ = value;
}

// Unlike the other setters, CacheSize may change while open; it must be positive.
void Recordset::SetCacheSize(int value) {
    if (value <= 0) InvalidArgument();
    cacheSize_ = value;
}

// Requery and Resync pass true, so they refuse a pending new row even in batch mode.
void Recordset::RequireNoEditInProgress(bool evenInBatchMode) const {
    // A pending new row would be lost unseen; only batch mode defers its
    // rows to a later batch update that Close may drop.
    if (EditMode() != adEditAdd) return;
    if (evenInBatchMode || Opened().LockType() != adLockBatchOptimistic) IllegalOperation();
}

// Raises ObjectClosed while an asynchronous execute runs, because Opens() is false then. Close
// cannot be refused, so sinks get RecordsetChangeComplete whatever they answered.
void Recordset::Close() {
    if (!Opens()) ObjectClosed();
    RequireNoEditInProgress(false);
    ChangingRecordset(adRsnClose, false, [&] {
        cursor_->Close();
        Clear();
    });
}

// Returns -1 when the statement has columns and the rows now belong to a new cursor. Otherwise it
// returns the affected-row count, and the statement is kept in pending_ or released. It starts by
// clearing any previous result, and NextRecordset becomes usable.
std::int64_t Recordset::AttachResult(std::shared_ptr<odbc::Statement> statement, std::shared_ptr<Connection> connection,
                                     const core::WideString& source, std::weak_ptr<Command> command) {
    Clear();
    connection_ = std::move(connection);
    source_ = source;
    command_ = std::move(command);
    // A result of Command.Execute (or of a batch it ran) is requeried
    // through that command.
    if (!openedCommand_) openedCommand_ = command_.lock();
    fromBatch_ = true;
    auto columns = statement->DescribeColumns();
    if (!columns.empty()) {
        if (LocationFor(connection_.get()) == adUseClient) {
            auto store = std::make_shared<RowStore>(std::move(columns));
            std::shared_ptr<BackgroundFetch> background;
            // Three ways to read a client result: a first block plus a background worker when
            // fetch options are set, all rows at once with no sinks, or all rows with
            // FetchProgress and FetchComplete events.
            if (fetchOptions_ != 0) {
                background = FetchFirstRows(*store, statement);
            } else if (sinks_->Empty()) {
                store->Fetch(*statement, maxRecords_);
            } else {
                auto progress = [&](std::size_t rows) { FireFetchProgress(rows); };
                try {
                    store->Fetch(*statement, maxRecords_, progress);
                } catch (const core::Exception& e) {
                    FireFetchComplete(ErrorOf(e).get(), adStatusErrorsOccurred);
                    throw;
                }
                FireFetchComplete(nullptr, adStatusOK);
            }
            // An unspecified lock opens a client cursor read-only.
            const int lock = lockType_ == adLockUnspecified ? adLockReadOnly : lockType_;
            auto client = std::make_shared<ClientCursor>(std::move(store), lock, std::move(statement), connection_);
            if (background) {
                client->FetchInBackground(background, (fetchOptions_ & adAsyncFetchNonBlocking) != 0);
                fetching_ = background;
                progressRows_ = background->RowsTaken();
            }
            cursor_ = std::move(client);
            // An Index set while closed is applied once the rows are there; if it fails the cursor
            // is closed and cleared before rethrowing.
            if (!index_.empty()) {
                try {
                    ApplyIndex(index_);
                } catch (...) {
                    // An open that raises leaves the Recordset closed.
                    cursor_->Close();
                    Clear();
                    throw;
                }
            }
        } else {
            // A server cursor gets MaxRecords and reads from the statement itself.
            cursor_ = std::make_shared<ServerCursor>(std::move(statement), std::move(columns), maxRecords_);
        }
        fields_ = MakeFields();
        // A requery of the same columns keeps the Field objects callers hold.
        if (const auto held = std::exchange(requeriedFields_, nullptr); held && held->Adopt(*fields_)) fields_ = held;
        return -1;
    }
    requeriedFields_.reset();
    const std::int64_t affected = statement->RowCount();
    // Look one result ahead: when the batch ends here it is finished now, so
    // output parameters come back and the statement goes at once.
    if (statement->MoreResults())
        pending_ = std::move(statement);
    else
        statement->Release();
    return affected;
}

// With an open cursor the remaining results come from the cursor; after a result without rows they
// come from pending_, which AttachResult has already moved to its next result. This Recordset is
// cleared either way. The caller gets nullptr when the statement, its connection or a further
// result is missing.
std::shared_ptr<Recordset> Recordset::NextRecordset(core::Variant* recordsAffected) {
    if (!fromBatch_) ObjectClosed();
    std::shared_ptr<odbc::Statement> statement;
    bool onNextResult = false;
    if (cursor_ && cursor_->IsOpen()) RequireNoEditInProgress(false);
    if (cursor_) {
        statement = cursor_->TakeRemainingResults();  // after every row of this result
        // A background fetch that has already finished reports its FetchComplete before Clear
        // drops it.
        if (fetching_ && !fetching_->Running()) FetchOver(*fetching_);
    } else {
        statement = std::move(pending_);
        onNextResult = true;
    }
    Clear();
    // recordsAffected reads 0 unless a further result replaces it.
    if (recordsAffected != nullptr) *recordsAffected = Count(0);
    if (!statement || !statement->Live() || !connection_) return nullptr;

    connection_->Errors()->Clear();
    if (!onNextResult && !statement->MoreResults()) return nullptr;
    // The next Recordset takes the open settings but neither the sinks nor the Index.
    auto next = std::make_shared<Recordset>();
    next->cursorType_ = cursorType_;
    next->lockType_ = lockType_;
    next->cursorLocation_ = cursorLocation_;
    next->locationSet_ = locationSet_;
    next->maxRecords_ = maxRecords_;
    next->cacheSize_ = cacheSize_;
    next->fetchOptions_ = fetchOptions_;
    const std::int64_t affected = next->AttachResult(std::move(statement), connection_, source_, command_);
    if (recordsAffected != nullptr) *recordsAffected = Count(affected);
    // Raises the connection's info-message event once the next result is attached.
    connection_->FireInfoMessage();
    return next;
}

void Recordset::SetSource(const core::WideString& text) {
    RequireClosed();
    source_ = text;
}

namespace {

// NOTE: a SQL Server session describes the base tables of a result's columns
// (its browse metadata) only while NO_BROWSETABLE is on, and the SQL Server
// driver knows a column's base table only from that; without it a client
// cursor could not write its rows back. So an updatable client cursor's query
// runs with the option on, switched off again after it on the same
// connection; read-only opens and other data sources are left as they are.
class BrowseMetadata {
public:
    // The option is switched on only when wanted and the connection's dialect is SQL Server;
    // otherwise both Off and the destructor do nothing.
    BrowseMetadata(Connection& connection, bool wanted) : connection_(connection) {
        if (!wanted || odbc::DialectOf(static_cast<SQLHDBC>(connection_.OdbcHandle())) != odbc::Dialect::SqlServer)
            return;
        Switch(u"set no_browsetable on");
        on_ = true;
    }
    //! Puts the option back; raises when the server refuses.
    void Off() {
        // std::exchange clears on_ first, so a failed switch-off is not retried by the destructor.
        if (!std::exchange(on_, false)) return;
        Switch(u"set no_browsetable off");
    }
    ~BrowseMetadata() {
        // The query failed (its error is on the way): put the option back
        // if the connection still answers; a further failure adds nothing.
        if (!on_) return;
        try {
            Off();
        } catch (const core::EOleException&) {}
    }
    BrowseMetadata(const BrowseMetadata&) = delete;
    BrowseMetadata& operator=(const BrowseMetadata&) = delete;

private:
    void Switch(const char16_t* sql) {
        const auto statement = connection_.NewStatement(false);
        core::WideString text = sql;
        statement->Check(SQLExecDirectW(statement->Handle(), odbc::Wide(text), SQL_NTS));
    }

    Connection& connection_;
    bool on_ = false;
};

}  // namespace

// The source is either a Command object, which brings its own connection and then allows no
// activeConnection, or a string or nothing. activeConnection may be a connection string, which
// opens a Connection owned by this Recordset, or a Connection object. Without any connection the
// open raises InvalidConnection.
void Recordset::Open(const core::Variant& source, const core::Variant& activeConnection, int cursorType, int lockType,
                     int options) {
    RequireClosed();
    if (cursorType != adOpenUnspecified) SetCursorType(cursorType);
    if (lockType != adLockUnspecified) SetLockType(lockType);
    // varError marks an argument the caller left out.
    const bool connectionGiven = activeConnection.VType() != core::varError && !activeConnection.IsEmpty();

    std::shared_ptr<Command> command;
    if (source.VType() == core::varUnknown || source.VType() == core::varDispatch) {
        command = std::dynamic_pointer_cast<Command>(source.AsInterface());
        if (!command || connectionGiven) InvalidArgument();
        if (!command->ActiveConnection()) InvalidConnection();
        connection_ = command->ActiveConnection();
        source_ = command->CommandText();
    } else {
        if (connectionGiven) {
            if (core::VarIsStr(activeConnection)) {
                auto own = std::make_shared<Connection>();
                own->Open(activeConnection.AsWideString());
                connection_ = std::move(own);
            } else if (activeConnection.VType() == core::varUnknown || activeConnection.VType() == core::varDispatch) {
                connection_ = std::dynamic_pointer_cast<Connection>(activeConnection.AsInterface());
                if (!connection_) InvalidArgument();
            } else {
                InvalidArgument();
            }
        }
        if (source.VType() != core::varError && !source.IsEmpty()) {
            if (!core::VarIsStr(source)) InvalidArgument();
            source_ = source.AsWideString();
        }
        if (!connection_) InvalidConnection();
        command = std::make_shared<Command>();
        command->SetActiveConnection(connection_);
        command->SetCommandText(source_);
        command->SetCommandTimeout(connection_->CommandTimeout());
    }
    openedCommand_ = command;
    // adCmdUnspecified is stored as adOptionUnspecified so that a later Requery can tell "no
    // options" from options given.
    openedOptions_ = options == adCmdUnspecified ? adOptionUnspecified : options;
    sinks_->ResetUnwanted();
    afterAsync_ = nullptr;
    requeriedFields_.reset();
    {
        // An asynchronous open is still running when ExecuteInto returns: it
        // is left as it is.
        const bool async = openedOptions_ != adOptionUnspecified && (openedOptions_ & adAsyncExecute) != 0;
        // Browse metadata is switched on for synchronous updatable client opens only. If the
        // execute throws, the destructor switches it off again.
        BrowseMetadata browse(*connection_,
                              !async && lockType_ != adLockReadOnly && LocationFor(connection_.get()) == adUseClient);
        command->ExecuteInto(shared_from_this(), nullptr, core::EmptyParam(), openedOptions_);
        // Switching off happens before the move events, and a refusal raises from Open.
        browse.Off();
    }
    // The rows are there: the move onto the first one cannot be refused.
    auto arrived = [this] {
        if (!Opens() || sinks_->Empty()) return;
        FireWillMove(adRsnMove, adStatusCantDeny);
        FireMoveComplete(adRsnMove, nullptr, adStatusOK);
    };
    WhenDone(nullptr, adStatusOK, [arrived](Error*, int) { arrived(); });
}

// The events nest: WillChangeRecordset, WillMove, the re-execute, MoveComplete, then
// RecordsetChangeComplete. Either Will event can cancel the requery before the rows are closed.
void Recordset::Requery(int options) {
    if (!Opens()) ObjectClosed();
    // Disconnected, there is nothing to run the command on; rows handed
    // over without a command of their own have nothing to run.
    if (!connection_) InvalidConnection();
    if (!openedCommand_) IllegalOperation();
    // Without records there would be nothing to take the place of the rows.
    if (options != adOptionUnspecified && (options & adExecuteNoRecords) != 0) InvalidArgument();
    RequireNoEditInProgress(true);
    auto command = openedCommand_;
    // Unspecified options repeat those used by Open.
    const int runOptions = options == adOptionUnspecified ? openedOptions_ : options;
    afterAsync_ = nullptr;
    ChangingRecordset(adRsnRequery, true, [&] {
        Moving(adRsnRequery, [&] {
            // The current Fields is saved so AttachResult can hand the same Field objects back
            // when the columns match.
            requeriedFields_ = fields_;
            // Read before Close, since the cursor's lock type is gone afterwards.
            const bool updatable = cursor_->AsClient() != nullptr && cursor_->LockType() != adLockReadOnly;
            cursor_->Close();
            Clear();
            const bool async = runOptions != adOptionUnspecified && (runOptions & adAsyncExecute) != 0;
            BrowseMetadata browse(*connection_, updatable && !async);
            command->ExecuteInto(shared_from_this(), nullptr, core::EmptyParam(), runOptions);
            browse.Off();
        });
    });
}

void Recordset::AsyncCompleted(Error* error, int status) {
    // The queue is taken out before running, so completions queued during the call are not run or
    // lost with it.
    if (auto done = std::exchange(afterAsync_, nullptr)) done(error, status);
}

// ---- background fetch -------------------------------------------------------------------

void Recordset::FireFetchProgress(std::size_t rows) {
    int status = adStatusOK;
    const int done = static_cast<int>(std::min<std::size_t>(rows, 0x7FFFFFFF));
    // Without MaxRecords the expected total is reported as -1.
    const int most = static_cast<int>(std::clamp<std::int64_t>(maxRecords_ > 0 ? maxRecords_ : -1, -1, 0x7FFFFFFF));
    sinks_->Fire(EventKey(evFetchProgress), status,
                 [&](RecordsetEvents& s) { return s.FetchProgress(done, most, status, this); });
}

void Recordset::FireFetchComplete(Error* error, int status) {
    sinks_->Fire(EventKey(evFetchComplete), status,
                 [&](RecordsetEvents& s) { return s.FetchComplete(error, status, this); });
}

std::shared_ptr<BackgroundFetch> Recordset::FetchFirstRows(RowStore& store,
                                                           const std::shared_ptr<odbc::Statement>& statement) {
    // The first block is at least kInitialFetchRows, capped by MaxRecords. With cacheSize_ 500 and
    // maxRecords_ 200 it is 200, and since that equals MaxRecords no worker starts.
    std::int64_t first = std::max(cacheSize_, kInitialFetchRows);
    if (maxRecords_ > 0) first = std::min(first, maxRecords_);
    try {
        store.Fetch(*statement, first);
    } catch (const core::Exception& e) {
        if (!sinks_->Empty()) FireFetchComplete(ErrorOf(e).get(), adStatusErrorsOccurred);
        throw;
    }
    // Fewer rows than asked means the result has ended.
    if (static_cast<std::int64_t>(store.RowCount()) < first || first == maxRecords_) {
        // Every row came with the first ones: the fetch is over already.
        if (!sinks_->Empty()) FireFetchComplete(nullptr, adStatusOK);
        return nullptr;
    }
    // The callback holds only a weak reference, so the worker never keeps the Recordset alive, and
    // it does nothing once the Recordset is gone.
    std::weak_ptr<Recordset> self = weak_from_this();
    return BackgroundFetch::Start(statement, store.Columns(), store.RowCount(), maxRecords_, connection_->Errors(),
                                  [self] {
                                      if (const auto rs = self.lock()) rs->FetchNews();
                                  });
}

// Lets the client cursor take the new rows, then either ends the fetch or fires FetchProgress when
// the row count has changed since the last report.
void Recordset::FetchNews() {
    if (!fetching_ || !Opens()) return;
    const auto fetch = fetching_;
    if (auto* client = cursor_->AsClient()) client->Fetching();
    if (!fetch->Running()) {
        FetchOver(*fetch);
        return;
    }
    if (fetch->RowsTaken() == progressRows_ || sinks_->Empty()) return;
    progressRows_ = fetch->RowsTaken();
    FireFetchProgress(progressRows_);
}

// Cancellation becomes an OperationCancelled error added to the connection's Errors. A failure
// reports the worker's first error with a non-zero number, or else builds one from the exception
// and adds it. FetchComplete is fired only when sinks listen, after fetching_ is already reset.
void Recordset::FetchOver(const BackgroundFetch& fetch) {
    fetching_.reset();
    std::shared_ptr<Error> error;
    if (fetch.Cancelled()) {
        error = ErrorFromException(OperationCancelled());
        if (connection_) connection_->Errors()->Add(error);
    } else if (fetch.Failure()) {
        for (const auto& item : fetch.WorkerErrors()->Items())
            if (item->Number() != 0) {
                error = item;
                break;
            }
        if (!error) {
            error = ErrorFromException(*fetch.Failure());
            if (connection_) connection_->Errors()->Add(error);
        }
    }
    if (sinks_->Empty()) return;
    FireFetchComplete(error.get(), error ? adStatusErrorsOccurred : adStatusOK);
}

// A worker that has already stopped reports FetchComplete at once.
void Recordset::CancelFetch(ClientCursor& client) {
    const auto fetch = fetching_;
    client.StopFetch();
    if (fetch && !fetch->Running()) FetchOver(*fetch);
}

// While open, only disconnecting (a null connection) of a client cursor is allowed. It drops the
// write and resync plans and the command, so Requery then raises InvalidConnection and
// NextRecordset raises ObjectClosed. While closed the connection is only stored.
void Recordset::SetActiveConnection(std::shared_ptr<Connection> connection) {
    if (Opens()) {
        auto* client = cursor_ ? cursor_->AsClient() : nullptr;
        if (connection || client == nullptr) RaiseAdoError(AdoError::ObjectOpen, kSource);
        client->Disconnect();
        connection_.reset();
        resyncable_ = -1;
        writable_ = -1;
        writer_.reset();
        openedCommand_.reset();
        fromBatch_ = false;
        return;
    }
    connection_ = std::move(connection);
}

void Recordset::Move(std::int64_t numRecords, const core::Variant& start) {
    // A missing start argument makes this a plain Move, which works on a server cursor too.
    if (start.VType() == core::varError) return Move(numRecords);
    ClientCursor& client = Client();
    Moving(adRsnMove, [&] {
        const bool wasAtEnd = !sinks_->Empty() && client.EndOfFile();
        client.Move(numRecords, start);
        if (numRecords > 0) FireEndIfPassed(wasAtEnd);
    });
}

core::Variant Recordset::Bookmark() const { return Client().Bookmark(); }
bool Recordset::StandsOnBookmark(double bookmark) const {
    // Asked before every first read of a field in a dataset's buffer: the
    // client cursor checks that it is open as it answers.
    if (cursor_)
        if (const ClientCursor* client = cursor_->AsClient()) return client->StandsOn(bookmark);
    return Client().StandsOn(bookmark);
}
void Recordset::SetBookmark(const core::Variant& bookmark) {
    ClientCursor& client = Client();
    Moving(adRsnMove, [&] { client.SetBookmark(bookmark); });
}
int Recordset::CompareBookmarks(const core::Variant& bookmark1, const core::Variant& bookmark2) const {
    return Client().CompareBookmarks(bookmark1, bookmark2);
}
void Recordset::SetAbsolutePosition(std::int64_t position) {
    ClientCursor& client = Client();
    Moving(adRsnMove, [&] { client.SetAbsolutePosition(position); });
}
int Recordset::Status() const { return Client().Status(); }
bool Recordset::FindSorted(const core::WideString& criteria) {
    auto* client = cursor_ ? cursor_->AsClient() : nullptr;
    // False for a closed Recordset or a server cursor, without raising.
    return client != nullptr && client->FindSorted(criteria);
}
bool Recordset::OnSameRow(const Recordset& other) const {
    auto* own = cursor_ ? cursor_->AsClient() : nullptr;
    auto* theirs = other.cursor_ ? other.cursor_->AsClient() : nullptr;
    // Only two client cursors can be compared; both must stand on a row with the same RowId.
    if (own == nullptr || theirs == nullptr) return false;
    const std::optional<RowId> ownRow = own->CurrentRow(), theirRow = theirs->CurrentRow();
    return ownRow && theirRow && *ownRow == *theirRow;
}
core::WideString Recordset::Sort() const {
    auto* client = Opens() ? cursor_->AsClient() : nullptr;
    return client ? client->Sort() : core::WideString();
}
void Recordset::SetSort(const core::WideString& text) { Client().SetSort(text); }
core::Variant Recordset::Filter() const {
    auto* client = Opens() ? cursor_->AsClient() : nullptr;
    // Without an open client cursor the filter reads as adFilterNone.
    return client ? client->Filter() : core::Variant(static_cast<std::int32_t>(adFilterNone));
}
void Recordset::SetFilter(const core::Variant& filter) {
    ClientCursor& client = Client();
    Moving(adRsnMove, [&] { client.SetFilter(filter); });
}
void Recordset::Find(const core::WideString& criteria, std::int64_t skipRecords, int searchDirection,
                     const core::Variant& start) {
    ClientCursor& client = Client();
    Moving(adRsnMove, [&] { client.Find(criteria, skipRecords, searchDirection, start); });
}

namespace {

[[noreturn]] void InsufficientKey() { RaiseAdoError(AdoError::InsufficientKeyInfo, kSource); }

bool SameName(const core::WideString& a, const core::WideString& b) {
    // Folds only ASCII A-Z, so names with other letters must match exactly.
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

//! Text column `column` (1-based) of a catalog result's current row; ""
//! for Null. Catalog names are at most 255 characters.
core::WideString CatalogText(odbc::Statement& statement, SQLUSMALLINT column) {
    // Room for 255 characters plus the terminator. The indicator is in bytes: 10 gives 5
    // characters, and a longer value is cut to 255. A failed call or Null gives "".
    core::WideString value(256, u'\0');
    SQLLEN indicator = 0;
    if (!odbc::Ok(SQLGetData(statement.Handle(), column, SQL_C_WCHAR, odbc::Wide(value),
                             static_cast<SQLLEN>(value.size() * 2), &indicator)) ||
        indicator == SQL_NULL_DATA)
        return core::WideString();
    value.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLLEN>(indicator, 0)) / 2, 255));
    return value;
}

//! Column names read from a catalog result: `nameColumn` (1-based) of each
//! row, only rows whose `groupColumn` equals the first row's when given.
std::vector<core::WideString> CatalogNames(odbc::Statement& statement, SQLUSMALLINT nameColumn,
                                           SQLUSMALLINT groupColumn) {
    std::vector<core::WideString> names;
    core::WideString firstGroup;
    bool first = true;
    while (statement.Fetch()) {
        auto text = [&](SQLUSMALLINT column) { return CatalogText(statement, column); };
        const core::WideString name = text(nameColumn);
        if (name.empty()) continue;  // the table-statistics row
        if (groupColumn != 0) {
            const core::WideString group = text(groupColumn);
            if (first)
                firstGroup = group;
            else if (group != firstGroup)
                continue;
        }
        first = false;
        names.push_back(name);
    }
    return names;
}

}  // namespace

std::vector<core::WideString> Recordset::KeyNames(Connection& connection, const core::WideString& table) {
    if (connection.State() != adStateOpen) InvalidConnection();
    std::vector<core::WideString> keyNames;
    {
        // The primary-key statement is released when this block ends, before the statistics query
        // opens another one.
        const auto owned = connection.NewStatement(false);
        odbc::Statement& statement = *owned;
        core::WideString name = table;
        statement.Check(SQLPrimaryKeysW(statement.Handle(), nullptr, 0, nullptr, 0, odbc::Wide(name), SQL_NTS));
        keyNames = CatalogNames(statement, 4, 0);
    }
    if (keyNames.empty()) {
        // No primary key: the first unique index names the row.
        const auto owned = connection.NewStatement(false);
        odbc::Statement& statement = *owned;
        core::WideString name = table;
        statement.Check(SQLStatisticsW(statement.Handle(), nullptr, 0, nullptr, 0, odbc::Wide(name), SQL_NTS,
                                       SQL_INDEX_UNIQUE, SQL_QUICK));
        // Column 9 is the column name and column 6 the index name of a unique index; CatalogNames
        // keeps the first such index.
        keyNames = CatalogNames(statement, 9, 6);
    }
    return keyNames;
}

// With tables "a_b" and "axb" both matching the pattern, only rows whose table name equals `table`
// exactly are kept. A column listed both ways ends up nullable.
std::vector<core::WideString> Recordset::NotNullColumns(Connection& connection, const core::WideString& table) {
    if (connection.State() != adStateOpen) InvalidConnection();
    const auto owned = connection.NewStatement(false);
    odbc::Statement& statement = *owned;
    core::WideString name = table;
    statement.Check(SQLColumnsW(statement.Handle(), nullptr, 0, nullptr, 0, odbc::Wide(name), SQL_NTS, nullptr, 0));
    // Rows: 3 table, 4 column, 11 NULLABLE. The table argument is a pattern
    // ('_' matches any character), so rows of other tables are dropped; a
    // column is not-null only when every table of that name says so.
    std::vector<core::WideString> notNull, nullable;
    while (statement.Fetch()) {
        if (CatalogText(statement, 3) != table) continue;
        const core::WideString column = CatalogText(statement, 4);
        SQLSMALLINT value = SQL_NULLABLE_UNKNOWN;
        SQLLEN indicator = 0;
        statement.Check(SQLGetData(statement.Handle(), 11, SQL_C_SSHORT, &value, sizeof value, &indicator));
        auto& list = indicator != SQL_NULL_DATA && value == SQL_NO_NULLS ? notNull : nullable;
        list.push_back(column);
    }
    // A column that is not-null in one row and nullable in another is dropped from the result.
    std::erase_if(notNull, [&](const core::WideString& c) {
        return std::find(nullable.begin(), nullable.end(), c) != nullable.end();
    });
    return notNull;
}

// Key look-ups hold the connection weakly and raise InvalidConnection once it is gone. Only client
// cursors get underlying-value and write callbacks, and both compare the Recordset's current
// cursor with the one they were made for. After a reopen, reads fall back to the cursor held and
// writes raise ObjectClosed.
std::shared_ptr<ado::Fields> Recordset::MakeFields() {
    auto context = std::make_shared<FieldsContext>();
    std::weak_ptr<Connection> connection = connection_;
    context->keyLookup = [connection](const core::WideString& table) {
        const auto open = connection.lock();
        if (!open) InvalidConnection();
        return KeyNames(*open, table);
    };
    if (cursor_ && cursor_->AsClient() != nullptr) {
        std::weak_ptr<Recordset> self = weak_from_this();
        std::weak_ptr<RecordsetCursor> cursor = cursor_;
        context->underlying = [self, cursor](int index) {
            const auto rs = self.lock();
            // The Recordset went away (or holds other rows now): what was read is all there is.
            if (!rs || rs->cursor_ != cursor.lock()) {
                const auto held = cursor.lock();
                if (!held || !held->IsOpen()) ObjectClosed();
                return held->Value(index);
            }
            return rs->ReadUnderlying(index);
        };
        context->write = [self, cursor](int index, const core::Variant& value) {
            const auto rs = self.lock();
            if (!rs || rs->cursor_ != cursor.lock()) ObjectClosed();
            rs->SetFieldValue(index, value);
        };
    }
    return std::make_shared<ado::Fields>(cursor_, std::move(context));
}

// Every column must name a base column of one shared base table, or InsufficientKeyInfo is raised.
// Each key column must be among the result's columns. With needKey false an empty key is accepted.
// Produces "select col, ... from table" with quoted names and the column index of each key part.
Recordset::ResyncPlan Recordset::PlanResync(bool needKey) const {
    const auto& columns = Opened().Columns();
    if (!connection_ || connection_->State() != adStateOpen) InvalidConnection();
    core::WideString table;
    for (const auto& c : columns) {
        if (c.baseTable.empty() || c.baseColumn.empty()) InsufficientKey();
        if (table.empty())
            table = c.baseTable;
        else if (c.baseTable != table)
            InsufficientKey();
    }
    if (table.empty()) InsufficientKey();

    const auto dbc = static_cast<SQLHDBC>(connection_->OdbcHandle());
    const std::vector<core::WideString> keyNames = KeyNames(*connection_, table);
    if (keyNames.empty() && needKey) InsufficientKey();

    ResyncPlan plan;
    for (const auto& key : keyNames) {
        int found = -1;
        for (std::size_t i = 0; i < columns.size() && found < 0; ++i)
            if (SameName(columns[i].baseColumn, key)) found = static_cast<int>(i);
        if (found < 0) InsufficientKey();
        plan.keys.push_back(found);
    }
    core::WideString quote(4, u'\0');
    SQLSMALLINT bytes = 0;
    // A failed call leaves bytes at 0, which gives no quoting.
    if (!odbc::Ok(SQLGetInfoW(dbc, SQL_IDENTIFIER_QUOTE_CHAR, odbc::Wide(quote),
                              static_cast<SQLSMALLINT>(quote.size() * 2), &bytes)))
        bytes = 0;
    quote.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(bytes, 0)) / 2, 1));
    // A single space from SQL_IDENTIFIER_QUOTE_CHAR means the source quotes no identifiers.
    if (quote == u" ") quote.clear();
    // Quote characters inside a name are doubled: with '"', the column my"col becomes "my""col".
    auto quoted = [&](const core::WideString& name) {
        core::WideString out = quote;
        for (char16_t c : name) {
            out += c;
            if (!quote.empty() && c == quote[0]) out += c;
        }
        return out + quote;
    };
    plan.sql = u"select ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) plan.sql += u", ";
        plan.quotedColumns.push_back(quoted(columns[i].baseColumn));
        plan.sql += plan.quotedColumns.back();
    }
    plan.quotedTable = quoted(table);
    plan.sql += u" from " + plan.quotedTable;
    return plan;
}

// Starts from the row's original values. With a client cursor, an open connection and a usable
// key, it selects the one column again, filtering by the key values as last read. E_FAIL from
// planning means no key, so the held value is returned; other errors propagate. No matching row
// raises DeletedRow.
core::Variant Recordset::ReadUnderlying(int index) {
    RecordsetCursor& cursor = Opened();
    auto* client = cursor.AsClient();
    // The row as last read: its original values, before changes made here.
    auto read = [&](int column) { return client != nullptr ? client->OriginalValue(column) : cursor.Value(column); };
    const core::Variant held = read(index);
    // Only a client cursor's rows can be found again; without a connection
    // or a key the value as last read is all there is.
    if (client == nullptr || !connection_ || connection_->State() != adStateOpen) return held;
    ResyncPlan plan;
    try {
        plan = PlanResync();
    } catch (const core::EOleException& e) {
        if (e.ErrorCode() != E_FAIL) throw;  // the key is missing: nothing to find the row by
        return held;
    }
    auto command = std::make_shared<Command>();
    command->SetActiveConnection(connection_);
    core::WideString sql =
        u"select " + plan.quotedColumns[static_cast<std::size_t>(index)] + u" from " + plan.quotedTable + u" where ";
    for (std::size_t k = 0; k < plan.keys.size(); ++k) {
        const int key = plan.keys[k];
        const core::Variant value = read(key);
        if (k > 0) sql += u" and ";
        sql += plan.quotedColumns[static_cast<std::size_t>(key)];
        // A Null key value is matched with "is null" and adds no parameter, so parameters stay in
        // step with the '?' markers.
        if (value.IsNull()) {
            sql += u" is null";
            continue;
        }
        sql += u" = ?";
        const ColumnInfo& info = cursor.Columns()[static_cast<std::size_t>(key)];
        command->Parameters()->Append(command->CreateParameter(u"", info.type, adParamInput, 0, value));
    }
    command->SetCommandText(sql);
    auto rows = command->Execute();
    const bool found = rows && rows->State() == adStateOpen && !rows->EndOfFile();
    core::Variant value = found ? rows->Fields()->Item(0)->Value() : core::Variant();
    if (rows && rows->State() == adStateOpen) rows->Close();
    if (!found) RaiseAdoError(AdoError::DeletedRow, kSource);
    return value;
}

// Empty when there are no columns, when any column lacks a base table, or when two columns name
// different tables.
core::WideString Recordset::BaseTable() const {
    core::WideString table;
    for (const auto& c : Opened().Columns()) {
        if (c.baseTable.empty() || (!table.empty() && c.baseTable != table)) return {};
        table = c.baseTable;
    }
    return table;
}

// An empty name clears the sort. Otherwise the named index's columns are ordered by their position
// and mapped to result columns by base column name. Index IX with rows (2, b, 'D') and (1, a, 'A')
// sorts by a ascending, then b descending.
void Recordset::ApplyIndex(const core::WideString& name) {
    ClientCursor& client = Client();
    if (name.empty()) {
        client.SetSort(u"");
        return;
    }
    const core::WideString table = BaseTable();
    if (table.empty() || !connection_ || connection_->State() != adStateOpen)
        RaiseAdoError(AdoError::IndexNotSupported, kSource);
    // Statistics rows: 6 index name, 8 position in the index, 9 column, 10 'A' / 'D'.
    struct Part {
        std::int64_t position = 0;
        core::WideString column;
        bool descending = false;
    };
    std::vector<Part> parts;
    {
        const auto owned = connection_->NewStatement(false);
        odbc::Statement& statement = *owned;
        core::WideString t = table;
        statement.Check(SQLStatisticsW(statement.Handle(), nullptr, 0, nullptr, 0, odbc::Wide(t), SQL_NTS,
                                       SQL_INDEX_ALL, SQL_QUICK));
        auto text = [&](SQLUSMALLINT column) { return CatalogText(statement, column); };
        while (statement.Fetch()) {
            if (!SameName(text(6), name)) continue;
            Part part;
            const core::WideString position = text(8);
            // Only the digits of the position text are read; other characters are skipped.
            for (char16_t c : position)
                if (c >= u'0' && c <= u'9') part.position = part.position * 10 + (c - u'0');
            part.column = text(9);
            part.descending = text(10) == u"D";
            parts.push_back(std::move(part));
        }
    }
    if (parts.empty())
        throw core::EOleException("The table has no index named '" + core::WideToUtf8(name) + "'.",
                                  adErrInvalidArgument, kSource);
    std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.position < b.position; });
    std::vector<sort::Key> keys;
    for (const Part& part : parts) {
        const auto& columns = client.Columns();
        const auto it = std::find_if(columns.begin(), columns.end(),
                                     [&](const ColumnInfo& c) { return SameName(c.baseColumn, part.column); });
        if (it == columns.end())
            throw core::EOleException("The index column '" + core::WideToUtf8(part.column) + "' is not in the rows.",
                                      adErrInvalidArgument, kSource);
        keys.push_back({it->name, part.descending, 0});
    }
    client.SetSort(sort::SortText(keys));
}

// While open, Client() rejects a server cursor before any event fires, and index_ changes only if
// ApplyIndex succeeds. While closed, the name is only stored for AttachResult to apply.
void Recordset::SetIndex(const core::WideString& name) {
    if (Opens()) {
        Client();
        Moving(adRsnMove, [&] { ApplyIndex(name); });
    }
    index_ = name;
}

void Recordset::Resync(int affectRecords, int resyncValues) {
    ClientCursor& client = Client();
    // All rows are awaited before the arguments are checked, so a bad argument still waits for the
    // fetch.
    client.AwaitAllRows();  // every row is read again
    if (resyncValues != adResyncAllValues && resyncValues != adResyncUnderlyingValues) InvalidArgument();
    if (affectRecords < adAffectCurrent || affectRecords > adAffectAllChapters) InvalidArgument();
    ChangingRecordset(adRsnResynch, true, [&] { ResyncRows(client, affectRecords, resyncValues); });
}

// Picks the affected rows: the current row, the rows a filter shows (adAffectGroup, or adAffectAll
// under a criteria filter), or all rows. Deleted and new rows are then excluded. The whole base
// table is read into a temporary client Recordset and refreshed by key; adResyncAllValues also
// replaces current values.
void Recordset::ResyncRows(ClientCursor& client, int affectRecords, int resyncValues) {
    std::function<bool(RowId)> affected;
    if (affectRecords == adAffectCurrent) {
        // The row the cursor stands on; a pending new row has none to be re-read.
        RequireNoEditInProgress(true);
        const auto row = client.CurrentRow();
        if (!row) RaiseAdoError(AdoError::NoCurrentRecord, kSource);
        const RowId current = *row;
        affected = [current](RowId r) { return r == current; };
    } else if (affectRecords == adAffectGroup || (affectRecords == adAffectAll && core::VarIsStr(client.Filter()))) {
        // adAffectAll under a criteria filter means the rows it shows.
        affected = [&client](RowId r) { return client.Shows(r); };
    }
    // Rows deleted here, and new rows not yet in the data source, have nothing there to be read again.
    const RowStore& store = *client.Store();
    affected = [&store, only = std::move(affected)](RowId r) {
        if (store.IsDeleted(r) || (store.Status(r) & adRecNew) != 0) return false;
        return !only || only(r);
    };
    const ResyncPlan plan = PlanResync();
    auto fresh = std::make_shared<Recordset>();
    fresh->SetCursorLocation(adUseClient);
    fresh->Open(core::Variant(plan.sql), core::Variant(std::static_pointer_cast<core::IInterface>(connection_)));
    const auto* freshClient = fresh->cursor_ ? fresh->cursor_->AsClient() : nullptr;
    // Underlying values only: the rows keep what they hold (UnderlyingValue
    // reads the data source itself); rows gone from it are still found out.
    const std::size_t gone =
        client.Store()->Refresh(*freshClient->Store(), plan.keys, affected, resyncValues == adResyncAllValues);
    fresh->Close();
    // Rows missing from the source do not stop the others from being refreshed; the single
    // RowChangedAtSource error is added to Errors and thrown at the end.
    if (gone > 0) {
        // The other rows are refreshed; the conflict is reported after them,
        // and Status (adRecDBDeleted) tells which rows it concerns.
        const core::EOleException conflict = AdoErrorOf(AdoError::RowChangedAtSource, kSource);
        connection_->Errors()->Add(ErrorFromException(conflict));
        throw conflict;
    }
}

// Only a client cursor can be cloned, and only with an unspecified or read-only lock. The clone
// shares the rows through ClientCursor::Clone and gets its own Fields, but not the sinks, Index or
// NextRecordset ability.
std::shared_ptr<Recordset> Recordset::Clone(int lockType) {
    ClientCursor& client = Client();
    if (lockType != adLockUnspecified && lockType != adLockReadOnly) InvalidArgument();
    auto clone = std::make_shared<Recordset>();
    clone->cursor_ = client.Clone(lockType == adLockUnspecified ? client.LockType() : lockType);
    clone->connection_ = connection_;
    clone->fields_ = clone->MakeFields();
    clone->source_ = source_;
    clone->command_ = command_;
    clone->cursorType_ = cursorType_;
    clone->lockType_ = clone->cursor_->LockType();
    clone->cursorLocation_ = adUseClient;
    clone->locationSet_ = true;
    clone->maxRecords_ = maxRecords_;
    clone->cacheSize_ = cacheSize_;
    // Requery on a clone runs the original's command into the clone alone.
    clone->openedCommand_ = openedCommand_;
    clone->openedOptions_ = openedOptions_;
    return clone;
}

}  // namespace ado
