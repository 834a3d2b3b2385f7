// The dataset engine's cursor life cycle: opening on the first result with
// rows, field definitions from the Recordset's columns, the connection's
// side, requery and the properties refused while open.
#include "DataSetFixture.h"

#include "platform/core/Exceptions.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/IndexDefs.h"

namespace {

using dbtest::Backend;
using dbtest::DataSetTest;
using dbtest::MessageOf;

// Each cursor test runs once per backend.
class DataSetCursor : public DataSetTest {};

INSTANTIATE_TEST_SUITE_P(Databases, DataSetCursor, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         dbtest::BackendName);

TEST_P(DataSetCursor, OpensOnTheFirstStatementThatReturnsRows) {
    const std::string t = People();
    if (IsPostgres()) {
        // SQLite's driver runs one statement per execute, so only PostgreSQL has batches.
        auto* ds = NewDataSet("set client_min_messages to warning; update " + t + " set city = city where id = 1; " +
                              "select id, name from " + t + " order by id");
        // The leading set and update statements return no rows, so Open passes over them to the
        // select's result.
        ds->Open();
        EXPECT_TRUE(ds->Active());
        EXPECT_EQ(Column(*ds, "name"), (std::vector<std::string>{"Smith", "Jones", "Brown", "<null>", "Adams"}));
    }

    auto* none = NewDataSet("update " + t + " set city = city where id = 2", "Orders");
    // An update alone yields no result with rows. Open raises the engine's message, prefixed by
    // the dataset's name, and the dataset stays inactive.
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { none->Open(); }), "Orders: CommandText 没有返回一个结果集");
    EXPECT_FALSE(none->Active());
    EXPECT_EQ(none->Command()->ConnectionUses(), 0) << "a failed open leaves the connection unused";
    EXPECT_EQ(none->Recordset(), nullptr);
}

TEST_P(DataSetCursor, NamesDuplicateAndUnnamedColumns) {
    // Three columns share the alias ID. The later ones get the suffixes _1 and _2 so that every
    // field name is unique.
    auto* ds = NewDataSet("select 1 as \"ID\", 2 as \"ID\", 3 as \"ID\"");
    ds->Open();
    ASSERT_EQ(ds->FieldCount(), 3);
    EXPECT_EQ(ds->Fields().Fields(0)->FieldName(), "ID");
    EXPECT_EQ(ds->Fields().Fields(1)->FieldName(), "ID_1");
    EXPECT_EQ(ds->Fields().Fields(2)->FieldName(), "ID_2");
    EXPECT_EQ(ds->FieldByName("ID_2")->AsInteger(), 3) << "each field reads the column it was built from";

    // PostgreSQL names every unnamed column "?column?" itself and refuses an
    // empty alias, so only SQLite can hand over columns without a name.
    if (IsPostgres()) return;
    // Columns with an empty name are called COLUMN plus their one-based position.
    auto* unnamed = NewDataSet("select 7 as \"\", 8 as \"\"");
    unnamed->Open();
    ASSERT_EQ(unnamed->FieldCount(), 2);
    EXPECT_EQ(unnamed->Fields().Fields(0)->FieldName(), "COLUMN1");
    EXPECT_EQ(unnamed->Fields().Fields(1)->FieldName(), "COLUMN2");
    EXPECT_EQ(unnamed->FieldByName("COLUMN2")->AsInteger(), 8);
}

struct ColumnCase {
    const char* label;
    const char* sqliteType;  //!< nullptr: SQLite has no such type
    const char* pgType;
    const char* value;
    // Set on the dataset before Open. It decides whether a decimal column becomes ftBCD or
    // ftFloat.
    bool enableBCD;
    data::TFieldType type;
    // The expected definition size. The decimal cases expect 4 whatever the column's scale,
    // including numeric(5,-2). A GUID expects 38: 32 hex digits, 4 dashes and 2 braces.
    int size;
    int precision;
};

class DataSetColumns : public DataSetTest {};

INSTANTIATE_TEST_SUITE_P(Databases, DataSetColumns, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         dbtest::BackendName);

TEST_P(DataSetColumns, DefinitionsFollowTheColumnTypes) {
    const ColumnCase cases[] = {
        // SQLite's driver reports its numeric columns as doubles, and neither
        // driver has a currency type (PostgreSQL's money arrives as a double).
        {"decimal", nullptr, "numeric(20,4)", "12.5", true, data::ftBCD, 4, 20},
        {"decimal without BCD", nullptr, "numeric(20,4)", "12.5", false, data::ftFloat, 0, 0},
        {"negative scale", nullptr, "numeric(5,-2)", "12300", true, data::ftBCD, 4, 5},
        {"double", "double precision", "double precision", "12.5", true, data::ftFloat, 0, 0},
        {"guid", nullptr, "uuid", "'6f9619ff-8b86-d011-b42d-00c04fc964ff'", true, data::ftGuid, 38, 0},
        {"integer", "integer", "integer", "5", true, data::ftInteger, 0, 0},
    };
    for (const ColumnCase& c : cases) {
        // A case with no type for the running backend is skipped before its trace is set.
        const char* sqlType = IsPostgres() ? c.pgType : c.sqliteType;
        if (sqlType == nullptr) continue;
        SCOPED_TRACE(c.label);
        // Each case creates and drops its own table, so one type's column never meets the next.
        const std::string t = Table("ds_types");
        Exec("create table " + t + " (v " + sqlType + ")");
        Exec("insert into " + t + " values (" + c.value + ")");
        auto* ds = NewDataSet("select v from " + t);
        ds->SetEnableBCD(c.enableBCD);
        ds->Open();
        const data::TFieldDef* def = ds->FieldDefs().Items(0);
        EXPECT_EQ(def->DataType(), c.type);
        EXPECT_EQ(def->Size(), c.size);
        EXPECT_EQ(def->Precision(), c.precision);
        // The inserted value must read back non-null through the field built from the definition.
        EXPECT_FALSE(ds->Fields().Fields(0)->IsNull());
        ds->Close();
        Exec("drop table " + t);
    }
}

TEST_P(DataSetColumns, GuidAndDecimalValuesReadThroughTheirFields) {
    const std::string t = Table("ds_values");
    Exec("create table " + t + " (d numeric(20,4), g " + std::string(IsPostgres() ? "uuid" : "varchar(38)") + ")");
    Exec("insert into " + t + " values (1234.5678, '6f9619ff-8b86-d011-b42d-00c04fc964ff')");
    auto* ds = NewDataSet("select d, g from " + t);
    ds->Open();
    // The decimal arrives as a Currency scaled by 10,000, so 1234.5678 is stored as 12345678.
    EXPECT_EQ(ds->FieldByName("d")->AsCurrency().value, 12345678);
    EXPECT_EQ(ds->FieldByName("d")->AsString(), "1234.5678");
    if (IsPostgres()) {
        // PostgreSQL's uuid reads back as upper-case text within braces.
        EXPECT_EQ(ds->FieldByName("g")->AsString(), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    }
}

TEST_P(DataSetColumns, AutoIncrementAndReadOnlyColumns) {
    const std::string t = Table("ds_auto");
    Exec("create table " + t + " (id " +
         std::string(IsPostgres() ? "serial primary key" : "integer primary key autoincrement") + ", n integer)");
    Exec("insert into " + t + " (n) values (10)");
    auto* ds = NewDataSet("select id, n, n + 1 as computed from " + t);
    ds->Open();
    // The serial or autoincrement key becomes ftAutoInc. The plain integer column stays ftInteger
    // and is not flagged read-only.
    EXPECT_EQ(ds->FieldDefs().Items(0)->DataType(), data::ftAutoInc);
    EXPECT_EQ(ds->FieldDefs().Items(1)->DataType(), data::ftInteger);
    EXPECT_FALSE(ds->FieldDefs().Items(1)->Attributes().Contains(data::faReadonly));
    // SQLite's driver reports every column's updatability as unknown.
    EXPECT_EQ(ds->FieldDefs().Items(2)->Attributes().Contains(data::faReadonly), IsPostgres())
        << "an expression cannot be written back";
    EXPECT_EQ(ds->FieldByName("computed")->AsInteger(), 11);

    // The provider's flag is looked for on the first column only; this
    // data access layer gives it to every column, so a constant first
    // column does not hide the flag of the next.
    auto* constantFirst = NewDataSet("select 1 as one, id from " + t);
    constantFirst->Open();
    // The constant column is an ordinary integer, and the key after it is still detected as
    // ftAutoInc.
    EXPECT_EQ(constantFirst->FieldDefs().Items(0)->DataType(), data::ftInteger);
    EXPECT_EQ(constantFirst->FieldDefs().Items(1)->DataType(), data::ftAutoInc);
}

TEST_P(DataSetColumns, PersistentFieldsOfACompatibleTypeAreAccepted) {
    const std::string t = Table("ds_compat");
    Exec("create table " + t + " (name varchar(20), d numeric(20,4))");
    Exec("insert into " + t + " values ('Smith', 2.5)");
    auto* ds = NewDataSet("select name, d from " + t);
    // A string field for a column the driver may report as wide text, a
    // float field for a decimal column.
    data::TField* name = data::FieldClassOf(data::ftString)(ds);
    name->SetFieldName("name");
    name->SetSize(20);
    name->SetDataSet(ds);
    data::TField* amount = data::FieldClassOf(data::ftFloat)(ds);
    amount->SetFieldName("d");
    amount->SetDataSet(ds);
    // Open accepts both persistent fields, and each reads its column's value through its own type.
    ds->Open();
    EXPECT_EQ(ds->FieldByName("name")->AsString(), "Smith");
    EXPECT_DOUBLE_EQ(ds->FieldByName("d")->AsFloat(), 2.5);
}

TEST_P(DataSetCursor, AsyncOptionsNeedAConnectionComponent) {
    const std::string t = People();
    auto* ds = NewDataSet("select id from " + t, "Async");
    // Dropping the connection component and giving only a connection string leaves the dataset
    // without the component that async options need.
    ds->SetConnection(nullptr);
    ds->SetConnectionString(connection->ConnectionString());
    ds->SetExecuteOptions({db::eoAsyncFetch});
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { ds->Open(); }),
              "A connection component is required for async ExecuteOptions");
    EXPECT_EQ(ds->Recordset(), nullptr) << "refused before any Recordset is made";
    // With the connection component the open runs (MSDataSetAsyncTest.cpp).
}

TEST_P(DataSetCursor, ConnectionChangeKeepsTheDataSetOpenButRefusesRequery) {
    const std::string t = People();
    auto* ds = NewDataSet("select id, name from " + t + " order by id");
    ds->Open();
    EXPECT_EQ(connection->DataSetCount(), 1);
    EXPECT_EQ(connection->DataSets(0), ds);

    // A second connection component opened from the same connection string.
    db::TMSConnection other(nullptr);
    other.SetLoginPrompt(false);
    other.SetConnectionString(connection->ConnectionString());
    // Switching the connection while open moves the dataset to the new component's list and marks
    // it swapped. The rows already read are kept.
    ds->SetConnection(&other);
    EXPECT_TRUE(ds->Active());
    EXPECT_TRUE(ds->ConnectionSwapped());
    EXPECT_EQ(connection->DataSetCount(), 0);
    EXPECT_EQ(other.DataSets(0), ds);
    ds->Last();
    EXPECT_EQ(ds->FieldByName("name")->AsString(), "Adams") << "the rows stay readable";
    // A requery would run on a connection the rows did not come from, so it is refused and the
    // dataset stays active.
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { ds->RequeryRecordset(); }), "不能执行一个请求在链接被改变后");
    EXPECT_TRUE(ds->Active());

    // Close and Open clear the swap flag and run the command on the new connection, which then
    // allows requery.
    ds->Close();
    ds->Open();
    EXPECT_FALSE(ds->ConnectionSwapped());
    EXPECT_TRUE(other.Connected()) << "the reopened dataset uses its new connection";
    ds->RequeryRecordset();
    EXPECT_EQ(ds->RecordCount(), 5);
    // Detaches the dataset from the local connection before that connection is destroyed at the
    // end of the test.
    ds->SetConnection(nullptr);
}

TEST_P(DataSetCursor, RequeryReadsTheRowsAgain) {
    const std::string t = People();
    auto* ds = NewDataSet("select id from " + t + " order by id");
    ds->Open();
    ds->Last();
    Exec("insert into " + t + " values (6, 'Young', 'Oslo')");
    // The rows already read do not see the insert. The count stays 5 until requery.
    EXPECT_EQ(ds->RecordCount(), 5);
    ds->RequeryRecordset();
    EXPECT_EQ(ds->RecordCount(), 6);
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 1) << "requery goes to the first row";
}

TEST_P(DataSetCursor, DetachClientsAndClosingTheConnection) {
    const std::string t = People();
    auto* client = NewDataSet("select id from " + t);
    client->Open();
    auto* server = NewDataSet("select id from " + t);
    server->SetCursorLocation(db::clUseServer);
    server->Open();
    EXPECT_EQ(connection->DataSetCount(), 2);

    // The forward-only rows go with the connection; the dataset follows.
    connection->Close();
    EXPECT_FALSE(server->Active());

    // The connection is reopened, and the client dataset is reopened on it, before the clients are
    // detached.
    connection->Open();
    client->Close();
    client->Open();
    // DetachClients clears the connection of every dataset in its list and empties that list.
    connection->DetachClients();
    EXPECT_EQ(connection->DataSetCount(), 0);
    EXPECT_EQ(client->Connection(), nullptr);
    EXPECT_EQ(server->Connection(), nullptr);
    EXPECT_TRUE(client->Active()) << "client-side rows work on without a connection";
    EXPECT_EQ(client->RecordCount(), 5);
}

TEST_P(DataSetCursor, PropertiesRefusedWhileOpen) {
    const std::string t = People();
    auto* ds = NewDataSet("select id from " + t, "People");
    ds->Open();
    // Each entry pairs a property's name with a setter that writes a value different from the one
    // held.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"CommandText", [&] { ds->SetCommandText(u"select 1"); }},
        {"CommandType", [&] { ds->SetCommandType(db::cmdTable); }},
        {"ConnectionString", [&] { ds->SetConnectionString(u"Driver={SQLite3};Database=x"); }},
        {"CursorLocation", [&] { ds->SetCursorLocation(db::clUseServer); }},
        {"LockType", [&] { ds->SetLockType(db::ltReadOnly); }},
        {"MaxRecords", [&] { ds->SetMaxRecords(3); }},
        {"EnableBCD", [&] { ds->SetEnableBCD(false); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Every such change is refused with the same message, prefixed by the dataset's name.
        EXPECT_EQ(MessageOf<data::EDatabaseError>(change), "People: Cannot perform this operation on an open dataset");
    }
    // Writing the value already held is no change and is not refused.
    ds->SetCommandText(ds->CommandText());
    // A client cursor and no record limit are the values held already, so these writes are
    // accepted too.
    ds->SetCursorLocation(db::clUseClient);
    ds->SetMaxRecords(0);
    EXPECT_TRUE(ds->Active());
}

TEST_P(DataSetCursor, SettingsAreReadBackFromTheRecordset) {
    const std::string t = People();
    auto* ds = NewDataSet("select id from " + t + " order by id");
    // MaxRecords limits the rows read to 3 of the table's 5, and the setting reads back from the
    // Recordset.
    ds->SetMaxRecords(3);
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 3);
    EXPECT_EQ(ds->MaxRecords(), 3);
    EXPECT_EQ(ds->CursorLocation(), db::clUseClient);
    EXPECT_EQ(ds->CursorType(), db::ctStatic) << "a client cursor is static whatever was asked";
    EXPECT_EQ(ds->CacheSize(), 1);
    EXPECT_TRUE(ds->CursorStates().Contains(db::stOpen));
    ds->Close();
    // After Close the cursor states are empty. CursorType reads back ctKeyset rather than the
    // static type the open Recordset reported.
    EXPECT_TRUE(ds->CursorStates().Empty());
    EXPECT_EQ(ds->CursorType(), db::ctKeyset);
    EXPECT_EQ(ds->Command()->ConnectionUses(), 0) << "closing releases the connection";
}

TEST_P(DataSetCursor, CommandTypeOfADirectTableStaysInTheDataSet) {
    const std::string t = People();
    auto* ds = NewDataSet(t);
    ds->SetCommandType(db::cmdTableDirect);
    EXPECT_EQ(ds->CommandType(), db::cmdTableDirect);
    // The dataset keeps cmdTableDirect to itself, and its command is left at cmdUnknown. cmdText,
    // in contrast, is passed on to the command.
    EXPECT_EQ(ds->Command()->CommandType(), db::cmdUnknown);
    ds->SetCommandType(db::cmdText);
    EXPECT_EQ(ds->Command()->CommandType(), db::cmdText);
}

TEST_P(DataSetCursor, ConnectionStringDropsTheConnectionComponent) {
    auto* ds = NewDataSet("select 1 as a");
    ASSERT_EQ(ds->Connection(), connection.get());
    // Setting a connection string detaches the dataset from its component, which then lists no
    // datasets. Open then works from the string alone.
    ds->SetConnectionString(connection->ConnectionString());
    EXPECT_EQ(ds->Connection(), nullptr);
    EXPECT_EQ(connection->DataSetCount(), 0);
    ds->Open();
    EXPECT_EQ(ds->FieldByName("a")->AsInteger(), 1);
}

TEST_P(DataSetCursor, ANewRecordsetCanBeHandedIn) {
    const std::string t = People();
    auto* source = NewDataSet("select id, name from " + t + " order by id");
    source->Open();
    auto* ds = NewDataSet("");
    // Clone gives a second Recordset over the same rows. Handing it in makes the dataset active
    // without calling Open.
    auto recordset = source->Recordset()->Clone();
    ds->SetRecordset(recordset);
    EXPECT_TRUE(ds->Active());
    EXPECT_EQ(Column(*ds, "id"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    ds->Close();
    // Close lets go of the handed-in Recordset as well.
    EXPECT_EQ(ds->Recordset(), nullptr);
}

}  // namespace

namespace {

TEST_P(DataSetCursor, ReorderedFieldsReadTheirOwnColumns) {
    const std::string t = People();
    auto* ds = NewDataSet("select id, name, city from " + t + " order by id");
    ds->Open();
    EXPECT_EQ(ds->FieldByName("name")->AsString(), "Smith");
    EXPECT_EQ(ds->FieldByName("city")->AsString(), "Oslo");
    // The signature describes the field layout the cached values belong to. It is nonzero once
    // values have been read.
    const std::int32_t signature = ds->FieldListSignature();
    ASSERT_NE(signature, 0);

    // Values are cached by field position, so a new order must not show a
    // neighbour's cached value.
    ds->FieldByName("city")->SetIndex(0);
    EXPECT_EQ(ds->FieldListSignature(), 0) << "the layout change is noticed";
    // After the move, each field still reads its own column, and these reads set a new nonzero
    // signature.
    EXPECT_EQ(ds->FieldByName("city")->AsString(), "Oslo");
    EXPECT_EQ(ds->FieldByName("name")->AsString(), "Smith");
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 1);
    EXPECT_NE(ds->FieldListSignature(), 0);
}

TEST_P(DataSetCursor, PropertyChangesMarkIndexDefinitionsOutdated) {
    auto* ds = NewDataSet("select 1 as a");
    // The flag is set before each change, so the test can see that change clear it. This happens
    // while the dataset is closed.
    ds->IndexDefs().SetUpdated(true);
    ds->SetCommandText(u"select 2 as a");
    EXPECT_FALSE(ds->IndexDefs().Updated());
    ds->IndexDefs().SetUpdated(true);
    // A cursor location change clears the flag as well.
    ds->SetCursorLocation(db::clUseServer);
    EXPECT_FALSE(ds->IndexDefs().Updated());
}

}  // namespace
