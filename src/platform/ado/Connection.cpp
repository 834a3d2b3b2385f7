/*
 * Implements ADO's Connection over one ODBC connection handle. Open builds a Plan from the
 * connection string (expanding a data-link file, adding Provider, User ID and Password), fires
 * WillConnect, allocates the handle and connects either inline or on a worker thread. The worker
 * hands its Outcome back through a shared Pending guarded by a mutex and condition variable;
 * SettleConnect polls for it and Close waits for it, and both end in FinishConnect, which sets the
 * state, the read-back string, Errors and DefaultDatabase and fires ConnectComplete. Transactions
 * turn autocommit off and end through SQLEndTran, and each result is reported through the matching
 * Complete event.
 */
#include "platform/ado/Connection.h"

#include "platform/ado/AdoErrors.h"
#include "platform/ado/AdoObjects.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/DataLinks.h"
#include "platform/ado/engine/Odbc.h"
#include "platform/ado/Providers.h"
#include "platform/ado/SqlBrowser.h"
#include "platform/ado/engine/Statement.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/SecureMemory.h"

#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace ado {

namespace {

// The source name given to every ADO error raised in this file.
constexpr const char* kSource = "ADODB.Connection";

// Event numbers: the interface's method order.
enum : int {
    // Numbering starts at 0 (evWillExecute is 4, evDisconnect 8), so reordering these changes
    // which event each Fire call names.
    evInfoMessage,
    evBeginTransComplete,
    evCommitTransComplete,
    evRollbackTransComplete,
    evWillExecute,
    evExecuteComplete,
    evWillConnect,
    evConnectComplete,
    evDisconnect,
};

// The connection keeps its ODBC handle as void*; this restores the handle type for ODBC calls.
SQLHDBC Dbc(void* handle) { return static_cast<SQLHDBC>(handle); }

// A "File Name" keyword names a data-link file whose string stands in for
// it; the other keywords given beside it override the file's.
ConnectionAttributes ExpandDataLink(ConnectionAttributes attributes) {
    const std::string* file = attributes.Find("File Name");
    if (file == nullptr) return attributes;
    // The stored string comes back as UTF-16 and is parsed as UTF-8 like any other string; e.g.
    // "File Name=a.udl;User ID=x" over a file holding "Provider=P;User ID=y" yields Provider=P
    // with User ID=x.
    const core::WideString stored = DataLinks().LoadStringFromStorage(core::Utf8ToWide(*file));
    ConnectionAttributes merged = ConnectionAttributes::Parse(core::WideToUtf8(stored));
    for (const auto& a : attributes.Items())
        if (!core::SameText(a.key, "File Name")) merged.Set(a.key, a.value);
    return merged;
}

// Maps the four ADO isolation levels; any other value gives 0, which SetIsolationLevel and
// BeginTrans read as "no ODBC level".
SQLULEN IsolationToOdbc(int level) {
    switch (level) {
    case adXactReadUncommitted:
        return SQL_TXN_READ_UNCOMMITTED;
    case adXactReadCommitted:
        return SQL_TXN_READ_COMMITTED;
    case adXactRepeatableRead:
        return SQL_TXN_REPEATABLE_READ;
    case adXactSerializable:
        return SQL_TXN_SERIALIZABLE;
    default:
        return 0;
    }
}

// The Error a Complete event reports: the first real error of the operation.
std::shared_ptr<Error> FirstFailure(const ado::Errors& errors, const core::EOleException& e) {
    // Records added after a success carry Number 0, so this skips informational messages; with no
    // numbered record it falls back to an Error built from the exception.
    for (const auto& item : errors.Items())
        if (item->Number() != 0) return item;
    return ErrorFromException(e);
}

}  // namespace

// What a connect attempt produced; made on whichever thread ran the driver.
struct Connection::Outcome {
    std::string provider;
    std::string readBack;
    std::vector<core::DiagnosticRecord> records;
    std::optional<core::EOleException> failure;
};

// Shared by the async worker and the connection: finished and outcome are written only under the
// mutex, then done is notified.
struct Connection::Pending {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    Outcome outcome;
};

// Everything RunConnect needs, built on the caller's thread and moved into the worker, so the
// worker reads no member of the Connection.
struct Connection::Plan {
    ConnectionAttributes attributes;
    MappingInput input;
    ProviderSettings settings;
};

// The single sink list, for IID_ConnectionEvents only; FindConnectionPoint hands it out.
Connection::Connection() : sinks_(std::make_shared<SinkList<ConnectionEvents>>(IID_ConnectionEvents)) {}

Connection::~Connection() {
    // Joined first, so no worker still drives the handle while it is disconnected and freed.
    if (worker_.joinable()) worker_.join();
    AbandonExecutions();
    ReleaseStatements();
    if (dbc_ != nullptr) {
        if (state_ == adStateOpen && transactionLevel_ > 0) SQLEndTran(SQL_HANDLE_DBC, Dbc(dbc_), SQL_ROLLBACK);
        // A finished, successful async connect that was never settled left the driver connected
        // while the state still reads adStateConnecting, so it is disconnected too.
        if (state_ == adStateOpen || (pending_ && pending_->finished && !pending_->outcome.failure))
            SQLDisconnect(Dbc(dbc_));
    }
    FreeHandle();
}

// Clears dbc_ after freeing, so a second call does nothing.
void Connection::FreeHandle() noexcept {
    if (dbc_ != nullptr) SQLFreeHandle(SQL_HANDLE_DBC, Dbc(dbc_));
    dbc_ = nullptr;
}

void Connection::RequireOpen() const {
    // Connecting is tested first, so an open still in progress raises StillConnecting rather than
    // ObjectClosed.
    if (state_ == adStateConnecting) RaiseAdoError(AdoError::StillConnecting, kSource);
    if (state_ == adStateClosed) RaiseAdoError(AdoError::ObjectClosed, kSource);
}

void Connection::RequireClosed() const {
    if (state_ != adStateClosed) RaiseAdoError(AdoError::ObjectOpen, kSource);
}

void Connection::SetConnectionString(const core::WideString& value) {
    // Connection string, time-out, mode and provider shape the connect and may only change while
    // closed; CommandTimeout and CursorLocation may change at any time.
    RequireClosed();
    connectionString_ = value;
}

void Connection::SetConnectionTimeout(int seconds) {
    RequireClosed();
    if (seconds < 0) RaiseAdoError(AdoError::InvalidArgument, kSource);
    connectionTimeout_ = seconds;
}

void Connection::SetCommandTimeout(int seconds) {
    if (seconds < 0) RaiseAdoError(AdoError::InvalidArgument, kSource);
    commandTimeout_ = seconds;
}

void Connection::SetCursorLocation(int value) {
    if (value != adUseServer && value != adUseClient && value != adUseNone)
        RaiseAdoError(AdoError::InvalidArgument, kSource);
    cursorLocation_ = value;
}

void Connection::SetMode(int value) {
    RequireClosed();
    mode_ = value;
}

void Connection::SetProvider(const core::WideString& value) {
    RequireClosed();
    providerProperty_ = value;
}

core::WideString Connection::Provider() const {
    // Open: the provider the connect settled on. Closed: the string's Provider keyword, then the
    // Provider property, then MSDASQL; e.g. "Provider=X" in the string wins over a property of
    // "Y".
    if (state_ == adStateOpen) return provider_;
    try {
        const auto attributes = ConnectionAttributes::Parse(core::WideToUtf8(connectionString_));
        if (const std::string* p = attributes.Find("Provider")) return core::Utf8ToWide(*p);
    } catch (const core::EOleException&) {
        // A malformed string names no provider; Open will say what is wrong.
    }
    return providerProperty_.empty() ? core::WideString(u"MSDASQL") : providerProperty_;
}

void Connection::SetIsolationLevel(int value) {
    // adXactUnspecified and adXactChaos are stored though they map to 0, so BeginTrans imposes no
    // level for them.
    if (value != adXactUnspecified && value != adXactChaos && IsolationToOdbc(value) == 0)
        RaiseAdoError(AdoError::InvalidArgument, kSource);
    isolationLevel_ = value;
    isolationSet_ = true;
}

void Connection::SetAttributes(int value) {
    // Only the two retaining bits are accepted; their combination is valid, any other bit raises.
    if ((value & ~(adXactCommitRetaining | adXactAbortRetaining)) != 0)
        RaiseAdoError(AdoError::InvalidArgument, kSource);
    attributes_ = value;
}

std::shared_ptr<IConnectionPoint> Connection::FindConnectionPoint(const Guid& iid) {
    if (iid != IID_ConnectionEvents)
        throw core::EOleSysError("The object has no connection point for " + iid.ToString() + ".",
                                 CONNECT_E_NOCONNECTION);
    return sinks_;
}

std::unique_ptr<odbc::Statement> Connection::NewStatement(bool clearErrors) {
    if (clearErrors) errors_->Clear();
    // Each statement shares this connection's Errors, so its diagnostics land in
    // Connection.Errors.
    return std::make_unique<odbc::Statement>(Dbc(dbc_), Statements(), errors_);
}

void Connection::FireWillExecute(core::WideString& source, int& cursorType, int& lockType, int& options, int& status,
                                 Command* command, Recordset* recordset) {
    // The arguments go by reference, so a sink may rewrite the text, options and status that the
    // caller then uses.
    sinks_->Fire(evWillExecute, status, [&](ConnectionEvents& s) {
        return s.WillExecute(source, cursorType, lockType, options, status, command, recordset, this);
    });
}

void Connection::FireExecuteComplete(int recordsAffected, Error* error, int& status, Command* command,
                                     Recordset* recordset) {
    sinks_->Fire(evExecuteComplete, status, [&](ConnectionEvents& s) {
        return s.ExecuteComplete(recordsAffected, error, status, command, recordset, this);
    });
}

void Connection::FireInfoMessage() {
    // Fires only when Errors holds records, passing the first one.
    if (errors_->Count() == 0) return;
    const auto first = errors_->Item(0);
    int status = adStatusOK;
    sinks_->Fire(evInfoMessage, status, [&](ConnectionEvents& s) { return s.InfoMessage(first.get(), status, this); });
}

void Connection::FireConnectComplete(Error* error, int status) {
    sinks_->Fire(evConnectComplete, status,
                 [&](ConnectionEvents& s) { return s.ConnectComplete(error, status, this); });
}

void Connection::Open(const core::WideString& connectionString, const core::WideString& userId,
                      const core::WideString& password, int options) {
    RequireClosed();
    // Options must be adConnectUnspecified or exactly the adAsyncConnect bit.
    if (options != adConnectUnspecified && (options & ~adAsyncConnect) != 0)
        RaiseAdoError(AdoError::InvalidArgument, kSource);
    // An empty argument keeps the ConnectionString already set.
    if (!connectionString.empty()) connectionString_ = connectionString;
    sinks_->ResetUnwanted();
    errors_->Clear();

    // Working copies that WillConnect may rewrite; the wipe guard covers throws as well as
    // returns.
    core::WideString cs = connectionString_, user = userId, pwd = password;
    // Copies of the password die wiped, whichever way Open ends.
    const core::ScopeExit wipeCopies([&] {
        core::WipeString(cs);
        core::WipeString(pwd);
    });
    int opts = options;
    int status = adStatusOK;
    sinks_->Fire(evWillConnect, status,
                 [&](ConnectionEvents& s) { return s.WillConnect(cs, user, pwd, opts, status, this); });
    // A cancel happens before any handle exists, so only ConnectComplete and the raise follow.
    if (status == adStatusCancel) {
        const auto cancelled = AdoErrorOf(AdoError::OperationCancelled, kSource);
        FireConnectComplete(ErrorFromException(cancelled).get(), adStatusCancel);
        throw cancelled;
    }
    core::WipeString(connectionString_);
    connectionString_ = cs;
    // Decided from the options after WillConnect, so a sink can turn asynchronous connecting on or
    // off.
    const bool async = opts != adConnectUnspecified && (opts & adAsyncConnect) != 0;

    Plan plan;
    const core::ScopeExit wipePlan([&plan] { plan.attributes.Wipe(); });
    // Failures up to handle allocation report ConnectComplete and rethrow with the state still
    // adStateClosed.
    try {
        std::string text = core::WideToUtf8(cs);
        const core::ScopeExit wipeText([&text] { core::WipeString(text); });
        plan.attributes = ExpandDataLink(ConnectionAttributes::Parse(text));
        // The Provider property counts only when the string names no provider.
        if (!plan.attributes.Has("Provider") && !providerProperty_.empty())
            plan.attributes.Set("Provider", core::WideToUtf8(providerProperty_));
        // Non-empty UserID and Password arguments override the string's keywords.
        if (!user.empty()) plan.attributes.Set("User ID", core::WideToUtf8(user));
        if (!pwd.empty()) plan.attributes.Set("Password", core::WideToUtf8(pwd));
        ProviderKindOf(plan.attributes);  // an unknown provider fails here, before any wait
        plan.input.connectionTimeout = connectionTimeout_;
        plan.input.mode = mode_;
        plan.settings = ProviderSettings::FromEnvironment();
        if (!environment_) environment_ = odbc::Environment::Shared();
        SQLHDBC dbc = SQL_NULL_HDBC;
        if (!odbc::Ok(odbc::AllocConnection(environment_->Handle(), &dbc)))
            throw odbc::Failure(odbc::Diagnostics(SQL_HANDLE_ENV, environment_->Handle()));
        // dbc_ is set only once allocation has succeeded.
        dbc_ = dbc;
    } catch (const core::EOleException& e) {
        FireConnectComplete(ErrorFromException(e).get(), adStatusErrorsOccurred);
        throw;
    }

    if (!async) {
        Outcome outcome;
        RunConnect(dbc_, plan, outcome);
        FinishConnect(std::move(outcome), true);
        return;
    }
    // The state stays adStateConnecting until SettleConnect or Close takes the outcome.
    pending_ = std::make_shared<Pending>();
    state_ = adStateConnecting;
    // The lambda captures the shared Pending, the raw handle and the plan by value, never this, so
    // it needs nothing from the Connection while it runs.
    worker_ = std::thread([pending = pending_, dbc = dbc_, plan = std::move(plan)]() mutable {
        Outcome outcome;
        RunConnect(dbc, plan, outcome);
        plan.attributes.Wipe();
        // The lock covers only the hand-off, so a waiting thread is never blocked during the
        // driver's connect.
        std::lock_guard lock(pending->mutex);
        pending->outcome = std::move(outcome);
        pending->finished = true;
        pending->done.notify_all();
    });
}

void Connection::SettleConnect() {
    bool finished = false;
    {
        std::unique_lock lock(pending_->mutex);
        // A short wait so a polling loop does not spin a core while the driver works.
        finished = pending_->done.wait_for(lock, std::chrono::milliseconds(2), [&] { return pending_->finished; });
    }
    // Without a result within the wait, the state stays adStateConnecting and the caller asks
    // again later.
    if (finished) {
        worker_.join();
        // pending_ is emptied before FinishConnect, so Close and the destructor no longer see a
        // pending connect.
        auto pending = std::move(pending_);
        FinishConnect(std::move(pending->outcome), false);
    }
}

void Connection::FinishConnect(Outcome outcome, bool raise) {
    // `raise` is true only on the synchronous path; an async failure shows only in Errors and
    // ConnectComplete.
    if (outcome.failure) {
        FreeHandle();
        state_ = adStateClosed;
        errors_->Clear();
        // With no driver records, one Error is built from the exception so Errors is never empty
        // after a failed connect.
        if (outcome.records.empty())
            errors_->Add(ErrorFromException(*outcome.failure));
        else
            errors_->AddRecords(outcome.records, outcome.failure->ErrorCode(), outcome.failure->Source());
        const auto error = FirstFailure(*errors_, *outcome.failure);
        FireConnectComplete(error.get(), adStatusErrorsOccurred);
        if (raise) throw *outcome.failure;
        return;
    }
    state_ = adStateOpen;
    transactionLevel_ = 0;
    provider_ = core::Utf8ToWide(outcome.provider);
    // The string as read back keeps the password only when asked to
    // (Persist Security Info); the one it replaces is wiped, not just dropped.
    core::WipeString(connectionString_);
    connectionString_ = core::Utf8ToWide(outcome.readBack);
    errors_->Clear();
    // Records of a successful connect are informational, added with number 0.
    errors_->AddRecords(outcome.records, 0, odbc::kProviderSource);

    // The catalog the driver settled on; drivers without catalogs leave it empty.
    defaultDatabase_.clear();
    core::WideString catalog(512, u'\0');
    SQLINTEGER length = 0;
    if (odbc::Ok(SQLGetConnectAttrW(Dbc(dbc_), SQL_ATTR_CURRENT_CATALOG, odbc::Wide(catalog),
                                    static_cast<SQLINTEGER>(catalog.size() * sizeof(char16_t)), &length)) &&
        length > 0) {
        // The driver reports bytes: a length of 10 gives 5 characters; the min keeps a truncated
        // name within the 512-character buffer.
        catalog.resize(std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(char16_t), catalog.size()));
        defaultDatabase_ = catalog;
    }

    FireInfoMessage();
    FireConnectComplete(nullptr, adStatusOK);
}

void Connection::Close() {
    // Closing while connecting waits for the worker; a failed connect then leaves the state closed
    // and Close returns without raising.
    if (state_ == adStateConnecting && pending_) {
        worker_.join();
        auto pending = std::move(pending_);
        FinishConnect(std::move(pending->outcome), false);
        if (state_ == adStateClosed) return;  // the connect failed: nothing left to close
    }
    if (state_ == adStateClosed) RaiseAdoError(AdoError::ObjectClosed, kSource);
    if (transactionLevel_ > 0) RaiseAdoError(AdoError::CloseInTransaction, kSource);
    // Errors is left alone: it still describes the last statement.
    AbandonExecutions();
    ReleaseStatements();
    SQLDisconnect(Dbc(dbc_));
    FreeHandle();
    state_ = adStateClosed;
    defaultDatabase_.clear();
    provider_.clear();
    int status = adStatusOK;
    sinks_->Fire(evDisconnect, status, [&](ConnectionEvents& s) { return s.Disconnect(status, this); });
}

void Connection::SetDefaultDatabase(const core::WideString& value) {
    RequireOpen();
    errors_->Clear();
    // A mutable copy for the ODBC call; defaultDatabase_ changes only after Check passes.
    core::WideString copy = value;
    const SQLRETURN rc = SQLSetConnectAttrW(Dbc(dbc_), SQL_ATTR_CURRENT_CATALOG, odbc::Wide(copy),
                                            static_cast<SQLINTEGER>(copy.size() * sizeof(char16_t)));
    Check(rc, "DefaultDatabase");
    defaultDatabase_ = value;
    FireInfoMessage();
}

void Connection::Check(short rc, const char*) {
    // Diagnostics are read on success too: they become number-0 records; on failure they carry the
    // failure's code.
    auto records = odbc::Diagnostics(SQL_HANDLE_DBC, Dbc(dbc_));
    if (odbc::Ok(rc)) {
        errors_->AddRecords(records, 0, odbc::kProviderSource);
        return;
    }
    auto failure = odbc::Failure(records);
    errors_->AddRecords(records, failure.ErrorCode(), odbc::kProviderSource);
    // With no driver records, one Error from the exception keeps Errors from being empty.
    if (records.empty()) errors_->Add(ErrorFromException(failure));
    throw failure;
}

int Connection::BeginTrans() {
    RequireOpen();
    // Only one level: a nested BeginTrans raises, so transactionLevel_ is always 0 or 1.
    if (transactionLevel_ > 0) RaiseAdoError(AdoError::TransactionExists, kSource);
    errors_->Clear();
    try {
        // Only a level the caller chose is imposed; otherwise the driver's stands.
        if (isolationSet_ && IsolationToOdbc(isolationLevel_) != 0) {
            Check(SQLSetConnectAttrW(Dbc(dbc_), SQL_ATTR_TXN_ISOLATION,
                                     reinterpret_cast<SQLPOINTER>(IsolationToOdbc(isolationLevel_)), SQL_IS_UINTEGER),
                  "IsolationLevel");
        }
        // Turning autocommit off is what begins the ODBC transaction.
        Check(SQLSetConnectAttrW(Dbc(dbc_), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                 SQL_IS_UINTEGER),
              "BeginTrans");
    } catch (const core::EOleException& e) {
        int status = adStatusErrorsOccurred;
        const auto error = FirstFailure(*errors_, e);
        sinks_->Fire(evBeginTransComplete, status, [&](ConnectionEvents& s) {
            // transactionLevel_ is still 0 here, since the begin failed.
            return s.BeginTransComplete(transactionLevel_, error.get(), status, this);
        });
        throw;
    }
    transactionLevel_ = 1;
    FireInfoMessage();
    int status = adStatusOK;
    sinks_->Fire(evBeginTransComplete, status,
                 [&](ConnectionEvents& s) { return s.BeginTransComplete(1, nullptr, status, this); });
    return transactionLevel_;
}

void Connection::CommitTrans() { EndTransaction(true); }
void Connection::RollbackTrans() { EndTransaction(false); }

void Connection::EndTransaction(bool commit) {
    RequireOpen();
    if (transactionLevel_ == 0) RaiseAdoError(AdoError::NoTransaction, kSource);
    errors_->Clear();
    const int event = commit ? evCommitTransComplete : evRollbackTransComplete;
    auto fire = [&](Error* error, int status) {
        sinks_->Fire(event, status, [&](ConnectionEvents& s) {
            return commit ? s.CommitTransComplete(error, status, this) : s.RollbackTransComplete(error, status, this);
        });
    };
    try {
        Check(SQLEndTran(SQL_HANDLE_DBC, Dbc(dbc_), commit ? SQL_COMMIT : SQL_ROLLBACK),
              commit ? "CommitTrans" : "RollbackTrans");
        // With the matching retaining bit, the level stays 1 and autocommit stays off, so later
        // statements run in a new transaction; e.g. with only adXactCommitRetaining, CommitTrans
        // keeps level 1 while RollbackTrans drops to 0.
        const bool retaining = (attributes_ & (commit ? adXactCommitRetaining : adXactAbortRetaining)) != 0;
        if (!retaining) {
            // The transaction is over either way; autocommit comes back on.
            transactionLevel_ = 0;
            Check(SQLSetConnectAttrW(Dbc(dbc_), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                                     SQL_IS_UINTEGER),
                  "autocommit");
        }
    } catch (const core::EOleException& e) {
        fire(FirstFailure(*errors_, e).get(), adStatusErrorsOccurred);
        throw;
    }
    FireInfoMessage();
    fire(nullptr, adStatusOK);
}

void Connection::RunConnect(void* handle, const Plan& plan, Outcome& out) {
    // Runs on either thread and touches only the handle, the plan and `out`, never the Connection.
    const SQLHDBC dbc = Dbc(handle);
    try {
        // Turns the ADO keywords into the driver's connection string; ResolveSqlInstancePort is
        // handed in for resolving SQL Server instance names.
        OdbcTarget target = MapToOdbc(plan.attributes, plan.input, plan.settings, &ResolveSqlInstancePort);
        const core::ScopeExit wipeTarget([&target] { core::WipeString(target.odbcConnectionString); });
        out.provider = target.providerName;
        // Kept as the ConnectionString the open connection reports.
        out.readBack = ReadBackConnectionString(plan.attributes);
        if (target.kind == ProviderKind::Jet) {
            // NOTE: the MDB Tools driver fails on a missing file without a
            // diagnostic record (it prints to stderr); say what the file is.
            const std::string file = plan.attributes.Get("Data Source");
            std::error_code ec;
            if (!std::filesystem::is_regular_file(file, ec)) {
                core::DiagnosticRecord record{"HY000", 0, "Could not find file '" + file + "'."};
                throw core::EOleException(record.message, E_FAIL, odbc::kProviderSource, {record});
            }
        }
        // NOTE: a driver without login time-outs or access modes refuses the
        // attribute (HYC00); the connect then goes on under its own rules.
        SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(target.loginTimeout)), SQL_IS_UINTEGER);
        // Return codes here are ignored, as the note above says.
        if (target.readOnly)
            SQLSetConnectAttrW(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY),
                               SQL_IS_UINTEGER);
        core::WideString text = core::Utf8ToWide(target.odbcConnectionString);
        const SQLRETURN rc =
            SQLDriverConnectW(dbc, nullptr, odbc::Wide(text), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        core::WipeString(text);
        // Read whether or not the connect succeeded: warnings on success, the cause on failure.
        out.records = odbc::Diagnostics(SQL_HANDLE_DBC, dbc);
        if (!odbc::Ok(rc)) out.failure = odbc::Failure(out.records);
    } catch (const core::EOleException& e) {
        out.failure = e;
        // Records already gathered from the driver are kept; otherwise the exception's own records
        // stand.
        if (out.records.empty()) out.records = e.Records();
    }
}

}  // namespace ado
