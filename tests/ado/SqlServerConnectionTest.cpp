// The SQLOLEDB provider through the real FreeTDS driver against the TDS test server.
#include "EventRecorder.h"

#include "platform/ado/AdoConsts.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionString.h"
#include "platform/core/Exceptions.h"
#include "tools/tdsserver/TdsServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>

namespace {

using namespace ado;
using core::WideString;
using tdsserver::Event;
using tdsserver::TdsServer;

//! Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The previous value is saved before it is overwritten, so the destructor can restore it.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // A variable that had no value before is removed rather than set to empty.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is stored, so the name must outlive the object. Every caller here passes a
    // string literal.
    const char* name_;
    std::optional<std::string> old_;
};

class SqlServerConnection : public ::testing::Test {
protected:
    void StartServer(const std::string& saPassword, bool browser = false) {
        TdsServer::Options o;
        o.saPassword = saPassword;
        o.browser = browser;
        o.instanceName = "TARVOTEST";
        // Order matters here. The old env scopes are reset before the new ones are made. Assigning
        // directly would build the new ScopedEnv first and then run the old destructor, which
        // would write back the previous value over the new port.
        server_.reset();
        browserPort_.reset();
        port_.reset();
        server_ = std::make_unique<TdsServer>(o);
        server_->Start();
        // The local names used in these tests carry no port, so this variable is what leads them
        // to the test server's port.
        port_ = std::make_unique<ScopedEnv>("TARVO_SQLSERVER_PORT", std::to_string(server_->Port()));
        if (browser)
            browserPort_ = std::make_unique<ScopedEnv>("TARVO_SQLBROWSER_PORT", std::to_string(server_->BrowserPort()));
    }

    //! The connection string the database component builds.
    static WideString Local(const std::string& dataSource, const std::string& password) {
        // Both the data source and the password go through QuoteConnectionValue, so ';', braces
        // and quotes inside them cannot split the string.
        return core::Utf8ToWide("Provider=SQLOLEDB.1;Data Source=" + QuoteConnectionValue(dataSource) +
                                ";Initial Catalog=\"master\";User ID=\"sa\";Password=" +
                                QuoteConnectionValue(password) + ";Persist Security Info=True");
    }

    std::vector<Event> Logins() const {
        std::vector<Event> out;
        for (const auto& e : server_->Events())
            if (e.kind == Event::Kind::Login) out.push_back(e);
        return out;
    }

    std::unique_ptr<TdsServer> server_;
    std::unique_ptr<ScopedEnv> port_, browserPort_;
};

// The password logs in, and the open connection's string reports it only
// when Persist Security Info asks for it (ADO's default is no).
TEST_F(SqlServerConnection, AnOpenConnectionReportsThePasswordOnlyWhenPersisted) {
    struct Case {
        const char* persist;
        bool kept;
    };
    // With no Persist Security Info setting, the password is hidden, the same as with False.
    const Case cases[] = {{"", false}, {";Persist Security Info=False", false}, {";Persist Security Info=True", true}};
    // The password holds ';' and braces, so it only logs in if the quoting keeps it whole.
    const std::string password = "Wiped-7;{x}";
    StartServer(password);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.persist);
        // Events are cleared for each case, so Logins sees exactly this case's one login.
        server_->ClearEvents();
        Connection connection;
        connection.Open(core::Utf8ToWide(
            "Provider=SQLOLEDB.1;Data Source=.;User ID=sa;Password=" + QuoteConnectionValue(password) + c.persist));
        ASSERT_EQ(Logins().size(), 1u);
        EXPECT_TRUE(Logins()[0].passwordMatched);
        const std::string shown = core::WideToUtf8(connection.ConnectionString());
        EXPECT_NE(shown.find("Data Source"), std::string::npos) << shown;
        EXPECT_EQ(shown.find(password) != std::string::npos, c.kept) << shown;
    }
}

TEST_F(SqlServerConnection, OpensAndReportsTheLogin) {
    StartServer("Secret1");
    Connection c;
    EventRecorder sink;
    Advised advised(c, sink);
    c.Open(Local(".", "Secret1"));
    EXPECT_EQ(c.State(), adStateOpen);
    EXPECT_EQ(c.Provider(), u"SQLOLEDB.1");
    EXPECT_EQ(c.DefaultDatabase(), u"master");
    // NOTE: FreeTDS keeps the login's 5701/5703 context messages to itself,
    // so a FreeTDS open leaves Errors empty and fires no InfoMessage.
    EXPECT_EQ(c.Errors()->Count(), 0);
    // A successful open fires exactly WillConnect and then ConnectComplete, with status OK.
    ASSERT_EQ(sink.Names(), (std::vector<std::string>{"WillConnect", "ConnectComplete"}));
    EXPECT_EQ(sink.entries[1].status, adStatusOK);
    const std::string shown = core::WideToUtf8(c.ConnectionString());
    EXPECT_EQ(shown.rfind("Provider=SQLOLEDB.1;", 0), 0u) << shown;

    const auto logins = Logins();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_TRUE(logins[0].success);
    EXPECT_EQ(logins[0].user, "sa");
    EXPECT_EQ(logins[0].database, "master");
    EXPECT_EQ(logins[0].clientTdsVersion, 0x74000004u);
}

TEST_F(SqlServerConnection, WrongPasswordSurfacesTheServersText) {
    StartServer("Right");
    Connection c;
    try {
        c.Open(Local("(local)", "Wrong"));
        FAIL() << "opened";
    } catch (const core::EOleException& e) {
        EXPECT_NE(e.Message().find("Login failed for user 'sa'."), std::string::npos) << e.Message();
        bool native18456 = false;
        // Any error record with native error 18456 counts. The same number must also appear in the
        // connection's Errors collection.
        for (const auto& r : e.Records()) native18456 = native18456 || r.nativeError == 18456;
        EXPECT_TRUE(native18456);
        bool inErrors = false;
        for (const auto& item : c.Errors()->Items()) inErrors = inErrors || item->NativeError() == 18456;
        EXPECT_TRUE(inErrors);
    }
    EXPECT_EQ(c.State(), adStateClosed);
}

// Whatever characters a password holds, the server receives exactly it:
// the login succeeds only with the very password the server keeps.
TEST_F(SqlServerConnection, HostilePasswordsReachTheServerAsTyped) {
    struct Case {
        std::string password;
        bool refused;  //!< FreeTDS cannot take it unchanged: refused before the driver
    };
    // Each refused password contains '}' directly followed by ';'. Those are expected to fail with
    // adErrInvalidArgument before any login reaches the server. Every other password must log in
    // with a match.
    const Case cases[] = {
        {"p;w", false},      {"p}w", false},    {"}pw", false},         {"p{w", false},        {"{pw", false},
        {"p=w", false},      {"p'w", false},    {"p\"w", false},        {"a;PWD=evil", false}, {"x;UID=other;", false},
        {" spaced ", false}, {"\"';={", false}, {"中文密码", false},    {"a;b}", false},       {"{x}", false},
        {"{a}}b}", false},   {" }", false},     {"x};UID=other", true}, {"};", true},          {"{a};b}", true},
    };
    for (const auto& k : cases) {
        // The server is restarted with each case's password, so a match proves the password
        // arrived unchanged.
        StartServer(k.password);
        Connection c;
        try {
            c.Open(Local(".", k.password));
            EXPECT_FALSE(k.refused) << k.password;
        } catch (const core::EOleException& e) {
            EXPECT_TRUE(k.refused) << k.password << ": " << e.Message();
            EXPECT_EQ(e.ErrorCode(), adErrInvalidArgument) << k.password;
            EXPECT_TRUE(Logins().empty()) << k.password;
            // Refused cases stop here, because there is no login to inspect.
            continue;
        }
        const auto logins = Logins();
        ASSERT_EQ(logins.size(), 1u) << k.password;
        EXPECT_TRUE(logins[0].passwordMatched) << k.password;
        EXPECT_EQ(logins[0].user, "sa") << k.password;
        EXPECT_EQ(logins[0].database, "master") << k.password;
    }
}

TEST_F(SqlServerConnection, ExplicitPortAndLocalNames) {
    StartServer("pw");
    // The same server is reached under four local names and once with an explicit "host,port" data
    // source.
    const std::string sources[] = {".", "(local)", "localhost", "127.0.0.1," + std::to_string(server_->Port()),
                                   "tcp:(local)"};
    for (const auto& source : sources) {
        Connection c;
        c.Open(Local(source, "pw"));
        EXPECT_EQ(c.State(), adStateOpen) << source;
    }
}

TEST_F(SqlServerConnection, NamedInstanceThroughTheBrowser) {
    StartServer("pw", true);
    ::unsetenv("TARVO_SQLSERVER_PORT");  // only the browser's answer can lead to the server
    Connection c;
    c.Open(Local(".\\TARVOTEST", "pw"));
    EXPECT_EQ(c.State(), adStateOpen);
    bool asked = false;
    // The browser must have been asked for TARVOTEST by name.
    for (const auto& e : server_->Events()) asked = asked || (e.kind == Event::Kind::Browser && e.text == "TARVOTEST");
    EXPECT_TRUE(asked);
}

TEST_F(SqlServerConnection, AbsentInstanceFailsWithinTheTimeoutNamingIt) {
    StartServer("pw", true);
    Connection c;
    // With a 2-second connection timeout, the failure must arrive in under 3.5 seconds. It leaves
    // exactly one error that names the instance.
    c.SetConnectionTimeout(2);
    const auto start = std::chrono::steady_clock::now();
    try {
        c.Open(Local(".\\NOSUCH", "pw"));
        FAIL() << "opened";
    } catch (const core::EOleException& e) {
        EXPECT_NE(e.Message().find("NOSUCH"), std::string::npos) << e.Message();
        ASSERT_FALSE(e.Records().empty());
        EXPECT_EQ(e.Records()[0].sqlState, "08001");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3500));
    EXPECT_EQ(c.State(), adStateClosed);
    ASSERT_EQ(c.Errors()->Count(), 1);
    EXPECT_NE(c.Errors()->Item(0)->Description().find("NOSUCH"), std::string::npos);
}

TEST_F(SqlServerConnection, NothingListeningFailsFast) {
    StartServer("pw");
    const auto port = server_->Port();
    server_.reset();  // the port is closed now
    Connection c;
    const auto start = std::chrono::steady_clock::now();
    // The test expects the failure within 5 seconds rather than a long wait, and the connection
    // stays closed.
    EXPECT_THROW(c.Open(Local("127.0.0.1," + std::to_string(port), "pw")), core::EOleException);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(c.State(), adStateClosed);
}

}  // namespace
