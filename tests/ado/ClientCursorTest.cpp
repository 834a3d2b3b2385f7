// The client cursor (adUseClient): rows held in the Recordset, navigation
// and its ends, bookmarks across clones and after sort and filter, the
// filter, sort and find syntax on typed values, batches, disconnection and
// long values. One body per behaviour, run on SQLite and on PostgreSQL.
#include "DatabaseBackends.h"

#include "platform/ado/Command.h"
#include "platform/ado/Recordset.h"
#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace ado;
using adotest::Backend;
using adotest::Raised;
using core::Variant;
using core::WideString;

class ClientCursor : public adotest::BackendTest {
protected:
    //! Six people; ids 1..6. Nulls in city (2), born (5) and score (3).
    std::string People() {
        // Six rows with a Null in a different column each: city for id 2, score for id 3, born for
        // id 5. 'London' and 'london' differ only in case. The doubled quote stores O'Brien. 'New
        // [York]' puts brackets inside a value. Ids 1 and 4 share a birth date, and id 6 has the
        // only negative score.
        const std::string t = Table("cc_people");
        Run("create table " + t + " (id integer not null, name varchar(30), city varchar(30), born date, score " +
            "numeric(10,2))");
        Run("insert into " + t +
            " values (1, 'Smith', 'London', '1980-05-01', 10.5), (2, 'Jones', null, "
            "'1975-12-31', 20), (3, 'O''Brien', 'Paris', '1990-01-15', null), (4, 'Smythe', 'New [York]', "
            "'1980-05-01', 30.25), (5, 'Adams', 'london', null, 5), (6, 'Zed', 'Oslo', '2001-07-04', -1)");
        return t;
    }

    //! The ids of the rows the Recordset shows, first to last; leaves it at EOF.
    static std::vector<int> Ids(Recordset& rs) {
        std::vector<int> ids;
        // MoveFirst raises adErrNoCurrentRecord on an empty view, so the count is checked first
        // and an empty view gives an empty list instead of an error.
        if (rs.RecordCount() == 0) return ids;
        // The whole view is read wherever the cursor stood, and the caller's position is lost.
        rs.MoveFirst();
        while (!rs.EndOfFile()) {
            ids.push_back(rs.Fields()->Item(u"id")->Value().AsInteger());
            rs.MoveNext();
        }
        return ids;
    }

    // Reads the current row, so it raises adErrNoCurrentRecord at BOF or EOF, as the field read
    // after MoveNext past the last row shows.
    static int Id(Recordset& rs) { return rs.Fields()->Item(u"id")->Value().AsInteger(); }
};
INSTANTIATE_TEST_SUITE_P(Databases, ClientCursor, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         adotest::BackendName);

TEST_P(ClientCursor, OpensFromTextAndReadsEveryTypeBack) {
    auto rs = OpenClient("select id, name, city, born, score from " + People() + " order by id");
    ASSERT_EQ(rs->State(), adStateOpen);
    EXPECT_EQ(rs->CursorLocation(), adUseClient);
    EXPECT_EQ(rs->CursorType(), adOpenStatic);
    EXPECT_EQ(rs->RecordCount(), 6);
    EXPECT_EQ(rs->Fields()->Count(), 5);
    // The Fields collection is fetched once, yet the city read after MoveNext gives row 2's Null,
    // so a Field reads whatever row the cursor now stands on.
    auto f = rs->Fields();
    EXPECT_EQ(f->Item(u"name")->Value().AsWideString(), u"Smith");
    EXPECT_EQ(f->Item(u"born")->Value().VType(), core::varDate);
    core::TDateTime born = 0;
    ASSERT_TRUE(core::TryEncodeDate(1980, 5, 1, born));
    EXPECT_DOUBLE_EQ(f->Item(u"born")->Value().AsDateTime(), born);
    EXPECT_DOUBLE_EQ(f->Item(u"score")->Value().AsDouble(), 10.5);
    rs->MoveNext();
    EXPECT_TRUE(f->Item(u"city")->Value().IsNull());
    EXPECT_EQ(rs->Status(), adRecUnmodified);
    rs->Close();
    EXPECT_EQ(rs->State(), adStateClosed);
    // Once closed, even a move that needs no row raises adErrObjectClosed rather than
    // adErrNoCurrentRecord.
    EXPECT_EQ(Raised([&] { rs->MoveFirst(); }).ErrorCode(), adErrObjectClosed);
}

TEST_P(ClientCursor, NavigatesToBothEndsAndRefusesBeyondThem) {
    auto rs = OpenClient("select id from " + People() + " order by id");
    for (int option : {adBookmark, adMovePrevious, adApproxPosition, adFind, adHoldRecords, adNotify})
        EXPECT_TRUE(rs->Supports(option)) << option;
    // Read-only; no key for Resync and no seeking in this table; Index needs only the table.
    for (int option : {adAddNew, adUpdate, adDelete, adUpdateBatch, adResync, adSeek})
        EXPECT_FALSE(rs->Supports(option)) << option;
    // adIndex is reported while adSeek and every write option are not, so the two kinds of support
    // are answered separately.
    EXPECT_TRUE(rs->Supports(adIndex));

    EXPECT_FALSE(rs->BOF());
    EXPECT_EQ(rs->AbsolutePosition(), 1);
    rs->MoveLast();
    EXPECT_EQ(Id(*rs), 6);
    EXPECT_EQ(rs->AbsolutePosition(), 6);
    rs->MoveNext();
    EXPECT_TRUE(rs->EndOfFile());
    // AbsolutePosition counts from 1 and runs to 6 here. Past the last row it returns the adPosEOF
    // constant, not 7.
    EXPECT_EQ(rs->AbsolutePosition(), adPosEOF);
    EXPECT_EQ(Raised([&] { rs->MoveNext(); }).ErrorCode(), adErrNoCurrentRecord);
    EXPECT_EQ(Raised([&] { rs->Fields()->Item(0)->Value(); }).ErrorCode(), adErrNoCurrentRecord);
    rs->MovePrevious();
    EXPECT_EQ(Id(*rs), 6);
    rs->MoveFirst();
    // From the first row, one MovePrevious reaches BOF without raising. A second MovePrevious, or
    // even Move(0), raises because BOF has no current row. MoveNext from BOF is allowed and lands
    // on the first row.
    rs->MovePrevious();
    EXPECT_TRUE(rs->BOF());
    EXPECT_FALSE(rs->EndOfFile());
    EXPECT_EQ(rs->AbsolutePosition(), adPosBOF);
    EXPECT_EQ(Raised([&] { rs->MovePrevious(); }).ErrorCode(), adErrNoCurrentRecord);
    EXPECT_EQ(Raised([&] { rs->Move(0); }).ErrorCode(), adErrNoCurrentRecord);
    rs->MoveNext();  // from BOF to the first row
    EXPECT_EQ(Id(*rs), 1);

    // Counts add to the position: 1 + 3 gives id 4. The move 4 - 10 = -6 stops at BOF instead of
    // raising. With adBookmarkFirst the count starts at row 1 (1 + 2 gives id 3), and with
    // adBookmarkLast it starts at row 6 (6 - 1 gives id 5). 5 + 10 ends at EOF.
    rs->Move(3);
    EXPECT_EQ(Id(*rs), 4);
    rs->Move(-10);
    EXPECT_TRUE(rs->BOF());
    rs->Move(2, Variant(static_cast<std::int32_t>(adBookmarkFirst)));
    EXPECT_EQ(Id(*rs), 3);
    rs->Move(-1, Variant(static_cast<std::int32_t>(adBookmarkLast)));
    EXPECT_EQ(Id(*rs), 5);
    rs->Move(10);
    EXPECT_TRUE(rs->EndOfFile());

    rs->SetAbsolutePosition(2);
    EXPECT_EQ(Id(*rs), 2);
    // Only 1..RecordCount is accepted; 7 is one past the six rows and 0 is below the first.
    EXPECT_EQ(Raised([&] { rs->SetAbsolutePosition(7); }).ErrorCode(), adErrInvalidArgument);
    EXPECT_EQ(Raised([&] { rs->SetAbsolutePosition(0); }).ErrorCode(), adErrInvalidArgument);

    // No id is below 0, so the view is empty from the start and stands at BOF and EOF together.
    auto empty = OpenClient("select id from " + tables_.back() + " where id < 0");
    EXPECT_TRUE(empty->BOF());
    EXPECT_TRUE(empty->EndOfFile());
    EXPECT_EQ(empty->RecordCount(), 0);
    EXPECT_TRUE(empty->BOF() && empty->EndOfFile());
    EXPECT_EQ(Raised([&] { empty->MoveNext(); }).ErrorCode(), adErrNoCurrentRecord);
}

TEST_P(ClientCursor, BookmarksHoldAcrossClonesSortAndFilter) {
    auto rs = OpenClient("select id, name from " + People() + " order by id");
    rs->SetAbsolutePosition(4);
    const Variant four = rs->Bookmark();
    rs->MoveFirst();
    const Variant one = rs->Bookmark();
    rs->Move(1);
    const Variant two = rs->Bookmark();

    // The clone starts on its own first row (id 1) while rs stays on id 2. Moving one never moves
    // the other, and bookmarks taken in rs work in the clone.
    auto clone = rs->Clone();
    EXPECT_EQ(clone->State(), adStateOpen);
    EXPECT_EQ(clone->RecordCount(), 6);
    EXPECT_EQ(Id(*clone), 1);  // own position
    EXPECT_EQ(Id(*rs), 2);
    clone->SetBookmark(four);
    EXPECT_EQ(Id(*clone), 4);
    EXPECT_EQ(Id(*rs), 2);
    EXPECT_EQ(clone->CompareBookmarks(one, four), adCompareLessThan);
    EXPECT_EQ(clone->CompareBookmarks(four, four), adCompareEqual);

    // Sort by name: Adams Jones O'Brien Smith Smythe Zed; the current row stays current.
    rs->SetSort(u"name DESC");
    // With "name DESC" the view is Zed(6), Smythe(4), Smith(1), O'Brien(3), Jones(2), Adams(5).
    // Setting the sort keeps id 2 current, and bookmark order now follows the view, so one (Smith)
    // comes after four (Smythe).
    EXPECT_EQ(Id(*rs), 2);
    EXPECT_EQ(rs->CompareBookmarks(one, four), adCompareGreaterThan);  // Smith after Smythe, descending
    EXPECT_EQ(clone->CompareBookmarks(one, four), adCompareLessThan);  // the clone keeps its own order
    rs->SetBookmark(four);
    EXPECT_EQ(Id(*rs), 4);
    // In that descending view id 4 is second, so AbsolutePosition reports the place in the sorted
    // view, not the query's order.
    EXPECT_EQ(rs->AbsolutePosition(), 2);

    // The filter narrows rs to ids 3..6 and leaves the clone's six rows alone. Bookmark two is now
    // outside rs's view: setting it raises DB_E_BADBOOKMARK, while comparing it returns
    // adCompareNotEqual instead of raising.
    rs->SetFilter(Variant(u"id > 2"));
    EXPECT_EQ(rs->RecordCount(), 4);
    EXPECT_EQ(clone->RecordCount(), 6);
    EXPECT_EQ(Raised([&] { rs->SetBookmark(two); }).ErrorCode(), DB_E_BADBOOKMARK);
    EXPECT_EQ(rs->CompareBookmarks(two, four), adCompareNotEqual);
    clone->SetBookmark(two);  // the clone's view still shows it
    EXPECT_EQ(Id(*clone), 2);
    rs->SetBookmark(four);
    EXPECT_EQ(Id(*rs), 4);
    EXPECT_EQ(Raised([&] { rs->SetBookmark(Variant(99.0)); }).ErrorCode(), DB_E_BADBOOKMARK);
    EXPECT_EQ(Raised([&] { rs->SetBookmark(Variant(u"x")); }).ErrorCode(), DB_E_BADBOOKMARK);

    // The filter is cleared with the adFilterNone constant, and Filter() then reads back as that
    // integer. An empty sort returns to the query's id order.
    rs->SetFilter(Variant(static_cast<std::int32_t>(adFilterNone)));
    rs->SetSort(u"");
    EXPECT_EQ(Ids(*rs), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(rs->Filter().AsInteger(), adFilterNone);

    // A clone outlives its original's Close and keeps its rows.
    rs->Close();
    EXPECT_EQ(Ids(*clone), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// A field read at a kept bookmark answers only where the Recordset stands
// on that row, and never raises: the caller moves and reads Value instead.
TEST_P(ClientCursor, FieldReadsAtABookmarkOnlyWhereTheCursorStands) {
    auto rs = OpenClient("select id, name from " + People() + " order by id");
    const auto name = rs->Fields()->Item(u"name");
    rs->SetAbsolutePosition(3);
    // ValueOn takes the bookmark as a double and returns an optional. The value is present only
    // while the Recordset stands on that row, and there it matches Value().
    const double three = rs->Bookmark().AsDouble();
    ASSERT_TRUE(name->ValueOn(three).has_value());
    EXPECT_EQ(name->ValueOn(three)->AsWideString(), name->Value().AsWideString());

    rs->MoveNext();
    EXPECT_FALSE(name->ValueOn(three).has_value()) << "on another row";
    rs->SetSort(u"name");
    // The bookmark from the unsorted view still finds id 3 after the sort to name.
    rs->SetBookmark(Variant(three));
    EXPECT_TRUE(name->ValueOn(three).has_value()) << "the bookmark holds in a sorted view";
    rs->MoveLast();
    rs->MoveNext();
    EXPECT_FALSE(name->ValueOn(three).has_value()) << "at EOF";
    EXPECT_FALSE(name->ValueOn(99.0).has_value());

    rs->Close();
    // After Close, ValueOn reports no value without raising, while Value on the same Field raises
    // adErrObjectClosed.
    EXPECT_FALSE(name->ValueOn(three).has_value()) << "closed, and nothing raised";
    EXPECT_EQ(Raised([&] { name->Value(); }).ErrorCode(), adErrObjectClosed);
}

TEST_P(ClientCursor, FilterCriteriaSelectTheRightRows) {
    auto rs = OpenClient("select id, name, city, born, score from " + People() + " order by id");
    const struct {
        const char16_t* criteria;
        std::vector<int> ids;
    } cases[] = {
        {u"city = 'London'", {1, 5}},  // text compares without case
        {u"city = Null", {2}},
        {u"city <> NULL", {1, 3, 4, 5, 6}},
        {u"city <> 'London'", {3, 4, 6}},  // a Null satisfies no comparison
        {u"name LIKE 'Sm*'", {1, 4}},
        {u"name LIKE '%th%'", {1, 4}},
        {u"name like '*s'", {2, 5}},
        {u"name = 'O''Brien'", {3}},
        {u"city = 'New [York]'", {4}},
        {u"[name] = 'Zed'", {6}},
        {u"born = #1980-05-01#", {1, 4}},
        {u"born < #1/1/1980#", {2}},
        {u"born >= #1990-01-15#", {3, 6}},
        {u"born = '1975-12-31'", {2}},
        {u"score > 10", {1, 2, 4}},
        {u"score <= 5", {5, 6}},
        {u"score = 30.25", {4}},
        {u"score = Null", {3}},
        {u"score < -0.5", {6}},
        {u"id = 2 OR id = 4", {2, 4}},
        {u"(id > 1 AND id < 4) OR id = 6", {2, 3, 6}},
        {u"id <> 3 AND city = 'Oslo'", {6}},
        {u"id >= 2 and id <= 3 or name = 'Zed' and score < 0", {2, 3, 6}},
        {u"id > '4'", {5, 6}},
        {u"id < 2.5", {1, 2}},  // an integer field against a fraction
        {u"id > 1 AND city <> 'London' AND score > 0", {4}},  // each condition narrows the last one's rows
    };
    // Each SetFilter replaces the previous filter rather than adding to it, and Filter() returns
    // the exact text given. Some traced cases: "city <> 'London'" drops 1 and 5 (equal ignoring
    // case) and 2 (Null), leaving 3,4,6. "id > '4'" compares the text as a number, giving 5,6. "id
    // > 1 AND city <> 'London' AND score > 0" drops 1, then 2 and 5, then 3 (Null) and 6, leaving
    // 4. In the unbracketed mix, AND binds before OR: ids 2,3 plus Zed's 6.
    for (const auto& c : cases) {
        rs->SetFilter(Variant(c.criteria));
        EXPECT_EQ(Ids(*rs), c.ids) << core::WideToUtf8(c.criteria);
        EXPECT_EQ(rs->Filter().AsWideString(), c.criteria);
    }
}

TEST_P(ClientCursor, MalformedFilterAndSortPointAtTheOffendingText) {
    auto rs = OpenClient("select id, name, born from " + People() + " order by id");
    const struct {
        const char16_t* text;
        const char* points;
    } filters[] = {
        {u"(id = 1 OR id = 2) AND name = 'x'", "\"(id = 1 OR id = 2)"},
        {u"name = 'x", "\"'x\""},
        {u"nosuch = 1", "\"nosuch = 1\""},
        {u"id =", "expected a value"},
        {u"name LIKE 'S*h'", "\"'S*h'\""},
        {u"id > Null", "\"Null\""},
        {u"id = 1 AND", "expected a field name"},
        {u"id = 1 garbage", "\"garbage\""},
        {u"born = #31.12.2000#", "\"#31.12.2000#\""},
        {u"id = 'abc'", "\"id = 'abc'\""},
        {u"(id = 1", "missing ')'"},
    };
    // A valid filter is set first, so the checks after the loop can show that every rejected text
    // left it in force, both its text and its one row.
    rs->SetFilter(Variant(u"id = 1"));
    for (const auto& c : filters) {
        const auto e = Raised([&] { rs->SetFilter(Variant(c.text)); });
        EXPECT_EQ(e.ErrorCode(), adErrInvalidArgument) << core::WideToUtf8(c.text);
        EXPECT_NE(e.Message().find(c.points), std::string::npos) << e.Message();
        // Every filter error message starts with the same fixed prefix, then quotes the offending
        // fragment or says what was expected.
        EXPECT_EQ(e.Message().rfind("Arguments are of the wrong type", 0), 0u) << e.Message();
    }
    EXPECT_EQ(rs->Filter().AsWideString(), u"id = 1");  // a rejected filter changes nothing
    EXPECT_EQ(Ids(*rs), (std::vector<int>{1}));
    // A plain integer that is not one of the accepted filter constants is refused like bad text.
    EXPECT_EQ(Raised([&] { rs->SetFilter(Variant(3)); }).ErrorCode(), adErrInvalidArgument);

    const struct {
        const char16_t* text;
        const char* points;
    } sorts[] = {
        {u"name,,id", "\",id\""},
        {u"[name", "\"[name\""},
        {u"[name] sideways", "\"sideways\""},
        {u"name, ", "after ','"},
    };
    // Sort syntax errors give adErrInvalidArgument with the fragment quoted. A well-formed sort
    // naming an unknown column gives adErrItemNotFound instead, and after all these failures
    // Sort() is still empty.
    for (const auto& c : sorts) {
        const auto e = Raised([&] { rs->SetSort(c.text); });
        EXPECT_EQ(e.ErrorCode(), adErrInvalidArgument) << core::WideToUtf8(c.text);
        EXPECT_NE(e.Message().find(c.points), std::string::npos) << e.Message();
    }
    EXPECT_EQ(Raised([&] { rs->SetSort(u"nosuch"); }).ErrorCode(), adErrItemNotFound);
    EXPECT_EQ(rs->Sort(), u"");
}

TEST_P(ClientCursor, SortsOnTypedValuesWithNullsFirst) {
    auto rs = OpenClient("select id, name, city, born, score from " + People() + " order by id");
    const struct {
        const char16_t* sort;
        std::vector<int> ids;
    } cases[] = {
        {u"name", {5, 2, 3, 1, 4, 6}},
        {u"city DESC, id", {3, 6, 4, 1, 5, 2}},
        {u"[born] ASC, score DESC", {5, 2, 4, 1, 3, 6}},
        {u"score", {3, 6, 5, 1, 2, 4}},
        {u"score desc", {4, 2, 1, 5, 6, 3}},
        {u"", {1, 2, 3, 4, 5, 6}},
    };
    // Traced: "score" ascending puts Null(3) first, then -1(6), 5(5), 10.5(1), 20(2), 30.25(4).
    // Descending reverses this with the Null last. In "city DESC, id", London and london tie
    // ignoring case, so id orders them 1 then 5, and the Null city (2) comes last. In "[born] ASC,
    // score DESC", the shared 1980 date is broken by score, so 4 comes before 1.
    for (const auto& c : cases) {
        rs->SetSort(c.sort);
        EXPECT_EQ(Ids(*rs), c.ids) << core::WideToUtf8(c.sort);
    }
    // Sort applies to the filtered rows.
    rs->SetFilter(Variant(u"id > 2"));
    // The filter keeps ids 3..6 and the sort then orders only them: Adams(5), O'Brien(3),
    // Smythe(4), Zed(6).
    rs->SetSort(u"name");
    EXPECT_EQ(Ids(*rs), (std::vector<int>{5, 3, 4, 6}));
}

TEST_P(ClientCursor, FindsInBothDirectionsFromAStart) {
    auto rs = OpenClient("select id, city, score from " + People() + " order by id");
    rs->Find(u"city = 'London'");
    // A skip of 0 lets the current row match, so the search from row 1 stops on 1 itself. A skip
    // of 1 starts on the next row, finding 5 and then nothing, which leaves the cursor at EOF.
    EXPECT_EQ(Id(*rs), 1);
    rs->Find(u"city = 'London'", 1);
    EXPECT_EQ(Id(*rs), 5);
    rs->Find(u"city = 'London'", 1);
    EXPECT_TRUE(rs->EndOfFile());

    rs->MoveLast();
    // Backward from id 6: score -1 fails, 5 fails, and 30.25 (id 4) matches. Each skip-1 search
    // then steps past the match: 3 (Null) fails, 2 (20) matches, 1 (10.5) matches, and the next
    // search ends at BOF.
    rs->Find(u"score > 10", 0, adSearchBackward);
    EXPECT_EQ(Id(*rs), 4);
    rs->Find(u"score > 10", 1, adSearchBackward);
    EXPECT_EQ(Id(*rs), 2);
    rs->Find(u"score > 10", 1, adSearchBackward);
    EXPECT_EQ(Id(*rs), 1);
    rs->Find(u"score > 10", 1, adSearchBackward);
    EXPECT_TRUE(rs->BOF());

    rs->SetAbsolutePosition(5);
    const Variant five = rs->Bookmark();
    rs->MoveFirst();
    // The start bookmark overrides the current row. The search begins on id 5 itself, whose
    // 'london' matches 'l*' without case. Backward from 5, the rows 4 and 3 fail and id 2's Null
    // city matches.
    rs->Find(u"city LIKE 'l*'", 0, adSearchForward, five);
    EXPECT_EQ(Id(*rs), 5);
    rs->Find(u"city = Null", 0, adSearchBackward, five);
    EXPECT_EQ(Id(*rs), 2);

    // In a sorted view the search walks the view's order: 4, 2, 1, 5, 6, 3.
    rs->SetSort(u"score DESC");
    rs->MoveFirst();
    rs->Find(u"city = 'London'");
    EXPECT_EQ(Id(*rs), 1);
    rs->Find(u"city = 'London'", 1);
    EXPECT_EQ(Id(*rs), 5);
    rs->MoveLast();
    // In the "score DESC" view the last row is id 3 with a Null score, which fails "< 15". The
    // next row back is 6 with -1, which matches.
    rs->Find(u"score < 15", 0, adSearchBackward);
    EXPECT_EQ(Id(*rs), 6);

    // Find accepts a single condition, so criteria joined with OR raise. A search direction of 7
    // is neither forward nor backward and is refused.
    EXPECT_EQ(Raised([&] { rs->Find(u"id = 1 OR id = 2"); }).ErrorCode(), adErrInvalidArgument);
    EXPECT_EQ(Raised([&] { rs->Find(u"id = 1", 0, 7); }).ErrorCode(), adErrInvalidArgument);
}

// A view sorted on the searched column is bisected rather than walked:
// whatever way it is found, each search must give the rows a walk in the
// view's order gives, forward and backward, across duplicates, Nulls, case
// and descending keys.
TEST_P(ClientCursor, FindInASortedViewGivesTheWalksRows) {
    const std::string t = Table("cc_sorted");
    Run("create table " + t + " (id integer not null, n integer, name varchar(30), x double precision)");
    Run("insert into " + t +
        " values (1, 5, 'apple', 1.5), (2, null, 'Apple', 2.5), (3, 5, 'banana', null), "
        "(4, 2, 'APPLE pie', 1.5), (5, 7, null, 0.5), (6, 5, 'applesauce', 1.5), (7, null, 'cherry', 3.5), "
        "(8, 2, 'apple', 2.5)");
    auto rs = OpenClient("select id, n, name, x from " + t + " order by id");
    struct Case {
        const char16_t* sort;
        const char16_t* criteria;
        std::vector<int> found;  //!< in the view's order
    };
    const Case cases[] = {
        // "n": 2, 7, 4, 8, 1, 3, 6, 5 (Nulls first, ties in row order)
        {u"n", u"n = 5", {1, 3, 6}},
        {u"n", u"n = Null", {2, 7}},
        {u"n", u"n = 2", {4, 8}},
        {u"n", u"n = 7", {5}},
        {u"n", u"n = 4", {}},
        {u"n", u"n = 5.5", {}},
        {u"n", u"n = '5'", {1, 3, 6}},
        {u"n", u"n > 4", {1, 3, 6, 5}},
        // "n DESC": 5, 1, 3, 6, 4, 8, 2, 7 (Nulls last)
        {u"n DESC", u"n = 5", {1, 3, 6}},
        {u"n DESC", u"n = Null", {2, 7}},
        {u"n DESC", u"n = 7", {5}},
        {u"n DESC", u"n = 2", {4, 8}},
        // "name": 5, 1, 2, 8, 4, 6, 3, 7 (without case: apple = Apple)
        {u"name", u"name = 'APPLE'", {1, 2, 8}},
        {u"name", u"name LIKE 'apple*'", {1, 2, 8, 4, 6}},
        {u"name", u"name LIKE 'APP%'", {1, 2, 8, 4, 6}},
        {u"name", u"name LIKE 'apple'", {1, 2, 8}},
        {u"name", u"name LIKE 'apple *'", {4}},
        {u"name", u"name LIKE '*pie'", {4}},
        {u"name", u"name LIKE 'c*'", {7}},
        {u"name", u"name LIKE 'z*'", {}},
        {u"name", u"name = Null", {5}},
        // "name DESC": 7, 3, 6, 4, 1, 2, 8, 5
        {u"name DESC", u"name LIKE 'apple*'", {6, 4, 1, 2, 8}},
        {u"name DESC", u"name = 'apple'", {1, 2, 8}},
        {u"name DESC", u"name = Null", {5}},
        // "x": 3, 5, 1, 4, 6, 2, 8, 7
        {u"x", u"x = 1.5", {1, 4, 6}},
        {u"x", u"x = 2.5", {2, 8}},
        {u"x", u"x = Null", {3}},
        {u"x", u"x = 1", {}},
        // "n, name": 2, 7, 8, 4, 1, 6, 3, 5; only the first key is bisected
        {u"n, name", u"n = 5", {1, 6, 3}},
        {u"n, name", u"n = 2", {8, 4}},
        {u"n, name", u"name LIKE 'apple*'", {2, 8, 4, 1, 6}},
    };
    // For each sort, a forward walk with Find and a backward walk with Find must each give exactly
    // the expected rows in view order. Duplicates such as n = 5 at ids 1, 3 and 6 check that a
    // search neither skips a tie nor repeats one.
    for (const Case& c : cases) {
        SCOPED_TRACE(core::WideToUtf8(c.sort) + " / " + core::WideToUtf8(c.criteria));
        rs->SetSort(c.sort);
        std::vector<int> forward, backward;
        rs->MoveFirst();
        // The first Find uses skip 0 so the first row of the view can match. Each later Find skips
        // 1 to move past the row just found; with a skip of 0 it would find the same row again and
        // the loop would not end.
        for (rs->Find(c.criteria); !rs->EndOfFile(); rs->Find(c.criteria, 1)) forward.push_back(Id(*rs));
        rs->MoveLast();
        // Matches are inserted at the front, so the backward list reads in view order and can be
        // compared with the same expected list as the forward one.
        for (rs->Find(c.criteria, 0, adSearchBackward); !rs->BOF(); rs->Find(c.criteria, 1, adSearchBackward))
            backward.insert(backward.begin(), Id(*rs));
        EXPECT_EQ(forward, c.found);
        EXPECT_EQ(backward, c.found);
        // From a match, a search without skipping stays on it.
        if (!c.found.empty()) {
            rs->MoveFirst();
            rs->Find(c.criteria);
            const Variant at = rs->Bookmark();
            rs->MoveLast();
            // The cursor is moved away to the last row, then the search starts at the first
            // match's bookmark with skip 0. Both directions must stop on that match itself.
            rs->Find(c.criteria, 0, adSearchForward, at);
            EXPECT_EQ(Id(*rs), c.found.front());
            rs->Find(c.criteria, 0, adSearchBackward, at);
            EXPECT_EQ(Id(*rs), c.found.front());
        }
    }
}

// Values changed after the view was sorted leave rows where they were: the
// search still finds each row by its value now, where the view shows it.
TEST_P(ClientCursor, FindInASortedViewSeesRowsChangedOrAddedSince) {
    const std::string t = Table("cc_sorted_edit");
    Run("create table " + t + " (id integer not null, n integer)");
    Run("insert into " + t + " values (1, 5), (2, null), (3, 5), (4, 2), (5, 7), (6, 5)");
    // With adLockBatchOptimistic, Update changes the held row without a round trip per row, and
    // AddNew with arrays adds a whole row in one call.
    auto rs = OpenClient("select id, n from " + t + " order by id", adLockBatchOptimistic);
    auto found = [&](const char16_t* criteria) {
        std::vector<int> ids;
        rs->MoveFirst();
        for (rs->Find(criteria); !rs->EndOfFile(); rs->Find(criteria, 1)) ids.push_back(Id(*rs));
        return ids;
    };
    rs->SetSort(u"n");  // 2, 4, 1, 3, 6, 5
    rs->MoveFirst();
    rs->Find(u"id = 3");
    // Row 3 goes from 5 to 1 while keeping its place between 1 and 6 in the sorted view, so the
    // view is no longer in n order.
    rs->Fields()->Item(u"n")->SetValue(Variant(1));
    rs->Update();
    // Found by its new value where it stands, and no longer among the 5s, which are now just 1 and
    // 6.
    EXPECT_EQ(found(u"n = 1"), (std::vector<int>{3}));
    EXPECT_EQ(found(u"n = 5"), (std::vector<int>{1, 6}));

    // A new row shows at the end of the view until it is sorted again.
    rs->AddNew(core::VarArrayOf({Variant(u"id"), Variant(u"n")}), core::VarArrayOf({Variant(7), Variant(2)}));
    // The new row (id 7, n 2) sits at the end of the view, after id 5, yet the search for n = 2
    // still reaches it after row 4.
    EXPECT_EQ(found(u"n = 2"), (std::vector<int>{4, 7}));
    EXPECT_EQ(found(u"n = 5"), (std::vector<int>{1, 6}));

    // Sorted again, both are in their places and found there.
    rs->SetSort(u"");
    // Clearing the sort and setting it again rebuilds the order from the current values: Null(2),
    // 1(3), 2(4), 2(7), 5(1), 5(6), 7(5).
    rs->SetSort(u"n");  // 2, 3, 4, 7, 1, 6, 5
    EXPECT_EQ(Ids(*rs), (std::vector<int>{2, 3, 4, 7, 1, 6, 5}));
    EXPECT_EQ(found(u"n = 2"), (std::vector<int>{4, 7}));
    EXPECT_EQ(found(u"n = 1"), (std::vector<int>{3}));
}

TEST_P(ClientCursor, KeepsWorkingDisconnected) {
    const std::string t = People();
    auto rs = OpenClient("select id, name from " + t + " order by id");
    // Detaching the Recordset first is what lets it stay open when connection_ closes. Sort and
    // Find then run on the held rows alone.
    rs->SetActiveConnection(nullptr);
    EXPECT_EQ(rs->ActiveConnection(), nullptr);
    connection_->Close();
    EXPECT_EQ(rs->State(), adStateOpen);
    rs->SetSort(u"name");
    EXPECT_EQ(Ids(*rs), (std::vector<int>{5, 2, 3, 1, 4, 6}));
    // In the name-sorted view the adBookmarkLast start is Zed's row, which matches at once with
    // skip 0.
    rs->Find(u"name = 'Zed'", 0, adSearchBackward, Variant(static_cast<std::int32_t>(adBookmarkLast)));
    EXPECT_EQ(Id(*rs), 6);
    connection_->Open(connectionString_);

    // Still attached, a client Recordset closes with its connection.
    auto attached = OpenClient("select id from " + t);
    // The Field is kept so it can be read after the connection closes and takes the Recordset down
    // with it.
    const auto id = attached->Fields()->Item(0);
    connection_->Close();
    EXPECT_EQ(attached->State(), adStateClosed);
    // A Field kept from before reports the closed rows as its own error.
    const auto closed = Raised([&] { id->Value(); });
    EXPECT_EQ(closed.ErrorCode(), adErrObjectClosed);
    EXPECT_EQ(closed.Source(), "ADODB.Field");
    // Reopened so connection_ is open again when the test ends.
    connection_->Open(connectionString_);
}

TEST_P(ClientCursor, OpensFromACommandAConnectionStringAndTheConnectionsLocation) {
    const std::string t = People();
    auto command = NewCommand("select id from " + t + " where id > 3 order by id");
    auto rs = std::make_shared<Recordset>();
    rs->SetCursorLocation(adUseClient);
    // MaxRecords 2 cuts the three rows with id > 3 down to the first two, 4 and 5. Requery keeps
    // that limit and still returns two rows.
    rs->SetMaxRecords(2);
    rs->SetCacheSize(50);
    rs->Open(Variant(std::static_pointer_cast<core::IInterface>(command)));
    EXPECT_EQ(rs->CacheSize(), 50);
    EXPECT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(Ids(*rs), (std::vector<int>{4, 5}));
    EXPECT_EQ(rs->ActiveCommand(), command);
    // Opening a Recordset that is already open raises adErrObjectOpen instead of replacing its
    // rows.
    EXPECT_EQ(Raised([&] { rs->Open(Variant(u"select 1")); }).ErrorCode(), adErrObjectOpen);
    rs->Requery();
    EXPECT_EQ(rs->RecordCount(), 2);
    rs->Close();

    // A connection string: the Recordset opens a connection of its own.
    auto own = std::make_shared<Recordset>();
    own->SetCursorLocation(adUseClient);
    own->Open(Variant(core::Utf8ToWide("select id from " + t + " order by id")), Variant(connectionString_));
    EXPECT_EQ(own->RecordCount(), 6);
    ASSERT_TRUE(own->ActiveConnection());
    EXPECT_NE(own->ActiveConnection(), connection_);

    // The connection's location decides when the Recordset's is not set.
    connection_->SetCursorLocation(adUseClient);
    // No cursor location was set on this Recordset, so it takes adUseClient from the connection,
    // and with it bookmark support.
    auto executed = Run("select id from " + t);
    EXPECT_EQ(executed->CursorLocation(), adUseClient);
    EXPECT_TRUE(executed->Supports(adBookmark));
    connection_->SetCursorLocation(adUseServer);

    auto none = std::make_shared<Recordset>();
    // Neither a connection nor a connection string is given, so Open has nothing to run the text
    // on.
    EXPECT_EQ(Raised([&] { none->Open(Variant(u"select 1")); }).ErrorCode(), adErrInvalidConnection);
}

TEST_P(ClientCursor, RequerySeesChangesMadeMeanwhile) {
    const std::string t = People();
    auto rs = OpenClient("select id from " + t + " order by id");
    EXPECT_EQ(rs->RecordCount(), 6);
    auto other = std::make_shared<Connection>();
    other->Open(connectionString_);
    auto command = std::make_shared<Command>();
    command->SetActiveConnection(other);
    command->SetCommandText(core::Utf8ToWide("delete from " + t + " where id > 4"));
    command->Execute();
    // A second connection deleted ids 5 and 6, but the held rows still count six until Requery
    // reads them again.
    EXPECT_EQ(rs->RecordCount(), 6);  // the rows are held
    rs->Requery();
    EXPECT_EQ(Ids(*rs), (std::vector<int>{1, 2, 3, 4}));
}

TEST_P(ClientCursor, ResyncRereadsRowsByKeyKeepingBookmarks) {
    const std::string t = Table("cc_keyed");
    Run("create table " + t + " (id integer primary key, name varchar(30))");
    Run("insert into " + t + " values (1, 'one'), (2, 'two'), (3, 'three')");
    auto rs = OpenClient("select id, name from " + t + " order by id");
    // The table has a primary key and the select reads just that table, which is what makes
    // adResync available. People has no key, and the keyless check later shows the difference.
    EXPECT_TRUE(rs->Supports(adResync));
    rs->SetAbsolutePosition(2);
    const Variant two = rs->Bookmark();
    auto clone = rs->Clone();

    auto other = std::make_shared<Connection>();
    other->Open(connectionString_);
    auto command = std::make_shared<Command>();
    command->SetActiveConnection(other);
    for (const std::string& sql : {"update " + t + " set name = 'TWO' where id = 2",
                                   "delete from " + t + " where id = 3", "insert into " + t + " values (4, 'four')"}) {
        command->SetCommandText(core::Utf8ToWide(sql));
        command->Execute();
    }
    other->Close();

    EXPECT_EQ(rs->Fields()->Item(u"name")->Value().AsWideString(), u"two");  // held until asked
    // Row 3 is gone: the others are refreshed, then the conflict is raised.
    EXPECT_EQ(Raised([&] { rs->Resync(adAffectAll, adResyncAllValues); }).ErrorCode(), DB_E_DELETEDROW);
    EXPECT_EQ(rs->RecordCount(), 3);  // the same rows: Resync adds none
    EXPECT_EQ(Id(*rs), 2);
    EXPECT_EQ(rs->Fields()->Item(u"name")->Value().AsWideString(), u"TWO");
    // After resync with adResyncAllValues, Value, UnderlyingValue and OriginalValue all hold the
    // refreshed text. The row is then unmodified, not pending a change.
    EXPECT_EQ(rs->Fields()->Item(u"name")->UnderlyingValue().AsWideString(), u"TWO");
    EXPECT_EQ(rs->Fields()->Item(u"name")->OriginalValue().AsWideString(), u"TWO");
    // The clone made before the resync sees the new name through its bookmark, so it reads the
    // same refreshed row.
    clone->SetBookmark(two);
    EXPECT_EQ(clone->Fields()->Item(u"name")->Value().AsWideString(), u"TWO");
    EXPECT_EQ(rs->Status(), adRecUnmodified);
    rs->MoveNext();
    // The deleted row stays in the view, flagged adRecDBDeleted, and keeps its last known value.
    EXPECT_EQ(rs->Status() & adRecDBDeleted, adRecDBDeleted);
    EXPECT_EQ(rs->Fields()->Item(u"name")->Value().AsWideString(), u"three");

    // Rows that do not come from one keyed table cannot be re-read.
    auto keyless = OpenClient("select id, name from " + People());
    EXPECT_FALSE(keyless->Supports(adResync));
    const auto e = Raised([&] { keyless->Resync(); });
    EXPECT_EQ(e.ErrorCode(), E_FAIL);
    EXPECT_EQ(e.Message(), "Insufficient key column information for updating or refreshing.");
    // A zero values argument is refused. After detaching, adResync is no longer reported and
    // Resync raises adErrInvalidConnection.
    EXPECT_EQ(Raised([&] { rs->Resync(adAffectAll, 0); }).ErrorCode(), adErrInvalidArgument);
    rs->SetActiveConnection(nullptr);
    EXPECT_FALSE(rs->Supports(adResync));
    EXPECT_EQ(Raised([&] { rs->Resync(); }).ErrorCode(), adErrInvalidConnection);
}

TEST_P(ClientCursor, IndexOrdersByTheTablesIndexColumns) {
    const std::string t = People();
    Run("create index " + t + "_ix on " + t + " (city, name)");
    auto rs = std::make_shared<Recordset>();
    rs->SetCursorLocation(adUseClient);
    // The index is recorded while the Recordset is closed and orders the rows as soon as Open
    // brings them.
    rs->SetIndex(core::Utf8ToWide(t + "_ix"));  // set while closed: applies when the rows arrive
    rs->Open(Variant(core::Utf8ToWide("select id, name, city from " + t + " order by id")),
             Variant(std::static_pointer_cast<core::IInterface>(connection_)));
    EXPECT_TRUE(rs->Supports(adIndex));
    EXPECT_FALSE(rs->Supports(adSeek));
    // city without case, Null first, then name: null(2), london Adams(5), London Smith(1), New [York](4), Oslo(6), Paris(3)
    EXPECT_EQ(Ids(*rs), (std::vector<int>{2, 5, 1, 4, 6, 3}));
    EXPECT_EQ(rs->Index(), core::Utf8ToWide(t + "_ix"));
    rs->SetIndex(u"");
    EXPECT_EQ(Ids(*rs), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // An unknown index name raises, and Index() is left empty, not holding the rejected name.
    EXPECT_EQ(Raised([&] { rs->SetIndex(u"no_such_index"); }).ErrorCode(), adErrInvalidArgument);
    EXPECT_EQ(rs->Index(), u"");

    // A computed column has no source table, so no index can apply: adIndex is not reported and
    // SetIndex raises adErrFeatureNotAvailable.
    auto computed = OpenClient("select 1 as one");
    EXPECT_FALSE(computed->Supports(adIndex));
    EXPECT_EQ(Raised([&] { computed->SetIndex(u"x"); }).ErrorCode(), adErrFeatureNotAvailable);
}

TEST_P(ClientCursor, TextBeyondLatin1ComesBackWholeAndCompares) {
    // Latin-1 rows first, then characters beyond it: the column's store changes form midway.
    const std::string t = Table("cc_text");
    Run("create table " + t + " (id integer, s varchar(20))");
    auto insert = NewCommand("insert into " + t + " values (?, ?)");
    insert->Parameters()->Append(insert->CreateParameter(u"id", adInteger));
    // The wide-text parameter of size 20 carries both the Latin-1 and the CJK values.
    insert->Parameters()->Append(insert->CreateParameter(u"s", adVarWChar, adParamInput, 20));
    const std::vector<std::pair<int, WideString>> rows = {{1, u"Émile"}, {2, u"zoë"}, {3, u"汉字"}, {4, u"abc"}};
    for (const auto& [id, text] : rows) {
        insert->Parameters()->Item(0)->SetValue(Variant(id));
        insert->Parameters()->Item(1)->SetValue(Variant(text));
        insert->Execute();
    }
    auto rs = OpenClient("select id, s from " + t + " order by id");
    for (const auto& [id, text] : rows) {
        EXPECT_EQ(rs->Fields()->Item(u"s")->Value().AsWideString(), text) << id;
        rs->MoveNext();
    }
    rs->SetSort(u"s");
    // The expected order 4,2,1,3 places Émile after zoë: É is U+00C9, above every ASCII letter,
    // and the CJK text comes last.
    EXPECT_EQ(Ids(*rs), (std::vector<int>{4, 2, 1, 3}));
    // Each side of the OR matches one row: the CJK equality gives id 3, and the accented prefix
    // gives id 1.
    rs->SetFilter(Variant(u"s = '汉字' OR s LIKE 'Ém*'"));
    EXPECT_EQ(Ids(*rs), (std::vector<int>{1, 3}));
}

TEST_P(ClientCursor, KeepsLongValuesWhole) {
    const std::string t = Table("cc_long");
    Run("create table " + t + " (id integer, body " + dialect_.text + ", data " + dialect_.binary + ")");
    std::string body;
    // Builds text of at least 300000 bytes from numbered lines. It has no quotes, so it can go
    // straight into the insert statement below.
    for (int i = 0; body.size() < 300000; ++i) body += "line " + std::to_string(i) + " of a long text\n";
    Run("insert into " + t + " (id, body) values (1, '" + body + "')");
    Run("insert into " + t + " (id, body) values (2, null)");
    auto rs = OpenClient("select id, body from " + t + " order by id");
    EXPECT_EQ(rs->Fields()->Item(u"body")->Value().AsWideString(), core::Utf8ToWide(body));
    rs->MoveNext();
    EXPECT_TRUE(rs->Fields()->Item(u"body")->Value().IsNull());
    rs->SetFilter(Variant(u"body LIKE 'line 0 *'"));
    EXPECT_EQ(Ids(*rs), (std::vector<int>{1}));

    // Binary of any length, bound as a parameter, comes back byte for byte.
    const std::size_t size = 200000;
    // The bounds 0..size-1 give the size elements the loop below writes through Data().
    Variant bytes = core::VarArrayCreate({0, static_cast<std::int32_t>(size) - 1}, core::varByte);
    auto* p = static_cast<unsigned char*>(bytes.ArrayRef().Data());
    // A pattern that shifts over the whole length, so a byte lost or moved would break
    // VarSameValue. For example, i = 300 gives (9300 + 1) & 0xFF = 85.
    for (std::size_t i = 0; i < size; ++i) p[i] = static_cast<unsigned char>((i * 31 + i / 253) & 0xFF);
    auto insert = NewCommand("insert into " + t + " (id, data) values (3, ?)");
    insert->Parameters()->Append(
        insert->CreateParameter(u"data", adLongVarBinary, adParamInput, static_cast<std::int64_t>(size), bytes));
    insert->Execute();
    auto bin = OpenClient("select id, data from " + t + " order by id");
    // Rows 1 and 2 left data Null, so only the parameter-bound row 3 passes.
    bin->SetFilter(Variant(u"data <> Null"));
    ASSERT_EQ(Ids(*bin), (std::vector<int>{3}));
    bin->MoveFirst();
    EXPECT_TRUE(core::VarSameValue(bin->Fields()->Item(u"data")->Value(), bytes));
    // A binary field cannot be compared with text, so the filter is refused.
    EXPECT_EQ(Raised([&] { bin->SetFilter(Variant(u"data = 'x'")); }).ErrorCode(), adErrInvalidArgument);

    // Only SQLite continues past here.
    if (IsPostgres()) return;
    // SQLite keeps text longer than the declared size; the value still comes whole.
    const std::string narrow = Table("cc_narrow");
    Run("create table " + narrow + " (id integer, s varchar(5))");
    Run("insert into " + narrow + " values (1, 'abc'), (2, 'abcdefghijkl')");
    auto n = OpenClient("select id, s from " + narrow + " order by id");
    n->MoveLast();
    EXPECT_EQ(n->Fields()->Item(u"s")->Value().AsWideString(), u"abcdefghijkl");
}

// SQLite's driver runs one statement per execute, so batches are walked on PostgreSQL.
TEST_P(ClientCursor, NextRecordsetGivesEveryResultOfABatch) {
    if (!IsPostgres()) GTEST_SKIP() << "SQLite's driver runs one statement per execute";
    const std::string t = People();
    auto rs = OpenClient("select id from " + t + " where id < 3 order by id; delete from " + t +
                         " where id = 6; select name from " + t + " order by id desc");
    // The first result holds ids 1 and 2. The delete makes a second result that is closed and
    // reports one affected row. The last select reads the five rows left, newest id first, so its
    // last row is id 1, Smith.
    EXPECT_EQ(Ids(*rs), (std::vector<int>{1, 2}));
    Variant affected;
    auto second = rs->NextRecordset(&affected);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->State(), adStateClosed);
    EXPECT_EQ(affected.AsInteger(), 1);
    auto third = second->NextRecordset(&affected);
    ASSERT_TRUE(third);
    ASSERT_EQ(third->State(), adStateOpen);
    EXPECT_EQ(third->CursorLocation(), adUseClient);
    EXPECT_EQ(third->RecordCount(), 5);
    third->MoveLast();
    // After moving to the end of the descending view, the last row is id 1.
    EXPECT_EQ(third->Fields()->Item(0)->Value().AsWideString(), u"Smith");
    EXPECT_EQ(third->NextRecordset(), nullptr);
}

}  // namespace
