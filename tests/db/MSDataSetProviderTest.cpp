// Provider support of the dataset engine, and the platform's provider
// applying change logs through it, read back through a second connection.
#include "DataSetFixture.h"

#include "db/MSODataSet.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/IndexDefs.h"
#include "platform/data/Params.h"
#include "platform/data/Provider.h"

namespace {

using dbtest::Backend;
using dbtest::DataSetTest;
using dbtest::MessageOf;

class DataSetProvider : public DataSetTest {
protected:
    //! A second connection to the same database, as another user.
    std::unique_ptr<db::TMSConnection> Other() {
        // The connection is opened on the fixture's connection string. It therefore reaches the
        // same database as the datasets under test, but writes and reads on its own.
        auto other = std::make_unique<db::TMSConnection>(nullptr);
        other->SetLoginPrompt(false);
        other->SetConnectionString(core::Utf8ToWide(BackendConnectionString()));
        other->Open();
        return other;
    }

    //! "id:name:city" per row in id order, read through `through`.
    std::vector<std::string> Rows(db::TMSConnection& through, const std::string& table) {
        // The dataset lives on the stack and is freed on return, so each call reads afresh through
        // the given connection.
        db::TCustomMSDataSet ds(nullptr);
        ds.SetConnection(&through);
        ds.SetCommandText(core::Utf8ToWide("select id, name, city from " + table + " order by id"));
        ds.Open();
        std::vector<std::string> rows;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            std::string row = ds.FieldByName("id")->AsString();
            // Name and city are appended with ':' and a Null shows as <null>; for example, row 4
            // reads "4:<null>:Rome".
            for (const char* f : {"name", "city"})
                row += ":" + (ds.FieldByName(f)->IsNull() ? std::string("<null>") : ds.FieldByName(f)->AsString());
            rows.push_back(row);
        }
        return rows;
    }

    // The parameters are named p1, p2 and so on in list order, all as input. The statements use
    // '?', so only the order counts.
    static std::unique_ptr<data::TParams> Params(
        std::initializer_list<std::pair<data::TFieldType, core::Variant>> values) {
        auto params = std::make_unique<data::TParams>();
        int n = 0;
        for (const auto& [type, value] : values)
            params->CreateParam(type, "p" + std::to_string(++n), data::ptInput)->SetValue(value);
        return params;
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, DataSetProvider, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         dbtest::BackendName);

TEST_P(DataSetProvider, ExecuteStatementBindsParametersByPosition) {
    const std::string t = People();
    auto* ds = NewDataSet("select id, name from " + t);
    const auto params = Params({{data::ftString, core::Variant("Lisbon")}, {data::ftString, core::Variant("Oslo")}});
    // The first value goes to set and the second to where. The three Oslo rows (1, 3 and 5)
    // change, and their count is returned.
    EXPECT_EQ(ds->PSExecuteStatement("update " + t + " set city = ? where city = ?", params.get()), 3);
    const auto other = Other();
    // Reading through the other connection shows that row 1 was written.
    EXPECT_EQ(Rows(*other, t)[0], "1:Smith:Lisbon");

    // A value is never text of the statement.
    const auto hostile = Params({{data::ftString, core::Variant("x' or '1'='1")}});
    // The value is bound as a parameter, so it only matches a name equal to the whole text.
    // Nothing is deleted and all five rows remain.
    EXPECT_EQ(ds->PSExecuteStatement("delete from " + t + " where name = ?", hostile.get()), 0);
    EXPECT_EQ(Rows(*other, t).size(), 5u);

    // The provider-use bit in ConnectionUses is cleared when the statement ends. It is cleared as
    // well when the statement fails, which is checked after the failing update.
    EXPECT_EQ(ds->Command()->ConnectionUses() & (1u << db::UseProvider), 0u) << "the use ends with the statement";
    EXPECT_THROW(ds->PSExecuteStatement("update no_such_table set a = 1", nullptr), core::EOleException);
    EXPECT_EQ(ds->Command()->ConnectionUses() & (1u << db::UseProvider), 0u);
}

TEST_P(DataSetProvider, ExecuteStatementWithAResultSetHandsOutAnOpenDataset) {
    const std::string t = People();
    auto* ds = NewDataSet("select id from " + t);
    const auto params = Params({{data::ftString, core::Variant("Rome")}});
    std::unique_ptr<data::TDataSet> rows;
    // A statement that returns rows reports 0 affected rows and hands them out as an open
    // TMSODataSet owned by rows. The Rome rows are 2 and 4.
    EXPECT_EQ(ds->PSExecuteStatement("select id, name from " + t + " where city = ? order by id", params.get(), &rows),
              0);
    ASSERT_TRUE(rows);
    EXPECT_NE(dynamic_cast<db::TMSODataSet*>(rows.get()), nullptr);
    ASSERT_TRUE(rows->Active());
    EXPECT_EQ(Column(*rows, "id"), (std::vector<std::string>{"2", "4"}));
    ds->Open();
    // The query ran on its own, so ds, opened afterwards, still has all five rows.
    EXPECT_EQ(Column(*ds, "id").size(), 5u) << "the dataset itself is untouched";
}

TEST_P(DataSetProvider, TransactionsGoToTheAdoConnection) {
    const std::string t = People();
    auto* ds = NewDataSet("select id from " + t);
    // The transaction starts on the ADO connection underneath, so PSInTransaction, which follows
    // the connection component's own count, stays false. The provider-use bit stays set until the
    // transaction ends.
    ds->PSStartTransaction();
    EXPECT_FALSE(ds->PSInTransaction()) << "the connection component counts only its own transactions";
    EXPECT_TRUE(ds->Command()->ConnectionUses() & (1u << db::UseProvider));
    const auto params = Params({{data::ftInteger, core::Variant(1)}});
    EXPECT_EQ(ds->PSExecuteStatement("delete from " + t + " where id = ?", params.get()), 1);
    // The end of a statement must not clear the bit while the transaction is open.
    EXPECT_TRUE(ds->Command()->ConnectionUses() & (1u << db::UseProvider)) << "a statement inside keeps the use";
    // false rolls back and true commits. After the rollback the other connection still sees five
    // rows; after the commit below, row 1 is gone and four are left.
    ds->PSEndTransaction(false);
    EXPECT_FALSE(ds->Command()->ConnectionUses() & (1u << db::UseProvider));
    const auto other = Other();
    EXPECT_EQ(Rows(*other, t).size(), 5u) << "rolled back";

    ds->PSStartTransaction();
    EXPECT_EQ(ds->PSExecuteStatement("delete from " + t + " where id = ?", params.get()), 1);
    ds->PSEndTransaction(true);
    EXPECT_EQ(Rows(*other, t).size(), 4u) << "committed";
}

TEST_P(DataSetProvider, TableNameKeysAndDefaultOrder) {
    const std::string t = Table("ds_items");
    Exec("create table " + t + " (id integer primary key, code varchar(10) not null, note varchar(20))");
    Exec("create unique index " + t + "_code on " + t + " (code)");

    struct NameCase {
        db::TCommandType type;
        std::string text;
        std::string table;
    };
    // A select from one table yields that table and a join yields an empty name. cmdTable yields
    // the command text itself, and a stored procedure yields an empty name.
    const NameCase names[] = {
        {db::cmdText, "select id, code from " + t + " where id > 1 order by id", t},
        {db::cmdText, "select * from " + t + " a join other b on a.id = b.id", ""},
        {db::cmdTable, "Orders", "Orders"},
        {db::cmdStoredProc, "Orders", ""},
    };
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.text);
        auto* ds = NewDataSet(c.text);
        ds->SetCommandType(c.type);
        EXPECT_EQ(ds->PSGetTableName(), c.table);
    }

    // This table dataset covers the whole table, which has a primary key on id and a unique index
    // on code.
    auto* table = NewDataSet(t);
    table->SetCommandType(db::cmdTable);
    table->Open();
    auto order = table->PSGetDefaultOrder();
    ASSERT_TRUE(order);
    EXPECT_EQ(order->Fields(), "id");
    // The default order comes from the primary key, which PSGetKeyFields also takes as a unique
    // index.
    EXPECT_TRUE(order->Options().Contains(data::ixPrimary));
    EXPECT_EQ(table->PSGetKeyFields(), "id");  // the primary key is unique too
    // A field flagged pfInKey takes precedence over the indexes as the key.
    table->FieldByName("note")->SetProviderFlags({data::pfInKey});
    EXPECT_EQ(table->PSGetKeyFields(), "note") << "flagged key fields come first";
    // There are two unique indexes: the primary key and the index on code.
    EXPECT_EQ(table->PSGetIndexDefs({data::ixUnique}).size(), 2u);
    table->Close();

    // Without the key column among the fields the unique index orders;
    // without either there is no order and no key.
    auto* some = NewDataSet(t);
    some->SetCommandType(db::cmdTable);
    // Only the persistent fields code and note are created, owned by some and attached to it, so
    // the id column is absent when the dataset opens.
    for (const char* name : {"code", "note"}) {
        data::TField* field = data::FieldClassOf(data::ftString)(some);
        field->SetFieldName(name);
        field->SetSize(20);
        field->SetDataSet(some);
    }
    some->Open();
    // Without id the primary key cannot give the order, so the unique index on code does.
    order = some->PSGetDefaultOrder();
    ASSERT_TRUE(order);
    EXPECT_EQ(order->Fields(), "code");
    EXPECT_EQ(some->PSGetKeyFields(), "code");
    some->Close();
    // Detaching code leaves only note, which no index covers, so there is no order and the key is
    // empty.
    some->FieldByName("code")->SetDataSet(nullptr);
    some->Open();
    EXPECT_FALSE(some->PSGetDefaultOrder());
    EXPECT_EQ(some->PSGetKeyFields(), "");
}

TEST_P(DataSetProvider, SetParamsFiltersTablesAndReplacesQueryParameters) {
    const std::string t = People();
    auto* table = NewDataSet(t);
    table->SetCommandType(db::cmdTable);
    data::TParams none;
    // An empty list leaves the closed table closed.
    table->PSSetParams(&none);
    EXPECT_FALSE(table->Active()) << "no parameters: nothing happens";

    data::TParams city;
    city.CreateParam(data::ftString, "city", data::ptInput)->SetValue(core::Variant("Rome"));
    // For a table, each parameter names a field to filter on. This one opens the table on Rome,
    // ids 2 and 4.
    table->PSSetParams(&city);
    ASSERT_TRUE(table->Active());
    EXPECT_EQ(Column(*table, "id"), (std::vector<std::string>{"2", "4"}));
    table->PSSetParams(&none);
    EXPECT_EQ(Column(*table, "id").size(), 2u) << "an empty list leaves the filter alone";

    data::TParams unknown;
    unknown.CreateParam(data::ftString, "nosuch", data::ptInput)->SetValue(core::Variant("x"));
    // A parameter that names no field raises an error.
    EXPECT_THROW(table->PSSetParams(&unknown), data::EDatabaseError);

    auto* query = NewDataSet("select id from " + t + " where city = :city order by id");
    query->Open();
    data::TParams oslo;
    oslo.CreateParam(data::ftString, "city", data::ptInput)->SetValue(core::Variant("Oslo"));
    // For a query, the values replace the parameters and the dataset closes. The next Open then
    // runs with Oslo and gives ids 1, 3 and 5, and PSGetParams returns the list as it now stands.
    query->PSSetParams(&oslo);
    EXPECT_FALSE(query->Active()) << "the next open runs with the new values";
    query->Open();
    EXPECT_EQ(Column(*query, "id"), (std::vector<std::string>{"1", "3", "5"}));
    const data::TParams* back = query->PSGetParams();
    ASSERT_EQ(back->Count(), 1);
    EXPECT_EQ(back->Items(0)->Name(), "city");
    EXPECT_EQ(core::VarToStr(back->Items(0)->Value()), "Oslo");
}

TEST_P(DataSetProvider, UpdateExceptionsKeepAdosCode) {
    auto* ds = NewDataSet("select 1");
    // The code is only passed along; the test checks that it travels unchanged.
    const core::EOleException ole("duplicate key", static_cast<std::int32_t>(0x80040E2F), "Microsoft OLE DB");
    const auto first = ds->PSGetUpdateException(ole, nullptr);
    EXPECT_STREQ(first->what(), "duplicate key");
    EXPECT_EQ(first->ErrorCode(), static_cast<std::int32_t>(0x80040E2F));
    EXPECT_EQ(first->PreviousError(), 0);
    // Passing the first exception as the previous one chains its code into PreviousError, and the
    // original exception can still be rethrown.
    const auto second = ds->PSGetUpdateException(ole, first.get());
    EXPECT_EQ(second->PreviousError(), static_cast<std::int32_t>(0x80040E2F));
    EXPECT_THROW(std::rethrow_exception(second->OriginalException()), core::EOleException);
    // An exception that is not an OLE exception carries no code, so ErrorCode is 0.
    const auto plain = ds->PSGetUpdateException(std::runtime_error("other"), nullptr);
    EXPECT_EQ(plain->ErrorCode(), 0);
}

// ---- the provider applying change logs ---------------------------------------------------------

TEST_P(DataSetProvider, ProviderAppliesAChangeLog) {
    const std::string t = People();
    auto* ds = NewDataSet("select id, name, city from " + t + " order by id");
    data::TDataSetProvider provider(nullptr);
    provider.SetDataSet(ds);
    // GetRecords takes the dataset's rows into a change log. Rows are indexed by position in id
    // order, so row 2 is Brown.
    data::TChangeLog log = provider.GetRecords();
    ASSERT_EQ(log.RecordCount(), 5);
    EXPECT_EQ(core::VarToStr(log.Value(2, "name")), "Brown");

    // The changes are the city of row 0 (id 1), the name of row 3 (id 4), the deletion of row 1
    // (id 2) and the insertion of id 6 with a Null city.
    log.Modify(0, "city", core::Variant("Bergen"));
    log.Modify(3, "name", core::Variant("O'Neil"));  // the row whose name was Null
    log.Delete(1);
    log.Insert({{"id", core::Variant(6)}, {"name", core::Variant("Young")}, {"city", core::Null()}});
    // The second argument is the number of errors tolerated, and the return value is the error
    // count. With 0 errors, every change is marked applied.
    EXPECT_EQ(provider.ApplyUpdates(log, 0), 0);
    for (const auto& change : log.Changes()) EXPECT_TRUE(change.applied) << change.error;

    const auto other = Other();
    EXPECT_EQ(Rows(*other, t),
              (std::vector<std::string>{"1:Smith:Bergen", "3:Brown:Oslo", "4:O'Neil:Rome", "5:Adams:Oslo",
                                        "6:Young:<null>"}));
    // Changes already applied are skipped, so a second run does nothing and reports 0.
    EXPECT_EQ(provider.ApplyUpdates(log, 0), 0) << "applied changes are not applied twice";
}

TEST_P(DataSetProvider, AFailingRowRollsTheWholeLogBack) {
    const std::string t = People();
    auto* ds = NewDataSet("select id, name, city from " + t + " order by id");
    data::TDataSetProvider provider(nullptr);
    provider.SetDataSet(ds);
    data::TChangeLog log = provider.GetRecords();
    log.Modify(0, "city", core::Variant("Bergen"));
    // The changes are indexed in the order they were made, so change 1 is this insert of id 2.
    // That id exists, so it fails.
    log.Insert({{"id", core::Variant(2)}, {"name", core::Variant("Twin")}});  // the key exists
    log.Delete(4);
    // With no errors tolerated, one failure undoes the whole apply. The count is 1, the error text
    // sits on the insert, no change is marked applied, and the other connection still sees the
    // original five rows.
    EXPECT_EQ(provider.ApplyUpdates(log, 0), 1);
    EXPECT_FALSE(log.Changes()[1].error.empty());
    for (const auto& change : log.Changes()) EXPECT_FALSE(change.applied);

    const auto other = Other();
    EXPECT_EQ(
        Rows(*other, t),
        (std::vector<std::string>{"1:Smith:Oslo", "2:Jones:Rome", "3:Brown:Oslo", "4:<null>:Rome", "5:Adams:Oslo"}));

    // Tolerating errors, the other rows go in.
    EXPECT_EQ(provider.ApplyUpdates(log, -1), 1);
    EXPECT_TRUE(log.Changes()[0].applied);
    EXPECT_FALSE(log.Changes()[1].applied);
    EXPECT_EQ(Rows(*other, t).size(), 4u);
}

TEST_P(DataSetProvider, ARowChangedByAnotherUserIsAConflict) {
    const std::string t = People();
    auto* ds = NewDataSet("select id, name, city from " + t + " order by id");
    ds->Open();
    // A query names no key of its own: the field is flagged as one.
    ds->FieldByName("id")->SetProviderFlags({data::pfInUpdate, data::pfInWhere, data::pfInKey});
    data::TDataSetProvider provider(nullptr);
    provider.SetDataSet(ds);
    data::TChangeLog log = provider.GetRecords();
    // Row 1 is id 2 and row 2 is id 3.
    log.Modify(1, "city", core::Variant("Paris"));
    log.Delete(2);

    const auto other = Other();
    {
        // The other connection changes the name of id 2 and deletes id 3 before the log is
        // applied.
        auto command = std::make_shared<ado::Command>();
        command->SetActiveConnection(other->AdoConnection());
        command->SetCommandText(core::Utf8ToWide("update " + t + " set name = 'Jonas' where id = 2"));
        command->Execute();
        command->SetCommandText(core::Utf8ToWide("delete from " + t + " where id = 3"));
        command->Execute();
    }
    // Both pending changes find their row altered and fail with "changed by another user". The
    // other user's change stands.
    EXPECT_EQ(provider.ApplyUpdates(log, -1), 2);
    EXPECT_NE(log.Changes()[0].error.find("changed by another user"), std::string::npos) << log.Changes()[0].error;
    EXPECT_NE(log.Changes()[1].error.find("changed by another user"), std::string::npos);
    EXPECT_EQ(Rows(*other, t)[1], "2:Jonas:Rome") << "the other user's change stands";

    // Keyed on the key alone, the update goes through.
    provider.SetUpdateMode(data::upWhereKeyOnly);
    EXPECT_EQ(provider.ApplyUpdates(log, -1), 1);
    EXPECT_TRUE(log.Changes()[0].applied);
    EXPECT_EQ(Rows(*other, t)[1], "2:Jonas:Paris");
}

}  // namespace
