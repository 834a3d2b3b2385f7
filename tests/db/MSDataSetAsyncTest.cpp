// A dataset opened with eoAsyncExecute: it waits in dsOpening while the
// statement runs on a worker, finishes opening when the connection reports
// the execute complete (through message processing), and a failed execute
// brings it back to inactive with the error handed to the application.
#include "DataSetFixture.h"

#include "platform/ado/Errors.h"
#include "platform/core/AppServices.h"

#include <chrono>

namespace {

using dbtest::Backend;
using dbtest::DataSetTest;

class DataSetAsync : public DataSetTest {
protected:
    //! Processes messages until the dataset leaves dsOpening; false when it
    //! never did within a generous bound (a hang, not a measurement).
    bool PumpWhileOpening(data::TDataSet& dataSet) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (dataSet.State() == data::dsOpening) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            services.ProcessMessages();
        }
        return true;
    }

    db::TCustomMSDataSet* AsyncDataSet(const std::string& sql) {
        auto* ds = NewDataSet(sql, "Async");
        ds->SetExecuteOptions({db::eoAsyncExecute});
        ds->AfterOpen = [this](data::TDataSet* dataSet) {
            ++afterOpens;
            fieldsAtAfterOpen = dataSet->FieldCount();
        };
        return ds;
    }

    core::ScriptedAppServices services;
    core::ScopedAppServices installed{services};
    int afterOpens = 0;
    int fieldsAtAfterOpen = -1;
};

INSTANTIATE_TEST_SUITE_P(Databases, DataSetAsync, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         dbtest::BackendName);

TEST_P(DataSetAsync, StaysOpeningUntilTheExecuteCompletes) {
    const std::string t = People();
    // PostgreSQL runs a batch: the leading statement without rows is skipped
    // when the execute completes, as in a synchronous open.
    const std::string sql = (IsPostgres() ? "set client_min_messages to warning; " : "") +
        std::string("select id, name from ") + t + " order by id";
    auto* ds = AsyncDataSet(sql);
    ado::Recordset* completed = nullptr;
    db::TEventStatus status = db::esCancel;
    connection->OnExecuteComplete = [&](db::TMSConnection*, int, const ado::Error*, db::TEventStatus& s, ado::Command*,
                                        ado::Recordset* recordset) {
        completed = recordset;
        status = s;
    };

    ds->Open();
    EXPECT_EQ(ds->State(), data::dsOpening);
    EXPECT_FALSE(ds->Active());
    EXPECT_EQ(afterOpens, 0);
    EXPECT_EQ(ds->FieldCount(), 0) << "no fields before the rows are there";
    ASSERT_NE(ds->Recordset(), nullptr);
    EXPECT_EQ(ds->Recordset()->State(), ado::adStateExecuting);

    ASSERT_TRUE(PumpWhileOpening(*ds));
    EXPECT_EQ(ds->State(), data::dsBrowse);
    EXPECT_EQ(afterOpens, 1);
    EXPECT_EQ(fieldsAtAfterOpen, 2) << "fields are defined when AfterOpen fires";
    EXPECT_EQ(status, db::esOK);
    EXPECT_NE(completed, nullptr);
    EXPECT_EQ(Column(*ds, "name"), (std::vector<std::string>{"Smith", "Jones", "Brown", "<null>", "Adams"}));
    EXPECT_TRUE(services.handledExceptions.empty());
    connection->OnExecuteComplete = nullptr;
}

TEST_P(DataSetAsync, OperationsThatNeedAnOpenDataSetWaitForIt) {
    const std::string t = People();
    auto* ds = AsyncDataSet("select id from " + t);
    ds->Open();
    ASSERT_EQ(ds->State(), data::dsOpening);
    const int before = services.processMessagesCalls;
    // CheckActive processes messages until the open has finished.
    EXPECT_EQ(ds->RecordCount(), 5);
    EXPECT_GT(services.processMessagesCalls, before);
    EXPECT_EQ(ds->State(), data::dsBrowse);
    EXPECT_EQ(afterOpens, 1);

    // A requery keeps the dataset open, so it has its rows when it returns.
    Exec("insert into " + t + " values (6, 'Baker', 'Rome')");
    ds->RequeryRecordset();
    EXPECT_EQ(ds->State(), data::dsBrowse);
    EXPECT_EQ(ds->Recordset()->State(), ado::adStateOpen);
    EXPECT_EQ(ds->RecordCount(), 6);
}

struct FailureCase {
    const char* label;
    const char* sql;  //!< %T stands for the people table
    const char* message;  //!< part of what the application's handler is given
};

TEST_P(DataSetAsync, FailureReturnsToInactiveAndReachesTheApplication) {
    const std::string t = People();
    const FailureCase cases[] = {
        {"unknown table", "select * from no_such_table_here", "no_such_table_here"},
        {"no rows at all", "update %T set city = city where id = 2", "Async: CommandText 没有返回一个结果集"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        services.handledExceptions.clear();
        std::string sql = c.sql;
        if (const auto at = sql.find("%T"); at != std::string::npos) sql.replace(at, 2, t);
        auto* ds = AsyncDataSet(sql);
        ds->Open();
        EXPECT_EQ(ds->State(), data::dsOpening) << "the failure is not known yet";
        ASSERT_TRUE(PumpWhileOpening(*ds));
        EXPECT_EQ(ds->State(), data::dsInactive);
        EXPECT_EQ(afterOpens, 0);
        EXPECT_EQ(ds->Recordset(), nullptr);
        EXPECT_EQ(ds->Command()->ConnectionUses(), 0) << "a failed open leaves the connection unused";
        ASSERT_EQ(services.handledExceptions.size(), 1u);
        EXPECT_NE(services.handledExceptions[0].find(c.message), std::string::npos) << services.handledExceptions[0];
    }
    // The connection is free for the next open.
    auto* again = NewDataSet("select id from " + t);
    again->Open();
    EXPECT_EQ(again->RecordCount(), 5);
}

TEST_P(DataSetAsync, DestroyingAnOpeningDataSetAbandonsTheExecute) {
    const std::string t = People();
    // PostgreSQL can make the statement outlast the dataset for certain.
    auto* ds = AsyncDataSet(IsPostgres() ? "select id, pg_sleep(60) from " + t : "select id from " + t);
    ds->Open();
    ASSERT_EQ(ds->State(), data::dsOpening);
    dataSets_.clear();  // destroys it while the execute is running
    services.ProcessMessages();
    EXPECT_TRUE(services.handledExceptions.empty());
    auto* next = NewDataSet("select id from " + t);
    next->Open();
    EXPECT_EQ(next->RecordCount(), 5) << "the connection takes the next execute";
}

}  // namespace

// eoAsyncFetch: Open returns with the first rows while the rest are read in
// the background; scrolling goes on into rows that arrive later and the
// record count grows until the fetch is over. With kRows rows the fetch is
// still running right after Open (the worker stays a few chunks ahead of the
// rows taken, see the ADO tests).
class DataSetAsyncFetch : public DataSetAsync {
protected:
    static constexpr int kRows = 30000;

    std::string Numbers() {
        const std::string t = Table("ds_async_fetch");
        Exec("create table " + t + " (id integer primary key, name varchar(20))");
        Exec("insert into " + t +
             " (id, name) with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
             std::to_string(kRows) + ") select i, 'row ' || i from n");
        return t;
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, DataSetAsyncFetch, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         dbtest::BackendName);

TEST_P(DataSetAsyncFetch, ShowsTheFirstRowsAtOnceAndScrollsIntoTheRest) {
    const std::string t = Numbers();
    auto* ds = NewDataSet("select id, name from " + t + " order by id", "Fetching");
    ds->SetExecuteOptions({db::eoAsyncFetch});
    int fetchCompletes = 0;
    ds->OnFetchComplete = [&](db::TCustomMSDataSet* sender, const ado::Error* error, db::TEventStatus&) {
        EXPECT_EQ(sender, ds);
        EXPECT_EQ(error, nullptr);
        ++fetchCompletes;
    };
    ds->Open();
    EXPECT_EQ(ds->State(), data::dsBrowse);
    EXPECT_EQ(ds->Recordset()->State(), ado::adStateOpen | ado::adStateFetching) << "the rest is still being read";
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 1);
    EXPECT_EQ(ds->FieldByName("name")->AsString(), "row 1");
    const int early = ds->RecordCount();
    EXPECT_LT(early, kRows);
    EXPECT_GT(early, 0);
    const data::TBookmark first = ds->Bookmark();

    EXPECT_EQ(ds->MoveBy(5000), 5000);
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 5001);
    ds->Last();
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), kRows) << "Last waits for the last row";
    EXPECT_EQ(ds->RecordCount(), kRows);
    EXPECT_EQ(ds->RecNo(), kRows);
    ds->Prior();
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), kRows - 1);
    ds->SetBookmark(first);
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 1) << "a bookmark taken before the rest arrived";

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fetchCompletes == 0 && std::chrono::steady_clock::now() < giveUp) services.ProcessMessages();
    EXPECT_EQ(fetchCompletes, 1) << "OnFetchComplete through message processing";
}

TEST_P(DataSetAsyncFetch, NonBlockingScrollingStopsAtTheRowsRead) {
    const std::string t = Numbers();
    auto* ds = NewDataSet("select id from " + t + " order by id", "NonBlocking");
    ds->SetExecuteOptions({db::eoAsyncFetchNonBlocking});
    ds->Open();
    ASSERT_NE(ds->Recordset()->State() & ado::adStateFetching, 0);
    ds->Last();
    const int last = ds->FieldByName("id")->AsInteger();
    EXPECT_LT(last, kRows) << "Last does not wait: the last row read so far";
    EXPECT_EQ(ds->RecNo(), last);

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((ds->Recordset()->State() & ado::adStateFetching) != 0 && std::chrono::steady_clock::now() < giveUp)
        services.ProcessMessages();
    ds->Last();
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), kRows);
    EXPECT_EQ(ds->RecordCount(), kRows);
}
