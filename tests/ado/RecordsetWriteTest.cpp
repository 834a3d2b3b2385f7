// Writing a client Recordset's changes back to its table: optimistic and
// batch updates, inserts that read back what the database filled in,
// deletes, cancels, conflicts with another writer, and the refusals. Every
// write is read back through a second connection.
#include "DatabaseBackends.h"
#include "QuietRecordsetEvents.h"

#include "platform/ado/AdoObjects.h"
#include "platform/ado/Errors.h"
#include "platform/core/Variant.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace ado;
using adotest::Backend;
using adotest::Raised;
using core::Variant;

// Fixture for every write test. Each test starts from a freshly built three-row table and a second
// connection, other_, which reads back what was committed and also plays the other writer in the
// conflict tests.
class RecordsetWrite : public adotest::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // Stop here when the base setup skipped this backend or failed fatally, so no table is
        // built on an unusable connection.
        if (IsSkipped() || HasFatalFailure()) return;
        people_ = Table("wr_people");
        try {
            // Drop any table left by an earlier run. The error raised when it does not exist is
            // swallowed, so a first run goes on.
            Run("drop table " + people_);
        } catch (const core::Exception&) {}
        // The id is generated by the database on both backends, so a test can insert without an id
        // and expect the key to be read back. The default on note lets a test check that server
        // defaults come back too.
        const std::string id = IsPostgres() ? "id serial primary key" : "id integer primary key autoincrement";
        Run("create table " + people_ + " (" + id +
            ", name varchar(10) not null, amount integer, note varchar(20) default 'fresh')");
        // Explicit ids 1 to 3 give the starting table exactly as kTable spells it.
        for (const char* row : {"1, 'Ann', 10", "2, 'Bob', 20", "3, 'Cid', 30"})
            Run("insert into " + people_ + " (id, name, amount) values (" + row + ")");
        // Explicit ids do not advance a PostgreSQL serial sequence. Setting it to 3 makes the next
        // generated id 4, the same id SQLite gives after its largest existing id of 3.
        if (IsPostgres()) Run("select setval(pg_get_serial_sequence('" + people_ + "', 'id'), 3)");
        // A separate connection, so Seen() shows only what reached the table and not the
        // Recordset's own pending rows.
        other_ = std::make_shared<Connection>();
        other_->Open(connectionString_);
    }

    // Client Recordset over the whole table in id order, so MoveNext steps through ids 1, 2, 3.
    // The lock type chooses between writing on each Update (adLockOptimistic) and holding changes
    // until UpdateBatch (adLockBatchOptimistic).
    std::shared_ptr<Recordset> People(int lockType) {
        return OpenClient("select id, name, amount, note from " + people_ + " order by id", lockType);
    }

    //! The table as a second connection sees it: "id:name:amount:note" per row.
    std::string Seen() {
        // Rows are separated by spaces, and a Null column prints as '-', as in "4:Eve:-:-".
        return adotest::RowsText(other_, "select id, name, amount, note from " + people_ + " order by id");
    }

    // Runs SQL outside the Recordset, as a concurrent writer would.
    void Other(const std::string& sql) { adotest::RunOn(other_, sql); }

    static Variant Named(Recordset& rs, const char16_t* name) { return rs.Fields()->Item(name)->Value(); }
    // Assigning through the Field starts an edit on the current row, or refuses the value before
    // any edit starts.
    static void Set(Recordset& rs, const char16_t* name, const Variant& v) { rs.Fields()->Item(name)->SetValue(v); }

    // The table exactly as SetUp leaves it; comparing Seen() with it shows that nothing was
    // written.
    static constexpr const char* kTable = "1:Ann:10:fresh 2:Bob:20:fresh 3:Cid:30:fresh";

    std::string people_;
    std::shared_ptr<Connection> other_;
};

// Every test runs once against SQLite and once against PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Databases, RecordsetWrite, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         adotest::BackendName);

TEST_P(RecordsetWrite, OptimisticUpdateWritesAtOnceAndKeepsTheOriginalUntilThen) {
    auto rs = People(adLockOptimistic);
    ASSERT_TRUE(rs->Supports(adUpdate));
    EXPECT_FALSE(rs->Supports(adUpdateBatch));
    // Now on row 2, Bob.
    rs->MoveNext();
    Set(*rs, u"name", Variant("Bea"));
    EXPECT_EQ(rs->EditMode(), adEditInProgress);
    EXPECT_EQ(rs->Status() & adRecModified, adRecModified);
    EXPECT_EQ(core::VarToStr(Named(*rs, u"name")), "Bea");
    // Until Update, OriginalValue keeps the value last read from the table.
    EXPECT_EQ(core::VarToStr(rs->Fields()->Item(u"name")->OriginalValue()), "Bob");
    EXPECT_EQ(Seen(), kTable) << "nothing is sent before Update";

    rs->Update();
    EXPECT_EQ(rs->EditMode(), adEditNone);
    EXPECT_EQ(rs->Status(), adRecUnmodified);
    EXPECT_EQ(core::VarToStr(rs->Fields()->Item(u"name")->OriginalValue()), "Bea") << "written: the new original";
    EXPECT_EQ(Seen(), "1:Ann:10:fresh 2:Bea:20:fresh 3:Cid:30:fresh");

    // Leaving an edited row updates it; Update with a field and a value does both at once.
    Set(*rs, u"amount", Variant(21));
    // Leaving row 2 with amount 21 pending writes it, and the Recordset moves to row 3, Cid.
    rs->MoveNext();
    rs->Update(Variant(u"amount"), Variant(31));
    // Fields can be given by name or by ordinal. Ordinal 2 is amount in "id, name, amount, note",
    // so row 3 becomes Cy with 32, replacing the 31 written just before.
    rs->Update(core::VarArrayOf({Variant(u"name"), Variant(2)}), core::VarArrayOf({Variant("Cy"), Variant(32)}));
    EXPECT_EQ(Seen(), "1:Ann:10:fresh 2:Bea:21:fresh 3:Cy:32:fresh");
    // Sort and filter see the values written.
    rs->SetSort(u"amount desc");
    rs->MoveFirst();
    EXPECT_EQ(core::VarToStr(Named(*rs, u"name")), "Cy");
    rs->SetFilter(Variant(u"name = 'Bea'"));
    EXPECT_EQ(rs->RecordCount(), 1);
}

TEST_P(RecordsetWrite, BatchModeKeepsChangesPendingUntilUpdateBatch) {
    auto rs = People(adLockBatchOptimistic);
    ASSERT_TRUE(rs->Supports(adUpdateBatch));
    // The clone shares the rows with rs but keeps its own position, which stays on row 1. It
    // therefore sees row 1's pending change and, later, its written state.
    auto clone = rs->Clone();
    Set(*rs, u"amount", Variant(11));
    rs->MoveNext();  // the edit goes into the rows, still pending
    // Row 2 is deleted only locally; Seen() still shows it until UpdateBatch.
    rs->Delete(adAffectCurrent);
    rs->MoveNext();
    // The id is left out, so the database generates it when the batch is sent.
    rs->AddNew(core::VarArrayOf({Variant(u"name"), Variant(u"amount")}),
               core::VarArrayOf({Variant("Dee"), Variant(40)}));
    // Kept so the test can return to the new row after the batch and check what was read back.
    const Variant added = rs->Bookmark();
    EXPECT_EQ(rs->Status(), adRecNew);
    EXPECT_EQ(Seen(), kTable);
    EXPECT_EQ(Named(*clone, u"amount").AsInteger(), 11) << "clones share the changed rows";
    EXPECT_EQ(clone->Status(), adRecModified);

    // A single UpdateBatch sends the modify on row 1, the delete of row 2 and the insert of Dee.
    rs->UpdateBatch();
    EXPECT_EQ(Seen(), "1:Ann:11:fresh 3:Cid:30:fresh 4:Dee:40:fresh");
    rs->SetBookmark(added);
    EXPECT_EQ(rs->Status(), adRecUnmodified);
    EXPECT_EQ(Named(*rs, u"id").AsInteger(), 4) << "the generated key is read back";
    EXPECT_EQ(core::VarToStr(Named(*rs, u"note")), "fresh") << "and the server's default";
    clone->MoveFirst();
    EXPECT_EQ(clone->Status(), adRecUnmodified);

    // The new row is found again by the key read back: Resync sees another writer's change.
    Other("update " + people_ + " set amount = 41 where id = 4");
    // Resync reloads each row from the table by its key. The new row is found through the id 4
    // read back at insert, so it picks up the other writer's 41.
    rs->Resync(adAffectAll);
    EXPECT_EQ(Named(*rs, u"amount").AsInteger(), 41);
    EXPECT_EQ(rs->Status(), adRecUnmodified);

    // A Requery after the writes reads the rows as written.
    rs->Requery();
    // Running the select again gives 3 rows, and the last in id order is the inserted Dee.
    EXPECT_EQ(rs->RecordCount(), 3);
    rs->MoveLast();
    EXPECT_EQ(core::VarToStr(Named(*rs, u"name")), "Dee");
}

// A column set to Null on a new row is sent as Null; only a column never
// given is the data source's to fill. A new row changed again before the
// batch is both new and modified, and still one insert.
TEST_P(RecordsetWrite, NewRowsSendTheNullsGivenAndStayNewWhenChangedAgain) {
    auto rs = People(adLockBatchOptimistic);
    // Eve's note is given explicitly as Null, so it is sent as Null and the column default does
    // not apply.
    rs->AddNew(core::VarArrayOf({Variant(u"name"), Variant(u"note")}),
               core::VarArrayOf({Variant("Eve"), core::Null()}));
    // In batch mode Update only ends the edit; the row stays pending as new.
    rs->Update();
    // Fay gives no note, so the database fills in 'fresh'.
    rs->AddNew(Variant(u"name"), Variant("Fay"));
    rs->Update();
    EXPECT_EQ(rs->Status(), adRecNew);
    // Editing the pending new row again adds adRecModified. The batch still sends one insert,
    // carrying amount 60.
    Set(*rs, u"amount", Variant(60));
    rs->Update();
    EXPECT_EQ(rs->Status(), adRecNew | adRecModified);
    EXPECT_TRUE(Named(*rs, u"note").IsNull()) << "not yet written: no default here";
    rs->UpdateBatch();
    // Eve's amount was never given and the column has no default, so it stays Null. Her note is
    // Null because it was sent as Null.
    EXPECT_EQ(Seen(), std::string(kTable) + " 4:Eve:-:- 5:Fay:60:fresh");
    EXPECT_EQ(rs->Status(), adRecUnmodified);
}

TEST_P(RecordsetWrite, UpdateBatchTakesOnlyTheRowsAsked) {
    auto rs = People(adLockBatchOptimistic);
    // Sets amounts 100, 101 and 102 on rows 1 to 3. The MoveNext in the loop header ends each edit
    // and leaves it pending.
    for (int i = 0; i < 3; ++i, rs->MoveNext()) Set(*rs, u"amount", Variant(100 + i));
    rs->SetFilter(Variant(u"id = 2"));
    // adAffectGroup sends only the rows the filter lets through, here row 2 with 101.
    rs->UpdateBatch(adAffectGroup);
    EXPECT_EQ(Seen(), "1:Ann:10:fresh 2:Bob:101:fresh 3:Cid:30:fresh");
    // A filter of 0 shows all rows again, so MoveFirst lands on row 1, whose change is still
    // pending.
    rs->SetFilter(Variant(0));
    rs->MoveFirst();
    EXPECT_EQ(rs->Status(), adRecModified);
    // adAffectCurrent sends only row 1.
    rs->UpdateBatch(adAffectCurrent);
    EXPECT_EQ(Seen(), "1:Ann:100:fresh 2:Bob:101:fresh 3:Cid:30:fresh");
    // adAffectAll sends what is left, which is only row 3, since rows 1 and 2 are already written.
    rs->UpdateBatch(adAffectAll);
    EXPECT_EQ(Seen(), "1:Ann:100:fresh 2:Bob:101:fresh 3:Cid:102:fresh");
}

TEST_P(RecordsetWrite, CancelsLeaveTheTableAndRestoreTheRows) {
    auto rs = People(adLockBatchOptimistic);
    Set(*rs, u"name", Variant("Zed"));
    // Drops the edit in progress on the current row; nothing is pending afterwards.
    rs->CancelUpdate();
    EXPECT_EQ(core::VarToStr(Named(*rs, u"name")), "Ann");
    EXPECT_EQ(rs->EditMode(), adEditNone);

    Set(*rs, u"name", Variant("Zed"));
    // In batch mode, leaving row 1 keeps Zed pending instead of writing it.
    rs->MoveNext();
    rs->Delete(adAffectCurrent);
    rs->MoveNext();
    rs->AddNew(Variant(u"name"), Variant("New"));
    // The count is 3 because the deleted row 2 is not counted and the new row is: 3 - 1 + 1.
    EXPECT_EQ(rs->RecordCount(), 3);
    // Discards every pending change at once: Zed on row 1, the delete of row 2 and the new row.
    rs->CancelBatch();
    EXPECT_EQ(rs->RecordCount(), 3);
    rs->MoveFirst();
    EXPECT_EQ(core::VarToStr(Named(*rs, u"name")), "Ann");
    EXPECT_EQ(rs->Status(), adRecUnmodified);
    rs->MoveNext();
    EXPECT_EQ(core::VarToStr(Named(*rs, u"name")), "Bob") << "the deleted row is back";
    rs->UpdateBatch();  // nothing left to send
    EXPECT_EQ(Seen(), kTable);

    auto optimistic = People(adLockOptimistic);
    Set(*optimistic, u"amount", Variant(99));
    // Cancelling before the move means the move has no edit to write.
    optimistic->CancelUpdate();
    optimistic->MoveNext();
    EXPECT_EQ(Seen(), kTable);
}

TEST_P(RecordsetWrite, DeleteInOptimisticModeDeletesAtOnce) {
    auto rs = People(adLockOptimistic);
    rs->MoveNext();
    rs->Delete();
    // The deleted row stays current, flagged deleted, until the Recordset moves off it.
    EXPECT_EQ(rs->Status() & adRecDeleted, adRecDeleted);
    EXPECT_EQ(Seen(), "1:Ann:10:fresh 3:Cid:30:fresh");
    // Moving off the deleted row lands on Cid, and the count drops to 2.
    rs->MoveNext();
    EXPECT_EQ(core::VarToStr(Named(*rs, u"name")), "Cid");
    EXPECT_EQ(rs->RecordCount(), 2);
}

TEST_P(RecordsetWrite, AnotherWritersChangeIsAConflictThatLosesNothingElse) {
    auto rs = People(adLockBatchOptimistic);
    // Pending amounts of 12, 22 and 32 are set on all three rows.
    Set(*rs, u"amount", Variant(12));
    rs->MoveNext();
    Set(*rs, u"amount", Variant(22));
    rs->MoveNext();
    Set(*rs, u"amount", Variant(32));
    rs->MoveFirst();
    // After the read, row 2 is changed and row 3 is deleted elsewhere, so neither can be found any
    // more by the values originally read.
    Other("update " + people_ + " set amount = 25 where id = 2");
    Other("delete from " + people_ + " where id = 3");

    // Raised runs the call and returns the exception it threw.
    const auto conflict = Raised([&] { rs->UpdateBatch(); });
    EXPECT_EQ(conflict.ErrorCode(), DB_E_CONCURRENCYVIOLATION);
    EXPECT_STREQ(conflict.what(),
                 "Row cannot be located for updating. Some values may have been changed since it was last read.");
    // Row 1 is still written even though the batch raised. Row 3 is absent because the other
    // writer deleted it.
    EXPECT_EQ(Seen(), "1:Ann:12:fresh 2:Bob:25:fresh") << "the row without a conflict is written";
    EXPECT_EQ(rs->Status(), adRecUnmodified);
    rs->MoveNext();
    EXPECT_EQ(rs->Status() & adRecConcurrencyViolation, adRecConcurrencyViolation);
    EXPECT_EQ(Named(*rs, u"amount").AsInteger(), 22) << "the change stays, pending";
    // OriginalValue is the 20 read at open; UnderlyingValue is the 25 the table holds now.
    EXPECT_EQ(rs->Fields()->Item(u"amount")->OriginalValue().AsInteger(), 20);
    EXPECT_EQ(rs->Fields()->Item(u"amount")->UnderlyingValue().AsInteger(), 25);

    // Optimistic mode: the conflict is raised by Update, and the change waits to be cancelled.
    auto optimistic = People(adLockOptimistic);
    // The name is changed elsewhere after this Recordset read Ann, so its Update cannot find the
    // row.
    Other("update " + people_ + " set name = 'Al' where id = 1");
    Set(*optimistic, u"name", Variant("Abe"));
    const auto raised = Raised([&] { optimistic->Update(); });
    EXPECT_EQ(raised.ErrorCode(), DB_E_CONCURRENCYVIOLATION);
    // After the failed Update the edit is still open, waiting for CancelUpdate or a retry.
    EXPECT_EQ(optimistic->EditMode(), adEditInProgress);
    EXPECT_EQ(optimistic->Status() & adRecConcurrencyViolation, adRecConcurrencyViolation);
    optimistic->CancelUpdate();
    EXPECT_EQ(core::VarToStr(Named(*optimistic, u"name")), "Ann");
    // Al comes from the other writer, and amount 12 from the batch written earlier.
    EXPECT_EQ(Seen(), "1:Al:12:fresh 2:Bob:25:fresh");
}

TEST_P(RecordsetWrite, RowsThatCannotBeFoundAgainAreRefusedBeforeAnythingIsSent) {
    const std::string pairs = Table("wr_pairs");
    // No key column, so rows of this table can be found again only by their values.
    Run("create table " + pairs + " (person integer, tag varchar(10))");
    Run("insert into " + pairs + " values (1, 'x')");
    struct Case {
        const char* label;
        std::string sql;
    } cases[] = {
        {"a join", "select p.id, p.name, t.tag from " + people_ + " p join " + pairs + " t on t.person = p.id"},
        {"an expression column", "select id, name, amount * 2 as twice from " + people_},
    };
    // A join row and a computed column cannot be traced to a single row of one table. Update,
    // AddNew and Delete are all refused, and no SQL reaches the table.
    for (const Case& c : cases) {
        auto rs = OpenClient(c.sql, adLockOptimistic);
        EXPECT_FALSE(rs->Supports(adUpdate)) << c.label;
        EXPECT_FALSE(rs->Supports(adAddNew)) << c.label;
        // Setting the value is still accepted; the refusal comes at Update.
        Set(*rs, u"name", Variant("Ned"));
        const auto e = Raised([&] { rs->Update(); });
        EXPECT_EQ(e.ErrorCode(), E_FAIL) << c.label;
        EXPECT_STREQ(e.what(), "Insufficient key column information for updating or refreshing.") << c.label;
        EXPECT_EQ(Raised([&] { rs->Delete(); }).ErrorCode(), E_FAIL) << c.label;
        EXPECT_EQ(Seen(), kTable) << c.label;
    }
    // A table without a key: the row is found by every original value.
    auto rs = OpenClient("select person, tag from " + pairs, adLockOptimistic);
    EXPECT_TRUE(rs->Supports(adUpdate));
    Set(*rs, u"tag", Variant("y"));
    rs->Update();
    EXPECT_EQ(core::VarToStr(Scalar("select tag from " + pairs)), "y");
    // Two rows alike: changing one would change both, so nothing changes.
    Run("insert into " + pairs + " values (1, 'y')");
    auto twins = OpenClient("select person, tag from " + pairs, adLockOptimistic);
    Set(*twins, u"tag", Variant("z"));
    const auto e = Raised([&] { twins->Update(); });
    EXPECT_STREQ(e.what(),
                 "Key column information is insufficient or incorrect. Too many rows were affected by update.");
    // Both rows still read 'y', so the update that would have changed two rows is not kept.
    EXPECT_EQ(Scalar("select count(*) from " + pairs + " where tag = 'y'").AsInteger(), 2);
}

TEST_P(RecordsetWrite, BadValuesNameTheFieldAndTheDatabaseErrorKeepsItsState) {
    auto rs = People(adLockOptimistic);
    struct Case {
        const char16_t* field;
        Variant value;
    } cases[] = {
        {u"amount", Variant("many")},
        {u"name", Variant("far too long for ten")},
        {u"amount", Variant(std::int64_t{1} << 40)},
    };
    for (const Case& c : cases) {
        // Each bad value is refused by the assignment itself, before any edit begins, and the
        // message names the field in quotes.
        const auto e = Raised([&] { Set(*rs, c.field, c.value); });
        EXPECT_EQ(e.ErrorCode(), adErrDataConversion) << core::WideToUtf8(c.field) << " " << core::VarToStr(c.value);
        EXPECT_NE(std::string(e.what()).find("'" + core::WideToUtf8(c.field) + "'"), std::string::npos) << e.what();
        EXPECT_EQ(rs->EditMode(), adEditNone) << "a refused value starts no edit";
    }
    // Null where the column takes none is refused at once, also where the
    // driver calls every result column nullable (SQLite): the catalog tells.
    const auto e = Raised([&] { Set(*rs, u"name", core::Null()); });
    EXPECT_EQ(e.ErrorCode(), adErrDataConversion);
    EXPECT_NE(std::string(e.what()).find("'name'"), std::string::npos) << e.what();
    EXPECT_EQ(rs->EditMode(), adEditNone) << "a refused Null starts no edit";
    EXPECT_EQ(Seen(), kTable);
    // A column that takes Null still does.
    Set(*rs, u"amount", core::Null());
    rs->Update();
    EXPECT_EQ(Seen(), "1:Ann:-:fresh 2:Bob:20:fresh 3:Cid:30:fresh");
}

TEST_P(RecordsetWrite, DuplicateKeyGivesTheDatabaseErrorAndKeepsTheRowPending) {
    auto rs = People(adLockOptimistic);
    // AddNew with no arguments starts an empty new row, which the two Set calls then fill.
    rs->AddNew();
    // Id 2 already exists, so the insert breaks the primary key.
    Set(*rs, u"id", Variant(2));
    Set(*rs, u"name", Variant("Dup"));
    const auto e = Raised([&] { rs->Update(); });
    ASSERT_FALSE(e.Records().empty());
    // NOTE: the SQLite driver reports every failure as HY000, with SQLite's
    // own code (19, SQLITE_CONSTRAINT) as the native error.
    const auto& record = e.Records()[0];
    if (IsPostgres()) {
        // 23505 is the SQLSTATE PostgreSQL uses for a unique violation.
        EXPECT_EQ(record.sqlState, "23505") << e.what();
    } else {
        EXPECT_EQ(record.sqlState, "HY000") << e.what();
        EXPECT_EQ(record.nativeError, 19) << e.what();
    }
    EXPECT_EQ(rs->EditMode(), adEditAdd) << "the new row waits to be corrected or cancelled";
    // A free id lets the same pending row insert. amount was never given, so it stays Null, and
    // note takes its default.
    Set(*rs, u"id", Variant(7));
    rs->Update();
    EXPECT_EQ(Seen(), std::string(kTable) + " 7:Dup:-:fresh");
}

TEST_P(RecordsetWrite, FieldAndRecordEventsFollowTheChanges) {
    // Records each event as text. Every handler returns S_OK, so no event cancels the change it
    // reports.
    struct Sink : testsupport::QuietRecordsetEvents {
        std::vector<std::string> log;
        int WillChangeField(int n, const Variant&, int&, Recordset*) override {
            log.push_back("field " + std::to_string(n));
            return S_OK;
        }
        int FieldChangeComplete(int n, const Variant&, Error*, int&, Recordset*) override {
            log.push_back("field done " + std::to_string(n));
            return S_OK;
        }
        int WillChangeRecord(int r, int n, int&, Recordset*) override {
            log.push_back("record " + std::to_string(r) + " " + std::to_string(n));
            return S_OK;
        }
        int RecordChangeComplete(int r, int, Error* e, int&, Recordset*) override {
            log.push_back("record done " + std::to_string(r) + (e != nullptr ? " error" : ""));
            return S_OK;
        }
    } sink;
    auto rs = People(adLockBatchOptimistic);
    auto point = rs->FindConnectionPoint(IID_RecordsetEvents);
    // Events are delivered only while the sink is advised; it is unadvised before the log is
    // checked.
    const auto cookie = point->Advise(&sink);
    // The first change to a row raises WillChangeRecord with adRsnFirstChange for one record, then
    // the field events for one field.
    Set(*rs, u"name", Variant("Ada"));
    // A second field in the same edit raises only field events.
    Set(*rs, u"amount", Variant(1));
    // Update and then UpdateBatch each raise one adRsnUpdate record pair.
    rs->Update();
    rs->UpdateBatch();
    Set(*rs, u"name", Variant("Al"));
    // Cancelling the second edit raises the adRsnUndoUpdate pair, and Al is never written.
    rs->CancelUpdate();
    point->Unadvise(cookie);
    // Turns a reason constant into the text the sink logged.
    const auto r = [](int reason) { return std::to_string(reason); };
    EXPECT_EQ(
        sink.log,
        (std::vector<std::string>{
            "record " + r(adRsnFirstChange) + " 1", "field 1", "field done 1", "record done " + r(adRsnFirstChange),
            "field 1", "field done 1", "record " + r(adRsnUpdate) + " 1", "record done " + r(adRsnUpdate),
            "record " + r(adRsnUpdate) + " 1", "record done " + r(adRsnUpdate), "record " + r(adRsnFirstChange) + " 1",
            "field 1", "field done 1", "record done " + r(adRsnFirstChange), "record " + r(adRsnUndoUpdate) + " 1",
            "record done " + r(adRsnUndoUpdate)}));
    EXPECT_EQ(Seen(), "1:Ada:1:fresh 2:Bob:20:fresh 3:Cid:30:fresh");
}

TEST_P(RecordsetWrite, ALostConnectionDuringUpdateBatchWritesNothingAndKeepsTheRowsPending) {
    // The test needs another connection to end the writer's session, which SQLite does not
    // provide.
    if (!IsPostgres()) GTEST_SKIP() << "needs a server whose session another connection can end";
    // The third insert sleeps in a trigger; meanwhile a second connection ends the writer's session.
    Run("create or replace function " + people_ +
        "_slow() returns trigger as $$ begin "
        "if new.name = 'Slow' then perform pg_sleep(30); end if; return new; end $$ language plpgsql");
    Run("create trigger " + people_ + "_slow before insert on " + people_ + " for each row execute function " +
        people_ + "_slow()");
    // pg_backend_pid gives the server process of the connection Scalar runs on; the killer thread
    // ends that session.
    const std::string pid = core::VarToStr(Scalar("select pg_backend_pid()"));

    auto rs = People(adLockBatchOptimistic);
    // Four new rows are pending, and the third one triggers the sleep.
    for (const char* name : {"Dee", "Eve", "Slow", "Fay"}) rs->AddNew(Variant(u"name"), Variant(name));
    rs->MoveFirst();
    // A pending modify on row 1 is also in the batch, so the test checks that it is kept as well.
    Set(*rs, u"amount", Variant(0));
    rs->MoveNext();

    std::atomic<bool> killed{false};
    // Polls up to 300 times at 100 ms, about 30 s in all, and ends the session only while it waits
    // in pg_sleep. killed becomes true once the query returns a row.
    std::thread killer([&] {
        auto admin = std::make_shared<Connection>();
        admin->Open(connectionString_);
        for (int i = 0; i < 300 && !killed; ++i) {
            auto command = std::make_shared<Command>();
            command->SetActiveConnection(admin);
            command->SetCommandText(
                core::Utf8ToWide("select pg_terminate_backend(pid) from pg_stat_activity where pid = " + pid +
                                 " and wait_event = 'PgSleep'"));
            auto result = command->Execute();
            killed = !result->EndOfFile();
            result->Close();
            if (!killed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // Blocks in the trigger until the killer ends the session, then raises.
    const auto lost = Raised([&] { rs->UpdateBatch(); });
    killer.join();
    // If the session was never ended mid-batch, the checks that follow would prove nothing.
    ASSERT_TRUE(killed) << "the session was not ended in the middle of the batch";
    EXPECT_NE(lost.ErrorCode(), 0);
    EXPECT_EQ(Seen(), kTable) << "every row or none: none";
    rs->MoveFirst();
    // Row 1's modify is still pending.
    EXPECT_EQ(rs->Status(), adRecModified) << "still pending";
    rs->MoveLast();
    EXPECT_EQ(rs->Status(), adRecNew);
    EXPECT_TRUE(Named(*rs, u"id").IsNull()) << "no key read back from the rolled-back insert";
}

}  // namespace
