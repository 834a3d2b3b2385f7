// Client cursors opened with adAsyncFetch / adAsyncFetchNonBlocking: Open
// returns with the first rows and a worker reads the rest. Same bodies on
// SQLite and PostgreSQL.
//
// The worker stays at most two chunks (256 and 512 rows at first) ahead of
// what this thread has taken, and it takes rows only in the calls the tests
// make; so with a table of kRows rows the fetch is still running at the
// points where a test says so, whatever the speed of the machine.
#include "DatabaseBackends.h"

#include "QuietRecordsetEvents.h"
#include "platform/ado/AdoObjects.h"
#include "platform/core/AppServices.h"

#include <chrono>
#include <thread>

namespace {

using adotest::Backend;
using adotest::BackendTest;
using adotest::Raised;

// Far more rows than the first chunks of 256 and 512 hold, so fetching is still in progress at
// every point where a test expects it.
constexpr int kRows = 30000;

// Records WillMove, MoveComplete, FetchProgress and FetchComplete in arrival order. `complete` is
// set once FetchComplete has come, which is what PumpUntilComplete waits for.
struct FetchLog : testsupport::QuietRecordsetEvents {
    struct Entry {
        std::string name;
        int progress = 0;
        int status = 0;
        std::int32_t error = 0;
        std::thread::id thread;
    };
    std::vector<Entry> entries;
    bool complete = false;

    int WillMove(int, int& s, ado::Recordset*) override { return Log("WillMove", 0, s, nullptr); }
    int MoveComplete(int, ado::Error* e, int& s, ado::Recordset*) override { return Log("MoveComplete", 0, s, e); }
    int FetchProgress(int p, int, int& s, ado::Recordset*) override { return Log("FetchProgress", p, s, nullptr); }
    int FetchComplete(ado::Error* e, int& s, ado::Recordset*) override {
        complete = true;
        return Log("FetchComplete", 0, s, e);
    }

    // Copies the status value and reduces the Error to its number, 0 when none was passed, with
    // the calling thread.
    int Log(const char* name, int progress, int status, ado::Error* e) {
        entries.push_back({name, progress, status, e ? e->Number() : 0, std::this_thread::get_id()});
        return ado::S_OK;
    }
};

// There is no SetUp override. Each OpenAsync advises the log on its own Recordset's event point,
// and tests that open several Recordsets unadvise and reset `point_` themselves.
class AsyncFetch : public BackendTest {
protected:
    // Only a `point_` still set is unadvised. Loops reset it after their own Unadvise so nothing
    // is unadvised twice.
    void TearDown() override {
        if (point_) point_->Unadvise(cookie_);
        BackendTest::TearDown();
    }

    //! Ids 1..rows with a text and a numeric column.
    std::string Numbers(int rows) {
        const std::string t = Table("async_fetch");
        Run("create table " + t + " (id integer primary key, name varchar(20), amount " + dialect_.decimal + ")");
        // A recursive CTE yields 1..rows. Row i gets name "row i" and amount i; for rows = 3 that
        // is (1,'row 1',1), (2,'row 2',2), (3,'row 3',3).
        Run("insert into " + t +
            " (id, name, amount) with recursive n(i) as (select 1 union all select i + 1 from n "
            "where i < " +
            std::to_string(rows) + ") select i, 'row ' || i, i from n");
        return t;
    }

    //! A client cursor over `sql` opened with `fetchOption`, `log` advised.
    std::shared_ptr<ado::Recordset> OpenAsync(const std::string& sql, int fetchOption = ado::adAsyncFetch,
                                              int cacheSize = 1) {
        auto rs = std::make_shared<ado::Recordset>();
        rs->SetCursorLocation(ado::adUseClient);
        // CacheSize shapes the first read. The small-result cases show 500 making a 300-row result
        // arrive whole with Open, while the default of 1 leaves rows to the worker.
        rs->SetCacheSize(cacheSize);
        point_ = rs->FindConnectionPoint(ado::IID_RecordsetEvents);
        // Advising before Open lets the WillMove and MoveComplete raised during Open reach the
        // log.
        cookie_ = point_->Advise(&log_);
        rs->Open(core::Variant(core::Utf8ToWide(sql)),
                 core::Variant(std::static_pointer_cast<core::IInterface>(connection_)), ado::adOpenStatic,
                 ado::adLockReadOnly, int{ado::adCmdText} | fetchOption);
        return rs;
    }

    //! Processes messages until FetchComplete; false when it never came
    //! within a generous bound (a hang, not a measurement).
    bool PumpUntilComplete() {
        // A 120-second bound, twice the execute tests' bound, since a whole 30000-row fetch may
        // have to finish.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!log_.complete) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            services_.ProcessMessages();
        }
        return true;
    }

    // Column 0 is the id in every query here, read as a 64-bit integer.
    static std::int64_t Id(ado::Recordset& rs) { return rs.Fields()->Item(0)->Value().AsInt64(); }

    core::ScriptedAppServices services_;
    core::ScopedAppServices installed_{services_};
    FetchLog log_;
    std::shared_ptr<ado::IConnectionPoint> point_;
    std::uint32_t cookie_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Databases, AsyncFetch, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         adotest::BackendName);

TEST_P(AsyncFetch, OpenReturnsWithTheFirstRowsAndMovesWaitForTheRest) {
    const std::string t = Numbers(kRows);
    auto rs = OpenAsync("select id, name, amount from " + t + " order by id");

    EXPECT_EQ(rs->State(), ado::adStateOpen | ado::adStateFetching);
    // While fetching, RecordCount counts only the rows that have arrived.
    const std::int64_t early = rs->RecordCount();
    EXPECT_GE(early, ado::Recordset::kInitialFetchRows) << "the first rows came with Open";
    EXPECT_LT(early, kRows) << "the rest is still being read";
    EXPECT_EQ(Id(*rs), 1);
    EXPECT_EQ(core::WideToUtf8(rs->Fields()->Item(1)->Value().AsWideString()), "row 1");
    const core::Variant first = rs->Bookmark();
    // Moves nine rows forward from row 1, landing on id 10.
    rs->Move(9);
    const core::Variant tenth = rs->Bookmark();

    // Every row once, in order, across the chunk boundaries: the moves wait.
    rs->MoveFirst();
    std::int64_t expected = 1;
    // With blocking adAsyncFetch, MoveNext waits whenever it reaches the last row arrived. The ids
    // must still come out 1, 2, 3 and so on without a gap.
    for (; !rs->EndOfFile(); rs->MoveNext(), ++expected) {
        ASSERT_EQ(Id(*rs), expected);
        ASSERT_EQ(rs->Fields()->Item(2)->Value().AsInt64(), expected);
    }
    // The loop increments once more on leaving, so a complete pass ends at kRows + 1.
    EXPECT_EQ(expected, kRows + 1);
    EXPECT_EQ(rs->State(), ado::adStateOpen) << "every row is in";
    EXPECT_EQ(rs->RecordCount(), kRows);

    // Bookmarks taken before the rest arrived still name their rows.
    rs->SetBookmark(tenth);
    EXPECT_EQ(Id(*rs), 10);
    rs->SetBookmark(first);
    EXPECT_EQ(Id(*rs), 1);
    // Bookmarks of the early rows still compare by row order once the rest has arrived.
    EXPECT_EQ(rs->CompareBookmarks(first, tenth), ado::adCompareLessThan);
}

TEST_P(AsyncFetch, WideRowsArriveWholeAcrossChunksThatSplitARowArray) {
    // Rows this wide go in row arrays of fewer than 1024 rows, so a chunk
    // ends inside an array and the next one must go on from the row after.
    constexpr int kWideRows = 6000;
    // Each round-trip of 6000 rows of up to 3000 characters exercises chunks that end partway
    // through a row array.
    const std::string t = Table("async_wide");
    Run("create table " + t + " (id integer primary key, note varchar(3000))");
    Run("insert into " + t + " (id, note) with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
        std::to_string(kWideRows) + ") select i, 'note ' || i from n");
    auto rs = OpenAsync("select id, note from " + t + " order by id");
    std::int64_t expected = 1;
    for (; !rs->EndOfFile(); rs->MoveNext(), ++expected) {
        ASSERT_EQ(Id(*rs), expected);
        ASSERT_EQ(core::WideToUtf8(rs->Fields()->Item(1)->Value().AsWideString()), "note " + std::to_string(expected));
    }
    EXPECT_EQ(expected, kWideRows + 1);
}

TEST_P(AsyncFetch, JumpsPastTheRowsReadWaitForThem) {
    const std::string t = Numbers(kRows);
    struct Jump {
        const char* label;
        std::function<void(ado::Recordset&)> move;
        std::int64_t id;
    };
    // Each target lies beyond the first rows. Move(20000) from id 1 reaches 20001. Position 25000
    // is id 25000. Move(15000) from the current bookmark reaches 15001. Move(-1) from the last row
    // reaches kRows - 1, which is 29999.
    const Jump jumps[] = {
        {"MoveLast", [](ado::Recordset& rs) { rs.MoveLast(); }, kRows},
        {"Move", [](ado::Recordset& rs) { rs.Move(20000); }, 20001},
        {"AbsolutePosition", [](ado::Recordset& rs) { rs.SetAbsolutePosition(25000); }, 25000},
        {"Move from a bookmark", [](ado::Recordset& rs) { rs.Move(15000, rs.Bookmark()); }, 15001},
        {"Move from the last row",
         [](ado::Recordset& rs) { rs.Move(-1, core::Variant(static_cast<std::int32_t>(ado::adBookmarkLast))); },
         kRows - 1},
    };
    // Each jump uses a fresh Recordset, so it starts while fetching is still in progress.
    for (const Jump& jump : jumps) {
        auto rs = OpenAsync("select id from " + t + " order by id");
        ASSERT_NE(rs->State() & ado::adStateFetching, 0) << jump.label;
        jump.move(*rs);
        EXPECT_EQ(Id(*rs), jump.id) << jump.label;
        rs->Close();
        // Unadvised and reset here so the next OpenAsync advises anew and TearDown does not touch
        // this closed Recordset's point.
        point_->Unadvise(cookie_);
        point_.reset();
    }
}

TEST_P(AsyncFetch, NonBlockingMovesPastTheRowsReadLandOnEOFAndStayThere) {
    const std::string t = Numbers(kRows);
    // Non-blocking mode: moves never wait for rows the worker has not delivered.
    auto rs = OpenAsync("select id from " + t + " order by id", ado::adAsyncFetchNonBlocking);
    ASSERT_EQ(rs->State(), ado::adStateOpen | ado::adStateFetching);

    // Asks for row 15001 while far fewer rows have arrived, so the view lands on EOF.
    rs->Move(kRows / 2);
    EXPECT_TRUE(rs->EndOfFile()) << "the row is not read yet and the move does not wait";
    const std::int64_t seen = rs->RecordCount();  // takes the rows that arrived meanwhile
    EXPECT_LT(seen, kRows);
    EXPECT_TRUE(rs->EndOfFile()) << "rows arriving later do not put the view back on a row";

    rs->MoveLast();
    // Ids run 1..n in order, so the last row read so far has an id equal to its position.
    EXPECT_EQ(Id(*rs), rs->AbsolutePosition()) << "the last row read so far";

    rs->SetAbsolutePosition(kRows);
    // Either outcome passes, since the worker may or may not have reached the last row by now.
    EXPECT_TRUE(rs->EndOfFile() || Id(*rs) == kRows) << "EOF while the row is not read yet";

    ASSERT_TRUE(PumpUntilComplete());
    EXPECT_EQ(rs->RecordCount(), kRows);
    rs->MoveLast();
    EXPECT_EQ(Id(*rs), kRows);
    rs->MoveFirst();
    EXPECT_EQ(Id(*rs), 1);
}

TEST_P(AsyncFetch, EventsArriveOnTheOwningThreadInOrder) {
    const std::string t = Numbers(kRows);
    auto rs = OpenAsync("select id, name from " + t + " order by id");
    // Open itself raises WillMove and MoveComplete synchronously, before any message processing.
    ASSERT_GE(log_.entries.size(), 2u);
    EXPECT_EQ(log_.entries[0].name, "WillMove");
    EXPECT_EQ(log_.entries[1].name, "MoveComplete");
    EXPECT_FALSE(log_.complete) << "FetchComplete waits for message processing";

    ASSERT_TRUE(PumpUntilComplete());
    const auto& entries = log_.entries;
    EXPECT_EQ(entries.back().name, "FetchComplete");
    EXPECT_EQ(entries.back().status, ado::adStatusOK);
    EXPECT_EQ(entries.back().error, 0);
    int progress = 0;
    bool anyProgress = false;
    // Every entry between the two Open events and FetchComplete must be a FetchProgress with a
    // strictly growing row count no greater than kRows.
    for (std::size_t i = 2; i + 1 < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, "FetchProgress") << i;
        EXPECT_GT(entries[i].progress, progress) << "the count of rows read grows";
        EXPECT_LE(entries[i].progress, kRows);
        progress = entries[i].progress;
        anyProgress = true;
    }
    EXPECT_TRUE(anyProgress);
    for (const auto& e : entries) EXPECT_EQ(e.thread, std::this_thread::get_id()) << e.name;
    EXPECT_EQ(rs->State(), ado::adStateOpen);
    EXPECT_EQ(rs->RecordCount(), kRows);
}

TEST_P(AsyncFetch, CancelStopsTheFetchAndKeepsTheRowsRead) {
    const std::string t = Numbers(kRows);
    auto rs = OpenAsync("select id from " + t + " order by id");
    ASSERT_EQ(rs->State(), ado::adStateOpen | ado::adStateFetching);
    // Cancel stops the worker but keeps the Recordset open, dropping only adStateFetching.
    rs->Cancel();
    EXPECT_EQ(rs->State(), ado::adStateOpen);
    ASSERT_TRUE(log_.complete) << "FetchComplete comes with the cancel";
    EXPECT_EQ(log_.entries.back().name, "FetchComplete");
    EXPECT_EQ(log_.entries.back().status, ado::adStatusErrorsOccurred);
    EXPECT_EQ(log_.entries.back().error, ado::adErrOperationCancelled);

    const std::int64_t kept = rs->RecordCount();
    EXPECT_GE(kept, ado::Recordset::kInitialFetchRows);
    EXPECT_LT(kept, kRows);
    for (int i = 0; i < 3; ++i) services_.ProcessMessages();  // late news from the worker changes nothing
    EXPECT_EQ(rs->RecordCount(), kept);
    rs->MoveLast();
    // The kept rows are a gap-free prefix, so the last id equals the count kept.
    EXPECT_EQ(Id(*rs), kept) << "the rows read are the first ones, none missing";
    EXPECT_EQ(Raised([&] { rs->Cancel(); }).ErrorCode(), ado::adErrIllegalOperation) << "nothing left to cancel";
}

TEST_P(AsyncFetch, ClosingDuringTheFetchStopsTheWorker) {
    const std::string t = Numbers(kRows);
    struct Ending {
        const char* label;
        std::function<void(std::shared_ptr<ado::Recordset>&, ado::Connection&)> end;
    };
    const Ending endings[] = {
        {"Recordset.Close", [](std::shared_ptr<ado::Recordset>& rs, ado::Connection&) { rs->Close(); }},
        {"the last reference dropped", [](std::shared_ptr<ado::Recordset>& rs, ado::Connection&) { rs.reset(); }},
        {"Connection.Close", [](std::shared_ptr<ado::Recordset>&, ado::Connection& c) { c.Close(); }},
        {"Requery", [](std::shared_ptr<ado::Recordset>& rs, ado::Connection&) { rs->Requery(); }},
    };
    for (const Ending& ending : endings) {
        // After the Connection.Close ending, the next round needs the connection open again.
        if (connection_->State() != ado::adStateOpen) connection_->Open(connectionString_);
        auto rs = OpenAsync("select id, name from " + t + " order by id");
        ASSERT_EQ(rs->State(), ado::adStateOpen | ado::adStateFetching) << ending.label;
        ending.end(rs, *connection_);
        // Requery reruns the query. After it the Recordset is open again at row 1 and, through
        // MoveLast, must reach every row.
        if (rs && std::string(ending.label) == "Requery") {
            // Tests only the adStateOpen bit, since the requeried Recordset may be fetching again.
            EXPECT_NE(rs->State() & ado::adStateOpen, 0) << ending.label;
            EXPECT_EQ(Id(*rs), 1) << ending.label;
            rs->MoveLast();
            EXPECT_EQ(Id(*rs), kRows) << ending.label;
        } else if (rs) {
            EXPECT_EQ(rs->State(), ado::adStateClosed) << ending.label;
        }
        if (point_) point_->Unadvise(cookie_);
        point_.reset();
        rs.reset();
        services_.ProcessMessages();  // news posted before the end finds nothing to do
    }
    // Reopens in case the last ending closed the connection, then checks it still runs statements.
    if (connection_->State() != ado::adStateOpen) connection_->Open(connectionString_);
    EXPECT_EQ(Scalar("select count(*) from " + t).AsInt64(), kRows) << "the connection goes on working";
}

TEST_P(AsyncFetch, OperationsOnEveryRowWaitAndClonesSeeTheRowsArrive) {
    const std::string t = Numbers(kRows);
    struct Operation {
        const char* label;
        std::function<void(ado::Recordset&)> run;
        std::int64_t count;  //!< RecordCount after it
        std::int64_t id;  //!< the row it leaves current
    };
    // Filter "id > 29990" keeps ids 29991..30000, which is 10 rows starting at 29991. The
    // descending sort puts id 30000 first. Find stops on 29999 and keeps every row.
    const Operation operations[] = {
        {"Sort",
         [](ado::Recordset& rs) {
             rs.SetSort(u"id DESC");
             rs.MoveFirst();
         },
         kRows, kRows},
        {"Filter", [](ado::Recordset& rs) { rs.SetFilter(core::Variant(u"id > 29990")); }, 10, 29991},
        {"Find", [](ado::Recordset& rs) { rs.Find(u"id = 29999"); }, kRows, 29999},
    };
    for (const Operation& op : operations) {
        // Non-blocking, so any waiting observed comes from Sort, Filter or Find themselves rather
        // than from a move.
        auto rs = OpenAsync("select id, name from " + t + " order by id", ado::adAsyncFetchNonBlocking);
        ASSERT_NE(rs->State() & ado::adStateFetching, 0) << op.label;
        op.run(*rs);
        // A state of exactly adStateOpen means fetching has finished, so the operation waited for
        // all rows.
        EXPECT_EQ(rs->State(), ado::adStateOpen) << op.label << ": it waited for every row";
        EXPECT_EQ(rs->RecordCount(), op.count) << op.label;
        EXPECT_EQ(Id(*rs), op.id) << op.label;
        point_->Unadvise(cookie_);
        point_.reset();
    }

    auto rs = OpenAsync("select id, name from " + t + " order by id");
    // The clone starts while the original is still fetching, sharing that fetch.
    auto clone = rs->Clone();
    EXPECT_NE(clone->State() & ado::adStateFetching, 0) << "the clone shares the fetch";
    clone->MoveLast();
    EXPECT_EQ(Id(*clone), kRows) << "the clone waits for the rows too";
    // The rows the clone waited for are the original's too, so the original also counts every row
    // while staying on row 1.
    EXPECT_EQ(rs->State(), ado::adStateOpen) << "the rows the clone waited for are the original's";
    EXPECT_EQ(rs->RecordCount(), kRows);
    EXPECT_EQ(Id(*rs), 1) << "each keeps its own position";
}

TEST_P(AsyncFetch, TheConnectionTakesOtherCommandsDuringTheFetch) {
    const std::string t = Numbers(kRows);
    // The SQLite driver steps through the rows as they are fetched only with StepAPI=1.
    if (!IsPostgres()) {
        // The new connection replaces the fixture's own for the rest of the test. The table made
        // earlier is still reached through the same connection string.
        connection_ = std::make_shared<ado::Connection>();
        connection_->Open(connectionString_ + u";StepAPI=1");
    }
    auto rs = OpenAsync("select id, name from " + t + " order by id");
    ASSERT_EQ(rs->State(), ado::adStateOpen | ado::adStateFetching);
    // A separate statement runs to completion while the fetch is still in progress.
    EXPECT_EQ(Scalar("select count(*) from " + t).AsInt64(), kRows);
    rs->MoveLast();
    EXPECT_EQ(Id(*rs), kRows);
}

TEST_P(AsyncFetch, AFailureOfTheWorkerReachesFetchCompleteAndErrors) {
    // Id 20000 lies beyond the rows read with Open, so the failure happens in the worker, not in
    // Open.
    constexpr int kBad = 20000;
    const std::string t = Numbers(kRows);
    std::string sql;
    if (IsPostgres()) {
        // A NaN numeric, which no ADO decimal holds: the worker's conversion fails.
        Run("update " + t + " set amount = 'NaN' where id = " + std::to_string(kBad));
        sql = "select id, amount from " + t + " order by id";
    } else {
        // SQLite reports an integer overflow when it steps onto the row; the
        // driver steps row by row only with StepAPI=1.
        connection_ = std::make_shared<ado::Connection>();
        connection_->Open(connectionString_ + u";StepAPI=1");
        sql = "select id, case when id = " + std::to_string(kBad) +
            " then abs(-9223372036854775807 - 1) else id end from " + t + " order by id";
    }
    auto rs = OpenAsync(sql);
    ASSERT_EQ(rs->State(), ado::adStateOpen | ado::adStateFetching);
    ASSERT_TRUE(PumpUntilComplete());
    const auto& complete = log_.entries.back();
    EXPECT_EQ(complete.status, ado::adStatusErrorsOccurred);
    EXPECT_NE(complete.error, 0);
    bool inErrors = false;
    // Any Errors item with the number FetchComplete carried counts.
    for (const auto& e : connection_->Errors()->Items()) inErrors = inErrors || e->Number() == complete.error;
    EXPECT_TRUE(inErrors) << "the connection's Errors holds the failure";

    EXPECT_EQ(rs->State(), ado::adStateOpen);
    const std::int64_t kept = rs->RecordCount();
    EXPECT_GE(kept, ado::Recordset::kInitialFetchRows);
    // Rows from the failing chunk onward are not kept, so fewer than 20000 remain.
    EXPECT_LT(kept, kBad);
    rs->MoveLast();
    EXPECT_EQ(Id(*rs), kept) << "the rows before the failing chunk stay usable";
    rs->MoveFirst();
    // Column 1 holds the amount on PostgreSQL and the CASE result on SQLite; both give 1 for row
    // 1.
    EXPECT_EQ(rs->Fields()->Item(1)->Value().AsInt64(), 1);
}

TEST_P(AsyncFetch, SmallResultsAndLimitsEndWithOpen) {
    const std::string t = Numbers(300);
    struct Case {
        const char* label;
        int cacheSize;
        std::int64_t maxRecords;
        std::int64_t rows;
        bool fetching;
    };
    // `fetching` says whether rows remain after Open. It is true only when the row limit, or all
    // 300 rows, exceed the first read.
    const Case cases[] = {
        {"every row fits the first read", 500, 0, 300, false},
        {"MaxRecords within the first read", 1, 20, 20, false},
        {"MaxRecords past the first read", 1, 280, 280, true},
        {"the rest in the background", 1, 0, 300, true},
    };
    for (const Case& c : cases) {
        // A fresh log per case, so `complete` starts false.
        log_ = FetchLog();
        auto rs = std::make_shared<ado::Recordset>();
        rs->SetCursorLocation(ado::adUseClient);
        rs->SetCacheSize(c.cacheSize);
        rs->SetMaxRecords(c.maxRecords);
        // A local point and cookie, unadvised at the end of each case, leave `point_` unset for
        // TearDown.
        auto point = rs->FindConnectionPoint(ado::IID_RecordsetEvents);
        const auto cookie = point->Advise(&log_);
        rs->Open(core::Variant(core::Utf8ToWide("select id from " + t + " order by id")),
                 core::Variant(std::static_pointer_cast<core::IInterface>(connection_)), ado::adOpenStatic,
                 ado::adLockReadOnly, int{ado::adCmdText} | ado::adAsyncFetch);
        // FetchComplete has already come with Open exactly when Open delivered every row.
        EXPECT_EQ(log_.complete, !c.fetching) << c.label << ": FetchComplete with Open when every row came";
        // Returns at once when Open already completed the fetch.
        ASSERT_TRUE(PumpUntilComplete()) << c.label;
        EXPECT_EQ(rs->RecordCount(), c.rows) << c.label;
        rs->MoveLast();
        EXPECT_EQ(Id(*rs), c.rows) << c.label;
        point->Unadvise(cookie);
    }
}

}  // namespace
