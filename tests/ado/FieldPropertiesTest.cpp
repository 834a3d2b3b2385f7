// Field Properties (auto-increment, base table and column, key column) as
// the drivers report them, and UnderlyingValue read back through the key.
// Every body runs on SQLite and on PostgreSQL.
#include "DatabaseBackends.h"

#include "platform/ado/Recordset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

using namespace ado;
using adotest::Backend;
using adotest::Raised;
using core::Variant;
using core::WideString;

// Open leaves the cursor and lock types unspecified, so each cursor location is tested with its
// default cursor.
class FieldProperties : public adotest::BackendTest {
protected:
    std::shared_ptr<Recordset> Open(const std::string& sql, int location = adUseClient) {
        auto rs = std::make_shared<Recordset>();
        rs->SetCursorLocation(location);
        rs->Open(Variant(core::Utf8ToWide(sql)), Variant(std::static_pointer_cast<core::IInterface>(connection_)),
                 adOpenUnspecified, adLockUnspecified, adCmdText);
        return rs;
    }

    // Base names are compared in lower case because the backends may report identifier case
    // differently. The char goes through unsigned char before tolower, as that function requires.
    static std::string Lower(std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    }

    static std::string Text(const Variant& v) { return core::WideToUtf8(v.AsWideString()); }
};
// Each TEST_P runs once per backend, and BackendName gives the readable suffix.
INSTANTIATE_TEST_SUITE_P(Databases, FieldProperties, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         adotest::BackendName);

TEST_P(FieldProperties, TellAutoIncrementBaseNamesAndKeyColumns) {
    // Table appends the process id and records the name so TearDown drops it.
    const std::string items = Table("fp_items"), tags = Table("fp_tags");
    Run("create table " + items + " (id " +
        (IsPostgres() ? std::string("serial primary key") : std::string("integer primary key autoincrement")) +
        ", name varchar(20))");
    // No primary key: the unique index names the row.
    Run("create table " + tags + " (code varchar(10) not null, item integer, label varchar(20))");
    // The unique index on code is what makes code a key column in a table without a primary key.
    Run("create unique index " + tags + "_code on " + tags + " (code)");
    Run("insert into " + items + " (name) values ('a'), ('b')");
    Run("insert into " + tags + " values ('x', 1, 'ex'), ('y', 2, 'why')");

    struct Expect {
        const char* field;
        bool autoIncrement;
        std::string table, column;
        bool key;
    };
    // Expected properties for each selected field. nextid is an expression, so its base table and
    // column are empty.
    const std::vector<Expect> expected = {
        {"id", true, items, "id", true},     {"name", false, items, "name", false},
        {"code", false, tags, "code", true}, {"label", false, tags, "label", false},
        {"nextid", false, "", "", false},  // an expression belongs to no table
    };
    // The same expectations must hold for client and server cursors.
    for (int location : {adUseClient, adUseServer}) {
        auto rs = Open("select i.id, i.name, t.code, t.label, i.id + 1 as nextid from " + items + " i join " + tags +
                           " t on t.item = i.id order by i.id",
                       location);
        for (const Expect& e : expected) {
            SCOPED_TRACE(std::string(e.field) + (location == adUseClient ? " client" : " server"));
            auto props = rs->Fields()->Item(core::Utf8ToWide(e.field))->Properties();
            // Each field has exactly four properties. The mixed-case lookups show that names match
            // regardless of case.
            ASSERT_EQ(props->Count(), 4);
            EXPECT_EQ(props->Item(u"isautoincrement")->Value().VType(), core::varBoolean);
            EXPECT_EQ(props->Item(u"ISAUTOINCREMENT")->Value().AsBoolean(), e.autoIncrement);
            EXPECT_EQ(Lower(Text(props->Item(u"BASETABLENAME")->Value())), e.table);
            EXPECT_EQ(Lower(Text(props->Item(u"BASECOLUMNNAME")->Value())), e.column);
            EXPECT_EQ(props->Item(u"KEYCOLUMN")->Value().AsBoolean(), e.key);
        }
        auto props = rs->Fields()->Item(0)->Properties();
        for (int i = 0; i < props->Count(); ++i) {
            // Looking up by an int32 Variant and by a plain index must give the same property.
            EXPECT_EQ(props->Item(Variant(static_cast<std::int32_t>(i)))->Name(), props->Item(i)->Name());
            EXPECT_EQ(props->Item(i)->Attributes(), adPropRead);
            // A property's Type follows its value: Boolean values report adBoolean, the rest
            // adBSTR.
            EXPECT_EQ(props->Item(i)->Type(), props->Item(i)->Value().VType() == core::varBoolean ? adBoolean : adBSTR);
        }
        EXPECT_EQ(Raised([&] { props->Item(u"NOSUCHPROPERTY"); }).ErrorCode(), adErrItemNotFound);
        // Index 4 is one past the last of the four properties, so it is not found.
        EXPECT_EQ(Raised([&] { props->Item(4); }).ErrorCode(), adErrItemNotFound);
    }
}

TEST_P(FieldProperties, SqlitesRowidAliasIsNotReportedAutoIncrement) {
    // The SQLite driver reports AUTOINCREMENT only when the table says so,
    // although the engine fills any INTEGER PRIMARY KEY; PostgreSQL reports
    // identity columns like serial ones.
    const std::string t = Table("fp_plain");
    Run("create table " + t + " (id " +
        (IsPostgres() ? std::string("integer generated always as identity") : std::string("integer primary key")) +
        ", n integer)");
    auto rs = Open("select id, n from " + t);
    // The identity column counts as auto-increment only on PostgreSQL, and the plain column on
    // neither backend.
    EXPECT_EQ(rs->Fields()->Item(u"id")->Properties()->Item(u"ISAUTOINCREMENT")->Value().AsBoolean(), IsPostgres());
    EXPECT_FALSE(rs->Fields()->Item(u"n")->Properties()->Item(u"ISAUTOINCREMENT")->Value().AsBoolean());
}

TEST_P(FieldProperties, UnderlyingValueReadsTheDataSourceThroughTheKey) {
    struct Case {
        const char* keyType;
        std::string keys[3];
    };
    // The text keys include a doubled quote and a space, so fetching by key needs correct quoting.
    const std::vector<Case> cases = {{"integer", {"1", "2", "3"}}, {"varchar(10)", {"'k''1'", "'k2'", "'k 3'"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyType);
        const std::string t = Table(std::string("fp_under_") + (c.keyType[0] == 'i' ? "int" : "text"));
        Run("create table " + t + " (k " + c.keyType + " primary key, name varchar(20), n integer)");
        Run("insert into " + t + " values (" + c.keys[0] + ", 'one', 1), (" + c.keys[1] + ", 'two', null), (" +
            c.keys[2] + ", 'three', 3)");
        auto rs = Open("select k, name, n from " + t + " order by n");
        // The clone is taken before the other connection's changes and is used to reach the row
        // that gets deleted.
        auto clone = rs->Clone();

        // The update and delete go through a second connection, so rs still holds the rows as
        // first read.
        auto other = std::make_shared<Connection>();
        other->Open(connectionString_);
        auto command = std::make_shared<Command>();
        command->SetActiveConnection(other);
        for (const std::string& sql : {"update " + t + " set name = 'TWO', n = 22 where k = " + c.keys[1],
                                       "delete from " + t + " where k = " + c.keys[2]}) {
            command->SetCommandText(core::Utf8ToWide(sql));
            command->Execute();
        }
        other->Close();

        // Find scans from the current row, so the search starts at row 1 whichever end the Null
        // row sorted to.
        rs->SetAbsolutePosition(1);  // Null sorts first on SQLite, last on PostgreSQL: find the row by name
        rs->Find(u"name = 'two'");
        ASSERT_FALSE(rs->EndOfFile());
        auto name = rs->Fields()->Item(u"name");
        EXPECT_EQ(name->Value().AsWideString(), u"two");  // the rows as read
        EXPECT_EQ(name->OriginalValue().AsWideString(), u"two");
        // Value and OriginalValue keep what was read, while UnderlyingValue fetches the current
        // row by its key.
        EXPECT_EQ(name->UnderlyingValue().AsWideString(), u"TWO");  // the data source now
        EXPECT_EQ(rs->Fields()->Item(u"n")->Value().IsNull(), true);
        EXPECT_EQ(rs->Fields()->Item(u"n")->UnderlyingValue().AsInteger(), 22);

        clone->Find(u"name = 'three'");
        ASSERT_FALSE(clone->EndOfFile());
        // Key 3 was deleted, so fetching its current value raises DB_E_DELETEDROW.
        EXPECT_EQ(Raised([&] { clone->Fields()->Item(u"name")->UnderlyingValue(); }).ErrorCode(), DB_E_DELETEDROW);

        // Disconnected, what was read is all there is.
        rs->SetActiveConnection(nullptr);
        // With no active connection there is nothing to fetch, so the value as read is returned.
        EXPECT_EQ(name->UnderlyingValue().AsWideString(), u"two");
    }
    // Rows without a key to find them by give the value as read.
    const std::string keyless = Table("fp_keyless");
    Run("create table " + keyless + " (name varchar(20))");
    Run("insert into " + keyless + " values ('only')");
    auto rs = Open("select name from " + keyless);
    // The update comes after the open, yet the keyless row still reports 'only'.
    Run("update " + keyless + " set name = 'changed'");
    EXPECT_EQ(rs->Fields()->Item(0)->UnderlyingValue().AsWideString(), u"only");
    rs->MoveNext();
    // MoveNext past the only row reaches EOF, where there is no current record.
    EXPECT_EQ(Raised([&] { rs->Fields()->Item(0)->UnderlyingValue(); }).ErrorCode(), adErrNoCurrentRecord);
}

}  // namespace
