// Filtering, finding, locating and looking up through the dataset engine's
// clones, on every database of the fixture.
#include "DataSetFixture.h"

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FormatSettings.h"
#include "platform/data/DatabaseError.h"

namespace {

using dbtest::Backend;
using dbtest::DataSetTest;
using dbtest::MessageOf;

class DataSetSearch : public DataSetTest {
protected:
    //! The people table (ids 1..5, Oslo: 1, 3, 5) opened in id order.
    db::TCustomMSDataSet* OpenPeople() {
        const std::string t = People();
        auto* ds = NewDataSet("select id, name, city from " + t + " order by id", "People");
        ds->Open();
        return ds;
    }

    // Id reads the id of the current row.
    static int Id(data::TDataSet& ds) { return ds.FieldByName("id")->AsInteger(); }

    //! Counts the scroll events while it lives.
    struct ScrollCount {
        // The counter hooks both scroll events for as long as it lives. The destructor clears
        // them, so the dataset keeps no handler that refers to a destroyed counter. A second
        // counter on the same dataset would replace these handlers.
        explicit ScrollCount(data::TDataSet& ds) : dataSet(ds) {
            ds.BeforeScroll = [this](data::TDataSet*) { ++before; };
            ds.AfterScroll = [this](data::TDataSet*) { ++after; };
        }
        ~ScrollCount() {
            dataSet.BeforeScroll = nullptr;
            dataSet.AfterScroll = nullptr;
        }
        data::TDataSet& dataSet;
        int before = 0;
        int after = 0;
    };
};

INSTANTIATE_TEST_SUITE_P(Databases, DataSetSearch, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         dbtest::BackendName);

TEST_P(DataSetSearch, FilterOptionsOnlyTakeTheEmptySet) {
    auto* ds = OpenPeople();
    // Any option set that is not empty is refused with this message, and the empty set is
    // accepted.
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { ds->SetFilterOptions({data::foCaseInsensitive}); }),
              "不被支持的 FilterOptions");
    ds->SetFilterOptions({});
    EXPECT_TRUE(ds->FilterOptions().Empty());
}

TEST_P(DataSetSearch, FilterTextAndFilteredGoToTheRecordset) {
    auto* ds = OpenPeople();
    ds->SetFilterText("city = 'Oslo'");
    // Until Filtered is set the text is only stored, so the recordset's Filter holds no string and
    // every row shows.
    EXPECT_FALSE(core::VarIsStr(ds->Recordset()->Filter())) << "not filtered yet: the text is only kept";
    EXPECT_EQ(Column(*ds, "id"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));

    ds->SetFiltered(true);
    // Filtering on Oslo leaves ids 1, 3 and 5.
    EXPECT_EQ(Column(*ds, "id"), (std::vector<std::string>{"1", "3", "5"}));

    // The same text again changes nothing and does not move the dataset.
    ds->First();
    ds->Next();
    ASSERT_EQ(Id(*ds), 3);
    {
        ScrollCount scrolls(*ds);
        // Setting the same text again fires no BeforeScroll, and the dataset stays on row 3.
        ds->SetFilterText("city = 'Oslo'");
        EXPECT_EQ(scrolls.before, 0);
    }
    EXPECT_EQ(Id(*ds), 3);

    // A different text filters again and moves to the first matching row, id 2.
    ds->SetFilterText("city = 'Rome'");
    EXPECT_EQ(Id(*ds), 2) << "a new text goes to the first row";
    EXPECT_EQ(Column(*ds, "id"), (std::vector<std::string>{"2", "4"}));

    ds->SetFiltered(false);
    EXPECT_EQ(Column(*ds, "id").size(), 5u);

    // Filtered with no text shows every row (ADO takes the blank text as no filter).
    ds->SetFilterText("");
    ds->SetFiltered(true);
    EXPECT_EQ(Column(*ds, "id").size(), 5u);
}

TEST_P(DataSetSearch, FilterTextTheEngineRejectsRaisesAdosErrorNamingTheText) {
    auto* ds = OpenPeople();
    ds->SetFiltered(true);
    try {
        // The malformed text reaches the recordset, and the error raised there quotes it. The
        // dataset accepts the next filter afterwards.
        ds->SetFilterText("city = = 'Oslo'");
        ADD_FAILURE() << "a broken filter was taken";
    } catch (const core::EOleException& e) {
        EXPECT_NE(std::string(e.what()).find("= 'Oslo'"), std::string::npos) << e.what();
    }
    // The dataset is still usable.
    ds->SetFilterText("city = 'Rome'");
    EXPECT_EQ(Column(*ds, "id"), (std::vector<std::string>{"2", "4"}));
}

TEST_P(DataSetSearch, FindOperationsSearchTheFilterTextWhileNotFiltered) {
    auto* ds = OpenPeople();
    // While the dataset is not filtered, the Find methods search with the filter text through a
    // search clone, and the dataset's own rows stay unfiltered.
    ds->SetFilterText("city = 'Oslo'");
    ds->Last();  // on 5

    EXPECT_TRUE(ds->FindFirst());
    EXPECT_EQ(Id(*ds), 1);
    EXPECT_TRUE(ds->FindNext());
    EXPECT_EQ(Id(*ds), 3);
    EXPECT_TRUE(ds->FindNext());
    EXPECT_EQ(Id(*ds), 5);
    {
        ScrollCount scrolls(*ds);
        // Searching past the last match fires BeforeScroll once and no AfterScroll. Found becomes
        // false and the dataset stays on 5.
        EXPECT_FALSE(ds->FindNext()) << "past the last matching row";
        EXPECT_EQ(scrolls.before, 1);
        EXPECT_EQ(scrolls.after, 0);
    }
    EXPECT_FALSE(ds->Found());
    EXPECT_EQ(Id(*ds), 5) << "the dataset keeps its row";
    EXPECT_TRUE(ds->FindPrior());
    EXPECT_EQ(Id(*ds), 3);
    EXPECT_TRUE(ds->FindLast());
    EXPECT_EQ(Id(*ds), 5);
    EXPECT_EQ(Column(*ds, "id").size(), 5u) << "the dataset itself is not filtered";

    // From a row the filter hides, the search goes on from that row.
    ds->First();
    ds->Next();  // on 2 (Rome)
    // Row 2 fails the filter, yet FindNext goes on from it through the search clone and reaches 3.
    ASSERT_TRUE(ds->SearchClone());
    EXPECT_TRUE(ds->FindNext());
    EXPECT_EQ(Id(*ds), 3);
    ds->First();
    // From row 1, MoveBy(3) lands on 4, and FindPrior goes back to 3.
    ds->MoveBy(3);  // on 4 (Rome)
    EXPECT_TRUE(ds->FindPrior());
    EXPECT_EQ(Id(*ds), 3);
}

TEST_P(DataSetSearch, FindOperationsWhileFilteredMoveTheRecordset) {
    auto* ds = OpenPeople();
    ds->SetFilterText("city = 'Rome'");
    // Once filtered, the Find methods move the recordset itself over the Rome rows 2 and 4, and no
    // search clone is made.
    ds->SetFiltered(true);
    EXPECT_TRUE(ds->FindLast());
    EXPECT_EQ(Id(*ds), 4);
    EXPECT_FALSE(ds->FindNext());
    EXPECT_EQ(Id(*ds), 4);
    EXPECT_TRUE(ds->FindPrior());
    EXPECT_EQ(Id(*ds), 2);
    EXPECT_FALSE(ds->SearchClone()) << "a filtered dataset searches its own rows";
}

TEST_P(DataSetSearch, LocateMovesToTheRowAndLookupDoesNot) {
    auto* ds = OpenPeople();
    {
        ScrollCount scrolls(*ds);
        // A Locate that finds its row moves there and fires one AfterScroll.
        EXPECT_TRUE(ds->Locate("name", core::Variant("Brown"), {}));
        EXPECT_EQ(Id(*ds), 3);
        EXPECT_EQ(scrolls.after, 1);
    }
    // The first Locate made this lookup clone, and the same pointer must come back after later
    // searches.
    const auto clone = ds->LookupClone();
    ASSERT_TRUE(clone);

    EXPECT_TRUE(ds->Locate("id", core::Variant(5), {}));
    EXPECT_EQ(ds->FieldByName("name")->AsString(), "Adams");
    // A Null key value finds nothing, and the dataset stays on 5.
    EXPECT_FALSE(ds->Locate("name", core::Null(), {})) << "Null key values find nothing";
    EXPECT_EQ(Id(*ds), 5);
    // Whether text compares without regard to case is ADO's business: it does.
    EXPECT_TRUE(ds->Locate("name", core::Variant("jONES"), {}));
    EXPECT_EQ(Id(*ds), 2);
    EXPECT_EQ(ds->LookupClone(), clone) << "the clone is kept between searches";

    ds->First();
    // Lookup searches the clone only, so the dataset stays on 1.
    EXPECT_EQ(core::VarToStr(ds->Lookup("id", core::Variant(2), "name")), "Jones");
    EXPECT_EQ(Id(*ds), 1) << "Lookup does not move the dataset";
    // Several result fields give a Variant array in the order they are named: Brown, then Oslo,
    // for id 3.
    const core::Variant both = ds->Lookup("id", core::Variant(3), "name;city");
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(core::VarToStr(core::VarArrayGet(both, {0})), "Brown");
    EXPECT_EQ(core::VarToStr(core::VarArrayGet(both, {1})), "Oslo");
    // No match, a Null key and a matched row whose field is Null, such as id 4's name, all give
    // Null.
    EXPECT_TRUE(ds->Lookup("id", core::Variant(99), "name").IsNull());
    EXPECT_TRUE(ds->Lookup("id", core::Null(), "name").IsNull());
    EXPECT_TRUE(ds->Lookup("id", core::Variant(4), "name").IsNull()) << "a Null value reads as Null";
    EXPECT_EQ(Id(*ds), 1);
    EXPECT_EQ(ds->FieldByName("name")->AsString(), "Smith") << "the row's buffer is untouched";
}

TEST_P(DataSetSearch, LocateFailuresReturnFalseAndKeepTheRow) {
    auto* ds = OpenPeople();
    ds->First();
    ds->Next();  // on 2
    {
        ScrollCount scrolls(*ds);
        EXPECT_FALSE(ds->Locate("name", core::Null(), {}));
        EXPECT_EQ(scrolls.before, 0) << "Null key values fire no event";
    }
    struct Case {
        const char* label;
        const char* fields;
        core::Variant values;
    };
    // Each case must return false instead of raising, and must leave the dataset on row 2 with its
    // buffer intact. The cases are an unknown field, text that is no number for id, a count of
    // values that differs from the count of fields, and a value with no match.
    const Case cases[] = {
        {"no such field", "NoSuchField", core::Variant(1)},
        {"text for a number", "id", core::Variant("abc")},
        {"text that is a condition", "id", core::Variant("1 or 1=1")},
        {"too few values", "name;city", core::VarArrayOf({core::Variant("Smith")})},
        {"one value for two fields", "name;city", core::Variant("Smith")},
        {"no match", "name", core::Variant("Nobody")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(ds->Locate(c.fields, c.values, {}));
        EXPECT_EQ(Id(*ds), 2);
        EXPECT_EQ(ds->FieldByName("name")->AsString(), "Jones");
    }
    ds->Next();
    EXPECT_EQ(Id(*ds), 3) << "the dataset still moves";
}

TEST_P(DataSetSearch, LocateOnSeveralKeysTakesAPartialLastKey) {
    auto* ds = OpenPeople();
    // Keys are split on ';'. With loPartialKey, Oslo plus B matches by the start of the name and
    // finds Brown, id 3.
    EXPECT_TRUE(
        ds->Locate("city;name", core::VarArrayOf({core::Variant("Oslo"), core::Variant("B")}), {data::loPartialKey}));
    EXPECT_EQ(Id(*ds), 3);
    // The clone sorted on the keys is searched as it is, not filtered.
    EXPECT_FALSE(core::VarIsStr(ds->LookupClone()->Filter()));
    EXPECT_EQ(core::WideToUtf8(ds->LookupClone()->Sort()), "city,name");

    // Partial applies to the last key only; an empty partial value is "=".
    EXPECT_FALSE(
        ds->Locate("name;city", core::VarArrayOf({core::Variant("Bro"), core::Variant("Oslo")}), {data::loPartialKey}));
    EXPECT_FALSE(
        ds->Locate("city;name", core::VarArrayOf({core::Variant("Oslo"), core::Variant("")}), {data::loPartialKey}));
    // A Null value for the second key matches the Null name of row 4 in Rome.
    EXPECT_TRUE(ds->Locate("city;name", core::VarArrayOf({core::Variant("Rome"), core::Null()}), {}));
    EXPECT_EQ(Id(*ds), 4);
    // With one key and loPartialKey, Ad finds Adams, id 5.
    EXPECT_TRUE(ds->Locate("name", core::Variant("Ad"), {data::loPartialKey}));
    EXPECT_EQ(Id(*ds), 5);
}

// Several keys: the first row in the order of the keys (text without case,
// Null first, then the rows' order), also for a row changed after the
// lookup clone was sorted.
TEST_P(DataSetSearch, LocateOnSeveralKeysFindsTheFirstRowInKeyOrder) {
    const std::string t = Table("ds_keys");
    Exec("create table " + t + " (id integer primary key, city varchar(20), name varchar(20), n integer)");
    // Rows 1 and 2 differ only in case, rows 1, 2 and 3 all start with brown, row 4 has a Null
    // name, row 5 a Null n, and rows 1 and 6 share n 2 in Oslo.
    Exec("insert into " + t +
         " values (1, 'Oslo', 'brown', 2), (2, 'oslo', 'Brown', 1), (3, 'Oslo', 'Brownlee', 1), "
         "(4, 'Rome', NULL, 1), (5, 'Rome', 'Adams', NULL), (6, 'Oslo', 'Smith', 2)");
    auto* ds = NewDataSet("select id, city, name, n from " + t + " order by id", "Keys");
    ds->Open();
    struct Case {
        const char* keys;
        core::Variant first, second;
        bool partial;
        // An id of 0 marks a search that must fail.
        int id;  //!< 0: not found
    };
    // OSLO with BROWN matches rows 1 and 2 without regard to case, and equal keys fall back to row
    // order, giving 1. Br as a partial key matches 1, 2 and 3, giving 1. n 1 with OSLO matches 2
    // and 3, giving 2. A Null n with Rome matches row 5.
    const Case cases[] = {
        {"city;name", core::Variant("OSLO"), core::Variant("BROWN"), false, 1},
        {"city;name", core::Variant("Oslo"), core::Variant("Br"), true, 1},
        {"city;name", core::Variant("oslo"), core::Variant("brownl"), true, 3},
        {"city;name", core::Variant("Oslo"), core::Variant("S"), true, 6},
        {"city;name", core::Variant("Oslo"), core::Variant("Br"), false, 0},
        {"city;name", core::Variant("Oslo"), core::Variant("Adams"), false, 0},
        {"city;name", core::Variant("Rome"), core::Null(), false, 4},
        {"city;name", core::Variant("Rome"), core::Variant("adams"), false, 5},
        {"n;city", core::Variant(1), core::Variant("OSLO"), false, 2},
        {"n;city", core::Variant(2), core::Variant("Oslo"), false, 1},
        {"n;city", core::Variant(1), core::Variant("Rome"), false, 4},
        {"n;city", core::Null(), core::Variant("Rome"), false, 5},
        {"n;city", core::Variant(3), core::Variant("Oslo"), false, 0},
    };
    // From row 6 (the clone sorted on "id" meanwhile), or from where the dataset is.
    auto run = [&](const Case& c, bool fromSix = true) {
        SCOPED_TRACE(std::string(c.keys) + " " + core::VarToStr(c.first) + " " + core::VarToStr(c.second));
        if (fromSix) {
            // Locating on id first sorts the lookup clone on id, so each case has to sort it again
            // on its own keys.
            ASSERT_TRUE(ds->Locate("id", core::Variant(6), {}));
        }
        const int before = Id(*ds);
        const bool found = ds->Locate(c.keys, core::VarArrayOf({c.first, c.second}),
                                      c.partial ? data::TLocateOptions{data::loPartialKey} : data::TLocateOptions{});
        EXPECT_EQ(found, c.id != 0);
        // On failure the row must be the one held before the search, which is 6 when the case
        // starts there.
        EXPECT_EQ(Id(*ds), c.id != 0 ? c.id : before) << "a failed search keeps the row";
    };
    for (const Case& c : cases) run(c);

    // Changed after the clone was sorted on the same keys: found by the
    // values it has now.
    ASSERT_TRUE(ds->Locate("city;name", core::VarArrayOf({core::Variant("Oslo"), core::Variant("Smith")}), {}));
    ds->Edit();
    ds->FieldByName("name")->SetAsString("Aaron");
    ds->Post();
    // Row 6 is found as aaron, Smith now finds nothing, brown still finds 1, and the partial A
    // matches only the renamed row.
    const Case changed[] = {
        {"city;name", core::Variant("Oslo"), core::Variant("aaron"), false, 6},
        {"city;name", core::Variant("Oslo"), core::Variant("Smith"), false, 0},
        {"city;name", core::Variant("Oslo"), core::Variant("brown"), false, 1},
        {"city;name", core::Variant("Oslo"), core::Variant("A"), true, 6},
        {"city;name", core::Variant("Oslo"), core::Variant("S"), true, 0},
    };
    for (const Case& c : changed) run(c, false);
}

TEST_P(DataSetSearch, LocateHonoursTheDatasetsFilter) {
    auto* ds = OpenPeople();
    ds->SetFilterText("city = 'Rome'");
    ds->SetFiltered(true);
    EXPECT_FALSE(ds->Locate("id", core::Variant(3), {})) << "row 3 is filtered out";
    EXPECT_EQ(Id(*ds), 2);
    EXPECT_TRUE(ds->Locate("id", core::Variant(4), {}));
    EXPECT_EQ(Id(*ds), 4);
}

// Key values holding the characters of the filter syntax find exactly the
// row with that value, in a column whose name needs brackets.
TEST_P(DataSetSearch, KeyValuesWithFilterSyntaxFindExactlyThatValue) {
    const std::string t = Table("ds_marks");
    Exec("create table " + t + " (id integer primary key, \"mark text\" varchar(20))");
    // Values sit next to close neighbours, such as st, star and st*r, or 50 and 50%, so a search
    // that read a quote, '#', ']', '*' or '%' as syntax would land on the wrong row.
    const char* values[] = {"O'Brien", "a#b#", "x]y", "st*r", "50%", "st", "star", "50", "a", "x", "'", "[x]"};
    for (int i = 0; i < static_cast<int>(std::size(values)); ++i) {
        std::string quoted;
        // Each quote is doubled to form the SQL literal.
        for (const char* p = values[i]; *p; ++p) quoted += *p == '\'' ? std::string("''") : std::string(1, *p);
        Exec("insert into " + t + " values (" + std::to_string(i + 1) + ", '" + quoted + "')");
    }
    auto* ds = NewDataSet("select id, \"mark text\" from " + t + " order by id");
    ds->Open();
    for (int i = 0; i < static_cast<int>(std::size(values)); ++i) {
        SCOPED_TRACE(values[i]);
        ds->First();
        // Each value must find exactly its own row, i + 1, through both Locate and Lookup.
        EXPECT_TRUE(ds->Locate("mark text", core::Variant(values[i]), {}));
        EXPECT_EQ(Id(*ds), i + 1);
        EXPECT_EQ(core::VarToStr(ds->Lookup("mark text", core::Variant(values[i]), "id")), std::to_string(i + 1));
    }
    // The column name holding a blank is bracketed in the clone's sort.
    EXPECT_EQ(core::WideToUtf8(ds->LookupClone()->Sort()), "[mark text]");
    // A partial key matches by its start. ADO's LIKE has no escape for a
    // wildcard inside the pattern, so a partial key holding one finds
    // nothing rather than a row it does not name.
    EXPECT_TRUE(ds->Locate("mark text", core::Variant("sta"), {data::loPartialKey}));
    EXPECT_EQ(Id(*ds), 7);
    EXPECT_FALSE(ds->Locate("mark text", core::Variant("st*"), {data::loPartialKey}));
    EXPECT_FALSE(ds->Locate("mark text", core::Variant("5%"), {data::loPartialKey}));
    EXPECT_EQ(Id(*ds), 7);
}

// Dates and numbers reach the criteria in one form whatever the user's
// locale writes.
TEST_P(DataSetSearch, DatesAndNumbersFindTheirRowInALocaleWithADecimalComma) {
    const std::string t = Table("ds_orders");
    // The quoted column name holds a blank.
    Exec("create table " + t + " (id integer primary key, \"order date\" date, amount numeric(10,2), rate float)");
    Exec("insert into " + t + " values (1, '2024-01-30', 10.50, 0.25)");
    Exec("insert into " + t + " values (2, '2024-01-31', 1234.75, 1.5)");
    Exec("insert into " + t + " values (3, '2024-02-01', 7.00, 2.75)");
    auto* ds = NewDataSet("select id, \"order date\", amount, rate from " + t + " order by id");
    ds->Open();

    // The current format settings are saved before the locale switches to a decimal comma and
    // dd.mm.yyyy dates, and restored after the cases.
    const core::TFormatSettings saved = core::FormatSettings();
    core::FormatSettings().DecimalSeparator = ',';
    core::FormatSettings().ThousandSeparator = '.';
    core::FormatSettings().DateSeparator = '.';
    core::FormatSettings().ShortDateFormat = "dd.mm.yyyy";
    struct Case {
        const char* label;
        const char* field;
        core::Variant value;
        int id;
    };
    // The currency 12347500 is 1234.75, which is row 2. The text 7,00 reads as 7 in this locale,
    // which is row 3. 7.00.1 is no number, so nothing is found and the row stays on 1 after First.
    const Case cases[] = {
        {"date", "order date", core::VarFromDateTime(core::EncodeDate(2024, 1, 31)), 2},
        {"decimal", "amount", core::Variant(core::Currency{12347500}), 2},
        {"decimal as text in the locale", "amount", core::Variant("7,00"), 3},
        {"text that is no number", "amount", core::Variant("7.00.1"), 0},
        {"real", "rate", core::Variant(2.75), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ds->First();
        const bool found = ds->Locate(c.field, c.value, {});
        EXPECT_EQ(found, c.id != 0);
        EXPECT_EQ(Id(*ds), c.id != 0 ? c.id : 1);
    }
    core::FormatSettings() = saved;
}

TEST_P(DataSetSearch, ChangingTheFilterReleasesTheClones) {
    auto* ds = OpenPeople();
    ds->SetFilterText("city = 'Oslo'");
    // FindFirst makes the search clone and Locate makes the lookup clone.
    EXPECT_TRUE(ds->FindFirst());
    EXPECT_TRUE(ds->Locate("id", core::Variant(2), {}));
    ASSERT_TRUE(ds->SearchClone());
    ASSERT_TRUE(ds->LookupClone());
    // Turning filtering on releases both clones, and after Close there is still no search clone.
    ds->SetFiltered(true);
    EXPECT_FALSE(ds->SearchClone());
    EXPECT_FALSE(ds->LookupClone());
    ds->Close();
    EXPECT_FALSE(ds->SearchClone());
}

}  // namespace
