// An execute with adAsyncExecute: the statement runs on a worker thread
// while the caller goes on.
//
// Threads. Every ADO object belongs to the thread that made it (the GUI
// thread) and is touched only there. An asynchronous execute prepares its
// ODBC statement and binds its parameters on that thread, then hands the
// statement, and nothing else, to one worker thread, which executes it
// (sending data-at-execution values too) and records what the driver said
// in Errors of its own. So each ODBC handle is used by one thread at a
// time: while the worker runs, the owning thread calls only SQLCancel on
// that statement, which ODBC allows from another thread. When the driver
// returns, the worker posts the completion through the application
// services (core::IAppServices::PostCallback, as they were when the
// execute began); it runs on the owning thread in its message processing:
// the Recordset takes the result (State moves from adStateExecuting to
// open, or to closed for a statement without rows or a failure), Errors is
// filled and the connection's ExecuteComplete fires with the status
// (adStatusErrorsOccurred and the error when the statement failed).
//
// While an execute runs on a connection, that connection takes no other
// execute (adErrStillExecuting). Cancel (Recordset or Command) asks the
// driver to stop, waits for the worker and completes at once, as a failure
// with adErrOperationCancelled. Closing the connection, or dropping the
// last reference to the Recordset, cancels and waits the same way, without
// events.
#pragma once

#include "platform/ado/Errors.h"
#include "platform/core/AppServices.h"
#include "platform/core/Strings.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ado {

class Command;
class Connection;
class Recordset;

namespace odbc {
class Statement;
}

class AsyncExecution : public std::enable_shared_from_this<AsyncExecution> {
public:
    //! What the worker runs: executes the statement and returns, raising
    //! core::EOleException for a failure. It may touch only the statement.
    using Run = std::function<void(odbc::Statement&)>;

    //! Starts the worker. `recordset` (nullptr with adExecuteNoRecords)
    //! reports adStateExecuting until the completion has run.
    static std::shared_ptr<AsyncExecution> Start(std::shared_ptr<odbc::Statement> statement, Run run,
                                                 std::shared_ptr<Connection> connection,
                                                 std::shared_ptr<Command> command, std::shared_ptr<Recordset> recordset,
                                                 core::WideString source);
    //! Cancels a running worker and waits for it.
    ~AsyncExecution();
    AsyncExecution(const AsyncExecution&) = delete;
    AsyncExecution& operator=(const AsyncExecution&) = delete;

    //! True until the completion has run on the owning thread.
    bool Executing() const { return !completed_; }
    //! Stops the statement and completes now, as cancelled. Nothing once complete.
    void Cancel();
    //! Cancels and waits without completing: for a connection that closes
    //! and an owner that goes away. The result is dropped.
    void Abandon() noexcept;

private:
    AsyncExecution() = default;
    void Work(Run run);
    //! On the owning thread: hands the result over and fires ExecuteComplete.
    void Complete();
    void StopWorker() noexcept;

    std::shared_ptr<odbc::Statement> statement_;
    std::shared_ptr<Connection> connection_;
    std::weak_ptr<Command> command_;
    std::weak_ptr<Recordset> recordset_;
    bool wantsRows_ = false;
    core::WideString source_;
    core::IAppServices* services_ = nullptr;

    std::thread worker_;
    //! Filled by the worker; read on the owning thread only after it ended.
    std::shared_ptr<Errors> workerErrors_ = std::make_shared<Errors>();
    std::optional<core::EOleException> failure_;
    std::mutex doneMutex_;
    std::condition_variable doneSignal_;
    std::atomic<bool> workerDone_ = false;
    std::atomic<bool> cancelRequested_ = false;
    bool cancelled_ = false;
    bool completed_ = false;
};

}  // namespace ado
