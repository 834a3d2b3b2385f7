// The password flow that the window and the terminal share, without either:
// which server names it tries (registry first, then mssql.conf), the
// confirmation that sends nothing when it fails, and the reason a failure
// gives for each way a server refuses, against the TDS test server through
// the real FreeTDS driver.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RegHiveText.h"
#include "ScopedEnv.h"
#include "ScratchDir.h"
#include "ServerEvents.h"
#include "app/PasswordFlow.h"
#include "db/MSDataSets.h"
#include "platform/core/Classes.h"
#include "tools/tdsserver/TdsServer.h"

namespace {

using tdsserver::Event;
using tdsserver::TdsServer;

const std::string kSaPassword = "Right-1";

//! The front end as a test script: answers the confirmation from a queue
//! (the new password itself when empty), records what it is told.
class ScriptedUser : public app::IPasswordFlowUser {
public:
    std::optional<std::string> ConfirmNewPassword() override {
        ++confirmations;
        if (answers.empty()) return typedNew;
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void ConfirmationMismatch() override { ++mismatches; }
    void ShowResult(bool succeeded, const std::string& text) override { results.push_back({succeeded, text}); }

    struct Result {
        bool succeeded;
        std::string text;
        bool operator==(const Result&) const = default;
    };
    std::string typedNew;
    std::deque<std::optional<std::string>> answers;
    int confirmations = 0;
    int mismatches = 0;
    std::vector<Result> results;
};

//! A TCP socket bound to a free loopback port. Not listening, it refuses
//! every connection; listening, it never accepts one, so the system makes
//! the connection and then nobody answers the client's first packet.
class LoopbackSocket {
public:
    explicit LoopbackSocket(bool listening) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (listening) ::listen(fd_, 16);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackSocket() { ::close(fd_); }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;
    std::uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Each test has its own hive and mssql.conf (both missing until written),
// nothing reachable until it starts a server, and the database and query
// as the stored form describes them.
class PasswordFlow : public ::testing::Test {
protected:
    void SetUp() override {
        database_.reset(new db::TMSDatabase(nullptr));
        query_.reset(new db::TMSQuery(nullptr));
        app::LoadStoredDatabase(*database_, *query_);
        flow_ = std::make_unique<app::TPasswordFlow>(*database_, *query_);
    }

    void StartServer(TdsServer::Options options = {}) {
        options.saPassword = kSaPassword;
        server_ = std::make_unique<TdsServer>(options);
        server_->Start();
        ReachPort(server_->Port());
    }
    void ReachPort(std::uint16_t port) {
        serverPort_.reset();
        serverPort_.emplace("TARVO_SQLSERVER_PORT", std::to_string(port));
    }
    void WriteConf(const std::string& text) { std::ofstream(scratch_.File("mssql.conf")) << text; }
    void WriteInstalledInstances(const std::vector<std::string>& names) {
        std::ofstream(scratch_.File("registry.reg"), std::ios::binary) << reghive::InstalledInstancesHive(names);
    }

    std::vector<Event> OfKind(Event::Kind kind) const { return EventsOfKind(*server_, kind); }

    ScratchDir scratch_;
    ScopedEnv registry_{"TARVO_REGISTRY", scratch_.File("registry.reg")};
    ScopedEnv conf_{"TARVO_MSSQL_CONF", scratch_.File("mssql.conf")};
    ScopedEnv browserPort_{"TARVO_SQLBROWSER_PORT", "1"};
    std::optional<ScopedEnv> serverPort_{std::in_place, "TARVO_SQLSERVER_PORT", "1"};
    std::unique_ptr<TdsServer> server_;
    core::ComponentPtr<db::TMSDatabase> database_;
    core::ComponentPtr<db::TMSQuery> query_;
    std::unique_ptr<app::TPasswordFlow> flow_;
    ScriptedUser user_;
};

TEST_F(PasswordFlow, ServerNamesFromTheRegistryThenMssqlConf) {
    struct Case {
        const char* what;
        std::optional<std::vector<std::string>> installed;  // nullopt: no hive
        std::optional<std::string> conf;  // nullopt: no mssql.conf
        std::vector<std::string> names;
    };
    const std::vector<std::string> plain = {".", "127.0.0.1", "(local)"};
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, plain},
        {"a port in mssql.conf",
         std::nullopt,
         "[network]\ntcpport = 14330\n",
         {".,14330", "127.0.0.1,14330", "(local),14330"}},
        {"an address of this machine's own and a port",
         std::nullopt,
         "[network]\nipaddress = 10.1.2.3\ntcpport = 1500\n",
         {".,1500", "127.0.0.1,1500", "(local),1500", "10.1.2.3,1500"}},
        {"an address without a port",
         std::nullopt,
         "[network]\nipaddress = fd00::5\n",
         {".", "127.0.0.1", "(local)", "fd00::5"}},
        {"every address", std::nullopt, "[network]\nipaddress = 0.0.0.0\n", plain},
        {"the loopback address",
         std::nullopt,
         "[network]\nipaddress = 127.0.0.1\ntcpport = 1500\n",
         {".,1500", "127.0.0.1,1500", "(local),1500"}},
        {"a faulty mssql.conf counts as none", std::nullopt, "[network]\ntcpport = 1500\njunk\n", plain},
        {"a named instance in the registry comes first",
         std::vector<std::string>{"SQLEXPRESS"},
         "[network]\ntcpport = 1500\nipaddress = 10.1.2.3\n",
         {".\\SQLEXPRESS", "127.0.0.1\\SQLEXPRESS", "(local)\\SQLEXPRESS"}},
        {"the default instance in the registry leaves mssql.conf its say",
         std::vector<std::string>{"MSSQLSERVER"},
         "[network]\ntcpport = 1500\n",
         {".,1500", "127.0.0.1,1500", "(local),1500"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(scratch_.File("registry.reg"));
        std::filesystem::remove(scratch_.File("mssql.conf"));
        if (c.installed) WriteInstalledInstances(*c.installed);
        if (c.conf) WriteConf(*c.conf);
        EXPECT_EQ(app::TPasswordFlow::LocalServerNames(), c.names);
    }
}

// SQL Server on Linux on a port of its own: only mssql.conf says where.
TEST_F(PasswordFlow, FindsTheDefaultInstanceOnThePortOfMssqlConf) {
    StartServer();
    ReachPort(1);
    WriteConf("[network]\ntcpport = " + std::to_string(server_->Port()) + "\n");
    ASSERT_TRUE(flow_->ConnectServer(false, kSaPassword)) << flow_->LoginFailureReason();
    EXPECT_EQ(database_->Params().Values("Server Name"), ".," + std::to_string(server_->Port()));
    EXPECT_EQ(flow_->LoginFailureReason(), "");
    ASSERT_EQ(OfKind(Event::Kind::Login).size(), 1u);
    EXPECT_TRUE(OfKind(Event::Kind::Login)[0].success);
}

// The failure box's second line for each way a login is refused: the
// server's own message. Nothing is sent after the refused logins.
TEST_F(PasswordFlow, ARefusedLoginGivesTheServersMessage) {
    struct Case {
        const char* what;
        std::int32_t refusal;  // 0: the server's own answer to a wrong password
    };
    const Case cases[] = {
        {"wrong password", 0},         {"integrated security only", 18452}, {"account disabled", 18470},
        {"account locked out", 18486}, {"password expired", 18487},         {"password must be changed", 18488},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TdsServer::Options options;
        if (c.refusal != 0) options.refuseLogin = TdsServer::StandardRefusal(c.refusal, "sa");
        StartServer(options);
        user_ = ScriptedUser{};
        user_.typedNew = "New-3";
        const std::string old = c.refusal == 0 ? "Wrong-2" : kSaPassword;

        EXPECT_EQ(flow_->ChangePassword(user_, old, "New-3"), app::TChangeOutcome::Failed);

        const std::string reason = TdsServer::StandardRefusal(c.refusal == 0 ? 18456 : c.refusal, "sa").text;
        EXPECT_EQ(flow_->LoginFailureReason(), reason);
        EXPECT_EQ(user_.results, (std::vector<ScriptedUser::Result>{{false, "更改sa密码失败。\n" + reason}}));
        EXPECT_EQ(OfKind(Event::Kind::Login).size(), 3u);
        EXPECT_TRUE(OfKind(Event::Kind::Batch).empty());
        EXPECT_EQ(server_->Password("sa"), kSaPassword);
        EXPECT_FALSE(database_->Connected());
        server_.reset();
    }
}

// Nothing to log in to: the reason names the address the names led to, as
// the environment or mssql.conf gave its port.
TEST_F(PasswordFlow, NothingListeningNamesTheAddress) {
    const LoopbackSocket refusing(false);
    const std::uint16_t port = refusing.Port();
    struct Case {
        const char* what;
        std::uint16_t environmentPort;
        std::optional<std::uint16_t> confPort;
    };
    const Case cases[] = {
        {"the default port", port, std::nullopt},
        {"the port of mssql.conf", 1, port},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReachPort(c.environmentPort);
        std::filesystem::remove(scratch_.File("mssql.conf"));
        if (c.confPort) WriteConf("[network]\ntcpport=" + std::to_string(*c.confPort) + "\n");
        user_ = ScriptedUser{};
        user_.typedNew = "New-3";
        EXPECT_EQ(flow_->ChangePassword(user_, kSaPassword, "New-3"), app::TChangeOutcome::Failed);
        const std::string reason = "127.0.0.1:" + std::to_string(port) + " 上没有服务在监听";
        EXPECT_EQ(user_.results, (std::vector<ScriptedUser::Result>{{false, "更改sa密码失败。\n" + reason}}));
    }
}

// A named instance the browser does not know: the reason names the
// instance the names led to.
TEST_F(PasswordFlow, AnInstanceTheBrowserDoesNotKnowIsNamed) {
    TdsServer::Options options;
    options.browser = true;
    options.instanceName = "OTHER";
    StartServer(options);
    ScopedEnv browser("TARVO_SQLBROWSER_PORT", std::to_string(server_->BrowserPort()));
    WriteInstalledInstances({"SQLEXPRESS"});
    // The browser stays silent about an instance it does not know, so each
    // name waits out its login time-out.
    database_->Params().SetValue("ConnectionTimeout", "1");
    user_.typedNew = "New-3";
    EXPECT_EQ(flow_->ChangePassword(user_, kSaPassword, "New-3"), app::TChangeOutcome::Failed);
    ASSERT_EQ(user_.results.size(), 1u);
    EXPECT_EQ(
        user_.results[0].text.rfind("更改sa密码失败。\nSQL Server instance '127.0.0.1\\SQLEXPRESS' cannot be found", 0),
        0u)
        << user_.results[0].text;
    EXPECT_TRUE(OfKind(Event::Kind::Login).empty());
}

TEST_F(PasswordFlow, AServerThatNeverAnswersGivesTheTimeOut) {
    const LoopbackSocket silent(true);
    ReachPort(silent.Port());
    database_->Params().SetValue("ConnectionTimeout", "1");
    user_.typedNew = "New-3";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(flow_->ChangePassword(user_, kSaPassword, "New-3"), app::TChangeOutcome::Failed);
    EXPECT_EQ(user_.results, (std::vector<ScriptedUser::Result>{{false, "更改sa密码失败。\n服务器在 1 秒内没有应答"}}));
    // Each of the three names waited its second, no longer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
}

// The statement is refused after a good login: the server's text is the
// reason, the password stays, the database is left closed and not opened
// again.
TEST_F(PasswordFlow, ARefusedStatementGivesTheServersText) {
    std::vector<std::pair<std::string, TdsServer::Options>> cases;
    for (std::int32_t number = 15114; number <= 15119; ++number) {
        TdsServer::Options options;
        options.refusePasswordChange = TdsServer::StandardRefusal(number, "sa");
        cases.emplace_back(options.refusePasswordChange->text, options);
    }
    TdsServer::Options rejecting;
    rejecting.rejectBatchesWithError = 50123;
    cases.emplace_back("The test server rejects every batch (error 50123).", rejecting);
    for (const auto& [reason, options] : cases) {
        SCOPED_TRACE(reason);
        StartServer(options);
        user_ = ScriptedUser{};
        // A statement of its own each time, so the query looks at it afresh.
        user_.typedNew = "x" + std::to_string(server_->Port());
        EXPECT_EQ(flow_->ChangePassword(user_, kSaPassword, user_.typedNew), app::TChangeOutcome::Failed);
        EXPECT_EQ(user_.results, (std::vector<ScriptedUser::Result>{{false, "更改sa密码失败。\n" + reason}}));
        EXPECT_EQ(server_->Password("sa"), kSaPassword);
        EXPECT_FALSE(database_->Connected());
        EXPECT_EQ(OfKind(Event::Kind::Login).size(), 2u);  // the flow's and the query's, no fresh one
        EXPECT_EQ(OfKind(Event::Kind::Batch).size(), 1u);
        server_.reset();
    }
}

// The confirmation comes before anything else: a mismatch or a cancel
// leaves the server untouched, not even logged in to.
TEST_F(PasswordFlow, ConfirmationThatFailsSendsNothing) {
    StartServer();
    user_.typedNew = "New-3";
    user_.answers = {std::string("New-4"), std::nullopt, std::string("new-3"), std::string("New-3 ")};
    EXPECT_EQ(flow_->ChangePassword(user_, kSaPassword, "New-3"), app::TChangeOutcome::Mismatch);
    EXPECT_EQ(flow_->ChangePassword(user_, kSaPassword, "New-3"), app::TChangeOutcome::Cancelled);
    EXPECT_EQ(flow_->ChangePassword(user_, kSaPassword, "New-3"), app::TChangeOutcome::Mismatch);
    EXPECT_EQ(flow_->ChangePassword(user_, kSaPassword, "New-3"), app::TChangeOutcome::Mismatch);
    EXPECT_EQ(user_.mismatches, 3);
    EXPECT_TRUE(user_.results.empty());
    EXPECT_TRUE(server_->Events().empty());

    // Then typed the same twice: one login, the query's, one batch, the fresh login.
    EXPECT_EQ(flow_->ChangePassword(user_, kSaPassword, "New-3"), app::TChangeOutcome::Changed);
    EXPECT_EQ(user_.confirmations, 5);
    EXPECT_EQ(user_.results, (std::vector<ScriptedUser::Result>{{true, "更改sa密码成功。"}}));
    EXPECT_EQ(OfKind(Event::Kind::Batch).size(), 1u);
    EXPECT_EQ(OfKind(Event::Kind::Login).size(), 3u);
    EXPECT_EQ(server_->Password("sa"), "New-3");
    EXPECT_TRUE(database_->Connected());
}

}  // namespace
