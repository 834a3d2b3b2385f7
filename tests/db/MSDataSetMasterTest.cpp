// Master-detail linking of the dataset engine, by parameters and by a filter
// on the detail's rows, and the key criterion the filter is built from.
#include "DataSetFixture.h"

#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"
#include "platform/data/DatabaseError.h"

namespace {

using dbtest::Backend;
using dbtest::DataSetTest;
using dbtest::MessageOf;

class DataSetMaster : public DataSetTest {
protected:
    //! Masters: people ordered by city; details: visits per city.
    void MakeTables() {
        // People() is the fixture's shared table, and these tests rely on its ids 1 to 5, with
        // Oslo holding 1, 3 and 5 and Rome holding 2 and 4. Ordered by city and then id, the
        // master therefore runs 1, 3, 5, 2, 4.
        people = People();
        visits = Table("ds_visits");
        // The visits give Oslo the ids 1, 3 and 4, Rome the ids 2 and 5, and row 6 a city holding
        // a quote, so each master city selects a known set of detail ids.
        Exec("create table " + visits + " (id integer primary key, city varchar(20), person_id integer)");
        Exec("insert into " + visits + " values (1, 'Oslo', 1)");
        Exec("insert into " + visits + " values (2, 'Rome', 2)");
        Exec("insert into " + visits + " values (3, 'Oslo', 3)");
        Exec("insert into " + visits + " values (4, 'Oslo', 1)");
        Exec("insert into " + visits + " values (5, 'Rome', 4)");
        Exec("insert into " + visits + " values (6, 'O''Brien', 5)");
        master = NewDataSet("select id, name, city from " + people + " order by city, id", "Master");
        // Every detail links to the master through this source. It is created with no owner and
        // released in TearDown.
        source = std::make_unique<data::TDataSource>(nullptr);
        source->SetDataSet(master);
    }

    void TearDown() override {
        // The fixture's datasets are cleared before the source is reset, so no dataset still
        // refers to the source when it goes away.
        dataSets_.clear();
        source.reset();
        DataSetTest::TearDown();
    }

    std::string people;
    std::string visits;
    db::TCustomMSDataSet* master = nullptr;
    std::unique_ptr<data::TDataSource> source;
};

INSTANTIATE_TEST_SUITE_P(Databases, DataSetMaster, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         dbtest::BackendName);

TEST_P(DataSetMaster, FilterModeFollowsTheMaster) {
    MakeTables();
    master->Open();
    auto* detail = NewDataSet("select id, city from " + visits + " order by id", "Detail");
    detail->SetDataSource(source.get());
    detail->SetMasterFields("city");
    detail->Open();
    // The filter names the detail field that matches the master field, with the value from the
    // master's first row, Oslo.
    EXPECT_EQ(detail->MasterFilterText(), "(city='Oslo')");
    EXPECT_EQ(Column(*detail, "id"), (std::vector<std::string>{"1", "3", "4"}));

    // The next master row has the same city: the filter is not applied
    // again and the detail keeps its place.
    detail->First();
    // The detail now sits on id 3, the second Oslo visit.
    detail->Next();
    // The master moves from person 1 to person 3, and both are in Oslo.
    master->Next();
    EXPECT_EQ(master->FieldByName("city")->AsString(), "Oslo");
    EXPECT_EQ(detail->FieldByName("id")->AsInteger(), 3);

    // The master's last row is person 4 in Rome. The city differs, so the filter is built again.
    master->Last();  // Rome
    EXPECT_EQ(detail->MasterFilterText(), "(city='Rome')");
    EXPECT_EQ(detail->FieldByName("id")->AsInteger(), 2) << "a new filter moves the detail to its first row";
    EXPECT_EQ(Column(*detail, "id"), (std::vector<std::string>{"2", "5"}));

    // The master closing clears the filter but keeps its text.
    master->Close();
    EXPECT_EQ(detail->MasterFilterText(), "(city='Rome')");
    // Closing the master takes the filter off the recordset, so its Filter no longer holds a
    // string. MasterFilterText still reports the last text.
    EXPECT_TRUE(detail->Recordset()->Filter().VType() != core::varOleStr);
}

TEST_P(DataSetMaster, FilterModeNamesTheDetailsIndexFieldAndQuotesValues) {
    MakeTables();
    // Person 5 gets the city holding a quote, which sorts before Oslo and so becomes the master's
    // first row.
    Exec("update " + people + " set city = 'O''Brien' where id = 5");
    master->Open();
    ASSERT_EQ(master->FieldByName("city")->AsString(), "O'Brien") << "it sorts first";
    auto* detail = NewDataSet("select id, city as town from " + visits + " order by id");
    // With index field names set, the filter names the detail's field town instead of the master's
    // city, and the quote in the value is doubled.
    detail->SetIndexFieldNames("town");
    detail->SetDataSource(source.get());
    detail->SetMasterFields("city");
    detail->Open();
    EXPECT_EQ(detail->MasterFilterText(), "(town='O''Brien')");
    EXPECT_EQ(Column(*detail, "id"), (std::vector<std::string>{"6"}));
}

TEST_P(DataSetMaster, NewDetailRecordsTakeTheMasterValuesBeforeOnNewRecord) {
    MakeTables();
    master->Open();
    auto* detail = NewDataSet("select id, city from " + visits + " order by id");
    detail->SetDataSource(source.get());
    detail->SetMasterFields("city");
    detail->Open();
    std::string seen;
    // The handler records the city at the moment it runs, which shows the master's value is
    // already in the field by then.
    detail->OnNewRecord = [&](data::TDataSet* ds) { seen = ds->FieldByName("city")->AsString(); };
    detail->Insert();
    EXPECT_EQ(seen, "Oslo");
    // Only the linked field is filled in, so id stays Null.
    EXPECT_TRUE(detail->FieldByName("id")->IsNull());
    // Cancel drops the new record, so nothing is posted.
    detail->Cancel();
}

TEST_P(DataSetMaster, ParameterModeRunsTheQueryAgain) {
    MakeTables();
    master->Open();
    // The :id parameter matches the master's id field, and that match is what lets the detail
    // derive its master fields.
    auto* detail = NewDataSet("select id, person_id from " + visits + " where person_id = :id order by id", "Detail");
    detail->SetDataSource(source.get());
    ASSERT_EQ(detail->Params()->Count(), 1);
    detail->Open();
    EXPECT_EQ(detail->MasterFields(), "id") << "derived from the parameters the master has fields for";
    // The master is on person 1, whose visits are 1 and 4. Parameter mode builds no filter text.
    EXPECT_EQ(Column(*detail, "id"), (std::vector<std::string>{"1", "4"}));
    EXPECT_TRUE(detail->MasterFilterText().empty());

    // Each master move runs the query again with the new id: person 3 has visit 3, and person 5
    // has visit 6.
    master->Next();  // Brown, id 3
    EXPECT_EQ(Column(*detail, "id"), (std::vector<std::string>{"3"}));
    master->Next();  // Adams, id 5
    EXPECT_EQ(Column(*detail, "id"), (std::vector<std::string>{"6"}));
}

TEST_P(DataSetMaster, ParameterModeWithoutAMatchingParameterFails) {
    MakeTables();
    master->Open();
    auto* detail = NewDataSet("select id from " + visits + " where person_id = :id", "Detail");
    detail->SetDataSource(source.get());
    detail->Open();
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] {
                  // No parameter is called name, so the refresh started by the master's move
                  // raises an error, prefixed with the detail's dataset name.
                  detail->SetMasterFields("name");
                  master->Next();
              }),
              "Detail: Parameter 'name' not found");
    EXPECT_FALSE(detail->ControlsDisabled()) << "controls are enabled again before the error leaves";
}

TEST_P(DataSetMaster, LinkRefusals) {
    MakeTables();
    auto* detail = NewDataSet("select id, city from " + visits, "Detail");
    // A dataset with a filter text of its own is refused as a linked detail. The text is cleared
    // afterwards so the test can go on.
    detail->SetFilterText("id = 1");
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { detail->SetMasterFields("city"); }),
              "Detail: Filter 属性不能用在从表中");
    detail->SetFilterText("");

    // A second source over the detail makes the chain master to detail to master, and the master
    // refuses that source when it is given.
    data::TDataSource detailSource(nullptr);
    detailSource.SetDataSet(detail);
    detail->SetDataSource(source.get());
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { master->SetDataSource(&detailSource); }),
              "Master: Circular datalinks are not allowed");
    detail->SetDataSource(nullptr);
}

// ---- the key criterion -------------------------------------------------------------------

struct CriterionCase {
    const char* label;
    data::TFieldType type;
    const char* name;
    core::Variant value;
    bool partial;
    // A null expected text marks a case in which KeyCriterion must throw instead of returning
    // criteria.
    const char* expected;
};

TEST(KeyCriterion, QuotesEveryValueSafely) {
    const CriterionCase cases[] = {
        {"integer", data::ftInteger, "CustNo", core::Variant(1234), false, "(CustNo=1234)"},
        {"text", data::ftString, "Name", core::Variant(u"Smith"), false, "(Name='Smith')"},
        {"partial text", data::ftString, "Name", core::Variant(u"Smi"), true, "(Name like 'Smi*')"},
        {"partial empty text", data::ftString, "Name", core::Variant(u""), true, "(Name='')"},
        {"quote in text", data::ftWideString, "Name", core::Variant(u"O'Brien"), false, "(Name='O''Brien')"},
        {"injection attempt", data::ftString, "Name", core::Variant(u"x') OR (1=1"), false, "(Name='x'') OR (1=1')"},
        {"blank in name", data::ftDate, "Order Date", core::VarFromDateTime(core::EncodeDate(2024, 1, 31)), false,
         "([Order Date]=#2024-01-31 00:00:00#)"},
        {"bracket in name", data::ftInteger, "a]b", core::Variant(5), false, "([a]]b]=5)"},
        {"null", data::ftString, "Remark", core::Null(), false, "(Remark=Null)"},
        {"empty", data::ftInteger, "Qty", core::Variant(), false, "(Qty=Null)"},
        {"real", data::ftFloat, "Rate", core::Variant(1.5), false, "(Rate=1.5)"},
        {"currency", data::ftBCD, "Price", core::Variant(core::Currency{123450}), false, "(Price=12.345)"},
        {"number given as text", data::ftInteger, "Qty", core::Variant(u"7 or 1=1"), false, nullptr},
    };
    // A locale with a decimal comma must not change the criteria text.
    core::TFormatSettings saved = core::FormatSettings();
    // Both separators are swapped, so a real or currency value formatted through the locale would
    // come out differently. The expected texts still use '.'.
    core::FormatSettings().DecimalSeparator = ',';
    core::FormatSettings().ThousandSeparator = '.';
    for (const CriterionCase& c : cases) {
        SCOPED_TRACE(c.label);
        // FieldClassOf gives a factory for the field type. The field has no owner, and the
        // unique_ptr frees it on each pass.
        std::unique_ptr<data::TField> field(data::FieldClassOf(c.type)(nullptr));
        field->SetFieldName(c.name);
        if (c.expected == nullptr) {
            EXPECT_ANY_THROW(db::KeyCriterion(*field, c.value, c.partial)) << "a number that is not one is refused";
            continue;
        }
        // Partial text becomes like with a trailing '*', but an empty partial value falls back to
        // '='. A quote inside a value is doubled, so text holding a quote and a condition stays
        // one literal. A name with a blank is bracketed and a ']' in a name is doubled. Null and
        // an empty Variant both give Null. The currency 123450 reads as 12.345, so four decimals
        // are implied.
        EXPECT_EQ(db::KeyCriterion(*field, c.value, c.partial), c.expected);
    }
    // The saved settings are put back, so later tests see the locale they started with.
    core::FormatSettings() = saved;
}

}  // namespace

namespace {

TEST_P(DataSetMaster, ParametersAndFieldsAssignEachOther) {
    MakeTables();
    master->Open();
    master->Next();  // Brown, id 3
    auto* detail = NewDataSet("select id, person_id from " + visits + " where person_id = :pid");
    db::TMSParam* param = detail->Params()->Items(0);
    // Assigning from a field copies its type and its current value, Brown's id 3.
    param->Assign(master->FieldByName("id"));
    EXPECT_EQ(param->DataType(), data::ftInteger);
    EXPECT_EQ(param->Value().AsInteger(), 3);
    detail->Open();
    EXPECT_EQ(Column(*detail, "id"), (std::vector<std::string>{"3"}));

    detail->Insert();
    param->SetValue(core::Variant(42));
    // In the other direction, the field of the inserted record takes the parameter's value 42, and
    // Cancel then discards the record.
    detail->FieldByName("person_id")->Assign(param);
    EXPECT_EQ(detail->FieldByName("person_id")->AsInteger(), 42);
    detail->Cancel();
}

}  // namespace
