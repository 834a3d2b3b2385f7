/*
 * Tests db::TMSConnection, the component that wraps an ADO connection. They cover its defaults,
 * the ADO object factory, event order, the idle rule, deferred opening while loading, and user
 * names read from connection strings. Logins are checked against a local TDS test server, a port
 * with no listener, an optional PostgreSQL DSN and SQLite files. NewConnection builds most
 * connections with the login prompt off. Tests that turn the prompt on first install a
 * ScriptedAppServices through ScopedAppServices, so that its queued answers stand in for the
 * dialog.
 */
#include "db/MSDB.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "DbTestSupport.h"
#include "TestEnv.h"
#include "platform/ado/AdoObjects.h"
#include "platform/ado/ConnectionString.h"
#include "platform/core/AppServices.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataSet.h"

namespace {

using dbtest::ScratchDir;
using Log = std::vector<std::string>;

// Converts UTF-8 test text into the wide strings that the connection API takes and returns.
std::u16string W(const std::string& s) { return core::Utf8ToWide(s); }

//! A connection for tests that would otherwise ask the (headless) login dialog.
std::unique_ptr<db::TMSConnection> NewConnection(const std::string& connectionString, bool loginPrompt = false) {
    auto connection = std::make_unique<db::TMSConnection>(nullptr);
    // Tests pass true only when a scripted login answer is queued; with false, Open uses the
    // credentials in the string as they stand.
    connection->SetLoginPrompt(loginPrompt);
    connection->SetConnectionString(W(connectionString));
    return connection;
}

std::string TdsConnectionString(std::uint16_t port, const std::string& user, const std::string& password) {
    return "Provider=SQLOLEDB.1;Data Source=\"127.0.0.1," + std::to_string(port) + "\";User ID=" + user +
        ";Password=" + ado::QuoteConnectionValue(password) + ";Persist Security Info=True";
}

//! A loopback port on which nothing listens (bound once, then released).
std::uint16_t DeadPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Value-initialising leaves sin_port at 0, so bind asks the system for any free loopback port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port comes back in network byte order and is converted for callers.
    return ntohs(address.sin_port);
}

//! A dataset registered with a connection; "active" is all the idle rule asks.
class ClientDataSet : public data::TDataSet {
public:
    ClientDataSet() : TDataSet(nullptr) {}

protected:
    // Opening and closing do nothing because the idle rule only looks at whether a registered
    // dataset is active, not at any data.
    void InternalOpen() override {}
    void InternalClose() override {}
};

TEST(MSConnection, Defaults) {
    db::TMSConnection connection(nullptr);
    EXPECT_TRUE(connection.KeepConnection());
    EXPECT_TRUE(connection.LoginPrompt());
    EXPECT_EQ(connection.CursorLocation(), db::clUseClient);
    // The client cursor location is already set on the wrapped ADO connection at construction, not
    // just on the component.
    EXPECT_EQ(connection.AdoConnection()->CursorLocation(), ado::adUseClient);
    EXPECT_EQ(connection.AdoConnection()->CommandTimeout(), 0);
    EXPECT_EQ(connection.Mode(), db::cmUnknown);
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(connection.TransactionLevel(), 0);
    EXPECT_EQ(connection.CommandCount(), 0);
}

TEST(MSConnection, CreateADOObject) {
    // A known class id yields an ado::Connection; an unknown GUID must raise core::Exception
    // carrying the component's fixed message.
    EXPECT_NE(std::dynamic_pointer_cast<ado::Connection>(db::CreateADOObject(ado::CLSID_Connection)), nullptr);
    try {
        db::CreateADOObject(ado::Guid::Parse("{12345678-1234-1234-1234-123456789ABC}"));
        FAIL() << "an unknown class must raise";
    } catch (const core::Exception& e) {
        EXPECT_EQ(e.Message(), "创建对象错误。请检验 Microsoft Data Access Components 2.1 或更高版本是否已经安装");
    }
}

TEST(MSConnection, OpenAndCloseFireTheEventsInOrder) {
    Log log;
    auto connection = NewConnection(dbtest::SqliteConnectionString(":memory:"));
    connection->BeforeConnect = [&](core::TObject*) { log.push_back("BeforeConnect"); };
    connection->AfterConnect = [&](core::TObject*) { log.push_back("AfterConnect"); };
    connection->BeforeDisconnect = [&](core::TObject*) { log.push_back("BeforeDisconnect"); };
    connection->AfterDisconnect = [&](core::TObject*) { log.push_back("AfterDisconnect"); };
    // WillConnect gets the connection string by reference along with the default option and
    // status; finding SQLite3 in it shows that the component's own string is passed.
    connection->OnWillConnect = [&](db::TMSConnection* c, core::WideString& cs, core::WideString&, core::WideString&,
                                    db::TConnectOption& option, db::TEventStatus& status) {
        EXPECT_EQ(c, connection.get());
        EXPECT_EQ(option, db::coConnectUnspecified);
        EXPECT_EQ(status, db::esOK);
        EXPECT_NE(core::WideToUtf8(cs).find("SQLite3"), std::string::npos);
        log.push_back("WillConnect");
    };
    connection->OnConnectComplete = [&](db::TMSConnection*, const ado::Error* error, db::TEventStatus& status) {
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(status, db::esOK);
        log.push_back("ConnectComplete");
    };
    connection->OnDisconnect = [&](db::TMSConnection*, db::TEventStatus& status) {
        EXPECT_EQ(status, db::esOK);
        log.push_back("Disconnect");
    };

    connection->Open();
    EXPECT_TRUE(connection->Connected());
    connection->Close();
    EXPECT_FALSE(connection->Connected());
    // The ADO-level WillConnect/ConnectComplete pair fires inside BeforeConnect/AfterConnect, and
    // Disconnect fires inside BeforeDisconnect/AfterDisconnect.
    EXPECT_EQ(log,
              (Log{"BeforeConnect", "WillConnect", "ConnectComplete", "AfterConnect", "BeforeDisconnect", "Disconnect",
                   "AfterDisconnect"}));
}

TEST(MSConnection, AHandlerThatRaisesDoesNotStopTheOpen) {
    auto connection = NewConnection(dbtest::SqliteConnectionString(":memory:"));
    connection->OnConnectComplete = [](db::TMSConnection*, const ado::Error*, db::TEventStatus&) {
        throw core::Exception("handler failed");
    };
    // An exception thrown by OnConnectComplete is not propagated out of Open, and the connection
    // stays open.
    EXPECT_NO_THROW(connection->Open());
    EXPECT_TRUE(connection->Connected());
}

TEST(MSConnection, IdleRule) {
    auto connection = NewConnection(dbtest::SqliteConnectionString(":memory:"));
    connection->Open();
    // CloseIfIdle closes only when KeepConnection is off, no transaction is open and no registered
    // dataset is active; each block below holds one of these open.
    connection->CloseIfIdle();
    EXPECT_TRUE(connection->Connected()) << "KeepConnection holds it open";
    // The setter applies the idle rule itself, so the open connection closes at once.
    connection->SetKeepConnection(false);
    EXPECT_FALSE(connection->Connected()) << "changing KeepConnection runs the idle rule";

    connection->Open();
    connection->BeginTrans();
    EXPECT_TRUE(connection->InTransaction());
    connection->CloseIfIdle();
    EXPECT_TRUE(connection->Connected()) << "an open transaction holds it open";
    // Ending the last transaction applies the idle rule again, since KeepConnection is still
    // false.
    connection->CommitTrans();
    EXPECT_FALSE(connection->Connected()) << "closes once the transaction ends";

    connection->Open();
    connection->BeginTrans();
    connection->RollbackTrans();
    EXPECT_EQ(connection->TransactionLevel(), 0);
    EXPECT_FALSE(connection->Connected());

    ClientDataSet dataSet;
    // Registering lets the idle rule see the dataset's active state.
    connection->RegisterClient(&dataSet);
    connection->Open();
    dataSet.Open();
    connection->CloseIfIdle();
    EXPECT_TRUE(connection->Connected()) << "an active dataset holds it open";
    dataSet.Close();
    connection->CloseIfIdle();
    EXPECT_FALSE(connection->Connected());
    // The dataset is destroyed before the connection, so it is unregistered while both still
    // exist.
    connection->UnRegisterClient(&dataSet);
}

TEST(MSConnection, AFailedOpenWhileLoadingGoesToTheApplication) {
    core::ScriptedAppServices app;
    core::ScopedAppServices scope(app);
    auto connection = NewConnection("Provider=NoSuch.Provider.1;");
    // While loading, SetConnected(true) only records the request; the open happens in EndLoad.
    core::BeginLoad(*connection);
    connection->SetConnected(true);
    // The open fails on the unknown provider, and EndLoad hands the exception to the application's
    // handler instead of throwing.
    EXPECT_NO_THROW(core::EndLoad(*connection));
    EXPECT_EQ(app.handledExceptions.size(), 1u);
    EXPECT_FALSE(connection->Connected());
}

TEST(MSConnection, ClosingRollsBackAnOpenTransaction) {
    // ADO refuses to close a connection inside a transaction, so the close
    // only succeeds when the component rolled back first.
    auto connection = NewConnection(dbtest::SqliteConnectionString(":memory:"));
    connection->Open();
    // BeginTrans returns the new nesting level, 1 for the first transaction.
    EXPECT_EQ(connection->BeginTrans(), 1);
    EXPECT_NO_THROW(connection->Close());
    EXPECT_FALSE(connection->Connected());
    EXPECT_EQ(connection->TransactionLevel(), 0);
}

TEST(MSConnection, UserNameFromConnectionString) {
    ScratchDir dir;
    // When the connection string names a data-link file with FILE NAME=, the user name is read
    // from the string stored in that file.
    const std::string udl = dbtest::WriteUdl(dir.File("login.udl"), "Provider=SQLOLEDB.1;User ID=udluser;Password=x");
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    // The key matches in any letter case and the value must end at a ';'. A 300-character name
    // counts as too far from its ';'. Quotes stay in the name, and a missing data-link file gives
    // an empty name rather than an error.
    const Case cases[] = {
        {"plain", "Provider=SQLOLEDB.1;User ID=sa;Password=x", "sa"},
        {"any letter case", "provider=x;user id=Bob;", "Bob"},
        {"quotes stay part of the name", R"(Provider=SQLOLEDB.1;User ID="sa";Password="")", "\"sa\""},
        {"no USER ID=", "Provider=SQLOLEDB.1;Password=x", ""},
        {"no ';' after the name", "Provider=SQLOLEDB.1;User ID=sa", ""},
        {"';' too far away", "User ID=" + std::string(300, 'u') + ";", ""},
        {"a data-link file", "FILE NAME=" + udl, "udluser"},
        {"a quoted data-link file name", "File Name=\"" + udl + "\"", "udluser"},
        {"a missing data-link file", "FILE NAME=" + dir.File("missing.udl"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db::TMSConnection::UserNameFromConnectionString(W(c.text)), c.expected) << c.what;
}

class MSConnectionTds : public ::testing::Test {
protected:
    // Each test gets a fresh server with no recorded logins, which accepts only kPassword.
    void SetUp() override { server = dbtest::StartTdsServer(kPassword); }
    static constexpr const char* kPassword = "Secr3t!";
    std::unique_ptr<tdsserver::TdsServer> server;
    core::ScriptedAppServices app;
};

TEST_F(MSConnectionTds, ConfirmedLoginPromptPassesTheTypedCredentials) {
    core::ScopedAppServices scope(app);
    // The answer reads as confirmed with user sa and the right password; it replaces the wrong
    // password in the connection string.
    app.loginAnswers.push_back({true, "sa", kPassword});
    auto connection = NewConnection(TdsConnectionString(server->Port(), "sa", "wrong"), true);
    connection->SetName("dbLogin");
    Log logins;
    connection->OnLogin = [&](core::TObject*, const std::string& user, const std::string& password) {
        logins.push_back(user + "/" + password);
    };

    connection->Open();
    EXPECT_TRUE(connection->Connected());
    ASSERT_EQ(app.logins.size(), 1u);
    // The dialog request shows the component name as the database name and the string's user name,
    // which stays editable.
    EXPECT_EQ(app.logins[0].databaseName, "dbLogin");
    EXPECT_EQ(app.logins[0].userName, "sa");
    EXPECT_TRUE(app.logins[0].userNameEditable);
    // OnLogin receives the credentials typed into the prompt, not the ones in the string.
    EXPECT_EQ(logins, (Log{std::string("sa/") + kPassword}));
    const auto seen = dbtest::Logins(*server);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].user, "sa");
    EXPECT_TRUE(seen[0].passwordMatched);
    EXPECT_TRUE(seen[0].success);
}

TEST_F(MSConnectionTds, CancelledLoginPromptFailsTheOpen) {
    core::ScopedAppServices scope(app);
    // A cancelled answer must stop the open before any traffic reaches the server.
    app.loginAnswers.push_back({false, "", ""});
    auto connection = NewConnection(TdsConnectionString(server->Port(), "sa", kPassword), true);
    try {
        connection->Open();
        FAIL() << "a cancelled login must fail the open";
    } catch (const core::EOleException& e) {
        EXPECT_EQ(e.ErrorCode(), ado::adErrOperationCancelled) << e.Message();
    }
    EXPECT_FALSE(connection->Connected());
    EXPECT_TRUE(dbtest::Logins(*server).empty()) << "nothing may reach the server";
}

TEST_F(MSConnectionTds, WrongPasswordSurfacesTheServerTextAndStaysClosed) {
    // With no prompt, the string's password goes straight to the server, and the server's
    // rejection text must reach the exception message.
    auto connection = NewConnection(TdsConnectionString(server->Port(), "sa", "not-it"));
    try {
        connection->Open();
        FAIL() << "a wrong password must fail";
    } catch (const core::EOleException& e) {
        EXPECT_NE(e.Message().find("Login failed for user 'sa'."), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(connection->Connected());
    const auto seen = dbtest::Logins(*server);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].passwordMatched);
}

TEST(MSConnection, NothingListeningFailsWithoutHanging) {
    auto connection = NewConnection(TdsConnectionString(DeadPort(), "sa", "x"));
    // A 3-second time-out must fail the open quickly, because nothing accepts on the dead port.
    connection->SetConnectionTimeout(3);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(connection->Open(), core::EOleException);
    // A guard against a hang, not a speed target: far above the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(connection->Connected());
}

TEST(MSConnection, OpensPostgreSql) {
    TARVO_REQUIRE_POSTGRES(dsn);
    // The DSN is used through the ODBC provider; the test opens and closes once to show that the
    // round trip works.
    auto connection = NewConnection("Provider=MSDASQL;" + dsn);
    connection->Open();
    EXPECT_TRUE(connection->Connected());
    connection->Close();
    EXPECT_FALSE(connection->Connected());
}

TEST(MSConnection, ErrorsHoldAPostgreSqlNoticeOfTheOpen) {
    TARVO_REQUIRE_POSTGRES(dsn);
    // The driver runs ConnSettings right after connecting; its notice is an
    // informational record of the open.
    auto connection =
        NewConnection("Provider=MSDASQL;" + dsn + "ConnSettings={DO $$BEGIN RAISE NOTICE 'tarvo notice'; END$$;};");
    std::vector<std::string> infos;
    // Each InfoMessage reports the first error record with esOK status; one call is expected for
    // the one notice.
    connection->OnInfoMessage = [&](db::TMSConnection*, const ado::Error* error, db::TEventStatus& status) {
        EXPECT_EQ(status, db::esOK);
        infos.push_back(error->Description());
    };
    connection->Open();
    EXPECT_EQ(infos.size(), 1u) << "the InfoMessage event hands the first record on";
    bool found = false;
    for (const auto& error : connection->Errors()->Items()) {
        if (error->Description().find("tarvo notice") != std::string::npos) {
            found = true;
            // A notice is informational, so its record carries error number 0.
            EXPECT_EQ(error->Number(), 0);
        }
    }
    EXPECT_TRUE(found) << "records: " << connection->Errors()->Count();
}

TEST(MSConnection, OpensSqliteFileThroughADataLinkFile) {
    ScratchDir dir;
    const std::string database = dir.File("data.db");
    // The data-link file points at a database file that does not exist yet, so its existence
    // afterwards shows that the open went through the file.
    const std::string udl = dbtest::WriteUdl(dir.File("sqlite.udl"), dbtest::SqliteConnectionString(database));
    auto connection = NewConnection("FILE NAME=" + udl);
    connection->Open();
    EXPECT_TRUE(connection->Connected());
    EXPECT_TRUE(std::filesystem::exists(database));
}

}  // namespace
