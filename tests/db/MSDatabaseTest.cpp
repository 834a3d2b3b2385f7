/*
 * Tests the TMSDatabase component: its default Params, the process-wide database list with name
 * lookup, the naming rules, and how Open turns Params lines into ADO connection settings. Most
 * opens go through a data-link (.udl) file written into a scratch directory and pointing at a
 * SQLite database, either in memory or in a file. The last group starts a local TDS server with a
 * known password and checks the logins it recorded. NewDatabase builds a database with a name and
 * exactly the given Params lines. DatabaseErrorOf turns an EDatabaseError into its message, so
 * expectations compare text.
 */
#include "db/MSDataSets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbTestSupport.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DatabaseError.h"

namespace {

using dbtest::ScratchDir;

//! The message of the EDatabaseError that `action` raises ("" when none).
template <typename Action>
std::string DatabaseErrorOf(Action&& action) {
    // Only EDatabaseError is caught, so any other exception propagates and fails the calling test
    // instead of passing as "no error".
    try {
        action();
    } catch (const data::EDatabaseError& e) {
        return e.Message();
    }
    return {};
}

std::unique_ptr<db::TMSDatabase> NewDatabase(const std::string& name, const std::vector<std::string>& params) {
    auto database = std::make_unique<db::TMSDatabase>(nullptr);
    database->SetDatabaseName(name);
    // The constructor fills Params with defaults (see the Defaults test), so clearing first leaves
    // only the lines the caller passed.
    database->Params().Clear();
    for (const auto& line : params) database->Params().Add(line);
    return database;
}

TEST(MSDatabase, Defaults) {
    db::TMSDatabase database(nullptr);
    // The four default lines are joined with CRLF, and a CRLF follows even the empty password
    // line.
    EXPECT_EQ(database.Params().Text(),
              "SERVER NAME=127.0.0.1\r\nDATABASE NAME=master\r\nUSER NAME=sa\r\nPASSWORD=\r\n");
    EXPECT_FALSE(database.KeepConnection());
    EXPECT_FALSE(database.LoginPrompt());
    EXPECT_EQ(database.DatabaseName(), "");
    // Before any open the command time-out is 0; OpenAppliesTheSettingsOfParams shows that Open
    // takes it from Params.
    EXPECT_EQ(database.AdoConnection()->CommandTimeout(), 0);
}

TEST(MSDatabase, DatabaseListKeepsCreationOrderAndForgetsTheDestroyed) {
    // The list is process-wide and may already hold entries, so positions are counted from
    // `before` rather than from 0.
    const auto before = db::DatabaseList().size();
    auto a = std::make_unique<db::TMSDatabase>(nullptr);
    auto b = std::make_unique<db::TMSDatabase>(nullptr);
    auto c = std::make_unique<db::TMSDatabase>(nullptr);
    a->SetDatabaseName("dbA");
    b->SetDatabaseName("dbB");
    ASSERT_EQ(db::DatabaseList().size(), before + 3);
    EXPECT_EQ(db::DatabaseList()[before], a.get());
    EXPECT_EQ(db::DatabaseList()[before + 1], b.get());
    EXPECT_EQ(db::DatabaseList()[before + 2], c.get());
    // The lookup ignores letter case, so "DBb" finds the database named "dbB"; c was never named,
    // so "dbc" finds nothing.
    EXPECT_EQ(db::FindDatabase("DBb"), b.get());
    EXPECT_EQ(db::FindDatabase("dbc"), nullptr);

    // Destroying b removes it from the list, and the later entries shift down: c moves from
    // before+2 to before+1.
    b.reset();
    ASSERT_EQ(db::DatabaseList().size(), before + 2);
    EXPECT_EQ(db::DatabaseList()[before + 1], c.get());
    EXPECT_EQ(db::FindDatabase("dbB"), nullptr);
}

TEST(MSDatabase, DatabaseNameRules) {
    auto first = NewDatabase("Tarvo", {});
    auto second = NewDatabase("Other", {});
    // A name that another database already holds, even in different letter case, raises the
    // duplicate-name error, and the rename does not happen.
    EXPECT_EQ(DatabaseErrorOf([&] { second->SetDatabaseName("TARVO"); }), "存在相同的DatabaseName");
    EXPECT_EQ(second->DatabaseName(), "Other") << "the old name stays";
    EXPECT_EQ(DatabaseErrorOf([&] { first->SetDatabaseName("tarvo"); }), "存在相同的DatabaseName")
        << "a change of letter case alone is refused too";
    EXPECT_EQ(DatabaseErrorOf([&] { first->SetDatabaseName("Tarvo"); }), "") << "the same name changes nothing";
    // An empty name is accepted. Renaming later to "Third" makes the database findable by that
    // name in any case.
    second->SetDatabaseName("");
    EXPECT_EQ(second->DatabaseName(), "");
    second->SetDatabaseName("Third");
    EXPECT_EQ(db::FindDatabase("third"), second.get());
}

TEST(MSDatabase, NameCannotChangeWhileConnectedNorBeEmptyOnOpen) {
    // The data-link path never exists. The expected error is the missing-name one, not an OLE
    // error, so the name check runs before the file is read.
    auto database = NewDatabase("", {"FILE NAME=/nonexistent/never-read.udl"});
    EXPECT_EQ(DatabaseErrorOf([&] { database->Open(); }), "没有指定DatabaseName属性");
    EXPECT_FALSE(database->Connected());

    ScratchDir dir;
    // ":memory:" gives a SQLite connection that needs no file on disk.
    const std::string udl = dbtest::WriteUdl(dir.File("db.udl"), dbtest::SqliteConnectionString(":memory:"));
    // SetText replaces every Params line, dropping the path that does not exist.
    database->Params().SetText("FILE NAME=" + udl);
    database->SetDatabaseName("Named");
    database->Open();
    ASSERT_TRUE(database->Connected());
    // While connected, a rename raises the disconnect-first error and the name stays "Named".
    EXPECT_EQ(DatabaseErrorOf([&] { database->SetDatabaseName("Renamed"); }), "请先断开数据库连接");
    EXPECT_EQ(database->DatabaseName(), "Named");
}

TEST(MSDatabase, OpenAppliesTheSettingsOfParams) {
    ScratchDir dir;
    const std::string udl = dbtest::WriteUdl(dir.File("db.udl"), dbtest::SqliteConnectionString(dir.File("a.db")));
    // Each setting lands in two places. CommandTimeout 45 and ConnectionTimeout 7 reach the ADO
    // connection. "server" (lower case) selects adUseServer. ShareDenyNone sets both the ADO mode
    // and the database's own Mode.
    auto database = NewDatabase("Settings",
                                {"FILE NAME=" + udl, "CommandTimeout=45", "ConnectionTimeout=7",
                                 "CursorLocation=server", "Mode=ShareDenyNone"});
    database->Open();
    ASSERT_TRUE(database->Connected());
    const auto& ado = *database->AdoConnection();
    EXPECT_EQ(ado.CommandTimeout(), 45);
    EXPECT_EQ(ado.ConnectionTimeout(), 7);
    EXPECT_EQ(ado.CursorLocation(), ado::adUseServer);
    EXPECT_EQ(ado.Mode(), ado::adModeShareDenyNone);
    EXPECT_EQ(database->Mode(), db::cmShareDenyNone);
    database->Close();

    // Without the keys: client cursors again; time-outs and mode stay as they were.
    database->Params().SetText("FILE NAME=" + udl + "\r\nMode=nonsense");
    // An unrecognised Mode word counts as if the key were absent: the earlier ADO mode survives,
    // while the missing CursorLocation falls back to client cursors.
    database->Open();
    EXPECT_EQ(ado.CursorLocation(), ado::adUseClient);
    EXPECT_EQ(ado.CommandTimeout(), 45);
    EXPECT_EQ(ado.Mode(), ado::adModeShareDenyNone);
}

TEST(MSDatabase, ModeTableReachesAdo) {
    ScratchDir dir;
    const std::string udl = dbtest::WriteUdl(dir.File("db.udl"), dbtest::SqliteConnectionString(dir.File("m.db")));
    struct Case {
        const char* mode;
        int ado;
    };
    // Mode words match regardless of case and map to ADO's ConnectModeEnum values: Read 1, Write
    // 2, ReadWrite 3, ShareDenyRead 4, ShareDenyWrite 8, ShareExclusive 0x0C, ShareDenyNone 0x10.
    const Case cases[] = {
        {"DEFAULT", 0},
        {"READ", 1},
        {"write", 2},
        {"ReadWrite", 3},
        {"SHAREDENYREAD", 4},
        {"SHAREDENYWRITE", 8},
        {"SHAREEXCLUSIVE", 0x0C},
        {"SHAREDENYNONE", 0x10},
        {"", 0},
    };
    // One database is reused, and Params is replaced before each open. The final empty value
    // yields 0 right after SHAREDENYNONE set 0x10, so an empty Mode resets the mode where an
    // unknown word does not.
    auto database = NewDatabase("Modes", {});
    for (const auto& c : cases) {
        database->Params().SetText("FILE NAME=" + udl + "\r\nMode=" + c.mode);
        database->Open();
        EXPECT_EQ(database->AdoConnection()->Mode(), c.ado) << c.mode;
        database->Close();
    }
}

TEST(MSDatabase, NonNumericTimeOutFailsAndStaysClosed) {
    ScratchDir dir;
    const std::string udl = dbtest::WriteUdl(dir.File("db.udl"), dbtest::SqliteConnectionString(":memory:"));
    // "1x" has a numeric prefix, yet the whole value is refused; both cases raise EConvertError,
    // not EDatabaseError.
    for (const char* line : {"CommandTimeout=abc", "ConnectionTimeout=1x"}) {
        auto database = NewDatabase("Timeouts", {"FILE NAME=" + udl, line});
        EXPECT_THROW(database->Open(), core::EConvertError) << line;
        EXPECT_FALSE(database->Connected()) << line;
    }
}

TEST(MSDatabase, MissingDataLinkFileFailsNamingIt) {
    ScratchDir dir;
    // Only the path is built; no file is written there.
    const std::string missing = dir.File("missing.udl");
    auto database = NewDatabase("NoFile", {"FILE NAME=" + missing});
    try {
        database->Open();
        FAIL() << "a missing data-link file must fail the open";
    } catch (const core::EOleException& e) {
        // The OLE error message has to contain the full path of the missing file.
        EXPECT_NE(e.Message().find(missing), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(database->Connected());
}

TEST(MSDatabase, UnknownProviderInADataLinkFileFails) {
    ScratchDir dir;
    // The data-link file itself exists, so the failure comes from resolving its provider and
    // carries ADO's provider-not-found code.
    const std::string udl = dbtest::WriteUdl(dir.File("bad.udl"), "Provider=NoSuch.Provider.1;Data Source=x");
    auto database = NewDatabase("BadProvider", {"FILE NAME=" + udl});
    try {
        database->Open();
        FAIL() << "an unknown provider must fail the open";
    } catch (const core::EOleException& e) {
        EXPECT_EQ(e.ErrorCode(), ado::adErrProviderNotFound) << e.Message();
    }
    EXPECT_FALSE(database->Connected());
}

TEST(MSDatabase, OpensSqliteMemoryAndFileThroughDataLinks) {
    ScratchDir dir;
    // Each pass overwrites the same .udl file and builds a fresh database, so the two targets do
    // not share state.
    for (const std::string& target : {std::string(":memory:"), dir.File("file.db")}) {
        const std::string udl = dbtest::WriteUdl(dir.File("open.udl"), dbtest::SqliteConnectionString(target));
        auto database = NewDatabase("Sqlite", {"FILE NAME=" + udl});
        database->Open();
        EXPECT_TRUE(database->Connected()) << target;
        EXPECT_NE(database->ConnectionStr().find("SQLite3"), std::string::npos) << database->ConnectionStr();
        database->Close();
        EXPECT_FALSE(database->Connected());
    }
    // Opening the file target left file.db on disk.
    EXPECT_TRUE(std::filesystem::exists(dir.File("file.db")));
}

class MSDatabaseTds : public ::testing::Test {
protected:
    // Keys here are mixed case, unlike the upper-case defaults, and the name is bracketed; the
    // server records "master". The server must already be started, because its port is read here.
    std::unique_ptr<db::TMSDatabase> Database(const std::string& password) {
        return NewDatabase("Tds",
                           {"Server Name=127.0.0.1", "Server Port=" + std::to_string(server->Port()),
                            "Database Name=[master]", "User Name=sa", "Password=" + password});
    }
    std::unique_ptr<tdsserver::TdsServer> server;
};

TEST_F(MSDatabaseTds, OpensWithThePasswordOfParams) {
    server = dbtest::StartTdsServer("right");
    auto database = Database("right");
    database->Open();
    EXPECT_TRUE(database->Connected());
    // Exactly one recorded login shows that one Open made one login attempt.
    const auto seen = dbtest::Logins(*server);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].user, "sa");
    EXPECT_EQ(seen[0].database, "master");
    EXPECT_TRUE(seen[0].passwordMatched);
    // Persist Security Info=True: ADO shows the password back.
    EXPECT_NE(database->ConnectionStr().find("right"), std::string::npos);
}

TEST_F(MSDatabaseTds, WrongPasswordSurfacesAdoTextAndStaysClosed) {
    server = dbtest::StartTdsServer("right");
    auto database = Database("wrong");
    try {
        database->Open();
        FAIL() << "a wrong password must fail";
    } catch (const core::EOleException& e) {
        // The server's own login-failure text has to survive into the EOleException message.
        EXPECT_NE(e.Message().find("Login failed for user 'sa'."), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(database->Connected());
}

// A password holding every character that could end a value or start an
// attribute still reaches the server exactly as typed.
TEST_F(MSDatabaseTds, HostilePasswordReachesTheServerAsTyped) {
    // Each password holds quotes, semicolons, braces, equals signs, or a leading blank or brace.
    // Two of them carry text shaped like a further attribute.
    const std::string passwords[] = {
        R"(p"a;ss'{x=y)", "x;Integrated Security=SSPI", "}{='\"", "a\";Password=\"b", "{lead", " leading blank",
    };
    for (const std::string& password : passwords) {
        // Each password gets a new server. At the end of the pass the database is released before
        // its server.
        server = dbtest::StartTdsServer(password);
        auto database = Database(password);
        EXPECT_NO_THROW(database->Open()) << password;
        EXPECT_TRUE(database->Connected()) << password;
        const auto seen = dbtest::Logins(*server);
        ASSERT_EQ(seen.size(), 1u) << password;
        EXPECT_TRUE(seen[0].passwordMatched) << password;
        // No integrated-security login was recorded, so the "Integrated Security=SSPI" text stayed
        // inside the password value.
        EXPECT_FALSE(seen[0].integratedSecurity) << password;
        database.reset();
        server.reset();
    }
}

// NOTE: FreeTDS 1.3 cannot receive a value that needs braces and holds '}'
// (it ends a braced value at the first "};"); the ADO layer refuses such a
// value rather than send something else, so nothing reaches the server.
TEST_F(MSDatabaseTds, PasswordFreeTdsCannotCarryIsRefusedBeforeTheServer) {
    const std::string password = "a};Integrated Security=SSPI";
    server = dbtest::StartTdsServer(password);
    auto database = Database(password);
    EXPECT_THROW(database->Open(), core::EOleException);
    EXPECT_FALSE(database->Connected());
    EXPECT_TRUE(dbtest::Logins(*server).empty());
}

}  // namespace
