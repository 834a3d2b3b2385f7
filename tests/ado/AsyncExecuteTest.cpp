// Executes with adAsyncExecute: the statement runs on a worker, the
// Recordset reports adStateExecuting until the completion, which arrives
// through the application services' message processing on the test's own
// thread, fires ExecuteComplete with the outcome and leaves the rows (or the
// error) in place. Same bodies on SQLite and PostgreSQL.
#include "DatabaseBackends.h"

#include "platform/ado/AdoObjects.h"
#include "platform/core/AppServices.h"

#include <chrono>
#include <thread>

namespace {

using adotest::Backend;
using adotest::BackendTest;
using adotest::Raised;

//! The connection's ExecuteComplete calls, with everything they carried.
struct CompletionLog : ado::ConnectionEvents {
    // One entry per ExecuteComplete call. The Recordset's State and the calling thread are
    // captured inside the handler, so a test can later check what the event saw, not what holds
    // after message processing.
    struct Call {
        int recordsAffected = 0;
        int status = 0;
        std::int32_t errorNumber = 0;
        std::string error;
        ado::Command* command = nullptr;
        ado::Recordset* recordset = nullptr;
        int recordsetState = -1;  //!< the Recordset's State as the event saw it
        std::thread::id thread;
    };
    // Entries are appended in the order the events fire. Tests clear the vector right before their
    // own asynchronous work, so any calls made earlier by setup statements do not count.
    std::vector<Call> calls;

    // Each event except ExecuteComplete returns S_OK and records nothing, so the log holds
    // ExecuteComplete calls only.
    int InfoMessage(ado::Error*, int&, ado::Connection*) override { return ado::S_OK; }
    int BeginTransComplete(int, ado::Error*, int&, ado::Connection*) override { return ado::S_OK; }
    int CommitTransComplete(ado::Error*, int&, ado::Connection*) override { return ado::S_OK; }
    int RollbackTransComplete(ado::Error*, int&, ado::Connection*) override { return ado::S_OK; }
    int WillExecute(core::WideString&, int&, int&, int&, int&, ado::Command*, ado::Recordset*,
                    ado::Connection*) override {
        return ado::S_OK;
    }
    int ExecuteComplete(int affected, ado::Error* error, int& status, ado::Command* command, ado::Recordset* recordset,
                        ado::Connection*) override {
        // Without an Error object, the number is 0 and the description empty. Without a Recordset,
        // the state is -1, matching the field's default.
        calls.push_back({affected, status, error ? error->Number() : 0, error ? error->Description() : "", command,
                         recordset, recordset ? recordset->State() : -1, std::this_thread::get_id()});
        return ado::S_OK;
    }
    int WillConnect(core::WideString&, core::WideString&, core::WideString&, int&, int&, ado::Connection*) override {
        return ado::S_OK;
    }
    int ConnectComplete(ado::Error*, int&, ado::Connection*) override { return ado::S_OK; }
    int Disconnect(int&, ado::Connection*) override { return ado::S_OK; }
};

// The fixture advises `log_` on the connection's event point in SetUp and unadvises it in
// TearDown. Every test body therefore sees the connection's ExecuteComplete calls in `log_.calls`.
class AsyncExecute : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // On a skipped backend `point_` stays null. TearDown's null check then skips the Unadvise.
        if (IsSkipped()) return;
        point_ = connection_->FindConnectionPoint(ado::IID_ConnectionEvents);
        cookie_ = point_->Advise(&log_);
    }
    void TearDown() override {
        // Detaches the log before the base teardown runs, so no event reaches it during that
        // teardown.
        if (point_) point_->Unadvise(cookie_);
        BackendTest::TearDown();
    }

    //! Processes messages until `done` holds; false when it never did
    //! within a generous bound (a hang, not a measurement).
    template <class Done>
    bool PumpUntil(Done&& done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The completion is delivered only inside ProcessMessages. Without this pump the event
        // would never fire on the test's thread, and the loop would hit the 60-second bound.
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            services_.ProcessMessages();
        }
        return true;
    }

    // Opens a static, read-only client cursor with adCmdText combined with adAsyncExecute. The
    // call returns while the statement still runs, leaving the Recordset in adStateExecuting.
    std::shared_ptr<ado::Recordset> OpenAsync(const std::string& sql) {
        auto rs = std::make_shared<ado::Recordset>();
        rs->SetCursorLocation(ado::adUseClient);
        rs->Open(core::Variant(core::Utf8ToWide(sql)),
                 core::Variant(std::static_pointer_cast<core::IInterface>(connection_)), ado::adOpenStatic,
                 ado::adLockReadOnly, int{ado::adCmdText} | ado::adAsyncExecute);
        return rs;
    }

    core::ScriptedAppServices services_;
    // `services_` is declared first, so it is built before the scope that installs it and
    // destroyed after that scope uninstalls it.
    core::ScopedAppServices installed_{services_};
    CompletionLog log_;
    std::shared_ptr<ado::IConnectionPoint> point_;
    std::uint32_t cookie_ = 0;
};

// Every TEST_P below runs once per backend, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Databases, AsyncExecute, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         adotest::BackendName);

TEST_P(AsyncExecute, OpenCompletesThroughMessageProcessingWithItsRows) {
    const std::string t = Table("async_rows");
    Run("create table " + t + " (id integer, name varchar(20))");
    Run("insert into " + t + " values (1, 'one')");
    Run("insert into " + t + " values (2, 'two')");
    // Drops whatever the three setup statements logged, so the single-call check below counts only
    // the asynchronous open.
    log_.calls.clear();

    auto rs = OpenAsync("select id, name from " + t + " order by id");
    EXPECT_EQ(rs->State(), ado::adStateExecuting) << "the open returns before the completion";
    EXPECT_EQ(rs->Fields()->Count(), 0);
    EXPECT_TRUE(log_.calls.empty()) << "ExecuteComplete waits for message processing";
    // While the open is outstanding, a second statement on the same connection raises
    // adErrStillExecuting instead of queueing.
    const auto busy = Raised([&] { Run("select 1"); });
    EXPECT_EQ(busy.ErrorCode(), ado::adErrStillExecuting) << "one execute at a time on a connection";
    // An executing Recordset has no rows yet, so moving in it raises adErrObjectClosed.
    EXPECT_EQ(Raised([&] { rs->MoveNext(); }).ErrorCode(), ado::adErrObjectClosed);

    // ASSERT rather than EXPECT: reading rows from a Recordset that never finished would only
    // produce confusing follow-up failures.
    ASSERT_TRUE(PumpUntil([&] { return rs->State() != ado::adStateExecuting; }));
    ASSERT_EQ(rs->State(), ado::adStateOpen);
    std::vector<std::string> names;
    for (; !rs->EndOfFile(); rs->MoveNext())
        names.push_back(core::WideToUtf8(rs->Fields()->Item(1)->Value().AsWideString()));
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(rs->Supports(ado::adBookmark)) << "a client cursor, as asked";

    ASSERT_EQ(log_.calls.size(), 1u);
    const auto& call = log_.calls[0];
    EXPECT_EQ(call.status, ado::adStatusOK);
    EXPECT_TRUE(call.error.empty());
    EXPECT_EQ(call.recordset, rs.get());
    EXPECT_EQ(call.recordsetState, ado::adStateOpen) << "the rows are there when the event fires";
    // The event's Command is the one the Recordset keeps as ActiveCommand, so compare raw
    // pointers.
    EXPECT_EQ(call.command, rs->ActiveCommand().get());
    EXPECT_EQ(call.thread, std::this_thread::get_id()) << "delivered on the thread that owns the objects";
    EXPECT_EQ(Scalar("select count(*) from " + t).AsInteger(), 2) << "the connection takes executes again";
}

// One failing statement per case, run either as a Recordset open or as a Command execute.
struct FailureCase {
    const char* label;
    const char* sql;  //!< %T stands for the test's table
    bool wantsRecordset;  //!< Recordset.Open, else Command.Execute without records
};

TEST_P(AsyncExecute, FailuresArriveWithTheCompletion) {
    const std::string t = Table("async_fail");
    Run("create table " + t + " (id integer primary key)");
    Run("insert into " + t + " values (1)");
    const FailureCase cases[] = {
        {"unknown table", "select * from no_such_table_at_all", true},
        {"duplicate key", "insert into %T values (1)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string sql = c.sql;
        // Replaces only the first "%T". For example, "insert into %T values (1)" becomes an insert
        // of id 1 into the test's table, which already holds id 1.
        if (const auto at = sql.find("%T"); at != std::string::npos) sql.replace(at, 2, t);
        log_.calls.clear();
        std::shared_ptr<ado::Recordset> rs;
        std::shared_ptr<ado::Command> command;
        if (c.wantsRecordset) {
            rs = OpenAsync(sql);
            EXPECT_EQ(rs->State(), ado::adStateExecuting);
        } else {
            command = NewCommand(sql);
            // With adExecuteNoRecords the asynchronous Execute returns no Recordset. Passing
            // nullptr means no records-affected count is asked for.
            EXPECT_EQ(command->Execute(nullptr, core::EmptyParam(),
                                       int{ado::adCmdText} | ado::adAsyncExecute | ado::adExecuteNoRecords),
                      nullptr);
            EXPECT_EQ(command->State(), ado::adStateExecuting);
        }
        // Waits on the log rather than on a state, because the Command path has no Recordset to
        // watch.
        ASSERT_TRUE(PumpUntil([&] { return !log_.calls.empty(); }));
        const auto& call = log_.calls[0];
        EXPECT_EQ(call.status, ado::adStatusErrorsOccurred);
        EXPECT_NE(call.errorNumber, 0);
        EXPECT_FALSE(call.error.empty());
        ASSERT_GT(connection_->Errors()->Count(), 0);
        // Compares only the first Errors item with the text the event carried.
        EXPECT_EQ(connection_->Errors()->Item(0)->Description(), call.error) << "Errors holds what the driver said";
        if (rs) {
            EXPECT_EQ(rs->State(), ado::adStateClosed);
            EXPECT_EQ(call.recordset, rs.get());
        } else {
            EXPECT_EQ(command->State(), ado::adStateClosed);
        }
    }
    // The duplicate insert failed, so the table still holds its single row.
    EXPECT_EQ(Scalar("select count(*) from " + t).AsInteger(), 1);
}

TEST_P(AsyncExecute, StatementWithoutRowsReportsItsCount) {
    const std::string t = Table("async_count");
    Run("create table " + t + " (id integer)");
    Run("insert into " + t + " values (1)");
    Run("insert into " + t + " values (2)");
    Run("insert into " + t + " values (3)");
    log_.calls.clear();
    auto command = NewCommand("update " + t + " set id = id + 10 where id > 1");
    core::Variant affected;
    command->Execute(&affected, core::EmptyParam(),
                     int{ado::adCmdText} | ado::adAsyncExecute | ado::adExecuteNoRecords);
    // The Variant is filled when Execute returns, before the worker has run the update, hence -1.
    EXPECT_EQ(affected.AsInteger(), -1) << "not known when Execute returns";
    ASSERT_TRUE(PumpUntil([&] { return !log_.calls.empty(); }));
    EXPECT_EQ(log_.calls[0].status, ado::adStatusOK);
    // Of ids 1, 2 and 3, only 2 and 3 satisfy "id > 1", so two rows become 12 and 13.
    EXPECT_EQ(log_.calls[0].recordsAffected, 2);
    EXPECT_EQ(log_.calls[0].recordset, nullptr);
    EXPECT_EQ(Scalar("select count(*) from " + t + " where id > 10").AsInteger(), 2);
}

// Stopping a statement that is still running needs one that runs long
// enough: PostgreSQL's pg_sleep. Each way of stopping must end the wait
// (a broken cancel shows as this test taking the whole sleep and failing).
TEST_P(AsyncExecute, CancelCloseAndReleaseStopARunningStatement) {
    // SQLite has no pg_sleep, so the test only runs on PostgreSQL.
    if (!IsPostgres()) GTEST_SKIP() << "needs a statement that sleeps";
    enum class Stop { Cancel, CloseConnection, DropRecordset };
    for (const Stop stop : {Stop::Cancel, Stop::CloseConnection, Stop::DropRecordset}) {
        SCOPED_TRACE(static_cast<int>(stop));
        // The CloseConnection round leaves the connection closed. The DropRecordset round reopens
        // it here before opening again.
        if (connection_->State() != ado::adStateOpen) connection_->Open(connectionString_);
        log_.calls.clear();
        auto rs = OpenAsync("select pg_sleep(60), 1 as one");
        ASSERT_EQ(rs->State(), ado::adStateExecuting);
        switch (stop) {
        case Stop::Cancel:
            rs->Cancel();
            EXPECT_EQ(rs->State(), ado::adStateClosed);
            // Cancel fires ExecuteComplete synchronously with adErrOperationCancelled, without
            // waiting for message processing.
            ASSERT_EQ(log_.calls.size(), 1u) << "a cancelled execute completes at once";
            EXPECT_EQ(log_.calls[0].status, ado::adStatusErrorsOccurred);
            EXPECT_EQ(log_.calls[0].errorNumber, ado::adErrOperationCancelled);
            EXPECT_EQ(Raised([&] { rs->Cancel(); }).ErrorCode(), ado::adErrIllegalOperation)
                << "nothing left to cancel";
            break;
        case Stop::CloseConnection:
            connection_->Close();
            EXPECT_EQ(rs->State(), ado::adStateClosed);
            EXPECT_TRUE(log_.calls.empty()) << "an abandoned execute fires nothing";
            break;
        case Stop::DropRecordset:
            // Releasing the only reference is itself the stop. The test checks nothing beyond the
            // connection being usable afterwards.
            rs.reset();
            break;
        }
        services_.ProcessMessages();  // a completion posted meanwhile finds nothing to do
        // Skipped after CloseConnection, whose connection is closed until the next round reopens
        // it.
        if (connection_->State() == ado::adStateOpen) {
            EXPECT_EQ(Scalar("select 2").AsInteger(), 2) << "the connection is free again";
        }
    }
}

}  // namespace
