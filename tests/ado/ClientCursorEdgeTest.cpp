// The client cursor at its edges: empty views, counts too large for a
// position, rows deleted in a batch seen from clones and Find, a pending
// new row while the view changes, criteria values written as currency or
// with a two-digit year, and values that do not order (NaN).
// One body per behaviour, run on SQLite and on PostgreSQL.
#include "DatabaseBackends.h"

#include "platform/ado/Recordset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

namespace {

using namespace ado;
using adotest::Backend;
using adotest::Raised;
using core::Variant;

constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max();

class ClientCursorEdge : public adotest::BackendTest {
protected:
    //! Five rows, ids 1..5, each with a name.
    std::string Rows() {
        const std::string t = Table("cce_rows");
        Run("create table " + t + " (id integer not null primary key, name varchar(20))");
        Run("insert into " + t + " values (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e')");
        return t;
    }

    static int Id(Recordset& rs) { return rs.Fields()->Item(u"id")->Value().AsInteger(); }

    //! The ids shown from the current row to the end; leaves the Recordset at EOF.
    static std::vector<int> IdsFromHere(Recordset& rs) {
        std::vector<int> ids;
        for (; !rs.EndOfFile(); rs.MoveNext()) ids.push_back(Id(rs));
        return ids;
    }
};
INSTANTIATE_TEST_SUITE_P(Databases, ClientCursorEdge, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         adotest::BackendName);

// Every move refuses an empty view, whether the rows never came or a filter
// left none; the view stays empty (BOF and EOF) after each refusal.
TEST_P(ClientCursorEdge, EveryMoveRefusesAnEmptyView) {
    const std::string t = Rows();
    auto empty = OpenClient("select id from " + t + " where id < 0");
    auto filtered = OpenClient("select id from " + t + " order by id");
    filtered->SetFilter(Variant(u"id > 100"));
    const struct {
        const char* label;
        std::function<void(Recordset&)> move;
    } moves[] = {
        {"MoveFirst", [](Recordset& r) { r.MoveFirst(); }},
        {"MoveLast", [](Recordset& r) { r.MoveLast(); }},
        {"MoveNext", [](Recordset& r) { r.MoveNext(); }},
        {"MovePrevious", [](Recordset& r) { r.MovePrevious(); }},
        {"Move forward", [](Recordset& r) { r.Move(1); }},
        {"Move back", [](Recordset& r) { r.Move(-1); }},
        {"Move from the first", [](Recordset& r) { r.Move(0, Variant(static_cast<std::int32_t>(adBookmarkFirst))); }},
        {"Move back from the last",
         [](Recordset& r) { r.Move(-1, Variant(static_cast<std::int32_t>(adBookmarkLast))); }},
    };
    for (Recordset* rs : {empty.get(), filtered.get()}) {
        ASSERT_EQ(rs->RecordCount(), 0);
        for (const auto& m : moves) {
            EXPECT_EQ(Raised([&] { m.move(*rs); }).ErrorCode(), adErrNoCurrentRecord) << m.label;
            EXPECT_TRUE(rs->BOF() && rs->EndOfFile()) << m.label;
        }
        // Find has no row to stand on either way and leaves the view at its end.
        rs->Find(u"id = 1");
        EXPECT_TRUE(rs->EndOfFile());
        rs->Find(u"id = 1", 0, adSearchBackward);
        EXPECT_TRUE(rs->BOF());
    }
    // Lifting the filter gives the rows back, on the first.
    filtered->SetFilter(Variant(u""));
    EXPECT_EQ(Id(*filtered), 1);
}

// A count beyond the view ends at EOF, however large it is (the sum with
// the position would overflow).
TEST_P(ClientCursorEdge, HugeCountsStopAtTheEnds) {
    auto rs = OpenClient("select id from " + Rows() + " order by id");
    const struct {
        const char* label;
        std::function<void(Recordset&)> move;
    } cases[] = {
        {"forward", [](Recordset& r) { r.Move(kHuge); }},
        {"forward from the last",
         [](Recordset& r) { r.Move(kHuge, Variant(static_cast<std::int32_t>(adBookmarkLast))); }},
        {"find skipping forward", [](Recordset& r) { r.Find(u"id >= 1", kHuge); }},
    };
    for (const auto& c : cases) {
        rs->SetAbsolutePosition(3);
        c.move(*rs);
        EXPECT_TRUE(rs->EndOfFile()) << c.label;
        EXPECT_FALSE(rs->BOF()) << c.label;
    }
}

// A row deleted in a batch is gone for every view that moves afterwards,
// a clone made later and Find included.
TEST_P(ClientCursorEdge, DeletedRowsStayOutOfClonesAndFind) {
    auto rs = OpenClient("select id, name from " + Rows() + " order by id", adLockBatchOptimistic);
    auto early = rs->Clone();  // its view was made before the deletions
    rs->Delete(adAffectCurrent);  // id 1
    rs->Find(u"id = 3");
    rs->Delete(adAffectCurrent);  // id 3, current until the cursor moves

    auto late = rs->Clone();
    EXPECT_EQ(late->RecordCount(), 3);
    EXPECT_EQ(IdsFromHere(*late), (std::vector<int>{2, 4, 5}));

    // Find does not stop on a deleted row, in the view that deleted it or another.
    for (Recordset* view : {rs.get(), early.get()}) {
        view->Find(u"name = 'c'");
        EXPECT_TRUE(view->EndOfFile());
        view->MoveFirst();
        view->Find(u"id < 3");
        EXPECT_EQ(Id(*view), 2);
    }
    // From the deleted current row a search starts where a move would go.
    rs->Find(u"id = 4");
    rs->Delete(adAffectCurrent);
    rs->Find(u"id >= 1");
    EXPECT_EQ(Id(*rs), 5);
    rs->SetAbsolutePosition(2);  // id 5: 2 and 5 are left
    rs->Delete(adAffectCurrent);
    rs->Find(u"id >= 1", 0, adSearchBackward);
    EXPECT_EQ(Id(*rs), 2);
}

// While a new row is pending the view keeps its order and place: changing
// them refuses as the moves do, and CancelUpdate comes back to the row.
TEST_P(ClientCursorEdge, APendingNewRowHoldsTheView) {
    auto rs = OpenClient("select id, name from " + Rows() + " order by id", adLockOptimistic);
    rs->SetAbsolutePosition(2);
    rs->AddNew();
    const struct {
        const char* label;
        std::function<void(Recordset&)> change;
    } changes[] = {
        {"Sort", [](Recordset& r) { r.SetSort(u"id DESC"); }},
        {"Filter", [](Recordset& r) { r.SetFilter(Variant(u"id > 3")); }},
        {"Find", [](Recordset& r) { r.Find(u"id = 5"); }},
    };
    for (const auto& c : changes)
        EXPECT_EQ(Raised([&] { c.change(*rs); }).ErrorCode(), adErrIllegalOperation) << c.label;
    rs->CancelUpdate();
    EXPECT_EQ(Id(*rs), 2);
    EXPECT_EQ(rs->Sort(), u"");
    EXPECT_EQ(rs->RecordCount(), 5);
}

// A currency amount is a number to compare with ("$50.00").
TEST_P(ClientCursorEdge, CurrencyAmountsCompareAsNumbers) {
    const std::string t = Table("cce_money");
    Run("create table " + t + " (id integer, price numeric(10,2))");
    Run("insert into " + t + " values (1, 49.99), (2, 50), (3, 120.5)");
    auto rs = OpenClient("select id, price from " + t + " order by id");
    rs->SetFilter(Variant(u"price >= $50.00"));
    EXPECT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(Id(*rs), 2);
    rs->SetFilter(Variant(u""));
    rs->Find(u"price > $100");
    EXPECT_EQ(Id(*rs), 3);
    EXPECT_EQ(Raised([&] { rs->SetFilter(Variant(u"price = $")); }).ErrorCode(), adErrInvalidArgument);
}

// A date written with a two-digit year means the one in 1930..2029, as
// OLE reads such text, in Filter and Find alike.
TEST_P(ClientCursorEdge, TwoDigitYearsFallInTheOleWindow) {
    const std::string t = Table("cce_dates");
    Run("create table " + t + " (id integer, d date)");
    Run("insert into " + t + " values (1, '1980-05-01'), (2, '2001-07-04'), (3, '1930-01-01'), (4, '2029-06-30')");
    auto rs = OpenClient("select id, d from " + t + " order by id");
    const struct {
        const char16_t* criteria;
        std::vector<int> ids;
    } cases[] = {
        {u"d = #5/1/80#", {1}},   {u"d = #7/4/01#", {2}}, {u"d = #1/1/30#", {3}},      {u"d = #6/30/29#", {4}},
        {u"d = #80-05-01#", {1}}, {u"d < #1/1/50#", {3}}, {u"d > #12/31/99#", {2, 4}},
    };
    for (const auto& c : cases) {
        rs->SetFilter(Variant(c.criteria));
        std::vector<int> ids;
        for (; !rs->EndOfFile(); rs->MoveNext()) ids.push_back(Id(*rs));
        EXPECT_EQ(ids, c.ids) << core::WideToUtf8(c.criteria);
    }
    rs->SetFilter(Variant(u""));
    rs->Find(u"d = #6/30/29#");
    EXPECT_EQ(Id(*rs), 4);
}

// A floating-point NaN is one value, after every number (PostgreSQL has
// it; SQLite stores none): it matches no number and sorts apart from them.
TEST_P(ClientCursorEdge, NaNComparesAfterEveryNumber) {
    if (!IsPostgres()) GTEST_SKIP() << "SQLite keeps no NaN";
    const std::string t = Table("cce_nan");
    Run("create table " + t + " (id integer, x double precision)");
    std::string values;
    // Enough rows that a sort which loses its order goes wrong visibly.
    for (int i = 1; i <= 40; ++i) {
        if (!values.empty()) values += ", ";
        values += "(" + std::to_string(i) + ", " + (i % 4 == 0 ? std::string("'NaN'") : std::to_string(41 - i)) + ")";
    }
    Run("insert into " + t + " values " + values);
    auto rs = OpenClient("select id, x from " + t + " order by id");
    const struct {
        const char16_t* criteria;
        int count;
    } filters[] = {
        {u"x = 6", 1}, {u"x <> 6", 39}, {u"x < 100", 30}, {u"x > 100", 10}, {u"x >= 1", 40},
    };
    for (const auto& f : filters) {
        rs->SetFilter(Variant(f.criteria));
        EXPECT_EQ(rs->RecordCount(), f.count) << core::WideToUtf8(f.criteria);
    }
    rs->SetFilter(Variant(u""));
    for (const char16_t* sort : {u"x", u"x DESC"}) {
        rs->SetSort(sort);
        std::vector<double> xs;
        for (rs->MoveFirst(); !rs->EndOfFile(); rs->MoveNext())
            xs.push_back(rs->Fields()->Item(u"x")->Value().AsDouble());
        ASSERT_EQ(xs.size(), 40u);
        const bool descending = sort[1] != u'\0';
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const bool nan = descending ? i < 10 : i >= 30;
            EXPECT_EQ(std::isnan(xs[i]), nan) << core::WideToUtf8(sort) << " at " << i;
            if (!nan && i > 0 && !std::isnan(xs[i - 1])) {
                EXPECT_TRUE(descending ? xs[i - 1] > xs[i] : xs[i - 1] < xs[i])
                    << core::WideToUtf8(sort) << " at " << i;
            }
        }
    }
}

}  // namespace
