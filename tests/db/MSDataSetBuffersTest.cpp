// The dataset engine's record buffers: navigation, bookmarks, the forward-only
// cursor, lazy value transfer, record position, sort and row status.
#include "DataSetFixture.h"

#include <functional>
#include <new>
#include <stdexcept>

#include "platform/core/AppServices.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DatabaseError.h"

namespace {

using dbtest::Backend;
using dbtest::CountingDataSet;
using dbtest::DataSetTest;
using dbtest::MessageOf;

//! A link that asks for a window of several records, as a grid does.
class GridLink : public data::TDataLink {};

class DataSetBuffers : public DataSetTest {};

INSTANTIATE_TEST_SUITE_P(Databases, DataSetBuffers, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         dbtest::BackendName);

// Prior on the first row sets Bof instead of moving, so the loop reads id 1 and then stops.
// Reading before calling Prior puts row 5 first in the list.
TEST_P(DataSetBuffers, NavigatesEveryRowBothWays) {
    const std::string t = People();
    auto* ds = NewDataSet("select id, name from " + t + " order by id");
    ds->Open();
    EXPECT_EQ(Column(*ds, "id"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    ds->Last();
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 5);
    std::vector<int> backwards;
    while (!ds->Bof()) {
        backwards.push_back(ds->FieldByName("id")->AsInteger());
        ds->Prior();
    }
    EXPECT_EQ(backwards, (std::vector<int>{5, 4, 3, 2, 1}));
    // After the loop the cursor sits on id 1, so moving by three lands on id 4. MoveBy returns the
    // number of rows it actually moved.
    EXPECT_EQ(ds->MoveBy(3), 3);
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 4);
}

TEST_P(DataSetBuffers, BookmarksGoBackAndCompare) {
    const std::string t = People();
    auto* ds = NewDataSet("select id, name from " + t + " order by id");
    ds->Open();
    // Bookmarks are taken on id 1 and, after MoveBy(2), on id 3. The jump to Last shows that
    // GotoBookmark comes back from anywhere.
    const data::TBookmark first = ds->GetBookmark();
    ds->MoveBy(2);
    const data::TBookmark third = ds->GetBookmark();
    ds->Last();
    ds->GotoBookmark(first);
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 1);
    ds->GotoBookmark(third);
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 3);

    // A default-built bookmark is the nil bookmark. The cases fix its order: two nils are equal,
    // and nil sorts after any real bookmark (nil against first gives 1, first against nil gives
    // -1).
    const data::TBookmark none;
    struct Case {
        const char* label;
        // a and b are references, so each case compares the very bookmarks taken above rather than
        // copies.
        const data::TBookmark& a;
        const data::TBookmark& b;
        int expected;
    } cases[] = {
        {"nil, nil", none, none, 0}, {"nil, bookmark", none, first, 1}, {"bookmark, nil", first, none, -1},
        {"equal", third, third, 0},  {"less", first, third, -1},        {"greater", third, first, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(ds->CompareBookmarks(c.a, c.b), c.expected) << c.label;

    EXPECT_TRUE(ds->BookmarkValid(third));
    EXPECT_FALSE(ds->BookmarkValid(none));

    // Rows the Recordset's filter hides cannot be placed in its order: the
    // Recordset calls them not equal, and the engine orders them by number.
    ds->Recordset()->SetFilter(core::Variant(u"id = 5"));
    EXPECT_EQ(ds->CompareBookmarks(first, third), -1);
    EXPECT_EQ(ds->CompareBookmarks(third, first), 1);
    EXPECT_FALSE(ds->BookmarkValid(first)) << "a hidden row is no place to go";
    // The Variant 0 removes the filter, so the Recordset shows every row again before the test
    // ends.
    ds->Recordset()->SetFilter(core::Variant(0));
}

TEST_P(DataSetBuffers, ForwardOnlyCursorReadsForwardAndRefusesAGrid) {
    const std::string t = People();
    auto* ds = NewDataSet("select id, name from " + t + " order by id");
    // A server-side cursor opens forward-only here. It has no bookmark size and no record
    // numbering, yet Next still reads every row in order.
    ds->SetCursorLocation(db::clUseServer);
    ds->Open();
    EXPECT_EQ(ds->BookmarkSize(), 0);
    EXPECT_FALSE(ds->IsSequenced());
    std::vector<int> ids;
    while (!ds->Eof()) {
        ids.push_back(ds->FieldByName("id")->AsInteger());
        ds->Next();
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(ds->CursorSupports({db::coMovePrevious}));
    EXPECT_FALSE(ds->CursorSupports({db::coBookmark}));

    auto* again = NewDataSet("select id from " + t + " order by id");
    again->SetCursorLocation(db::clUseServer);
    again->Open();
    // The source and the link are locals of the test. The link is detached at the end so it no
    // longer points at the source when both go out of scope.
    data::TDataSource source(nullptr);
    source.SetDataSet(again);
    GridLink grid;
    // MessageOf runs the three steps and returns the text of the EDatabaseError they raise. A
    // window of ten records needs bookmarks to return to each buffered row, and this cursor has
    // none.
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] {
                  grid.SetDataSource(&source);
                  grid.SetBufferCount(10);
                  again->Next();
              }),
              "数据集在请求多条记录控制时，不支持书签");
    grid.SetDataSource(nullptr);
}

TEST_P(DataSetBuffers, ValuesAreFetchedOncePerBuffer) {
    const std::string t = People();
    auto* ds = NewDataSet<CountingDataSet>("select id, name, city from " + t + " order by id");
    ds->Open();
    EXPECT_EQ(ds->fetches, 0) << "reading rows fetches no values";
    data::TField* name = ds->FieldByName("name");
    EXPECT_EQ(name->AsString(), "Smith");
    EXPECT_EQ(name->AsString(), "Smith");
    EXPECT_EQ(name->Value().AsWideString(), u"Smith");
    // Three reads of the name field, as a string and as a Variant, cost one fetch. After the first
    // read the value sits in the record buffer.
    EXPECT_EQ(ds->fetches, 1);
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 1);
    // Another field of the same row is fetched on its own, which brings the count to two.
    EXPECT_EQ(ds->fetches, 2);

    ds->MoveBy(3);  // id 4, whose name is Null
    const int before = ds->fetches;
    EXPECT_TRUE(name->IsNull());
    EXPECT_TRUE(name->IsNull());
    EXPECT_EQ(name->AsString(), "");
    EXPECT_EQ(ds->fetches, before + 1) << "a Null is cached like any value";

    ds->Next();
    EXPECT_EQ(name->AsString(), "Adams");
    EXPECT_EQ(ds->fetches, before + 2) << "a new row is read afresh";
}

TEST_P(DataSetBuffers, LongTextIsCutToTheFieldSize) {
    const std::string t = Table("ds_text");
    Exec("create table " + t + " (id integer, s varchar(20))");
    Exec("insert into " + t + " values (1, 'abcdefghij')");
    Exec("insert into " + t + " values (2, 'a中文')");
    Exec("insert into " + t + " values (3, 'ab中文')");
    auto* ds = NewDataSet("select s from " + t + " order by id");
    // The persistent string field of size 4 is built before Open. The dataset binds it to column s
    // instead of making a field from the column's declared width of 20.
    data::TField* s = data::FieldClassOf(data::ftString)(ds);
    s->SetFieldName("s");
    s->SetSize(4);
    s->SetDataSet(ds);
    ds->Open();
    // 'abcdefghij' is cut to its first four bytes.
    EXPECT_EQ(s->AsString(), "abcd");
    ds->Next();
    EXPECT_EQ(s->AsString(), "a中") << "four bytes hold a and a three-byte character";
    // 'ab中文' holds a and b, and 中 would need bytes three to five. Only two bytes are left, so the
    // whole character is dropped and "ab" remains.
    ds->Next();
    EXPECT_EQ(s->AsString(), "ab") << "a character is never cut in two";
}

TEST_P(DataSetBuffers, RecordNumberCountAndPosition) {
    const std::string t = People();
    auto* ds = NewDataSet("select id from " + t + " order by id");
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 5);
    EXPECT_TRUE(ds->IsSequenced());
    ds->Next();
    EXPECT_EQ(ds->RecNo(), 2);

    // Rows read while controls are disabled do not ask for their position
    // until it is wanted.
    ds->DisableControls();
    ds->First();
    ds->MoveBy(2);
    // The position is worked out on demand even with controls disabled: First, then MoveBy(2),
    // gives record 3.
    EXPECT_EQ(ds->RecNo(), 3);
    ds->EnableControls();

    // SetRecNo moves to that record number both forwards and back, and RecNo then reports it.
    ds->SetRecNo(5);
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 5);
    EXPECT_EQ(ds->RecNo(), 5);
    ds->SetRecNo(1);
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 1);

    // A record being inserted has no place in the Recordset yet. RecNo reports -1, and the row
    // status includes rsNew.
    ds->Insert();
    EXPECT_EQ(ds->RecNo(), -1);
    EXPECT_TRUE(ds->RowStatus().Contains(db::rsNew));
    EXPECT_EQ(ds->UpdateStatus(), data::usInserted);
    ds->Cancel();

    // RecordCount needs an active dataset. After Close it raises the closed-dataset error instead
    // of returning 0.
    ds->Close();
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { ds->RecordCount(); }),
              "Cannot perform this operation on a closed dataset");
}

TEST_P(DataSetBuffers, SortAndOrderFields) {
    const std::string t = People();
    auto* ds = NewDataSet("select id, name from " + t + " order by id");
    ds->Open();
    // The sort string may use any letter case and direction words. OrderFields resolves the names
    // to the dataset's fields, so Name maps to field name and ID to id.
    ds->SetRecordsetSort(u"Name DESC,ID");
    ASSERT_EQ(ds->OrderFieldCount(), 2);
    EXPECT_EQ(ds->OrderFields(0)->FieldName(), "name");
    EXPECT_EQ(ds->OrderFields(1)->FieldName(), "id");
    // With names sorted descending, the Null name of id 4 comes last.
    EXPECT_EQ(Column(*ds, "name"), (std::vector<std::string>{"Smith", "Jones", "Brown", "Adams", "<null>"}));
    // IndexFieldNames reports the same sort with the comma turned into a semicolon and the written
    // case kept.
    EXPECT_EQ(ds->IndexFieldNames(), "Name DESC;ID");

    // An unknown column in the sort is refused with a core::Exception.
    EXPECT_THROW(ds->SetRecordsetSort(u"nosuch"), core::Exception);
}

TEST_P(DataSetBuffers, IndexFieldNamesApplyAtOpen) {
    const std::string t = People();
    auto* ds = NewDataSet("select id, city from " + t);
    // Set before Open, the index field names are applied as a sort once the rows are read: city
    // ascending, then id descending among rows that share a city.
    ds->SetIndexFieldNames("city;id DESC");
    ds->Open();
    EXPECT_EQ(Column(*ds, "id"), (std::vector<std::string>{"5", "3", "1", "4", "2"}));
    EXPECT_EQ(ds->OrderFieldCount(), 2);
}

TEST_P(DataSetBuffers, RowStatusAndCapabilities) {
    const std::string t = People();
    auto* ds = NewDataSet("select id from " + t);
    ds->Open();
    // Freshly read rows report rsUnmodified, and their update status agrees.
    EXPECT_EQ(ds->RowStatus(), db::TRecordStatusSet{db::rsUnmodified});
    EXPECT_EQ(ds->UpdateStatus(), data::usUnmodified);
    EXPECT_TRUE(ds->CursorSupports({db::coBookmark, db::coMovePrevious}));
    EXPECT_TRUE(ds->CursorSupports({db::coApproxPosition}));
    ds->Close();
    // Capability checks and row status both need an open cursor, so after Close each raises
    // EDatabaseError.
    EXPECT_THROW(ds->CursorSupports({db::coBookmark}), data::EDatabaseError);
    EXPECT_THROW(ds->RowStatus(), data::EDatabaseError);
}

TEST_P(DataSetBuffers, OldAndCurrentValues) {
    const std::string t = People();
    auto* ds = NewDataSet("select id, name from " + t + " order by id");
    ds->Open();
    ds->Next();
    // On an unedited row, the old and current values both read the stored name of id 2.
    EXPECT_EQ(ds->FieldByName("name")->OldValue().AsWideString(), u"Jones");
    EXPECT_EQ(ds->FieldByName("name")->CurValue().AsWideString(), u"Jones");
    ds->Insert();
    EXPECT_TRUE(ds->FieldByName("name")->OldValue().IsNull()) << "a new record has no old value";
    ds->Cancel();
}

TEST_P(DataSetBuffers, WritingNeedsEditingAndAWritableField) {
    const std::string t = People();
    auto* ds = NewDataSet("select id, name from " + t + " order by id", "People");
    ds->Open();
    // Writing outside Edit or Insert is refused, and the message starts with the dataset's name.
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { ds->FieldByName("name")->SetAsString("x"); }),
              "People: Dataset not in edit or insert mode");
    ds->Insert();
    data::TField* name = ds->FieldByName("name");
    name->SetAsString("Young");
    name->SetAsString("Younger");
    ds->FieldByName("id")->SetAsInteger(9);
    EXPECT_EQ(name->AsString(), "Younger");
    ASSERT_EQ(ds->ChangedFields().size(), 2u) << "a field written twice is listed once";
    // The list keeps the order of first writes, so name, written before id, comes first.
    EXPECT_EQ(ds->ChangedFields()[0], name);

    ds->Cancel();

    // Rows with an expression column cannot be written back at all.
    auto* computed = NewDataSet("select id, name, id + 1 as next from " + t + " order by id", "Computed");
    computed->Open();
    // The expression column makes the whole dataset read-only, so Insert is refused before any
    // buffer is made.
    EXPECT_FALSE(computed->CanModify());
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { computed->Insert(); }),
              "Computed: Cannot modify a read-only dataset");
    // SQLite's driver cannot tell which columns are writable (it reports
    // every one as unknown), so only PostgreSQL marks the expression.
    if (IsPostgres()) {
        EXPECT_TRUE(computed->FieldByName("next")->ReadOnly()) << "an expression column is read-only";
    }
}

}  // namespace

namespace {

// Each transfer test runs once per backend.
class DataSetTransfer : public DataSetTest {};

INSTANTIATE_TEST_SUITE_P(Databases, DataSetTransfer, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         dbtest::BackendName);

// Reads dimension 1 of a Variant array into ints. It walks from the low bound to the high bound,
// so arrays that do not start at 0 read right.
std::vector<int> Bytes(const core::Variant& value) {
    std::vector<int> bytes;
    for (int i = core::VarArrayLowBound(value, 1); i <= core::VarArrayHighBound(value, 1); ++i)
        bytes.push_back(core::VarArrayGet(value, {i}).AsInteger());
    return bytes;
}

// Every column type both drivers deliver, read lazily from the Recordset and
// written into (then read back from) a record buffer.
TEST_P(DataSetTransfer, EveryFieldTypeTravelsBothWays) {
    const std::string t = Table("ds_kinds");
    const bool pg = IsPostgres();
    // Both dialects get the same columns. Only the boolean type, the binary type and the binary
    // literal differ between backends.
    Exec("create table " + t + " (id integer, sm smallint, big bigint, dbl double precision, d date, ts timestamp, " +
         "flag " + (pg ? "boolean" : "bit") + ", bin " + (pg ? "bytea" : "blob") + ", memo text, s varchar(20))");
    Exec("insert into " + t + " values (1, -7, 9000000000, 2.25, '2024-01-31', '2024-01-31 10:20:30', " +
         (pg ? "true, decode('010203', 'hex')" : "1, X'010203'") + ", 'long text', 'abc')");
    auto* ds = NewDataSet("select * from " + t);
    ds->Open();

    // A TDateTime counts days, so the timestamp is the date plus a fraction of a day. 10:20:30 is
    // 37230 seconds, about 0.431 of a day.
    const core::TDateTime day = core::EncodeDate(2024, 1, 31);
    const core::TDateTime moment = day + core::EncodeTime(10, 20, 30, 0);
    EXPECT_EQ(ds->FieldByName("sm")->AsInteger(), -7);
    EXPECT_EQ(ds->FieldByName("big")->AsLargeInt(), 9000000000LL);
    EXPECT_DOUBLE_EQ(ds->FieldByName("dbl")->AsFloat(), 2.25);
    EXPECT_DOUBLE_EQ(ds->FieldByName("d")->AsDateTime(), day);
    // 1e-8 of a day is under a millisecond. It absorbs rounding of the fraction in the double.
    EXPECT_NEAR(ds->FieldByName("ts")->AsDateTime(), moment, 1e-8);
    // Both SQLite's bit column and PostgreSQL's boolean column must arrive as ftBoolean.
    EXPECT_EQ(ds->FieldByName("flag")->DataType(), data::ftBoolean);
    EXPECT_TRUE(ds->FieldByName("flag")->AsBoolean());
    EXPECT_EQ(Bytes(ds->FieldByName("bin")->Value()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ds->FieldByName("memo")->AsString(), "long text");
    EXPECT_EQ(ds->FieldByName("s")->AsString(), "abc");

    // Written values stay in the buffer, in each field's own format.
    ds->Insert();
    ds->FieldByName("sm")->SetAsInteger(-300);
    ds->FieldByName("big")->SetAsLargeInt(-9000000001LL);
    ds->FieldByName("dbl")->SetAsFloat(-0.5);
    ds->FieldByName("d")->SetAsDateTime(day + 1);
    // Adding 0.5 day moves the time twelve hours later, to 22:20:30 on the same day.
    ds->FieldByName("ts")->SetAsDateTime(moment + 0.5);
    ds->FieldByName("flag")->SetAsBoolean(false);
    ds->FieldByName("bin")->SetValue(data::BytesToVariant(std::vector<std::uint8_t>{9, 8}.data(), 2));
    ds->FieldByName("memo")->SetAsString("other text");
    ds->FieldByName("s")->SetAsString("xyz");
    EXPECT_EQ(ds->FieldByName("sm")->AsInteger(), -300);
    EXPECT_EQ(ds->FieldByName("big")->AsLargeInt(), -9000000001LL);
    EXPECT_DOUBLE_EQ(ds->FieldByName("dbl")->AsFloat(), -0.5);
    EXPECT_DOUBLE_EQ(ds->FieldByName("d")->AsDateTime(), day + 1);
    EXPECT_NEAR(ds->FieldByName("ts")->AsDateTime(), moment + 0.5, 1e-8);
    EXPECT_FALSE(ds->FieldByName("flag")->AsBoolean());
    EXPECT_EQ(Bytes(ds->FieldByName("bin")->Value()), (std::vector<int>{9, 8}));
    EXPECT_EQ(ds->FieldByName("memo")->AsString(), "other text");
    EXPECT_EQ(ds->FieldByName("s")->AsString(), "xyz");
    // All nine written fields are listed, each once.
    EXPECT_EQ(ds->ChangedFields().size(), 9u);
    ds->FieldByName("s")->Clear();
    EXPECT_TRUE(ds->FieldByName("s")->IsNull());
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName("s")->AsString(), "abc") << "cancel shows the stored row again";
}

TEST_P(DataSetTransfer, DecimalsTravelAsCurrency) {
    // Skipped on SQLite, where the column would not arrive as a decimal.
    if (!IsPostgres()) GTEST_SKIP() << "SQLite's driver reports numeric columns as doubles";
    const std::string t = Table("ds_dec");
    Exec("create table " + t + " (d numeric(20,4))");
    Exec("insert into " + t + " values (-1234.5678)");
    auto* ds = NewDataSet("select d from " + t);
    ds->Open();
    data::TField* d = ds->FieldByName("d");
    // A Currency holds the value scaled by 10,000, so -1234.5678 is stored as -12345678.
    EXPECT_EQ(d->AsCurrency().value, -12345678);
    ds->Insert();
    d->SetAsCurrency(core::Currency{987654321});
    EXPECT_EQ(d->AsCurrency().value, 987654321);
    // 987654321 divided by 10,000 is 98765.4321, shown with its four decimals.
    EXPECT_EQ(d->AsString(), "98765.4321");
    ds->Cancel();
}

TEST_P(DataSetTransfer, FilterRecordHandlerAndCalculatedFields) {
    const std::string t = People();
    auto* ds = NewDataSet("select id, name from " + t + " order by id");
    // The persistent fields are built before Open. tenfold has no column, so its value comes only
    // from OnCalcFields for each row.
    data::TField* id = data::FieldClassOf(data::ftInteger)(ds);
    id->SetFieldName("id");
    id->SetDataSet(ds);
    data::TField* name = data::FieldClassOf(data::ftString)(ds);
    name->SetFieldName("name");
    name->SetSize(20);
    name->SetDataSet(ds);
    data::TField* tenfold = data::FieldClassOf(data::ftInteger)(ds);
    tenfold->SetFieldName("tenfold");
    tenfold->SetFieldKind(data::fkCalculated);
    tenfold->SetDataSet(ds);
    ds->OnCalcFields = [&](data::TDataSet* d) {
        d->FieldByName("tenfold")->SetAsInteger(d->FieldByName("id")->AsInteger() * 10);
    };
    // The filter keeps odd ids. Rows 1, 3 and 5 pass, which gives tenfold values of 10, 30 and 50.
    ds->OnFilterRecord = [](data::TDataSet* d, bool& accept) { accept = d->FieldByName("id")->AsInteger() % 2 == 1; };
    ds->SetFiltered(true);
    ds->Open();
    EXPECT_EQ(Column(*ds, "tenfold"), (std::vector<std::string>{"10", "30", "50"}));
    EXPECT_TRUE(ds->ChangedFields().empty()) << "calculated values are no changes";

    // The handler is swapped while the dataset is open. Close and Open then read the rows through
    // it, and with every row rejected the dataset is empty and at Eof.
    ds->OnFilterRecord = [](data::TDataSet*, bool& accept) { accept = false; };
    ds->Close();
    ds->Open();
    EXPECT_TRUE(ds->Eof());
    EXPECT_TRUE(ds->IsEmpty());
}

// What a filter handler raises: a refusal of the platform's kind hides the
// row and goes to the application's handler; anything else (no memory, a
// broken invariant) is not the data source refusing and reaches the caller.
TEST_P(DataSetBuffers, AFilterHandlerFailureIsReportedOrPassedOnByKind) {
    struct Case {
        const char* label;
        std::function<void()> raise;
        bool reachesCaller;
    } cases[] = {
        {"platform refusal", [] { throw core::EConvertError("no such value"); }, false},
        {"no memory", [] { throw std::bad_alloc(); }, true},
        {"broken invariant", [] { throw std::logic_error("invariant"); }, true},
    };
    const std::string t = People();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case installs its own ScriptedAppServices for its scope, so handledExceptions holds
        // only that case's reports.
        core::ScriptedAppServices app;
        core::ScopedAppServices scope(app);
        auto* ds = NewDataSet("select id, name from " + t + " order by id");
        ds->OnFilterRecord = [&](data::TDataSet* d, bool& accept) {
            // The handler raises only for id 2. Open and First on id 1 pass, and the failure comes
            // on Next.
            if (d->FieldByName("id")->AsInteger() == 2) c.raise();
            accept = true;
        };
        ds->SetFiltered(true);
        ds->Open();
        ds->First();
        if (c.reachesCaller) {
            // A failure that is not the platform's refusal leaves the application's handler
            // untouched.
            EXPECT_ANY_THROW(ds->Next());
            EXPECT_TRUE(app.handledExceptions.empty());
        } else {
            // EConvertError is absorbed: Next goes on, and the application's handler receives the
            // exception's message.
            EXPECT_NO_THROW(ds->Next());
            ASSERT_FALSE(app.handledExceptions.empty());
            EXPECT_EQ(app.handledExceptions.front(), "no such value");
        }
        // The dataset is back in browse mode either way: the filter's
        // temporary state was left.
        EXPECT_EQ(ds->State(), data::dsBrowse);
        // Each case's dataset is closed before that case's scoped services end.
        ds->Close();
    }
}

}  // namespace
