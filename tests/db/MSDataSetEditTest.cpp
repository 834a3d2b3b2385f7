// The dataset engine's editing protocol with optimistic locking: every post
// and delete reaches the data source at once, and every write is read back
// through a second connection.
#include "EditFixture.h"

#include "db/MSDataSets.h"

#include "platform/core/AppServices.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DatabaseError.h"

namespace {

using dbtest::Backend;
using dbtest::WriteCounter;

class DataSetEdit : public dbtest::EditTest {
protected:
    //! An open dataset over the staff table, ordered by id.
    db::TCustomMSDataSet* OpenStaff(const std::string& table, int cacheSize = 1) {
        // The cache size is set before Open; the delete test reads it back through CacheSize()
        // after opening to confirm it was kept.
        auto* ds = NewDataSet("select id, name, city from " + table + " order by id");
        ds->SetCacheSize(cacheSize);
        ds->Open();
        return ds;
    }
};

// Every test runs once per backend, and BackendName names each instance.
INSTANTIATE_TEST_SUITE_P(Databases, DataSetEdit, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         dbtest::BackendName);

TEST_P(DataSetEdit, EditAndPostWriteTheRow) {
    const std::string t = Staff();
    auto* ds = OpenStaff(t);
    // A keyed single-table select is editable, unlike the grouped result in the last test.
    ASSERT_TRUE(ds->CanModify());
    Goto(*ds, 2);
    ds->Edit();
    ds->FieldByName("name")->SetAsString("Jonas");
    ds->FieldByName("city")->SetAsString("Bern");
    ds->Post();
    EXPECT_EQ(ds->State(), data::dsBrowse);
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 2);
    EXPECT_EQ(ds->FieldByName("name")->AsString(), "Jonas");
    // Only index 1, which is id 2, may change; every other row of Original() must read back as it
    // was.
    auto expected = Original();
    expected[1] = "2|Jonas|Bern";
    EXPECT_EQ(Stored(t), expected);
}

TEST_P(DataSetEdit, PostWithoutChangesSendsNoUpdate) {
    const std::string t = Staff();
    auto* ds = OpenStaff(t);
    // WriteCounter is advised as a recordset event sink, so it counts the update notifications ADO
    // raises and shows whether Post wrote at all.
    WriteCounter writes;
    auto point = ds->Recordset()->FindConnectionPoint(ado::IID_RecordsetEvents);
    const auto cookie = point->Advise(&writes);

    Goto(*ds, 3);
    ds->Edit();
    ds->Post();
    // The count is cumulative since Advise; 0 here and 1 below mean the unchanged post wrote
    // nothing and the changed one wrote once.
    EXPECT_EQ(writes.Count(ado::adRsnUpdate), 0);
    EXPECT_EQ(ds->Recordset()->EditMode(), ado::adEditNone);

    // The same with a change does update, once.
    ds->Edit();
    ds->FieldByName("name")->SetAsString("Browne");
    ds->Post();
    EXPECT_EQ(writes.Count(ado::adRsnUpdate), 1);
    point->Unadvise(cookie);
    // Id 3 keeps its city Oslo because only the name was set.
    EXPECT_EQ(Stored(t)[2], "3|Browne|Oslo");
}

// The SQLite driver describes every result column as nullable; the box
// shows there too because the engine asks the catalog before a Null goes in.
TEST_P(DataSetEdit, RefusedNullShowsTheBoxAndTheOtherFieldsAreWritten) {
    const std::string t = Staff();
    // The scripted services record message boxes instead of showing them, and ScopedAppServices
    // installs them for this test only; the title set here must come back as the caption.
    core::ScriptedAppServices app;
    app.SetTitle("更改sa密码");
    core::ScopedAppServices scoped(app);
    auto* ds = OpenStaff(t);
    // The refusal text names the display label; the insert test leaves the label unset and sees
    // the column name city instead.
    ds->FieldByName("city")->SetDisplayLabel("城市");

    Goto(*ds, 1);
    ds->Edit();
    ds->FieldByName("city")->Clear();
    ds->FieldByName("name")->SetAsString("Smyth");
    // This Post does not throw: the Null is refused with a box, and the rest of the row is still
    // written.
    ds->Post();

    ASSERT_EQ(app.messageBoxes.size(), 1u);
    EXPECT_EQ(app.messageBoxes[0].text, "字段：城市不能为空，提交数据失败！");
    EXPECT_EQ(app.messageBoxes[0].caption, "更改sa密码");
    // Only the icon bits are compared, so other flag bits may differ.
    EXPECT_EQ(app.messageBoxes[0].flags & core::MB_ICONMASK, core::MB_ICONINFORMATION);
    EXPECT_EQ(ds->State(), data::dsBrowse);
    // The refused value was not written; the name was.
    EXPECT_EQ(Stored(t)[0], "1|Smyth|Oslo");
}

TEST_P(DataSetEdit, InsertWithARefusedNullFailsAfterTheBoxAndKeepsWhatWasTyped) {
    const std::string t = Staff();
    core::ScriptedAppServices app;
    core::ScopedAppServices scoped(app);
    auto* ds = OpenStaff(t);

    ds->Append();
    ds->FieldByName("id")->SetAsInteger(10);
    ds->FieldByName("name")->SetAsString("Young");
    ds->FieldByName("city")->Clear();
    // Unlike the edit, the insert Post throws after the box, and the dataset stays in dsInsert
    // with the typed values kept.
    EXPECT_THROW(ds->Post(), db::EMSDatabaseError);
    ASSERT_EQ(app.messageBoxes.size(), 1u);
    EXPECT_EQ(app.messageBoxes[0].text, "字段：city不能为空，提交数据失败！");
    EXPECT_EQ(ds->State(), data::dsInsert);
    EXPECT_EQ(ds->FieldByName("name")->AsString(), "Young");
    EXPECT_EQ(Stored(t), Original());

    // Setting the city in the same insert lets the second Post succeed; id 10 sorts after the
    // original rows, so it is appended.
    ds->FieldByName("city")->SetAsString("Lima");
    ds->Post();
    auto expected = Original();
    expected.push_back("10|Young|Lima");
    EXPECT_EQ(Stored(t), expected);
}

TEST_P(DataSetEdit, AFieldReadOnlyByThePostIsNotSent) {
    const std::string t = Staff();
    auto* ds = OpenStaff(t);
    Goto(*ds, 4);
    ds->Edit();
    ds->FieldByName("name")->SetAsString("Adamson");
    ds->FieldByName("city")->SetAsString("Paris");
    ds->FieldByName("city")->SetReadOnly(true);
    // city is made read-only after its value was typed, yet it is still left out of the update:
    // the row keeps Rome.
    ds->Post();
    EXPECT_EQ(Stored(t)[3], "4|Adamson|Rome");
}

TEST_P(DataSetEdit, InsertedRowIsCurrentAfterThePost) {
    const std::string t = Staff();
    auto* ds = OpenStaff(t);
    Goto(*ds, 3);
    ds->Insert();
    ds->FieldByName("id")->SetAsInteger(7);
    ds->FieldByName("name")->SetAsString("Hill");
    ds->FieldByName("city")->SetAsString("Kiev");
    // The insert began at id 3, but after Post the new row id 7 is current, and it reads back last
    // in id order.
    ds->Post();
    EXPECT_EQ(ds->State(), data::dsBrowse);
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 7);
    EXPECT_EQ(ds->FieldByName("name")->AsString(), "Hill");
    auto expected = Original();
    expected.push_back("7|Hill|Kiev");
    EXPECT_EQ(Stored(t), expected);
}

TEST_P(DataSetEdit, DeleteRemovesTheRowAndShowsTheNextOne) {
    // Each case gives the cache size, the id deleted and the id expected current afterwards;
    // deleting the last id, 5, falls back to 4 because there is no next row.
    struct Case {
        int cacheSize;
        int deleted;
        int currentAfter;
    } cases[] = {{1, 3, 4}, {5, 3, 4}, {5, 1, 2}, {1, 5, 4}, {5, 5, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE("cache size " + std::to_string(c.cacheSize) + ", row " + std::to_string(c.deleted));
        const std::string t = Staff();
        auto* ds = OpenStaff(t, c.cacheSize);
        EXPECT_EQ(ds->CacheSize(), c.cacheSize);
        Goto(*ds, c.deleted);
        ds->Delete();
        EXPECT_EQ(ds->FieldByName("id")->AsInteger(), c.currentAfter);
        std::vector<std::string> expected = Original();
        // Original() is zero-based, so id n sits at index n - 1; deleting id 3 erases index 2.
        expected.erase(expected.begin() + (c.deleted - 1));
        EXPECT_EQ(Stored(t), expected);
        EXPECT_EQ(ds->RecordCount(), 4);
        ds->Close();
    }
}

TEST_P(DataSetEdit, CancelLeavesTheDataSourceUnchanged) {
    const std::string t = Staff();
    auto* ds = OpenStaff(t);
    Goto(*ds, 2);
    ds->Edit();
    ds->FieldByName("name")->SetAsString("Nobody");
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName("name")->AsString(), "Jones");

    ds->Append();
    ds->FieldByName("id")->SetAsInteger(9);
    ds->FieldByName("city")->SetAsString("Nowhere");
    // Cancelling the append discards the half-filled row: the count stays 5 and nothing reaches
    // the data source.
    ds->Cancel();
    EXPECT_EQ(ds->RecordCount(), 5);
    EXPECT_EQ(Stored(t), Original());
}

TEST_P(DataSetEdit, DuplicateKeyRaisesTheDatabaseErrorWithItsState) {
    const std::string t = Staff();
    auto* ds = OpenStaff(t);
    ds->Append();
    // Id 1 already exists, so this Post must fail on the key; name is never set, which is why it
    // is stored as <null> later.
    ds->FieldByName("id")->SetAsInteger(1);
    ds->FieldByName("city")->SetAsString("Oslo");
    try {
        ds->Post();
        ADD_FAILURE() << "a duplicate key was posted";
    } catch (const db::EMSDatabaseError& e) {
        // At least one driver record is required, because front() below reads it.
        ASSERT_FALSE(e.Records().empty()) << e.what();
        // NOTE: the SQLite driver reports every engine error as HY000; its
        // native code tells: 19 is SQLITE_CONSTRAINT.
        if (IsPostgres())
            EXPECT_EQ(e.SqlState(), "23505") << e.what();
        else
            EXPECT_EQ(e.Records().front().nativeError, 19) << e.what();
        EXPECT_NE(std::string(e.what()).find(t), std::string::npos) << e.what();
    }
    // A failed Post leaves the insert open, so changing only the id and posting again succeeds.
    EXPECT_EQ(ds->State(), data::dsInsert);
    ds->FieldByName("id")->SetAsInteger(11);
    ds->Post();

    // The same for a changed key.
    Goto(*ds, 2);
    ds->Edit();
    ds->FieldByName("id")->SetAsInteger(3);
    EXPECT_THROW(ds->Post(), db::EMSDatabaseError);
    // The changed key also fails, but the dataset stays in dsEdit; Cancel then drops the change,
    // so id 2 is kept.
    EXPECT_EQ(ds->State(), data::dsEdit);
    ds->Cancel();

    auto expected = Original();
    expected.push_back("11|<null>|Oslo");
    EXPECT_EQ(Stored(t), expected);
}

// A value the field cannot hold is refused when it is set, naming the
// field: nothing is cut or posted, and the edit stays open to correct it.
// The query caches its rows until ApplyUpdates; the plain dataset writes at
// each post.
TEST_P(DataSetEdit, AValueTheFieldCannotHoldIsRefusedNamingTheField) {
    struct Case {
        const char* field;
        std::string value;
        std::string message;
    };
    // Both strings are 21 characters against a limit of 20, and 4a cannot convert to an integer;
    // only the start of each message is compared.
    const Case cases[] = {
        {"name", std::string(21, 'x'), "Value of field 'name' is too long: at most 20 "},
        {"city", "Oslo" + std::string(17, '-'), "Value of field 'city' is too long: at most 20 "},
        {"id", "4a", "'4a' is not a valid integer value for field 'id'"},
    };
    for (const bool cached : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(cached ? "TMSQuery, cached: " : "dataset: ") + c.field);
            const std::string t = Staff();
            db::TCustomMSDataSet* ds = nullptr;
            if (cached) {
                ds = NewDataSet<db::TMSQuery>("select id, name, city from " + t + " order by id");
                ds->Open();
            } else {
                ds = OpenStaff(t);
            }
            Goto(*ds, 2);
            ds->Edit();
            // Name is changed first, so the later checks show that a refused value does not lose
            // an edit already made in the row.
            ds->FieldByName("name")->SetAsString("Jonas");
            data::TField* field = ds->FieldByName(c.field);
            const std::string before = field->AsString();
            try {
                field->SetAsString(c.value);
                ADD_FAILURE() << "nothing raised";
            } catch (const core::Exception& e) {
                EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
            }
            EXPECT_EQ(ds->State(), data::dsEdit);
            EXPECT_EQ(field->AsString(), before) << "nothing of the refused value was kept";

            // The row is still being edited: post it with a value that fits.
            field->SetAsString(std::string(c.field) == "id" ? "9" : "Bern");
            ds->Post();
            if (cached) static_cast<db::TMSQuery*>(ds)->ApplyUpdates();
            auto expected = Original();
            // Id 2 is taken out and put back changed: with id 9 it moves to the end of the id
            // order, otherwise it returns to index 1 with Bern in the field under test.
            expected.erase(expected.begin() + 1);
            const std::string name = c.field;
            if (name == "id")
                expected.push_back("9|Jonas|Rome");
            else
                expected.insert(expected.begin() + 1, name == "name" ? "2|Bern|Rome" : "2|Jonas|Bern");
            EXPECT_EQ(Stored(t), expected);
            ds->Close();
        }
    }
}

TEST_P(DataSetEdit, AResultWithoutAKeyedTableCannotBeModified) {
    const std::string t = Staff();
    // A grouped result has no keyed base table, so CanModify is false and Edit throws.
    auto* ds = NewDataSet("select city, count(*) as n from " + t + " group by city");
    ds->Open();
    EXPECT_FALSE(ds->CanModify());
    EXPECT_THROW(ds->Edit(), data::EDatabaseError);
}

}  // namespace
