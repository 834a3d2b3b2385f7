// Writing a client Recordset's changes back to SQL Server through the
// SQLOLEDB provider and the real FreeTDS driver, against the TDS test
// server's table dbo.items (id int identity primary key, name nvarchar(40)
// not null unique, qty int not null default 1, created datetime not null
// default getdate(), note nvarchar(200) null). Every write is read back
// through a second connection, and the server's log shows how the values
// travelled.
#include "DatabaseBackends.h"
#include "SqlServerBackend.h"

#include "platform/ado/AdoObjects.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "tools/tdsserver/TdsServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <set>

namespace {

using namespace ado;
using adotest::Raised;
using core::Variant;
using tdsserver::TdsServer;

class SqlServerWrite : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = adotest::StartSqlServer();
        connection_ = adotest::OpenSqlServer(*server_);
        other_ = adotest::OpenSqlServer(*server_);
        Other("insert into items (name, qty, note) values (N'Ann', 10, N'first'), (N'Bob', 20, null)");
        server_->ClearEvents();
    }

    std::shared_ptr<Recordset> Items(int lockType) {
        auto rs = std::make_shared<Recordset>();
        rs->SetCursorLocation(adUseClient);
        rs->Open(Variant(u"select id, name, qty, created, note from items"),
                 Variant(std::static_pointer_cast<core::IInterface>(connection_)), adOpenStatic, lockType, adCmdText);
        return rs;
    }

    //! The table as the second connection reads it: "id:name:qty:note" per row.
    std::string Seen() { return adotest::RowsText(other_, "select id, name, qty, note from items order by id"); }

    void Other(const std::string& sql) { adotest::RunOn(other_, sql); }

    //! Every statement that reached the server with one of `values` carried
    //! it as a parameter: no batch holds it, and each RPC holds it only in
    //! its values (the text it sent has markers there).
    void ExpectSentAsParameters(const std::vector<std::string>& values) {
        bool seen = false;
        for (const auto& e : server_->Events()) {
            for (const std::string& v : values) {
                if (e.kind == tdsserver::Event::Kind::Batch) {
                    EXPECT_EQ(e.text.find(v), std::string::npos) << "spliced into a batch: " << e.text;
                }
                if (e.kind != tdsserver::Event::Kind::Rpc) continue;
                EXPECT_EQ(e.statement.find(v), std::string::npos) << "spliced into " << e.text << ": " << e.statement;
                if (e.detail.find(v) != std::string::npos) {
                    seen = true;
                    EXPECT_NE(e.statement.find("@P"), std::string::npos) << e.statement;
                }
            }
        }
        EXPECT_TRUE(seen) << "no statement carried the values";
    }

    static Variant Named(Recordset& rs, const char16_t* name) { return rs.Fields()->Item(name)->Value(); }
    static void Set(Recordset& rs, const char16_t* name, const Variant& v) { rs.Fields()->Item(name)->SetValue(v); }

    static constexpr const char* kTable = "1:Ann:10:first 2:Bob:20:-";

    std::unique_ptr<TdsServer> server_;
    std::shared_ptr<Connection> connection_;
    std::shared_ptr<Connection> other_;
};

// NOTE: FreeTDS names a column's base table only when the server sends
// browse metadata (TABNAME and COLINFO), which it does only while the
// session has NO_BROWSETABLE on; it names a base column only for a column
// renamed in the result. The engine switches the option on around the query
// of an updatable client cursor, so only those rows know their table.
TEST_F(SqlServerWrite, OnlyAnUpdatableClientCursorAsksForItsBaseTable) {
    struct Case {
        const char* name;
        int lockType;
        bool browses;
    };
    const Case cases[] = {
        {"read-only", adLockReadOnly, false},
        {"optimistic", adLockOptimistic, true},
        {"batch optimistic", adLockBatchOptimistic, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->ClearEvents();
        auto rs = Items(c.lockType);
        auto name = rs->Fields()->Item(u"name");
        EXPECT_EQ(core::VarToStr(name->Properties()->Item(u"BASETABLENAME")->Value()), c.browses ? "items" : "");
        EXPECT_EQ(core::VarToStr(name->Properties()->Item(u"BASECOLUMNNAME")->Value()), c.browses ? "name" : "");
        EXPECT_EQ(rs->Supports(adUpdate), c.lockType != adLockReadOnly);
        // The switch goes on right before the query and off right after it, on the same connection.
        std::vector<std::string> batches;
        std::set<std::uint64_t> connections;
        for (const auto& e : server_->Events()) {
            if (e.kind != tdsserver::Event::Kind::Batch) continue;
            batches.push_back(e.text);
            connections.insert(e.connection);
        }
        EXPECT_EQ(connections.size(), 1u);
        const std::vector<std::string> expected = c.browses
            ? std::vector<std::string>{"set no_browsetable on", "select id, name, qty, created, note from items",
                                       "set no_browsetable off"}
            : std::vector<std::string>{"select id, name, qty, created, note from items"};
        EXPECT_EQ(batches, expected);
        rs->Close();
    }
    // The key comes from the catalog, the identity from the column's description.
    auto rs = Items(adLockOptimistic);
    auto id = rs->Fields()->Item(u"id");
    EXPECT_TRUE(id->Properties()->Item(u"KEYCOLUMN")->Value().AsBoolean());
    EXPECT_TRUE(id->Properties()->Item(u"ISAUTOINCREMENT")->Value().AsBoolean());
    EXPECT_FALSE(rs->Fields()->Item(u"name")->Properties()->Item(u"KEYCOLUMN")->Value().AsBoolean());
}

// The insert names only the text column; OUTPUT inserted.* brings back the
// identity and both defaults, in the same statement.
TEST_F(SqlServerWrite, ANewRowReadsBackItsIdentityAndDefaults) {
    for (const int lockType : {adLockOptimistic, adLockBatchOptimistic}) {
        SCOPED_TRACE(lockType == adLockOptimistic ? "optimistic" : "batch optimistic");
        const std::string name = lockType == adLockOptimistic ? "Cat" : "Dan";
        const std::string before = Seen();
        auto rs = Items(lockType);
        rs->AddNew();
        Set(*rs, u"name", Variant(name));
        const Variant unknown = Named(*rs, u"id");
        EXPECT_TRUE(unknown.IsNull() || unknown.IsEmpty()) << "nothing is known before the insert";
        rs->Update();
        if (lockType == adLockBatchOptimistic) {
            EXPECT_EQ(rs->Status(), adRecNew);
            EXPECT_EQ(Seen(), before);
            rs->UpdateBatch();
        }
        EXPECT_EQ(rs->Status(), adRecUnmodified);
        const std::int64_t id = Named(*rs, u"id").AsInt64();
        EXPECT_GT(id, 2);
        EXPECT_EQ(Named(*rs, u"qty").AsInteger(), 1) << "the number default";
        EXPECT_TRUE(Named(*rs, u"note").IsNull());
        const Variant created = Named(*rs, u"created");
        ASSERT_EQ(created.VType(), core::varDate) << "the time default";
        const double now = 25569.0 + static_cast<double>(std::time(nullptr)) / 86400.0;  // OLE date, UTC
        EXPECT_LT(std::fabs(created.AsDouble() - now), 1.0) << "the server's time of the insert";
        EXPECT_NE(Seen().find(std::to_string(id) + ":" + name + ":1:-"), std::string::npos) << Seen();
        // The row found again by the identity read back: another writer's change shows.
        Other("update items set qty = 5 where id = " + std::to_string(id));
        EXPECT_EQ(rs->Fields()->Item(u"qty")->UnderlyingValue().AsInteger(), 5);
    }
    EXPECT_EQ(Seen(), std::string(kTable) + " 3:Cat:5:- 4:Dan:5:-");
    ExpectSentAsParameters({"Cat", "Dan"});
    bool output = false;
    for (const auto& e : server_->Events())
        output = output ||
            (e.kind == tdsserver::Event::Kind::Rpc && e.statement.find("output inserted.") != std::string::npos);
    EXPECT_TRUE(output) << "the row is read back by the insert itself";
    // NOTE: FreeTDS sends a prepared statement's first execute as
    // sp_prepexec and the next ones as sp_execute with its handle.
    std::set<std::string> procedures;
    for (const auto& e : server_->Events())
        if (e.kind == tdsserver::Event::Kind::Rpc) procedures.insert(e.text);
    EXPECT_TRUE(procedures.count("sp_prepexec")) << "prepared once per statement shape";
}

// What the engine asks the catalog for on this path, answered by the
// catalog procedures the driver calls: the key (sp_pkeys), an index for
// Recordset.Index (sp_statistics), nullability for a Null put
// (sp_columns).
TEST_F(SqlServerWrite, TheCatalogNamesTheKeyTheIndexesAndTheNullableColumns) {
    Other("insert into items (name) values (N'Aaron')");
    auto rs = Items(adLockOptimistic);
    rs->SetIndex(u"UQ_items_name");
    std::string order;
    for (rs->MoveFirst(); !rs->EndOfFile(); rs->MoveNext()) order += core::VarToStr(Named(*rs, u"name")) + " ";
    EXPECT_EQ(order, "Aaron Ann Bob ");
    EXPECT_EQ(Raised([&] { rs->SetIndex(u"no_such_index"); }).ErrorCode(), adErrInvalidArgument);

    rs->MoveFirst();  // Aaron, id 3
    Set(*rs, u"note", core::Null());
    rs->MoveLast();  // Bob
    const auto refused = Raised([&] { Set(*rs, u"name", core::Null()); });
    EXPECT_NE(std::string(refused.what()).find("'name'"), std::string::npos) << refused.what();
    Set(*rs, u"note", Variant("second"));
    rs->Update();
    EXPECT_EQ(Seen(), "1:Ann:10:first 2:Bob:20:second 3:Aaron:1:-");

    std::set<std::string> asked;
    for (const auto& e : server_->Events())
        if (e.kind == tdsserver::Event::Kind::Rpc && e.handling.rfind("sp_", 0) == 0) asked.insert(e.handling);
    EXPECT_EQ(asked, (std::set<std::string>{"sp_columns", "sp_pkeys", "sp_statistics"}));
}

TEST_F(SqlServerWrite, UpdatesAndDeletesReachTheTable) {
    struct Case {
        const char* name;
        int lockType;
    };
    const Case cases[] = {{"optimistic", adLockOptimistic}, {"batch optimistic", adLockBatchOptimistic}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Other("delete from items");
        Other("insert into items (name, qty, note) values (N'Ann', 10, N'first'), (N'Bob', 20, null)");
        const std::string seeded = Seen();
        auto rs = Items(c.lockType);
        const std::string note = "changed " + std::to_string(++round);
        Set(*rs, u"note", Variant(note));
        rs->Update();
        rs->MoveNext();
        rs->Delete(adAffectCurrent);
        if (c.lockType == adLockBatchOptimistic) {
            EXPECT_EQ(Seen(), seeded) << "pending until the batch";
            rs->UpdateBatch();
        }
        const std::string first = seeded.substr(0, seeded.find(' '));
        EXPECT_EQ(Seen(), first.substr(0, first.rfind(':') + 1) + note);
        ExpectSentAsParameters({note});
    }
}

// A datetime holds 1/300 seconds: the original value read back finds its
// row again, and a changed date reaches the table (both as parameters).
TEST_F(SqlServerWrite, ADateTimeIsWrittenAndFindsItsRowAgain) {
    auto rs = Items(adLockOptimistic);
    const double when = core::ComposeDateTime(core::EncodeDate(2001, 2, 3), core::EncodeTime(4, 5, 6, 780));
    for (const double value : {when, when + 1.0 / 86400 / 3}) {  // then a third of a second later
        Set(*rs, u"created", Variant::FromDateTime(value));
        rs->Update();
        EXPECT_EQ(rs->Status(), adRecUnmodified);
    }
    const std::string stored = adotest::RowsText(other_, "select created from items where id = 1");
    EXPECT_EQ(stored, core::VarToStr(Variant::FromDateTime(when + 1.0 / 86400 / 3)));
    ASSERT_EQ(Named(*rs, u"id").AsInteger(), 1);
}

TEST_F(SqlServerWrite, AnotherWritersChangeIsAConflictThatLosesNothingElse) {
    auto rs = Items(adLockBatchOptimistic);
    Set(*rs, u"qty", Variant(11));
    rs->MoveNext();
    Set(*rs, u"qty", Variant(21));
    rs->MoveFirst();
    Other("update items set qty = 25 where id = 2");

    const auto conflict = Raised([&] { rs->UpdateBatch(); });
    EXPECT_EQ(conflict.ErrorCode(), DB_E_CONCURRENCYVIOLATION);
    EXPECT_STREQ(conflict.what(),
                 "Row cannot be located for updating. Some values may have been changed since it was last read.");
    EXPECT_EQ(Seen(), "1:Ann:11:first 2:Bob:25:-") << "the row without a conflict is written";
    EXPECT_EQ(rs->Status(), adRecUnmodified);
    rs->MoveNext();
    EXPECT_EQ(rs->Status() & adRecConcurrencyViolation, adRecConcurrencyViolation);
    EXPECT_EQ(Named(*rs, u"qty").AsInteger(), 21) << "the change stays, pending";
    EXPECT_EQ(rs->Fields()->Item(u"qty")->OriginalValue().AsInteger(), 20);
    EXPECT_EQ(rs->Fields()->Item(u"qty")->UnderlyingValue().AsInteger(), 25);

    // Optimistic mode: Update raises it, and the change waits in the edit.
    auto optimistic = Items(adLockOptimistic);
    Other("update items set name = N'Al' where id = 1");
    Set(*optimistic, u"name", Variant("Abe"));
    EXPECT_EQ(Raised([&] { optimistic->Update(); }).ErrorCode(), DB_E_CONCURRENCYVIOLATION);
    EXPECT_EQ(optimistic->EditMode(), adEditInProgress);
    EXPECT_EQ(optimistic->Status() & adRecConcurrencyViolation, adRecConcurrencyViolation);
    EXPECT_EQ(Seen(), "1:Al:11:first 2:Bob:25:-");
}

TEST_F(SqlServerWrite, ADuplicateKeyGivesTheServersErrorAndKeepsTheRow) {
    auto rs = Items(adLockOptimistic);
    rs->AddNew();
    Set(*rs, u"name", Variant("Ann"));
    const auto e = Raised([&] { rs->Update(); });
    ASSERT_FALSE(e.Records().empty());
    EXPECT_EQ(e.Records()[0].sqlState, "23000") << e.what();
    EXPECT_EQ(e.Records()[0].nativeError, 2627) << e.what();
    EXPECT_NE(std::string(e.what()).find("Violation of UNIQUE KEY constraint"), std::string::npos) << e.what();
    EXPECT_EQ(rs->EditMode(), adEditAdd) << "the new row waits to be corrected or cancelled";
    EXPECT_EQ(Seen(), kTable);
    Set(*rs, u"name", Variant("Ana"));
    rs->Update();
    // The failed insert used up identity 3, as a real server's does.
    EXPECT_EQ(Seen(), std::string(kTable) + " 4:Ana:1:-");
}

// The batch is one transaction: the row that fails takes back the rows
// written before it, and every row stays pending to be corrected.
TEST_F(SqlServerWrite, ABatchWhoseSecondRowFailsWritesNothingAndKeepsEveryRowPending) {
    auto rs = Items(adLockBatchOptimistic);
    Set(*rs, u"qty", Variant(12));
    rs->AddNew(Variant(u"name"), Variant("Eve"));
    rs->AddNew(Variant(u"name"), Variant("Bob"));  // taken
    rs->Update();
    const auto e = Raised([&] { rs->UpdateBatch(); });
    ASSERT_FALSE(e.Records().empty());
    EXPECT_EQ(e.Records()[0].nativeError, 2627) << e.what();
    EXPECT_EQ(Seen(), kTable) << "the update and the first insert are rolled back";

    std::vector<int> statuses;
    for (rs->MoveFirst(); !rs->EndOfFile(); rs->MoveNext())
        statuses.push_back(rs->Status() & (adRecNew | adRecModified));
    EXPECT_EQ(statuses, (std::vector<int>{adRecModified, 0, adRecNew, adRecNew}));

    rs->MoveLast();
    Set(*rs, u"name", Variant("Fay"));
    rs->UpdateBatch();
    const std::string seen = Seen();
    EXPECT_EQ(seen.substr(0, seen.find(" ", seen.find(" ") + 1)), "1:Ann:12:first 2:Bob:20:-");
    EXPECT_NE(seen.find(":Eve:1:-"), std::string::npos) << seen;
    EXPECT_NE(seen.find(":Fay:1:-"), std::string::npos) << seen;
    ExpectSentAsParameters({"Eve", "Fay"});
}

}  // namespace
