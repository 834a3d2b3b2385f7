// Data shaping through the MSDataShape provider (chapter columns holding
// child Recordsets that follow the parent row) and the local row changes of
// a client cursor (a pending new row, deletion in batch mode) with their
// events. Every body runs on SQLite and on PostgreSQL.
#include "DatabaseBackends.h"
#include "QuietRecordsetEvents.h"

#include "platform/ado/AdoObjects.h"
#include "platform/ado/Errors.h"
#include "platform/ado/Fields.h"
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

// Wraps an interface pointer in a Variant so a Connection can be passed as the ActiveConnection
// argument of Recordset::Open.
Variant Ref(const std::shared_ptr<core::IInterface>& object) { return Variant(object); }

//! The rows of a Recordset as text: each row's first column, then each
//! chapter as "(name:child rows)", recursively; rows separated by spaces.
std::string Render(Recordset& rs) {
    std::string out;
    // An empty Recordset shows BOF and EndOfFile both true, and the rewind is skipped for it.
    // Otherwise MoveFirst runs, because a chapter's child may have been moved by an earlier render
    // or by the test. Render leaves the Recordset at EndOfFile, so a caller that needs the
    // position must move it again.
    if (!rs.BOF() || !rs.EndOfFile()) rs.MoveFirst();
    while (!rs.EndOfFile()) {
        if (!out.empty()) out += ' ';
        const auto fields = rs.Fields();
        out += core::VarToStr(fields->Item(0)->Value());
        // Column 0 always gives the row's text, so the chapter search starts at column 1. Columns
        // after it that are not chapters are left out of the output.
        for (int i = 1; i < fields->Count(); ++i) {
            const auto field = fields->Item(i);
            if (field->Type() != adChapter) continue;
            auto child = std::dynamic_pointer_cast<Recordset>(field->Value().AsInterface());
            // For customer 1, with orders 10 and 11, this gives "1(orders:10 11)". A customer with
            // no related rows gives an empty chapter such as "4(orders:)".
            out += "(" + core::WideToUtf8(field->Name()) + ":" + (child ? Render(*child) : "<none>") + ")";
        }
        rs.MoveNext();
    }
    return out;
}

// Each test gets freshly built tables on its backend, plus a second connection that goes through
// the shaping provider. Both connections reach the same database.
class ShapedRecordsetTest : public adotest::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // Table work stops here when the backend is skipped or the base setup already failed.
        if (IsSkipped() || HasFatalFailure()) return;
        cust_ = Table("sh_cust");
        ord_ = Table("sh_ord");
        item_ = Table("sh_item");
        note_ = Table("sh_note");
        for (const auto& t : {cust_, ord_, item_, note_}) {
            // Dropping first clears tables left from an earlier run. The error thrown when a table
            // does not exist yet is swallowed.
            try {
                Run("drop table " + t);
            } catch (const core::Exception&) {}
        }
        Run("create table " + cust_ + " (id integer primary key, region varchar(10), name varchar(20))");
        Run("create table " + ord_ + " (id integer primary key, cust_id integer, region varchar(10), amount integer)");
        Run("create table " + item_ + " (order_id integer, line integer, what varchar(20))");
        Run("create table " + note_ + " (cust_id integer, body varchar(20))");
        // The rows are chosen so each case has something to show. Customer 3 has a Null region.
        // Customer 4 has no orders. Order 14 points at customer 9, who does not exist, so it falls
        // under no chapter. Order 11 has region S while its customer 1 has N, so relating on
        // region as well drops it.
        for (const char* row : {"1, 'N', 'Ann'", "2, 'S', 'Bob'", "3, NULL, 'Cid'", "4, 'N', 'Dee'"})
            Run("insert into " + cust_ + " values (" + row + ")");
        for (const char* row : {"10, 1, 'N', 5", "11, 1, 'S', 7", "12, 2, 'S', 9", "13, 3, 'N', 1", "14, 9, 'N', 2"})
            Run("insert into " + ord_ + " values (" + row + ")");
        // Only orders 10 and 12 have items. Customer 4 has two notes and customer 2 has one; they
        // feed the second relation and the nested-parent case.
        for (const char* row : {"10, 1, 'pen'", "10, 2, 'ink'", "12, 1, 'cap'"})
            Run("insert into " + item_ + " values (" + row + ")");
        for (const char* row : {"2, 'late'", "4, 'vip'", "4, 'new'"})
            Run("insert into " + note_ + " values (" + row + ")");

        shaping_ = std::make_shared<Connection>();
        // The shaping provider and its inner data provider are put in front of the backend's own
        // connection string. Inner statements therefore run against the same database as
        // connection_.
        shaping_->Open(u"Provider=MSDataShape;Data Provider=MSDASQL;" + connectionString_);
    }

    //! Opens a shaped Recordset; `text` uses C, O, I and N for the tables.
    std::shared_ptr<Recordset> Shape(std::string text, int lockType = adLockOptimistic) {
        const std::pair<char, std::string> names[] = {{'C', cust_}, {'O', ord_}, {'I', item_}, {'N', note_}};
        for (const auto& [letter, table] : names) {
            // Only "from X " and "from X}" are rewritten, so the same letters inside column names
            // or "order by id" are left alone. For example, "{select id from C}" becomes "{select
            // id from " + cust_ + "}".
            for (const char end : {' ', '}'}) {
                const std::string mark = std::string("from ") + letter + end;
                // After each replacement the search starts again from the beginning, so every
                // occurrence of the mark is replaced.
                for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
                    text.replace(at, mark.size(), "from " + table + end);
            }
        }
        auto rs = std::make_shared<Recordset>();
        // The text is sent as adCmdText with a static cursor on the shaping connection. The lock
        // type comes from the caller; optimistic is the default.
        rs->Open(Variant(core::Utf8ToWide(text)), Ref(shaping_), adOpenStatic, lockType, adCmdText);
        return rs;
    }

    std::string cust_, ord_, item_, note_;
    std::shared_ptr<Connection> shaping_;
};

// Each test body runs once per backend, and the backend's name is added to the test name.
INSTANTIATE_TEST_SUITE_P(Databases, ShapedRecordsetTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         adotest::BackendName);

TEST_P(ShapedRecordsetTest, ChaptersHoldTheRelatedChildRows) {
    struct Case {
        const char* label;
        const char* text;
        const char* rows;
    } cases[] = {
        {"one column pair",
         "SHAPE {select id from C order by id} APPEND ({select id, cust_id from O order by id} RELATE id TO cust_id) "
         "AS orders",
         "1(orders:10 11) 2(orders:12) 3(orders:13) 4(orders:)"},
        {"two column pairs; a Null relates nothing",
         "SHAPE {select id, region from C order by id} APPEND ({select id, cust_id, region from O order by id} "
         "RELATE id TO cust_id, region TO region) AS orders",
         "1(orders:10) 2(orders:12) 3(orders:) 4(orders:)"},
        {"two relations, named by child alias and by number",
         "SHAPE {select id from C order by id} APPEND ({select id, cust_id from O order by id} AS bought RELATE id "
         "TO cust_id), ({select body, cust_id from N order by body} RELATE id TO cust_id)",
         "1(bought:10 11)(Chapter2:) 2(bought:12)(Chapter2:late) 3(bought:13)(Chapter2:) 4(bought:)(Chapter2:new vip)"},
        {"nested SHAPE as the child",
         "SHAPE {select id from C order by id} APPEND ((SHAPE {select id, cust_id from O order by id} APPEND "
         "({select what, order_id from I order by order_id, line} RELATE id TO order_id) AS lines) RELATE id TO "
         "cust_id) AS orders",
         "1(orders:10(lines:pen ink) 11(lines:)) 2(orders:12(lines:cap)) 3(orders:13(lines:)) 4(orders:)"},
        {"nested SHAPE as the parent",
         "SHAPE (SHAPE {select id from C order by id} APPEND ({select body, cust_id from N order by body} RELATE id "
         "TO cust_id) AS notes) APPEND ({select id, cust_id from O order by id} RELATE id TO cust_id) AS orders",
         "1(notes:)(orders:10 11) 2(notes:late)(orders:12) 3(notes:)(orders:13) 4(notes:new vip)(orders:)"},
    };
    // Worked trace for the two-pair case. Customer 1 (N) keeps order 10 (N) but not 11 (S).
    // Customer 2 (S) keeps 12. Customer 3's Null region matches nothing, even though order 13 has
    // cust_id 3. In the unnamed second relation of the third case, the chapter is named "Chapter2"
    // after its position, and the notes appear sorted by body.
    for (const Case& c : cases) {
        auto rs = Shape(c.text);
        EXPECT_EQ(Render(*rs), c.rows) << c.label;
    }
}

TEST_P(ShapedRecordsetTest, ChapterColumnIsAnInterfaceToAChildThatFollowsTheParent) {
    auto parent = Shape(
        "SHAPE {select id, name from C order by id} APPEND ({select id, cust_id from O order by id} RELATE id TO "
        "cust_id) AS orders");
    const auto chapter = parent->Fields()->Item(u"orders");
    // The three fields are id, name and the appended chapter "orders".
    EXPECT_EQ(parent->Fields()->Count(), 3);
    EXPECT_EQ(chapter->Type(), adChapter);
    EXPECT_NE(chapter->Attributes() & adFldIsChapter, 0);

    const Variant value = chapter->Value();
    // The chapter's value is held as an IUnknown interface (varUnknown), not as row data.
    EXPECT_EQ(value.VType(), core::varUnknown);
    auto child = std::dynamic_pointer_cast<Recordset>(value.AsInterface());
    ASSERT_NE(child, nullptr);
    // Customer 1 owns orders 10 and 11, so the child has two rows. MoveNext puts the child on 11.
    EXPECT_EQ(child->RecordCount(), 2);
    child->MoveNext();
    EXPECT_EQ(child->Fields()->Item(u"id")->Value().AsInteger(), 11);

    // The parent staying where it is leaves the child's position alone.
    EXPECT_EQ(chapter->Value().AsInterface(), value.AsInterface());
    EXPECT_EQ(child->Fields()->Item(u"id")->Value().AsInteger(), 11);

    // Another parent row: the same child shows that row's rows from the first.
    parent->MoveNext();
    // After the parent moves, the child is still the same object. It is repositioned to the first
    // row of customer 2's single order, 12.
    EXPECT_EQ(chapter->Value().AsInterface(), value.AsInterface());
    EXPECT_EQ(child->RecordCount(), 1);
    EXPECT_EQ(child->Fields()->Item(u"id")->Value().AsInteger(), 12);
    // The last customer, 4, has no orders, so the shared child becomes empty.
    parent->MoveLast();
    EXPECT_TRUE(child->BOF() && child->EndOfFile());
    // A bookmark of a row another parent row owns is not one of this chapter.
    EXPECT_EQ(Raised([&] { child->SetBookmark(Variant(1.0)); }).ErrorCode(), DB_E_BADBOOKMARK);
}

TEST_P(ShapedRecordsetTest, EmptyParentLendsAPendingRowWithAnEmptyChapter) {
    // "id < 0" matches no customer, so the parent opens with no rows.
    auto parent = Shape(
        "SHAPE {select id from C where id < 0} APPEND ({select id, cust_id from O} RELATE id TO cust_id) AS orders");
    ASSERT_TRUE(parent->BOF() && parent->EndOfFile());
    // AddNew on an empty shaped parent creates a pending row whose chapter is an empty child, not
    // a missing one.
    parent->AddNew();
    EXPECT_FALSE(parent->EndOfFile());
    auto child = std::dynamic_pointer_cast<Recordset>(parent->Fields()->Item(u"orders")->Value().AsInterface());
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->BOF() && child->EndOfFile());
    // Cancelling the pending row returns the parent to empty, with nothing counted.
    parent->CancelUpdate();
    EXPECT_TRUE(parent->BOF() && parent->EndOfFile());
    EXPECT_EQ(parent->RecordCount(), 0);
}

TEST_P(ShapedRecordsetTest, ShapeTextIsAStatementOnlyForTheShapingProvider) {
    const std::string text =
        "SHAPE {select id from " + cust_ + "} APPEND ({select cust_id from " + ord_ + "} RELATE id TO cust_id)";
    // The driver gets the text as it is, and it is no SQL.
    auto plain = std::make_shared<Recordset>();
    // The plain connection receives the SHAPE text through a client-side cursor, and its driver
    // rejects it.
    plain->SetCursorLocation(adUseClient);
    const auto rejected = Raised([&] {
        plain->Open(Variant(core::Utf8ToWide(text)), Ref(connection_), adOpenStatic, adLockOptimistic, adCmdText);
    });
    // The failure carries at least one error record from the driver, and the Recordset stays
    // closed.
    EXPECT_FALSE(rejected.Records().empty());
    EXPECT_EQ(plain->State(), adStateClosed);

    EXPECT_EQ(shaping_->Provider(), u"MSDataShape.1");
    // Ordinary statements go to the inner provider unchanged.
    auto rs = std::make_shared<Recordset>();
    // With no cursor or lock arguments, an ordinary select through the shaping connection still
    // returns the first row, Ann.
    rs->Open(Variant(core::Utf8ToWide("select name from " + cust_ + " order by id")), Ref(shaping_));
    EXPECT_EQ(core::VarToStr(rs->Fields()->Item(0)->Value()), "Ann");

    const auto unknownColumn =
        Raised([&] { Shape("SHAPE {select id from C} APPEND ({select cust_id from O} RELATE nosuch TO cust_id)"); });
    EXPECT_EQ(unknownColumn.ErrorCode(), DB_E_ERRORSINCOMMAND);
    EXPECT_NE(std::string(unknownColumn.what()).find("nosuch"), std::string::npos);
}

// ---- local row changes -----------------------------------------------------------------

//! Logs the record events of a Recordset; can refuse them.
struct RecordSink : testsupport::QuietRecordsetEvents {
    // Each entry reads "Will|Done <reason> <count>". It gains " error" when an Error object was
    // passed and " failed" when the incoming status is adStatusErrorsOccurred.
    std::vector<std::string> log;
    // When set, every WillChangeRecord event is cancelled. The status is recorded before it is
    // changed.
    bool refuse = false;

    int Log(const std::string& what, int reason, int count, Error* error, int& status) {
        log.push_back(what + " " + std::to_string(reason) + " " + std::to_string(count) +
                      (error != nullptr ? " error" : "") + (status == adStatusErrorsOccurred ? " failed" : ""));
        // Only the Will event can cancel. In Done events the status is only read.
        if (refuse && what == "Will") status = adStatusCancel;
        return S_OK;
    }
    int WillChangeRecord(int r, int n, int& s, Recordset*) override { return Log("Will", r, n, nullptr, s); }
    int RecordChangeComplete(int r, int n, Error* e, int& s, Recordset*) override { return Log("Done", r, n, e, s); }
};

class RecordsetRowsTest : public ShapedRecordsetTest {
protected:
    // Opens the four customers, ordered by id, through a client-side static cursor on the plain
    // connection. The lock type comes from the caller.
    std::shared_ptr<Recordset> Customers(int lockType) {
        auto rs = std::make_shared<Recordset>();
        rs->SetCursorLocation(adUseClient);
        rs->Open(Variant(core::Utf8ToWide("select id, name from " + cust_ + " order by id")), Ref(connection_),
                 adOpenStatic, lockType, adCmdText);
        return rs;
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, RecordsetRowsTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         adotest::BackendName);

TEST_P(RecordsetRowsTest, SupportsTellsWhichChangesTheLockTypeAllows) {
    struct Case {
        int lockType;
        bool change, batch;
    } cases[] = {
        {adLockReadOnly, false, false},
        {adLockOptimistic, true, false},
        {adLockPessimistic, true, false},
        {adLockBatchOptimistic, true, true},
    };
    for (const Case& c : cases) {
        auto rs = Customers(c.lockType);
        // AddNew, Delete and Update are all allowed or all refused together, by lock type.
        // UpdateBatch is allowed only with adLockBatchOptimistic.
        for (int option : {adAddNew, adDelete, adUpdate}) EXPECT_EQ(rs->Supports(option), c.change) << c.lockType;
        EXPECT_EQ(rs->Supports(adUpdateBatch), c.batch) << c.lockType;
        if (!c.change) {
            // On a read-only cursor, AddNew, Delete and a field assignment each raise
            // adErrFeatureNotAvailable.
            EXPECT_EQ(Raised([&] { rs->AddNew(); }).ErrorCode(), adErrFeatureNotAvailable);
            EXPECT_EQ(Raised([&] { rs->Delete(); }).ErrorCode(), adErrFeatureNotAvailable);
            EXPECT_EQ(Raised([&] { rs->Fields()->Item(u"name")->SetValue(Variant("x")); }).ErrorCode(),
                      adErrFeatureNotAvailable);
        }
        EXPECT_EQ(rs->Status(), adRecUnmodified) << "a refused change leaves the row alone";
    }
    // A server-side forward-only cursor with an optimistic lock still reports no AddNew support.
    // Trying it leaves EditMode at adEditNone.
    auto server = std::make_shared<Recordset>();
    server->SetCursorLocation(adUseServer);
    server->Open(Variant(core::Utf8ToWide("select id from " + cust_)), Ref(connection_), adOpenForwardOnly,
                 adLockOptimistic, adCmdText);
    EXPECT_FALSE(server->Supports(adAddNew));
    EXPECT_EQ(Raised([&] { server->AddNew(); }).ErrorCode(), adErrFeatureNotAvailable);
    EXPECT_EQ(server->EditMode(), adEditNone);
}

TEST_P(RecordsetRowsTest, AddNewOpensAPendingRowThatCancelUpdateDiscards) {
    auto rs = Customers(adLockOptimistic);
    RecordSink sink;
    auto point = rs->FindConnectionPoint(IID_RecordsetEvents);
    const auto cookie = point->Advise(&sink);
    // The cursor moves to the second row, Bob. Its bookmark is kept so the test can check where
    // CancelUpdate returns.
    rs->MoveNext();
    const Variant before = rs->Bookmark();

    rs->AddNew();
    EXPECT_EQ(rs->EditMode(), adEditAdd);
    EXPECT_EQ(rs->Status(), adRecNew);
    EXPECT_FALSE(rs->BOF() || rs->EndOfFile());
    EXPECT_TRUE(rs->Fields()->Item(u"id")->Value().IsNull());
    EXPECT_TRUE(rs->Fields()->Item(u"name")->Value().IsNull());
    // The pending row is not counted: the count stays 4.
    EXPECT_EQ(rs->RecordCount(), 4);
    EXPECT_EQ(Raised([&] { rs->MoveNext(); }).ErrorCode(), adErrIllegalOperation);
    EXPECT_EQ(Raised([&] { rs->AddNew(); }).ErrorCode(), adErrIllegalOperation);
    // While a row is pending, AddNew with a field list and a value raises adErrInvalidArgument. As
    // the log below shows, this raise fires no record events.
    EXPECT_EQ(Raised([&] { rs->AddNew(core::VarArrayOf({Variant("name")}), Variant("Eve")); }).ErrorCode(),
              adErrInvalidArgument);

    rs->CancelUpdate();
    EXPECT_EQ(rs->EditMode(), adEditNone);
    // CancelUpdate goes back to the row that was current before AddNew, Bob.
    EXPECT_EQ(rs->Bookmark(), before);
    EXPECT_EQ(core::VarToStr(rs->Fields()->Item(u"name")->Value()), "Bob");
    rs->CancelUpdate();  // nothing pending: nothing happens, no events

    sink.refuse = true;
    EXPECT_EQ(Raised([&] { rs->AddNew(); }).ErrorCode(), adErrOperationCancelled);
    EXPECT_EQ(rs->EditMode(), adEditNone);
    point->Unadvise(cookie);

    // Trace of the log. The first AddNew gives Will and Done. The AddNew at the second call fails,
    // so its Done carries an error. CancelUpdate gives the undo pair. The refused AddNew gives
    // Will and then a failed Done. MoveNext, the AddNew with values and the second CancelUpdate
    // add nothing.
    const std::string addNew = std::to_string(adRsnAddNew), undo = std::to_string(adRsnUndoAddNew);
    // The second AddNew fails inside the operation, so its events report the failure.
    EXPECT_EQ(
        sink.log,
        (std::vector<std::string>{"Will " + addNew + " 1", "Done " + addNew + " 1", "Will " + addNew + " 1",
                                  "Done " + addNew + " 1 error failed", "Will " + undo + " 1", "Done " + undo + " 1",
                                  "Will " + addNew + " 1", "Done " + addNew + " 1 error failed"}));
}

TEST_P(RecordsetRowsTest, BatchDeleteMarksTheRowOnlyHere) {
    auto rs = Customers(adLockBatchOptimistic);
    // The clone is taken before the delete and before the sink is attached, so the sink hears only
    // the original's events.
    auto clone = rs->Clone();
    RecordSink sink;
    auto point = rs->FindConnectionPoint(IID_RecordsetEvents);
    const auto cookie = point->Advise(&sink);
    rs->MoveNext();
    // In batch mode, deleting Bob (id 2) produces exactly one Will/Done pair with reason
    // adRsnDelete.
    rs->Delete(adAffectCurrent);
    point->Unadvise(cookie);
    const std::string reason = std::to_string(adRsnDelete);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"Will " + reason + " 1", "Done " + reason + " 1"}));

    // The deleted row stays current, without values to read.
    EXPECT_EQ(rs->Status(), adRecDeleted);
    EXPECT_EQ(rs->EditMode(), adEditDelete);
    // Reading a field of the deleted current row raises adErrNoCurrentRecord.
    EXPECT_EQ(Raised([&] { rs->Fields()->Item(u"name")->Value(); }).ErrorCode(), adErrNoCurrentRecord);
    // Clones share the rows, and so the change.
    clone->SetBookmark(rs->Bookmark());
    EXPECT_EQ(clone->Status(), adRecDeleted);

    // Moving away leaves it behind for good, in every view.
    struct Step {
        const char* label;
        std::function<void(Recordset&)> move;
        const char* name;
    } steps[] = {
        {"next from the deleted row", [](Recordset& r) { r.MoveNext(); }, "Cid"},
        {"previous skips it", [](Recordset& r) { r.MovePrevious(); }, "Ann"},
        {"forward by one skips it", [](Recordset& r) { r.Move(1); }, "Cid"},
    };
    // Trace of the steps. From the deleted Bob, MoveNext reaches Cid. MovePrevious from Cid skips
    // Bob and lands on Ann. Move(1) from Ann skips Bob again and reaches Cid.
    for (const Step& step : steps) {
        step.move(*rs);
        EXPECT_EQ(core::VarToStr(rs->Fields()->Item(u"name")->Value()), step.name) << step.label;
    }
    EXPECT_EQ(rs->RecordCount(), 3);
    // The clone still sits on the deleted Bob. MovePrevious takes it to Ann.
    clone->MovePrevious();
    EXPECT_EQ(core::VarToStr(clone->Fields()->Item(u"name")->Value()), "Ann") << "the clone, too";
    EXPECT_EQ(Render(*clone), "1 3 4");
    rs->SetFilter(core::Variant(u"id >= 2"));
    // "id >= 2" would match ids 2, 3 and 4, but the deleted 2 is left out.
    EXPECT_EQ(Render(*rs), "3 4") << "a filter leaves it out too";
    // A filter value of 0 (adFilterNone) removes the filter.
    rs->SetFilter(core::Variant(0));
    // Nothing reached the database.
    EXPECT_EQ(Scalar("select count(*) from " + cust_ + " where id = 2").AsInteger(), 1);
    // In this state, adAffectAll, adAffectAllChapters and the out-of-range 7 each raise
    // adErrInvalidArgument.
    for (int invalid : {static_cast<int>(adAffectAll), static_cast<int>(adAffectAllChapters), 7})
        EXPECT_EQ(Raised([&] { rs->Delete(invalid); }).ErrorCode(), adErrInvalidArgument) << invalid;
}

}  // namespace
