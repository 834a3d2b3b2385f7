/*
 * Runs an ADO execute on a worker thread and hands its outcome back to the owning thread. Start
 * sends the statement's diagnostics to Errors of the worker's own and registers the execution with
 * its Connection, and with the Recordset when one is given, then launches Work. Work runs the
 * caller's function, keeps any failure, signals doneSignal_ and posts Complete through the
 * application services. Complete moves the worker's records into the connection's Errors, gives
 * the result to the Recordset or drains it, and fires the events. Cancel and Abandon both go
 * through StopWorker, which repeats SQLCancel until the worker has returned.
 */
#include "platform/ado/engine/AsyncExecute.h"

#include "platform/ado/AdoErrors.h"
#include "platform/ado/engine/ClientCursor.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/engine/ParameterBinding.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/engine/Statement.h"

#include <algorithm>
#include <chrono>

namespace ado {

namespace {

core::EOleException StillExecuting(const char* source) { return AdoErrorOf(AdoError::StillExecuting, source); }

core::EOleException Cancelled() { return AdoErrorOf(AdoError::OperationCancelled, "ADODB.Command"); }

core::EOleException NothingToCancel(const char* source) { return AdoErrorOf(AdoError::IllegalOperation, source); }

}  // namespace

std::shared_ptr<AsyncExecution> AsyncExecution::Start(std::shared_ptr<odbc::Statement> statement, Run run,
                                                      std::shared_ptr<Connection> connection,
                                                      std::shared_ptr<Command> command,
                                                      std::shared_ptr<Recordset> recordset, core::WideString source) {
    // The constructor is private, so std::make_shared cannot reach it; the shared_ptr is built
    // from new instead.
    std::shared_ptr<AsyncExecution> execution(new AsyncExecution());
    execution->statement_ = std::move(statement);
    execution->connection_ = std::move(connection);
    execution->command_ = command;
    execution->recordset_ = recordset;
    // recordset_ is only weak, so this flag remembers that rows were wanted: if that Recordset is
    // gone by Complete, the rows are released rather than run to their end.
    execution->wantsRows_ = recordset != nullptr;
    execution->source_ = std::move(source);
    execution->services_ = &core::AppServices();
    // From here until the completion the worker alone talks to the statement.
    execution->statement_->SetErrors(execution->workerErrors_);
    if (recordset) recordset->executing_ = execution;
    execution->connection_->AddExecution(execution);
    try {
        // The thread captures a raw pointer, so it does not keep the execution alive; the
        // destructor's StopWorker joins the thread before the object goes.
        execution->worker_ = std::thread([raw = execution.get(), run = std::move(run)] { raw->Work(run); });
    } catch (const std::system_error& e) {
        // With no thread, the execution counts as complete, so Executing is false and the
        // connection takes new executes; the statement writes to the connection's Errors again.
        execution->completed_ = true;
        if (recordset) recordset->executing_.reset();
        execution->statement_->SetErrors(execution->connection_->Errors());
        throw core::EOleException(std::string("No thread could be started for the execute: ") + e.what(), E_FAIL,
                                  "ADODB.Command");
    }
    return execution;
}

AsyncExecution::~AsyncExecution() { StopWorker(); }

void AsyncExecution::Work(Run run) {
    try {
        // cancelRequested_ is set by StopWorker, which may run before this thread is first
        // scheduled.
        if (cancelRequested_) throw Cancelled();  // stopped before it began
        run(*statement_);
    } catch (const core::EOleException& e) {
        // failure_ is read on the owning thread only after workerDone_ is set and the thread is
        // joined.
        failure_ = e;
    } catch (const std::exception& e) {
        failure_ = core::EOleException(e.what(), E_FAIL, odbc::kProviderSource);
    }
    {
        // Setting the flag under doneMutex_ keeps StopWorker from missing the notify between its
        // check and its wait.
        std::lock_guard lock(doneMutex_);
        workerDone_ = true;
    }
    doneSignal_.notify_all();
    // The callback holds only a weak reference: if the execution is destroyed first, it does
    // nothing; if Cancel already completed it, Complete returns at once.
    services_->PostCallback([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->Complete();
    });
}

void AsyncExecution::StopWorker() noexcept {
    if (!worker_.joinable()) return;
    cancelRequested_ = true;
    // SQLCancel is the one call ODBC allows on a statement another thread is
    // executing. NOTE: a driver treats a cancel that arrives before the
    // statement is under way as a close and lets the statement run, so the
    // cancel is repeated until the worker has returned.
    std::unique_lock lock(doneMutex_);
    while (!workerDone_) {
        lock.unlock();
        // Only a live statement still has a handle to cancel.
        if (statement_ && statement_->Live()) SQLCancel(statement_->Handle());
        lock.lock();
        // The 50 ms timeout spaces out the repeated cancels; the predicate ends the wait as soon
        // as the worker is done.
        doneSignal_.wait_for(lock, std::chrono::milliseconds(50), [&] { return workerDone_.load(); });
    }
    lock.unlock();
    worker_.join();
}

void AsyncExecution::Cancel() {
    if (completed_) return;
    // Counts as cancelled only if the worker had not yet returned: a worker that finished on its
    // own keeps its real outcome, though Cancel completes it now.
    cancelled_ = !workerDone_;
    StopWorker();
    Complete();
}

void AsyncExecution::Abandon() noexcept {
    if (completed_) return;
    // Resetting the Recordset's executing_ below may drop the last other reference; self keeps the
    // object alive until Abandon returns.
    const auto self = shared_from_this();
    StopWorker();
    // No events fire and the worker's records are not copied: the result is dropped.
    completed_ = true;
    if (statement_) {
        statement_->SetErrors(connection_->Errors());
        statement_->Release();
    }
    if (auto recordset = recordset_.lock()) recordset->executing_.reset();
}

void AsyncExecution::Complete() {
    if (completed_) return;
    // The worker posts this callback after setting workerDone_, so it may still be running;
    // joining here makes every write it made visible.
    if (worker_.joinable()) worker_.join();
    completed_ = true;
    const auto self = shared_from_this();  // the Recordset may hold the last reference
    const auto connection = connection_;
    const auto command = command_.lock();
    const auto recordset = recordset_.lock();
    if (recordset) recordset->executing_.reset();

    // The connection's Errors is replaced by what the worker recorded during the execute.
    auto& errors = *connection->Errors();
    errors.Clear();
    for (const auto& item : workerErrors_->Items()) errors.Add(item);
    statement_->SetErrors(connection->Errors());

    std::int64_t affected = -1;
    // A statement that is no longer live means its connection was closed while the worker ran.
    if (!failure_ && statement_->Live()) {
        try {
            if (recordset) {
                affected = recordset->AttachResult(statement_, connection, source_, command_);
            } else if (wantsRows_) {
                statement_->Release();  // nobody is left to read the rows
            } else {
                // No Recordset wanted: the batch runs to its end here.
                affected = statement_->RunToEnd();
            }
        } catch (const core::EOleException& e) {
            failure_ = e;
        }
    } else if (!failure_) {
        // The connection closed underneath.
        failure_ = AdoErrorOf(AdoError::InvalidConnection, "ADODB.Command");
    }
    // The statement now belongs to the Recordset or is done with; a later StopWorker finds no
    // statement to cancel.
    statement_.reset();

    int status = adStatusOK;
    std::shared_ptr<Error> error;
    if (failure_) {
        status = adStatusErrorsOccurred;
        if (cancelled_) {
            // The driver's own records stay; the event names the cancel.
            error = ErrorFromException(Cancelled());
            errors.Add(error);
        } else {
            // The first record with a nonzero number stands for the failure; only when none has
            // one is an Error made from the exception and added.
            for (const auto& item : errors.Items())
                if (item->Number() != 0) {
                    error = item;
                    break;
                }
            if (!error) {
                error = ErrorFromException(*failure_);
                errors.Add(error);
            }
        }
    } else {
        connection->FireInfoMessage();
    }
    // The event takes an int: -1 (unknown) stays -1, and 5,000,000,000 rows become 2147483647.
    const int reported = static_cast<int>(std::clamp<std::int64_t>(affected, -1, 0x7FFFFFFF));
    connection->FireExecuteComplete(reported, error.get(), status, command.get(), recordset.get());
    if (recordset) recordset->AsyncCompleted(error.get(), status);
}

// ---- the objects' side ----------------------------------------------------------------

void Connection::AddExecution(const std::shared_ptr<AsyncExecution>& execution) {
    // Expired entries are pruned on each add, so the list does not grow with finished executions.
    executions_.erase(std::remove_if(executions_.begin(), executions_.end(),
                                     [](const std::weak_ptr<AsyncExecution>& e) { return e.expired(); }),
                      executions_.end());
    executions_.push_back(execution);
}

void Connection::RequireNoExecution(const char* source) const {
    for (const auto& weak : executions_)
        if (const auto execution = weak.lock(); execution && execution->Executing()) throw StillExecuting(source);
}

void Connection::AbandonExecutions() noexcept {
    // Moved to a local and then cleared, since a moved-from vector is not certain to be empty; the
    // connection holds no entries afterwards.
    auto running = std::move(executions_);
    executions_.clear();
    for (const auto& weak : running)
        if (const auto execution = weak.lock()) execution->Abandon();
}

void Command::StartAsync(std::shared_ptr<odbc::Statement> statement, core::WideString sql,
                         std::shared_ptr<Connection> connection, std::shared_ptr<Recordset> recordset,
                         const core::WideString& source) {
    // The flag is captured by value because the worker may touch only the statement, never the
    // Command.
    const bool prepare = prepared_;
    AsyncExecution::Run run = [sql = std::move(sql), prepare](odbc::Statement& st) mutable {
        ExecuteText(st, sql, prepare);
    };
    auto execution = AsyncExecution::Start(std::move(statement), std::move(run), std::move(connection),
                                           shared_from_this(), recordset, source);
    // lastAsync_ is weak and serves State and Cancel; ownedAsync_ is the strong reference when no
    // Recordset holds one.
    lastAsync_ = execution;
    // Without a Recordset nothing else would keep the execute alive.
    ownedAsync_ = recordset ? nullptr : execution;
}

int Command::State() const {
    const auto execution = lastAsync_.lock();
    return execution && execution->Executing() ? adStateExecuting : adStateClosed;
}

void Command::Cancel() {
    const auto execution = lastAsync_.lock();
    if (!execution || !execution->Executing()) throw NothingToCancel("ADODB.Command");
    execution->Cancel();
}

void Recordset::Cancel() {
    const auto execution = executing_;
    // A running execute is cancelled first; only otherwise does the call stop a client cursor's
    // background fetch.
    if (execution && execution->Executing()) return execution->Cancel();
    auto* client = cursor_ && cursor_->IsOpen() ? cursor_->AsClient() : nullptr;
    if (client == nullptr || !client->Fetching()) throw NothingToCancel("ADODB.Recordset");
    CancelFetch(*client);
}

}  // namespace ado
