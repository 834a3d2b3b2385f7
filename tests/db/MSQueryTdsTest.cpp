// A caching query over SQL Server through the SQLOLEDB provider and the real
// FreeTDS driver, against the TDS test server's table dbo.items: posted
// rows wait until ApplyUpdates writes them in one transaction, a new row
// comes back with the identity the server gave it, and a failing row
// leaves the table as it was and every row pending.
#include "DbTestSupport.h"

#include "db/MSDataSets.h"
#include "platform/ado/Command.h"
#include "platform/ado/ConnectionString.h"
#include "platform/data/DatabaseError.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

//! The rows the server holds: "id:name:qty:note" (Null as '-').
std::string Held(const tdsserver::TdsServer& server) {
    std::string out;
    for (const auto& row : server.TableRows("items")) {
        // Indexes into the server's stored row; column 3 is left out of the summary.
        const std::size_t columns[] = {0, 1, 2, 4};  // id, name, qty, note
        if (!out.empty()) out += " ";
        for (std::size_t k = 0; k < std::size(columns); ++k) {
            const tdsserver::Value& v = row[columns[k]];
            out += k > 0 ? ":" : "";
            // Integers and strings print as themselves, and any other value prints as '-'.
            if (const auto* n = std::get_if<std::int64_t>(&v))
                out += std::to_string(*n);
            else if (const auto* s = std::get_if<std::string>(&v))
                out += *s;
            else
                out += "-";
        }
    }
    return out;
}

class QueryOnTds : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test gets a fresh server, so the two seeded rows hold ids 1 and 2.
        server = dbtest::StartTdsServer(kPassword);
        connection = std::make_unique<db::TMSConnection>(nullptr);
        connection->SetLoginPrompt(false);
        // The password goes through ado::QuoteConnectionValue before it joins the key=value
        // string.
        connection->SetConnectionString(core::Utf8ToWide(
            "Provider=SQLOLEDB.1;Data Source=\"127.0.0.1," + std::to_string(server->Port()) +
            "\";User ID=sa;Password=" + ado::QuoteConnectionValue(kPassword) + ";Initial Catalog=master"));
        query = std::make_unique<db::TMSQuery>(nullptr);
        query->SetConnection(connection.get());
        query->SetCommandText(u"select id, name, qty, note from items");
        connection->Open();
        // The seed rows go in through a plain ADO Command on the same connection, outside the
        // query's cache.
        auto seed = std::make_shared<ado::Command>();
        seed->SetActiveConnection(connection->AdoConnection());
        seed->SetCommandText(u"insert into items (name, qty) values (N'Ann', 10), (N'Bob', 20)");
        seed->Execute();
        // Opened after seeding, so the query's rows include both seeded ones.
        query->Open();
        // Setup traffic is cleared, so the event checks see only what the test sends.
        server->ClearEvents();
    }

    static constexpr const char* kPassword = "Secret1";
    std::unique_ptr<tdsserver::TdsServer> server;
    std::unique_ptr<db::TMSConnection> connection;
    std::unique_ptr<db::TMSQuery> query;
};

TEST_F(QueryOnTds, ApplyUpdatesWritesTheCachedRowsAndReadsBackTheIdentity) {
    // Cached updates are on by default, which is what holds the changes below until the apply.
    ASSERT_TRUE(query->CachedUpdates());
    db::TMSQuery& q = *query;
    ASSERT_TRUE(q.Locate("name", core::Variant("Ann"), {}));
    q.Edit();
    q.FieldByName("note")->SetAsString("it's edited");
    q.Post();
    q.Append();
    q.FieldByName("name")->SetAsString("Cat");
    q.Post();
    ASSERT_TRUE(q.Locate("name", core::Variant("Bob"), {}));
    q.Delete();
    EXPECT_TRUE(q.UpdatesPending());
    EXPECT_EQ(Held(*server), "1:Ann:10:- 2:Bob:20:-") << "nothing is written before the apply";

    q.ApplyUpdates();
    EXPECT_FALSE(q.UpdatesPending());
    // The edit is written, Bob is deleted, and Cat gets id 3 and qty 1 from the server.
    EXPECT_EQ(Held(*server), "1:Ann:10:it's edited 3:Cat:1:-");
    ASSERT_TRUE(q.Locate("name", core::Variant("Cat"), {}));
    EXPECT_EQ(q.FieldByName("id")->AsInteger(), 3) << "the identity the server gave";
    EXPECT_EQ(q.FieldByName("qty")->AsInteger(), 1) << "and its default";
    // No batch text or RPC statement contains the new values, so they travel as parameters and not
    // inside SQL text.
    for (const auto& e : server->Events()) {
        if (e.kind == tdsserver::Event::Kind::Batch) {
            EXPECT_EQ(e.text.find("Cat"), std::string::npos) << e.text;
            EXPECT_EQ(e.text.find("edited"), std::string::npos) << e.text;
        }
        if (e.kind == tdsserver::Event::Kind::Rpc) {
            EXPECT_EQ(e.statement.find("Cat"), std::string::npos) << e.statement;
            EXPECT_EQ(e.statement.find("edited"), std::string::npos) << e.statement;
        }
    }
}

TEST_F(QueryOnTds, ARowTheServerRefusesLeavesTheTableAndEveryRowPending) {
    db::TMSQuery& q = *query;
    ASSERT_TRUE(q.Locate("name", core::Variant("Ann"), {}));
    q.Edit();
    q.FieldByName("qty")->SetAsInteger(11);
    q.Post();
    q.Append();
    q.FieldByName("name")->SetAsString("Dan");
    q.Post();
    q.Append();
    // 'Bob' duplicates an existing name and breaks the table's unique key.
    q.FieldByName("name")->SetAsString("Bob");  // taken
    q.Post();
    try {
        q.ApplyUpdates();
        FAIL() << "the duplicate was taken";
    } catch (const data::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("UNIQUE KEY"), std::string::npos) << e.what();
    }
    // After the failure all three changes are still pending and nothing is committed.
    EXPECT_TRUE(q.UpdatesPending());
    EXPECT_EQ(Held(*server), "1:Ann:10:- 2:Bob:20:-") << "rolled back";

    // Its id is still Null because the insert was rolled back.
    q.Last();  // the new Bob
    ASSERT_TRUE(q.FieldByName("id")->IsNull());
    q.Edit();
    q.FieldByName("name")->SetAsString("Eve");
    q.Post();
    q.ApplyUpdates();
    EXPECT_FALSE(q.UpdatesPending());
    const std::string held = Held(*server);
    // Cutting at the second space compares only the first two rows, now with Ann's qty 11; the ids
    // given to Dan and Eve are not fixed by the test, so only their presence is checked.
    EXPECT_EQ(held.substr(0, held.find(" ", held.find(" ") + 1)), "1:Ann:11:- 2:Bob:20:-");
    EXPECT_NE(held.find(":Dan:1:-"), std::string::npos) << held;
    EXPECT_NE(held.find(":Eve:1:-"), std::string::npos) << held;
}

}  // namespace
