// Recordset events: which operation fires which event with which reason,
// the status protocol (cancel, can't deny, unwanted per reason and sink),
// fetch progress, the end of a server cursor's rows, and advise cookies.
// Every body runs on SQLite and on PostgreSQL.
#include "DatabaseBackends.h"

#include "platform/ado/AdoObjects.h"
#include "platform/ado/Errors.h"
#include "platform/ado/Recordset.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ado;
using adotest::Backend;
using adotest::Raised;
using core::Variant;

//! A recordset event sink that logs each event and can steer its status.
struct RecordsetRecorder : RecordsetEvents {
    // One logged event. Equality compares only name, reason, status and error, so expected lists
    // built with Ev match regardless of progress, maxProgress or count.
    struct Entry {
        std::string name;
        int reason = 0;  //!< 0 for events without one
        int status = 0;  //!< as the event arrived
        // Number() of the Error handed to a Complete event, or 0 when the event got none.
        std::int32_t error = 0;
        // progress and maxProgress come from FetchProgress; count holds the number argument of the
        // field and record change events.
        int progress = 0, maxProgress = 0, count = 0;

        bool operator==(const Entry& o) const {
            return name == o.name && reason == o.reason && status == o.status && error == o.error;
        }
    };
    // Events pile up in arrival order, across every event kind, until Take empties the log.
    std::vector<Entry> entries;
    //! Leaves the status each event answers (e.g. adStatusCancel).
    std::function<void(const Entry&, int& status)> answer;
    // When set, Log throws only after logging and after answer has written its status, which tests
    // whether a status from a throwing sink is obeyed.
    bool throwInside = false;
    //! What EndOfRecordset sets the more-data flag to.
    bool moreData = false;

    // The status is stored as it arrived, before answer may overwrite it, so expected entries show
    // what the Recordset sent, never the sink's reply.
    int Log(Entry e, Error* error, int& status) {
        e.status = status;
        e.error = error ? error->Number() : 0;
        entries.push_back(e);
        if (answer) answer(e, status);
        if (throwInside) throw std::runtime_error("sink failure");
        return S_OK;
    }
    // Hands back the log and leaves it empty, so each check sees only the events since the
    // previous Take.
    std::vector<Entry> Take() { return std::exchange(entries, {}); }

    // Aggregate order is name, reason, status, error, progress, maxProgress, count: n lands in
    // count, and the 0 given for status is replaced in Log.
    int WillChangeField(int n, const Variant&, int& s, Recordset*) override {
        return Log({"WillChangeField", 0, 0, 0, 0, 0, n}, nullptr, s);
    }
    int FieldChangeComplete(int n, const Variant&, Error* e, int& s, Recordset*) override {
        return Log({"FieldChangeComplete", 0, 0, 0, 0, 0, n}, e, s);
    }
    // r goes to reason and n to count; status is again filled in by Log.
    int WillChangeRecord(int r, int n, int& s, Recordset*) override {
        return Log({"WillChangeRecord", r, 0, 0, 0, 0, n}, nullptr, s);
    }
    int RecordChangeComplete(int r, int n, Error* e, int& s, Recordset*) override {
        return Log({"RecordChangeComplete", r, 0, 0, 0, 0, n}, e, s);
    }
    int WillChangeRecordset(int r, int& s, Recordset*) override { return Log({"WillChangeRecordset", r}, nullptr, s); }
    int RecordsetChangeComplete(int r, Error* e, int& s, Recordset*) override {
        return Log({"RecordsetChangeComplete", r}, e, s);
    }
    int WillMove(int r, int& s, Recordset*) override { return Log({"WillMove", r}, nullptr, s); }
    int MoveComplete(int r, Error* e, int& s, Recordset*) override { return Log({"MoveComplete", r}, e, s); }
    // The flag is written before logging, so it is returned even if answer or throwInside then
    // interferes.
    int EndOfRecordset(bool& more, int& s, Recordset*) override {
        more = moreData;
        return Log({"EndOfRecordset"}, nullptr, s);
    }
    // p and m fill progress and maxProgress; reason, status and error start at 0.
    int FetchProgress(int p, int m, int& s, Recordset*) override {
        return Log({"FetchProgress", 0, 0, 0, p, m}, nullptr, s);
    }
    int FetchComplete(Error* e, int& s, Recordset*) override { return Log({"FetchComplete"}, e, s); }
};

// Lets gtest print entries when a vector comparison fails; the error is shown in hex and the
// stream is switched back to decimal for later output.
std::ostream& operator<<(std::ostream& os, const RecordsetRecorder::Entry& e) {
    return os << e.name << "(reason " << e.reason << ", status " << e.status << ", error " << std::hex << e.error
              << std::dec << ")";
}

using E = RecordsetRecorder::Entry;
// Builds an expected entry: no reason means 0 and the default status is adStatusOK, the values
// plain events arrive with.
E Ev(std::string name, int reason = 0, int status = adStatusOK, std::int32_t error = 0) {
    return {std::move(name), reason, status, error};
}

//! Advises a sink on a Recordset for the scope of the object.
class Advised {
public:
    // point_ is declared before cookie_, so it is initialised first and cookie_'s initialiser can
    // call Advise on it.
    Advised(Recordset& rs, RecordsetRecorder& sink)
        : point_(rs.FindConnectionPoint(IID_RecordsetEvents)), cookie_(point_->Advise(&sink)) {}
    // Tests declare the sink before its Advised, so this runs first on scope exit and the sink is
    // detached before it is destroyed.
    ~Advised() { point_->Unadvise(cookie_); }

private:
    std::shared_ptr<IConnectionPoint> point_;
    std::uint32_t cookie_;
};

// Parameterised by backend; Table, Run, connection_ and the dialect come from BackendTest.
class RecordsetEventsTest : public adotest::BackendTest {
protected:
    //! Ids 1..rows in a table of this test.
    std::string Numbers(int rows) {
        // Table gives a name for this test's own table.
        const std::string t = Table("ev_numbers");
        Run("create table " + t + " (id integer primary key, name varchar(20))");
        // A recursive CTE generates 1..rows, each row named 'row'; with rows = 3 the ids are 1, 2
        // and 3.
        Run("insert into " + t +
            " (id, name) with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
            std::to_string(rows) + ") select i, 'row' from n");
        return t;
    }

    //! A closed Recordset with `sink` advised; opened by Open() below.
    std::shared_ptr<Recordset> Make(int location) {
        auto rs = std::make_shared<Recordset>();
        // Only the cursor location is set; each test advises its sink before calling Open, so the
        // events of Open itself are logged.
        rs->SetCursorLocation(location);
        return rs;
    }

    void Open(Recordset& rs, const std::string& sql) {
        // Passes the fixture's connection wrapped as an IInterface Variant, leaves cursor and lock
        // type unspecified and treats the source as SQL text.
        rs.Open(Variant(core::Utf8ToWide(sql)), Variant(std::static_pointer_cast<core::IInterface>(connection_)),
                adOpenUnspecified, adLockUnspecified, adCmdText);
    }

    // Reads the id column of the current row; this raises when there is no current record.
    static int Id(Recordset& rs) { return rs.Fields()->Item(u"id")->Value().AsInteger(); }
};
// Every test body runs once per backend listed here.
INSTANTIATE_TEST_SUITE_P(Databases, RecordsetEventsTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         adotest::BackendName);

TEST_P(RecordsetEventsTest, EachMoveFiresWillMoveAndMoveCompleteWithItsReason) {
    const std::string t = Numbers(6);
    auto rs = Make(adUseClient);
    RecordsetRecorder sink;
    Advised advised(*rs, sink);
    Open(*rs, "select id from " + t + " order by id");
    // Drops the events fired by Open so only the moves below are checked.
    sink.Take();

    struct Case {
        const char* what;
        std::function<void(Recordset&)> op;
        int reason;
        int idAfter;
    };
    // Moving to position 3 to take its bookmark fires move events itself, hence the second Take
    // below.
    const Variant third = [&] {
        rs->SetAbsolutePosition(3);
        return rs->Bookmark();
    }();
    sink.Take();
    // Cases run in order, each starting where the last one left: 1, 2, 6, 5, 3, then Move(1) from
    // the first row gives 2, the bookmark 3, position 5, a backward Find from 5 gives 4, and
    // filter id > 3 keeps 4..6 and lands on 4.
    const std::vector<Case> cases = {
        {"MoveFirst", [](Recordset& r) { r.MoveFirst(); }, adRsnMoveFirst, 1},
        {"MoveNext", [](Recordset& r) { r.MoveNext(); }, adRsnMoveNext, 2},
        {"MoveLast", [](Recordset& r) { r.MoveLast(); }, adRsnMoveLast, 6},
        {"MovePrevious", [](Recordset& r) { r.MovePrevious(); }, adRsnMovePrevious, 5},
        {"Move", [](Recordset& r) { r.Move(-2); }, adRsnMove, 3},
        {"Move from a start", [](Recordset& r) { r.Move(1, Variant(static_cast<std::int32_t>(adBookmarkFirst))); },
         adRsnMove, 2},
        {"Bookmark", [&](Recordset& r) { r.SetBookmark(third); }, adRsnMove, 3},
        {"AbsolutePosition", [](Recordset& r) { r.SetAbsolutePosition(5); }, adRsnMove, 5},
        {"Find", [](Recordset& r) { r.Find(u"id = 4", 0, adSearchBackward); }, adRsnMove, 4},
        {"Filter", [](Recordset& r) { r.SetFilter(Variant(u"id > 3")); }, adRsnMove, 4},
    };
    for (const Case& c : cases) {
        c.op(*rs);
        // Each positioning call, including bookmark, position, Find and Filter, fires exactly one
        // Will/Complete pair with its reason.
        EXPECT_EQ(sink.Take(), (std::vector<E>{Ev("WillMove", c.reason), Ev("MoveComplete", c.reason)})) << c.what;
        EXPECT_EQ(Id(*rs), c.idAfter) << c.what;
    }
    // Sort keeps the current row: no move.
    rs->SetSort(u"id desc");
    EXPECT_TRUE(sink.Take().empty());
}

TEST_P(RecordsetEventsTest, PassingTheLastRowFiresEndOfRecordsetInsideTheMove) {
    const std::string t = Numbers(2);
    // Each location gets a fresh recordset, sink and advise.
    for (int location : {adUseClient, adUseServer}) {
        auto rs = Make(location);
        RecordsetRecorder sink;
        Advised advised(*rs, sink);
        Open(*rs, "select id from " + t + " order by id");
        sink.Take();
        // From row 1 to row 2 there is still a row, so no end event.
        rs->MoveNext();
        EXPECT_EQ(sink.Take(), (std::vector<E>{Ev("WillMove", adRsnMoveNext), Ev("MoveComplete", adRsnMoveNext)}))
            << location;
        sink.moreData = true;  // nothing can come from a sink: still the end
        rs->MoveNext();
        // Stepping past row 2 fires EndOfRecordset between the Will and Complete events of the
        // same move.
        EXPECT_EQ(
            sink.Take(),
            (std::vector<E>{Ev("WillMove", adRsnMoveNext), Ev("EndOfRecordset"), Ev("MoveComplete", adRsnMoveNext)}))
            << location;
        EXPECT_TRUE(rs->EndOfFile());
        // At EOF a further MoveNext fails: the Complete event carries the error, no end again.
        EXPECT_EQ(Raised([&] { rs->MoveNext(); }).ErrorCode(), adErrNoCurrentRecord);
        EXPECT_EQ(sink.Take(),
                  (std::vector<E>{Ev("WillMove", adRsnMoveNext),
                                  Ev("MoveComplete", adRsnMoveNext, adStatusErrorsOccurred, adErrNoCurrentRecord)}))
            << location;
    }
}

TEST_P(RecordsetEventsTest, ServerCursorRefusingBackwardMovesReportsTheErrorInMoveComplete) {
    auto rs = Make(adUseServer);
    RecordsetRecorder sink;
    Advised advised(*rs, sink);
    // Numbers(3) creates the table here, after the sink is advised but before Open.
    Open(*rs, "select id from " + Numbers(3) + " order by id");
    // A server cursor reads rows as it goes: no fetch events, only the move onto the first row.
    EXPECT_EQ(sink.Take(),
              (std::vector<E>{Ev("WillMove", adRsnMove, adStatusCantDeny), Ev("MoveComplete", adRsnMove)}));
    // The server cursor still reports that it sends notifications.
    EXPECT_TRUE(rs->Supports(adNotify));
    rs->MoveNext();
    sink.Take();
    // A backward step from row 2 is refused by the server cursor.
    EXPECT_EQ(Raised([&] { rs->MovePrevious(); }).ErrorCode(), DB_E_CANTFETCHBACKWARDS);
    EXPECT_EQ(sink.Take(),
              (std::vector<E>{Ev("WillMove", adRsnMovePrevious),
                              Ev("MoveComplete", adRsnMovePrevious, adStatusErrorsOccurred, DB_E_CANTFETCHBACKWARDS)}));
    // The refused move leaves the cursor on row 2.
    EXPECT_EQ(Id(*rs), 2);
}

TEST_P(RecordsetEventsTest, CancelInAWillEventStopsTheOperationWithAdosError) {
    const std::string t = Numbers(4);
    auto rs = Make(adUseClient);
    RecordsetRecorder sink;
    Advised advised(*rs, sink);
    Open(*rs, "select id, name from " + t + " order by id");
    // Cancels every event whose name starts with Will; it is set after Open so opening itself is
    // not cancelled.
    sink.answer = [](const E& e, int& status) {
        if (e.name.rfind("Will", 0) == 0) status = adStatusCancel;
    };
    sink.Take();

    // Raised runs the call and returns the error it raised.
    const auto cancelled = Raised([&] { rs->MoveLast(); });
    EXPECT_EQ(cancelled.ErrorCode(), adErrOperationCancelled);
    EXPECT_EQ(sink.Take(),
              (std::vector<E>{Ev("WillMove", adRsnMoveLast),
                              Ev("MoveComplete", adRsnMoveLast, adStatusErrorsOccurred, adErrOperationCancelled)}));
    // The cancelled MoveLast leaves the cursor on row 1.
    EXPECT_EQ(Id(*rs), 1);

    // A cancelled filter leaves the rows as they were.
    EXPECT_EQ(Raised([&] { rs->SetFilter(Variant(u"id = 3")); }).ErrorCode(), adErrOperationCancelled);
    EXPECT_EQ(rs->RecordCount(), 4);
    EXPECT_EQ(rs->Filter().AsInteger(), adFilterNone);
    sink.Take();

    // A cancelled Requery keeps the rows it had, although the table changed.
    Run("delete from " + t + " where id = 4");
    EXPECT_EQ(Raised([&] { rs->Requery(); }).ErrorCode(), adErrOperationCancelled);
    EXPECT_EQ(
        sink.Take(),
        (std::vector<E>{Ev("WillChangeRecordset", adRsnRequery),
                        Ev("RecordsetChangeComplete", adRsnRequery, adStatusErrorsOccurred, adErrOperationCancelled)}));
    EXPECT_EQ(rs->State(), adStateOpen);
    // Still 4 rows: the cancelled Requery fetched nothing.
    EXPECT_EQ(rs->RecordCount(), 4);

    // Close cannot be refused: it says so, and a cancel answer is ignored.
    rs->Close();
    EXPECT_EQ(rs->State(), adStateClosed);
    EXPECT_EQ(sink.Take(),
              (std::vector<E>{Ev("WillChangeRecordset", adRsnClose, adStatusCantDeny),
                              Ev("RecordsetChangeComplete", adRsnClose)}));
}

TEST_P(RecordsetEventsTest, RequeryResyncAndCloseFireRecordsetChangesAroundTheirWork) {
    const std::string t = Numbers(3);
    auto rs = Make(adUseClient);
    RecordsetRecorder sink;
    Advised advised(*rs, sink);
    Open(*rs, "select id, name from " + t + " order by id");
    // On a client cursor Open fetches all rows first, then moves onto the first one with a move it
    // cannot deny.
    EXPECT_EQ(sink.Take(),
              (std::vector<E>{Ev("FetchComplete"), Ev("WillMove", adRsnMove, adStatusCantDeny),
                              Ev("MoveComplete", adRsnMove)}));

    // Adds a fourth row so that Requery has something new to fetch.
    Run("insert into " + t + " values (10, 'ten')");
    std::int64_t countSeenInComplete = -1;
    sink.answer = [&](const E& e, int&) {
        // Samples RecordCount from inside the Complete event to show the fetch has already
        // finished by then.
        if (e.name == "RecordsetChangeComplete" && e.reason == adRsnRequery) countSeenInComplete = rs->RecordCount();
    };
    rs->Requery();
    EXPECT_EQ(countSeenInComplete, 4);  // the new rows are there when the Complete event comes
    EXPECT_EQ(
        sink.Take(),
        (std::vector<E>{Ev("WillChangeRecordset", adRsnRequery), Ev("WillMove", adRsnRequery), Ev("FetchComplete"),
                        Ev("MoveComplete", adRsnRequery), Ev("RecordsetChangeComplete", adRsnRequery)}));

    Run("update " + t + " set name = 'changed' where id = 1");
    // Resync rereads the rows; the cursor is on row 1, so its new name shows.
    rs->Resync();
    EXPECT_EQ(rs->Fields()->Item(u"name")->Value().AsWideString(), u"changed");
    EXPECT_EQ(sink.Take(),
              (std::vector<E>{Ev("WillChangeRecordset", adRsnResynch), Ev("RecordsetChangeComplete", adRsnResynch)}));

    // A failing Resync (rows of no keyed table) reports its error in the Complete event.
    rs->Close();
    sink.Take();
    // Without the key column Resync cannot work; the test takes whatever error it raised and
    // expects the same code in the Complete event.
    Open(*rs, "select name from " + t);
    sink.Take();
    const auto failed = Raised([&] { rs->Resync(); });
    EXPECT_EQ(
        sink.Take(),
        (std::vector<E>{Ev("WillChangeRecordset", adRsnResynch),
                        Ev("RecordsetChangeComplete", adRsnResynch, adStatusErrorsOccurred, failed.ErrorCode())}));
}

TEST_P(RecordsetEventsTest, FetchProgressCountsTheRowsReadUpToMaxRecords) {
    // 20000 rows so that fetching spans at least two progress events.
    const std::string t = Numbers(20000);
    // 0 means no row limit, and each progress event then reports -1 as its maximum.
    for (std::int64_t maxRecords : {0, 15000}) {
        auto rs = Make(adUseClient);
        rs->SetMaxRecords(maxRecords);
        RecordsetRecorder sink;
        Advised advised(*rs, sink);
        Open(*rs, "select id, name from " + t + " order by id");
        const auto entries = sink.Take();
        const std::int64_t rows = maxRecords > 0 ? maxRecords : 20000;
        ASSERT_EQ(rs->RecordCount(), rows);
        int last = 0, progressEvents = 0;
        for (const auto& e : entries) {
            if (e.name != "FetchProgress") continue;
            ++progressEvents;
            // Progress only rises and never passes the rows fetched.
            EXPECT_GT(e.progress, last);
            EXPECT_LE(e.progress, rows);
            EXPECT_EQ(e.maxProgress, maxRecords > 0 ? maxRecords : -1);
            last = e.progress;
        }
        EXPECT_GE(progressEvents, 2) << maxRecords;
        ASSERT_GE(entries.size(), 3u);
        // Open ends with FetchComplete, WillMove and MoveComplete, so the third entry from the end
        // is FetchComplete.
        EXPECT_EQ(entries[entries.size() - 3], Ev("FetchComplete")) << maxRecords;
    }
}

TEST_P(RecordsetEventsTest, UnwantedStopsOneEventForOneReasonAndOneSinkUntilTheNextOpen) {
    const std::string t = Numbers(5);
    auto rs = Make(adUseClient);
    RecordsetRecorder picky, keen;
    // Two sinks on one recordset; picky's refusal must not affect keen.
    Advised first(*rs, picky);
    Advised second(*rs, keen);
    Open(*rs, "select id from " + t + " order by id");
    // Picky refuses only MoveComplete for the MoveNext reason.
    picky.answer = [](const E& e, int& status) {
        if (e.name == "MoveComplete" && e.reason == adRsnMoveNext) status = adStatusUnwantedEvent;
    };
    picky.Take();
    keen.Take();
    rs->MoveNext();
    // The first MoveNext is heard in full; after picky's refusal the second delivers only WillMove
    // to picky, while MoveFirst, a different reason, still reaches it.
    rs->MoveNext();
    rs->MoveFirst();
    EXPECT_EQ(
        picky.Take(),
        (std::vector<E>{Ev("WillMove", adRsnMoveNext), Ev("MoveComplete", adRsnMoveNext), Ev("WillMove", adRsnMoveNext),
                        Ev("WillMove", adRsnMoveFirst), Ev("MoveComplete", adRsnMoveFirst)}));
    // The other sink hears everything, and the status it gets is not the refusal.
    EXPECT_EQ(keen.Take(),
              (std::vector<E>{Ev("WillMove", adRsnMoveNext), Ev("MoveComplete", adRsnMoveNext),
                              Ev("WillMove", adRsnMoveNext), Ev("MoveComplete", adRsnMoveNext),
                              Ev("WillMove", adRsnMoveFirst), Ev("MoveComplete", adRsnMoveFirst)}));
    // Closing and reopening clears the refusal; answer is reset so picky's log reflects delivery
    // alone.
    rs->Close();
    picky.answer = nullptr;
    Open(*rs, "select id from " + t + " order by id");
    picky.Take();
    rs->MoveNext();
    EXPECT_EQ(picky.Take(), (std::vector<E>{Ev("WillMove", adRsnMoveNext), Ev("MoveComplete", adRsnMoveNext)}));
}

TEST_P(RecordsetEventsTest, FieldAndRecordChangeEventsCarryTheProtocolForWrites) {
    auto rs = Make(adUseClient);
    RecordsetRecorder sink;
    Advised advised(*rs, sink);
    Open(*rs, "select id from " + Numbers(1));
    sink.Take();
    // Cancels only a WillChangeRecord for an update and refuses FieldChangeComplete for every
    // reason.
    sink.answer = [](const E& e, int& status) {
        if (e.name == "WillChangeRecord" && e.reason == adRsnUpdate) status = adStatusCancel;
        if (e.name == "FieldChangeComplete") status = adStatusUnwantedEvent;
    };
    // The Notify calls below fire the events directly, with field 0 wrapped as the fields
    // argument.
    const Variant fields(std::static_pointer_cast<core::IInterface>(rs->Fields()->Item(0)));
    // Nothing in answer touches WillChangeField, so OK comes back.
    EXPECT_EQ(rs->NotifyWillChangeField(1, fields), adStatusOK);
    rs->NotifyFieldChangeComplete(1, fields, nullptr, adStatusOK);
    rs->NotifyFieldChangeComplete(1, fields, nullptr, adStatusOK);  // refused before: not heard
    // The cancel written by the sink is what the Notify call returns.
    EXPECT_EQ(rs->NotifyWillChangeRecord(adRsnUpdate, 1), adStatusCancel);
    // The same event with the AddNew reason is not cancelled.
    EXPECT_EQ(rs->NotifyWillChangeRecord(adRsnAddNew, 1), adStatusOK);
    // A change that cannot be refused is not cancelled whatever the sink answers.
    EXPECT_EQ(rs->NotifyWillChangeRecord(adRsnUpdate, 2, adStatusCantDeny), adStatusCantDeny);
    // An Error built from the cancel exception; its number is logged as adErrOperationCancelled.
    const auto error = ErrorFromException(Recordset::OperationCancelled());
    rs->NotifyRecordChangeComplete(adRsnUpdate, 1, error.get(), adStatusErrorsOccurred);
    const auto entries = sink.Take();
    EXPECT_EQ(
        entries,
        (std::vector<E>{Ev("WillChangeField"), Ev("FieldChangeComplete"), Ev("WillChangeRecord", adRsnUpdate),
                        Ev("WillChangeRecord", adRsnAddNew), Ev("WillChangeRecord", adRsnUpdate, adStatusCantDeny),
                        Ev("RecordChangeComplete", adRsnUpdate, adStatusErrorsOccurred, adErrOperationCancelled)}));
    // count holds the number argument: 1 for the field event, 2 for the CantDeny record event.
    EXPECT_EQ(entries[0].count, 1);
    EXPECT_EQ(entries[4].count, 2);
}

TEST_P(RecordsetEventsTest, AdviseTakesOnlySinksAndUnadviseStopsThem) {
    auto rs = Make(adUseClient);
    // A Recordset offers no connection point for connection events.
    EXPECT_THROW(rs->FindConnectionPoint(IID_ConnectionEvents), core::EOleSysError);
    auto point = rs->FindConnectionPoint(IID_RecordsetEvents);
    EXPECT_EQ(point->GetConnectionInterface(), IID_RecordsetEvents);
    auto notASink = std::make_shared<Recordset>();
    try {
        // Advising an object that is not a recordset event sink must throw with
        // CONNECT_E_CANNOTCONNECT; reaching the next line means it did not.
        point->Advise(notASink.get());
        ADD_FAILURE() << "a Recordset is not a recordset event sink";
    } catch (const core::EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), CONNECT_E_CANNOTCONNECT);
    }

    RecordsetRecorder throwing, quiet;
    throwing.throwInside = true;
    throwing.answer = [](const E&, int& status) { status = adStatusCancel; };  // then throws: not heeded
    // Sinks are advised by hand here, so the two cookies must differ to be removed one by one.
    const auto c1 = point->Advise(&throwing);
    const auto c2 = point->Advise(&quiet);
    EXPECT_NE(c1, c2);
    Open(*rs, "select id from " + Numbers(3) + " order by id");
    quiet.Take();
    rs->MoveNext();
    EXPECT_EQ(Id(*rs), 2);  // the cancel of a sink that threw is not heeded
    // Quiet heard the WillMove and the MoveComplete.
    EXPECT_EQ(quiet.Take().size(), 2u);
    point->Unadvise(c2);
    rs->MoveNext();
    // Take emptied the log, so anything here came after Unadvise.
    EXPECT_TRUE(quiet.entries.empty());
    // A cookie already removed is refused.
    EXPECT_THROW(point->Unadvise(c2), core::EOleSysError);
    // No Advised guard holds c1, so the throwing sink is detached by hand.
    point->Unadvise(c1);
}

}  // namespace
