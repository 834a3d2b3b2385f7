// Recordset edges: Requery of every kind of open Recordset and what it must
// refuse, Close and NextRecordset with a pending new row, and Resync's
// affected rows, value modes and rows gone from the data source. Every body
// runs on SQLite and on PostgreSQL.
#include "DatabaseBackends.h"

#include "platform/ado/AdoObjects.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Errors.h"
#include "platform/ado/Recordset.h"
#include "platform/core/AppServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ado;
using adotest::Backend;
using adotest::Raised;
using core::Variant;

//! Logs the recordset events as "Name reason status".
struct EventLog : RecordsetEvents {
    // Holds one "Name reason status" entry per event, in firing order; tests compare these with
    // Line().
    std::vector<std::string> lines;
    //! The State of the Recordset as each event saw it.
    std::vector<int> states;
    // Records the State at the moment of the event and returns S_OK, so no handler ever cancels
    // anything.
    int Log(const std::string& name, int reason, int status, Recordset* rs) {
        lines.push_back(name + " " + std::to_string(reason) + " " + std::to_string(status));
        states.push_back(rs->State());
        return S_OK;
    }
    // Field, fetch and end-of-recordset events have no reason argument, so they are logged with
    // reason 0.
    int WillChangeField(int, const Variant&, int& s, Recordset* r) override { return Log("WillChangeField", 0, s, r); }
    int FieldChangeComplete(int, const Variant&, Error*, int& s, Recordset* r) override {
        return Log("FieldChangeComplete", 0, s, r);
    }
    int WillChangeRecord(int why, int, int& s, Recordset* r) override { return Log("WillChangeRecord", why, s, r); }
    int RecordChangeComplete(int why, int, Error*, int& s, Recordset* r) override {
        return Log("RecordChangeComplete", why, s, r);
    }
    int WillChangeRecordset(int why, int& s, Recordset* r) override { return Log("WillChangeRecordset", why, s, r); }
    int RecordsetChangeComplete(int why, Error*, int& s, Recordset* r) override {
        return Log("RecordsetChangeComplete", why, s, r);
    }
    int WillMove(int why, int& s, Recordset* r) override { return Log("WillMove", why, s, r); }
    int MoveComplete(int why, Error*, int& s, Recordset* r) override { return Log("MoveComplete", why, s, r); }
    int EndOfRecordset(bool&, int& s, Recordset* r) override { return Log("EndOfRecordset", 0, s, r); }
    int FetchProgress(int, int, int& s, Recordset* r) override { return Log("FetchProgress", 0, s, r); }
    int FetchComplete(Error*, int& s, Recordset* r) override { return Log("FetchComplete", 0, s, r); }
};

// Builds a line in the same format as EventLog::Log; status defaults to adStatusOK for the
// Complete events.
std::string Line(const char* name, int reason, int status = adStatusOK) {
    return std::string(name) + " " + std::to_string(reason) + " " + std::to_string(status);
}

class RecordsetEdge : public adotest::BackendTest {
protected:
    //! A keyed table with ids 1..3 named one, two, three.
    std::string Keyed() {
        const std::string t = Table("re_keyed");
        // The primary key lets Resync and the updates below find each row by its id.
        Run("create table " + t + " (id integer primary key, name varchar(20))");
        Run("insert into " + t + " values (1, 'one'), (2, 'two'), (3, 'three')");
        return t;
    }

    //! Runs statements on a second connection, as another user would.
    void Elsewhere(const std::vector<std::string>& statements) {
        // A separate Connection opened on the same string, so its changes reach the data source
        // outside the Recordset's own connection.
        auto other = std::make_shared<Connection>();
        other->Open(connectionString_);
        auto command = std::make_shared<Command>();
        command->SetActiveConnection(other);
        for (const std::string& sql : statements) {
            command->SetCommandText(core::Utf8ToWide(sql));
            command->Execute();
        }
        other->Close();
    }

    //! "id:name" of every row the Recordset shows, first to last.
    static std::string Rows(Recordset& rs) {
        std::string out;
        // For an empty Recordset, returns "" without moving; otherwise it leaves the Recordset at
        // end of file, so callers must reposition before reading further.
        if (rs.RecordCount() == 0) return out;
        rs.MoveFirst();
        while (!rs.EndOfFile()) {
            if (!out.empty()) out += ' ';
            out += core::VarToStr(rs.Fields()->Item(u"id")->Value()) + ":" +
                core::VarToStr(rs.Fields()->Item(u"name")->Value());
            rs.MoveNext();
        }
        return out;
    }
};
INSTANTIATE_TEST_SUITE_P(Databases, RecordsetEdge, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         adotest::BackendName);

TEST_P(RecordsetEdge, RequeryRunsTheCommandOfAnExecutedRecordsetAgain) {
    const std::string t = Keyed();
    for (int location : {adUseClient, adUseServer}) {
        SCOPED_TRACE(location);
        // The Recordset returned by Command::Execute takes its cursor location from the
        // connection, so each loop pass covers one location.
        connection_->SetCursorLocation(location);
        auto command = NewCommand("select id, name from " + t + " where id <= 3 order by id");
        auto rs = command->Execute();
        ASSERT_EQ(rs->State(), adStateOpen);
        Elsewhere({"update " + t + " set name = 'TWO' where id = 2"});
        rs->Requery();
        ASSERT_EQ(rs->State(), adStateOpen);
        // Requery keeps the same Command object as ActiveCommand, rather than a copy of it.
        EXPECT_EQ(rs->ActiveCommand(), command);
        rs->MoveNext();
        EXPECT_EQ(core::VarToStr(rs->Fields()->Item(u"name")->Value()), "TWO");
        // Restores the name so the next location's pass starts from 'two' again.
        Elsewhere({"update " + t + " set name = 'two' where id = 2"});
    }
    // Sets the connection back to server-side cursors for the rest of the test.
    connection_->SetCursorLocation(adUseServer);

    // A clone runs the command into itself alone; the original keeps its rows.
    auto rs = OpenClient("select id, name from " + t + " order by id");
    // The clone is made before the delete, so only its Requery sees row 3 gone.
    auto clone = rs->Clone();
    Elsewhere({"delete from " + t + " where id = 3"});
    clone->Requery();
    EXPECT_EQ(Rows(*clone), "1:one 2:two");
    EXPECT_EQ(Rows(*rs), "1:one 2:two 3:three");
}

TEST_P(RecordsetEdge, FieldsHeldAcrossARequeryReadTheNewRows) {
    const std::string t = Keyed();
    for (int location : {adUseClient, adUseServer}) {
        SCOPED_TRACE(location);
        auto rs = std::make_shared<Recordset>();
        rs->SetCursorLocation(location);
        rs->Open(Variant(core::Utf8ToWide("select id, name from " + t + " order by id")),
                 Variant(std::static_pointer_cast<core::IInterface>(connection_)));
        const auto fields = rs->Fields();
        const auto name = fields->Item(u"name");
        EXPECT_EQ(core::VarToStr(name->Value()), "one");
        Elsewhere({"update " + t + " set name = 'ONE' where id = 1"});
        rs->Requery();
        // The Fields collection and the Field objects held before the Requery are the same objects
        // afterwards, and they read the new rows.
        EXPECT_EQ(rs->Fields(), fields);
        EXPECT_EQ(core::VarToStr(name->Value()), "ONE");
        EXPECT_EQ(core::VarToStr(name->Properties()->Item(u"BASECOLUMNNAME")->Value()), "name");
        rs->MoveNext();
        EXPECT_EQ(core::VarToStr(name->Value()), "two");
        rs->Close();
        // After Close, a held Field raises adErrObjectClosed with its own source name.
        const auto closed = Raised([&] { name->Value(); });
        EXPECT_EQ(closed.ErrorCode(), adErrObjectClosed);
        EXPECT_EQ(closed.Source(), "ADODB.Field");
        Elsewhere({"update " + t + " set name = 'one' where id = 1"});
    }
}

TEST_P(RecordsetEdge, AnOpenRefusedForItsIndexLeavesTheRecordsetClosed) {
    const std::string t = Keyed();
    auto rs = std::make_shared<Recordset>();
    rs->SetCursorLocation(adUseClient);
    rs->SetIndex(u"no_such_index");
    const Variant source(core::Utf8ToWide("select id, name from " + t + " order by id"));
    const Variant connection(std::static_pointer_cast<core::IInterface>(connection_));
    // An index that does not exist makes Open fail with adErrInvalidArgument. The Recordset stays
    // closed with no fields, and an empty index lets the same object open normally.
    EXPECT_EQ(Raised([&] { rs->Open(source, connection); }).ErrorCode(), adErrInvalidArgument);
    EXPECT_EQ(rs->State(), adStateClosed);
    EXPECT_EQ(rs->Fields()->Count(), 0);
    rs->SetIndex(u"");
    rs->Open(source, connection);
    EXPECT_EQ(Rows(*rs), "1:one 2:two 3:three");
}

TEST_P(RecordsetEdge, RequeryRefusesWhatWouldLoseRowsAndKeepsThem) {
    const std::string t = Keyed();
    struct Case {
        const char* what;
        int lockType;
        std::function<void(Recordset&)> prepare;
        int options;
        std::int32_t error;
    };
    // Each case puts the Recordset in one state that Requery must refuse: disconnected, a pending
    // AddNew, or adExecuteNoRecords in the options. After the refusal, the state, edit mode and
    // rows must all be unchanged.
    const std::vector<Case> cases = {
        {"disconnected", adLockReadOnly, [](Recordset& rs) { rs.SetActiveConnection(nullptr); }, adOptionUnspecified,
         adErrInvalidConnection},
        {"a new row pending", adLockOptimistic, [](Recordset& rs) { rs.AddNew(); }, adOptionUnspecified,
         adErrIllegalOperation},
        {"asked for no records", adLockReadOnly, [](Recordset&) {}, int{adCmdText} | adExecuteNoRecords,
         adErrInvalidArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto rs = OpenClient("select id, name from " + t + " order by id", c.lockType);
        c.prepare(*rs);
        const int editMode = rs->EditMode();
        EXPECT_EQ(Raised([&] { rs->Requery(c.options); }).ErrorCode(), c.error);
        ASSERT_EQ(rs->State(), adStateOpen);
        EXPECT_EQ(rs->EditMode(), editMode);
        // Cancels the pending row so that Rows sees only the three stored ones.
        if (editMode == adEditAdd) rs->CancelUpdate();
        EXPECT_EQ(Rows(*rs), "1:one 2:two 3:three");
    }
}

TEST_P(RecordsetEdge, ClosingWithANewRowPendingIsRefusedOutsideBatchMode) {
    const std::string t = Keyed();
    auto rs = OpenClient("select id, name from " + t + " order by id", adLockOptimistic);
    rs->AddNew();
    // Both Close and NextRecordset refuse while a new row is pending, and the row stays in edit
    // mode until CancelUpdate.
    EXPECT_EQ(Raised([&] { rs->Close(); }).ErrorCode(), adErrIllegalOperation);
    EXPECT_EQ(Raised([&] { rs->NextRecordset(); }).ErrorCode(), adErrIllegalOperation);
    EXPECT_EQ(rs->State(), adStateOpen);
    EXPECT_EQ(rs->EditMode(), adEditAdd);
    rs->CancelUpdate();
    rs->Close();
    EXPECT_EQ(rs->State(), adStateClosed);

    // In batch mode Close drops what was not sent.
    auto batch = OpenClient("select id, name from " + t + " order by id", adLockBatchOptimistic);
    batch->AddNew();
    batch->Close();
    EXPECT_EQ(batch->State(), adStateClosed);
}

TEST_P(RecordsetEdge, ResyncOfARowDeletedElsewhereRefreshesTheRestThenRaises) {
    const std::string t = Keyed();
    auto rs = OpenClient("select id, name from " + t + " order by id");
    // Rows 1 and 3 change and row 2 is deleted elsewhere. Resync raises DB_E_DELETEDROW after
    // refreshing 1 and 3, and row 2 keeps its old values with adRecDBDeleted set in Status.
    Elsewhere({"update " + t + " set name = 'ONE' where id = 1", "delete from " + t + " where id = 2",
               "update " + t + " set name = 'THREE' where id = 3"});
    const auto e = Raised([&] { rs->Resync(adAffectAll, adResyncAllValues); });
    EXPECT_EQ(e.ErrorCode(), DB_E_DELETEDROW);
    // The warning for the row stays in Errors.
    ASSERT_GE(connection_->Errors()->Count(), 1);
    EXPECT_EQ(connection_->Errors()->Item(0)->Number(), DB_E_DELETEDROW);
    EXPECT_EQ(rs->State(), adStateOpen);
    EXPECT_EQ(Rows(*rs), "1:ONE 2:two 3:THREE");
    rs->SetAbsolutePosition(2);
    EXPECT_EQ(rs->Status() & adRecDBDeleted, adRecDBDeleted);
    rs->SetAbsolutePosition(1);
    EXPECT_EQ(rs->Status(), adRecUnmodified);

    // Rows that are all still there resync without complaint.
    rs->Resync(adAffectCurrent, adResyncAllValues);
    // A Resync without complaint leaves the connection's Errors empty, so the earlier warning no
    // longer shows.
    EXPECT_EQ(connection_->Errors()->Count(), 0);
}

TEST_P(RecordsetEdge, ResyncAffectsTheRowsTheArgumentsName) {
    const std::string t = Keyed();
    struct Case {
        const char* what;
        int affect, values;
        const char* seen;  //!< through the Recordset, filtered to id <> 3
        const char* seenAll;  //!< through an unfiltered clone
        const char* underlying;  //!< row 1's name at the data source
    };
    // The Recordset is filtered to id <> 3, and the clone shows every row. adAffectAllChapters
    // refreshes row 3 as well. adAffectCurrent refreshes only row 1, after MoveFirst.
    // adResyncUnderlyingValues changes only UnderlyingValue, which becomes 'ONE'.
    const std::vector<Case> cases = {
        // A criteria filter limits adAffectAll to the rows it shows.
        {"all rows shown", adAffectAll, adResyncAllValues, "1:ONE 2:TWO", "1:ONE 2:TWO 3:three", "ONE"},
        {"the filter's group", adAffectGroup, adResyncAllValues, "1:ONE 2:TWO", "1:ONE 2:TWO 3:three", "ONE"},
        {"every chapter", adAffectAllChapters, adResyncAllValues, "1:ONE 2:TWO", "1:ONE 2:TWO 3:THREE", "ONE"},
        {"the current row", adAffectCurrent, adResyncAllValues, "1:ONE 2:two", "1:ONE 2:two 3:three", "ONE"},
        // Underlying values only: what the Recordset holds stays.
        {"underlying values", adAffectAll, adResyncUnderlyingValues, "1:one 2:two", "1:one 2:two 3:three", "ONE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets the names each case, because Elsewhere upper-cases them.
        Run("update " + t + " set name = case id when 1 then 'one' when 2 then 'two' else 'three' end");
        auto rs = OpenClient("select id, name from " + t + " order by id");
        auto clone = rs->Clone();
        rs->SetFilter(Variant(u"id <> 3"));
        Elsewhere({"update " + t + " set name = upper(name)"});
        rs->MoveFirst();
        rs->Resync(c.affect, c.values);
        EXPECT_EQ(core::VarToStr(rs->Fields()->Item(u"name")->UnderlyingValue()), c.underlying);
        EXPECT_EQ(Rows(*rs), c.seen);
        EXPECT_EQ(Rows(*clone), c.seenAll);
    }
    auto rs = OpenClient("select id, name from " + t + " order by id", adLockOptimistic);
    // 0 and 3 are refused as value modes.
    EXPECT_EQ(Raised([&] { rs->Resync(adAffectAll, 0); }).ErrorCode(), adErrInvalidArgument);
    EXPECT_EQ(Raised([&] { rs->Resync(adAffectAll, 3); }).ErrorCode(), adErrInvalidArgument);
    // A pending new row has nothing in the data source to be read from.
    rs->MoveLast();
    rs->AddNew();
    EXPECT_EQ(Raised([&] { rs->Resync(adAffectCurrent); }).ErrorCode(), adErrIllegalOperation);
    rs->CancelUpdate();
    // After CancelUpdate, the current row returns to the last row, id 3, which the final case's
    // update left as THREE.
    EXPECT_EQ(core::VarToStr(rs->Fields()->Item(u"name")->Value()), "THREE");
    rs->MoveNext();
    // MoveNext past the last row leaves no current record to resync.
    EXPECT_EQ(Raised([&] { rs->Resync(adAffectCurrent); }).ErrorCode(), adErrNoCurrentRecord);
}

TEST_P(RecordsetEdge, AsynchronousRequeryCompletesItsEventsWhenTheRowsArrive) {
    // Installs scripted services for this scope; their ProcessMessages is what lets the
    // asynchronous work complete.
    core::ScriptedAppServices services;
    core::ScopedAppServices installed(services);
    const std::string t = Keyed();
    auto rs = std::make_shared<Recordset>();
    rs->SetCursorLocation(adUseClient);
    EventLog log;
    auto point = rs->FindConnectionPoint(IID_RecordsetEvents);
    const auto cookie = point->Advise(&log);
    // Pumps messages until execution ends or 60 seconds pass, and returns whether the Recordset
    // left adStateExecuting.
    auto pump = [&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (rs->State() == adStateExecuting && std::chrono::steady_clock::now() < giveUp) services.ProcessMessages();
        return rs->State() != adStateExecuting;
    };

    // An asynchronous open announces the move onto the first row once it is there.
    rs->Open(Variant(core::Utf8ToWide("select id, name from " + t + " order by id")),
             Variant(std::static_pointer_cast<core::IInterface>(connection_)), adOpenStatic, adLockReadOnly,
             int{adCmdText} | adAsyncExecute);
    // Right after the asynchronous Open returns, the latest event, if any, does not start with
    // "Will".
    EXPECT_TRUE(log.lines.empty() || log.lines.back().rfind("Will", 0) != 0);
    ASSERT_TRUE(pump());
    ASSERT_GE(log.lines.size(), 2u);
    // The move onto the first row is announced with adStatusCantDeny, followed by its
    // MoveComplete.
    EXPECT_EQ(log.lines[log.lines.size() - 2], Line("WillMove", adRsnMove, adStatusCantDeny));
    EXPECT_EQ(log.lines.back(), Line("MoveComplete", adRsnMove));
    log.lines.clear();
    log.states.clear();

    // A fourth row is added before the Requery, so RecordCount must become 4.
    Elsewhere({"insert into " + t + " values (4, 'four')"});
    rs->Requery(int{adCmdText} | adAsyncExecute);
    // Before the rows arrive, only the two Will events have fired, in this order.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{Line("WillChangeRecordset", adRsnRequery), Line("WillMove", adRsnRequery)}));
    ASSERT_TRUE(pump());
    ASSERT_EQ(rs->State(), adStateOpen);
    EXPECT_EQ(rs->RecordCount(), 4);
    // Once pumping ends there are five lines: the two Will events, FetchComplete, MoveComplete and
    // RecordsetChangeComplete, in that order.
    ASSERT_EQ(log.lines.size(), 5u);
    EXPECT_EQ(log.lines[2], Line("FetchComplete", 0));
    EXPECT_EQ(log.lines[3], Line("MoveComplete", adRsnRequery));
    EXPECT_EQ(log.lines[4], Line("RecordsetChangeComplete", adRsnRequery));
    EXPECT_EQ(log.states[4], adStateOpen) << "the rows are there when the Complete event comes";
    // Detaches log, a stack object, so no event reaches it after the test returns.
    point->Unadvise(cookie);
}

}  // namespace
