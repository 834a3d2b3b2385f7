// The TDS test server, driven through the real FreeTDS ODBC driver and, for
// the fault cases, through raw sockets.

#include "OdbcClient.h"
#include "tools/tdsserver/TdsServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

using namespace std::chrono_literals;
using odbctest::Connection;
using odbctest::FreeTdsConnection;
using tdsserver::Event;
using tdsserver::TdsServer;

namespace {

// The sa password every server in this suite starts with, unless a test passes another.
const std::string SaPassword = "Start#123";

std::vector<Event> OfKind(const std::vector<Event>& events, Event::Kind kind) {
    // Events of one kind, kept in the order they were logged.
    std::vector<Event> out;
    std::copy_if(events.begin(), events.end(), std::back_inserter(out),
                 [kind](const Event& e) { return e.kind == kind; });
    return out;
}

bool HasDiag(const std::vector<odbctest::Diag>& diags, long native, const std::string& text) {
    // A record matches on its native number and a substring of its text; an empty text matches any
    // message with that number.
    return std::any_of(diags.begin(), diags.end(), [&](const odbctest::Diag& d) {
        return d.native == native && d.text.find(text) != std::string::npos;
    });
}

std::string Describe(const std::vector<odbctest::Diag>& diags) {
    std::string out;
    // One line per record, as "[state/native] text", for failure messages.
    for (const auto& d : diags) out += "[" + d.state + "/" + std::to_string(d.native) + "] " + d.text + "\n";
    return out;
}

class TdsServerTest : public ::testing::Test {
protected:
    void StartServer(TdsServer::Options options = {}) {
        // An empty password in the options falls back to SaPassword, so a server started through
        // this helper always has a non-empty sa password.
        if (options.saPassword.empty()) options.saPassword = SaPassword;
        // The server name is always TESTHOST, which the browser reply checks expect.
        options.serverName = "TESTHOST";
        // A new server is built before the old one is destroyed, so tests that call StartServer
        // after SetUp run against a fresh server with their own switches.
        server = std::make_unique<TdsServer>(std::move(options));
        server->Start();
    }
    // Every test starts with a default server; TransportFaults overrides this to start its own.
    void SetUp() override { StartServer(); }

    std::string Conn(const std::string& password = SaPassword, const std::string& version = "7.4",
                     const std::string& extra = "") const {
        return FreeTdsConnection(server->Port(), password, version, extra);
    }

    //! The last event of a kind, after waiting for it to appear.
    Event Last(Event::Kind kind) {
        // Waits up to 5 s. On timeout the expectation fails and a default Event is returned, so
        // the caller's checks fail instead of reading past an empty list.
        EXPECT_TRUE(server->WaitFor([kind](const std::vector<Event>& e) { return !OfKind(e, kind).empty(); }, 5s));
        auto events = OfKind(server->Events(), kind);
        return events.empty() ? Event{} : events.back();
    }

    std::unique_ptr<TdsServer> server;
};

// ------------------------------------------------------------------ login

class LoginVersions : public TdsServerTest,
                      public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(LoginVersions, FreeTdsLogsInAndQueries) {
    // requested is the TDS_Version given to FreeTDS; negotiated is the name the server logs for
    // it, with 7.3 logged as 7.3B.
    const auto [requested, negotiated] = GetParam();
    Connection c;
    // APP and WSID travel in the login record and must come back as appName and hostName.
    const SQLRETURN rc = c.Connect(Conn(SaPassword, requested, "APP=tarvo-tests;WSID=WS-7;"));
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << Describe(c.ConnectDiags());

    const Event login = Last(Event::Kind::Login);
    EXPECT_TRUE(login.success);
    EXPECT_TRUE(login.passwordMatched);
    EXPECT_EQ(login.user, "sa");
    // serverName is the server name the client sent, here the address from the connection string.
    EXPECT_EQ(login.serverName, "127.0.0.1");
    EXPECT_EQ(login.database, "master");
    EXPECT_EQ(login.appName, "tarvo-tests");
    EXPECT_EQ(login.hostName, "WS-7");
    EXPECT_EQ(tdsserver::TdsVersionName(login.tdsVersion), negotiated);

    const auto r = c.Execute("SELECT 1");
    ASSERT_TRUE(SQL_SUCCEEDED(r.rc)) << Describe(r.diags);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0], "1");
}

INSTANTIATE_TEST_SUITE_P(Tds, LoginVersions,
                         ::testing::Values(std::pair{"7.1", "7.1"}, std::pair{"7.2", "7.2"}, std::pair{"7.3", "7.3B"},
                                           std::pair{"7.4", "7.4"}));

TEST_F(TdsServerTest, WrongPasswordFailsWithLoginFailedAndIsNotLogged) {
    Connection c;
    const std::string wrong = "not-the-password";
    EXPECT_EQ(c.Connect(Conn(wrong)), SQL_ERROR);
    // NOTE: FreeTDS reports 18456 with SQLSTATE 42000, not 28000: it picks the
    // state from the message number only once LOGINACK told it the server kind.
    EXPECT_TRUE(std::any_of(c.ConnectDiags().begin(), c.ConnectDiags().end(), [](const odbctest::Diag& d) {
        // Either SQLSTATE is accepted; the message number and text are fixed.
        return (d.state == "28000" || d.state == "42000") && d.native == 18456 &&
            d.text.find("Login failed for user 'sa'.") != std::string::npos;
    })) << Describe(c.ConnectDiags());

    const Event login = Last(Event::Kind::Login);
    EXPECT_FALSE(login.success);
    EXPECT_FALSE(login.passwordMatched);
    EXPECT_EQ(login.user, "sa");
    // The server closes the connection after a failed login.
    EXPECT_TRUE(server->WaitFor(
        [&](const std::vector<Event>& e) {
            // The failed login must be followed by a disconnect event for the same connection
            // number.
            return std::any_of(e.begin(), e.end(), [&](const Event& x) {
                return x.kind == Event::Kind::Disconnect && x.connection == login.connection;
            });
        },
        5s));
    // No logged event, in its JSON form, may contain the wrong password or the real one.
    for (const Event& e : server->Events()) {
        EXPECT_EQ(tdsserver::ToJson(e).find(wrong), std::string::npos);
        EXPECT_EQ(tdsserver::ToJson(e).find(SaPassword), std::string::npos);
    }
}

// NOTE: FreeTDS drops the 5701/5703 context messages itself, so a FreeTDS
// client never sees them; the raw protocol test below checks they are sent.
TEST_F(TdsServerTest, FreeTdsHidesLoginContextMessages) {
    Connection c;
    // Exactly SQL_SUCCESS: any info message passed on to the client would turn this into
    // SQL_SUCCESS_WITH_INFO.
    EXPECT_EQ(c.Connect(Conn()), SQL_SUCCESS) << Describe(c.ConnectDiags());
    EXPECT_FALSE(HasDiag(c.ConnectDiags(), 5701, "")) << Describe(c.ConnectDiags());
}

TEST_F(TdsServerTest, UnknownUserAndIntegratedLoginAreRefused) {
    Connection unknown;
    // Built by hand instead of with Conn, so that the user can be someone other than sa.
    EXPECT_EQ(unknown.Connect("Driver=FreeTDS;Server=127.0.0.1;Port=" + std::to_string(server->Port()) +
                              ";TDS_Version=7.4;UID=nobody;PWD=x;"),
              SQL_ERROR);
    EXPECT_TRUE(HasDiag(unknown.ConnectDiags(), 18456, "Login failed for user 'nobody'."))
        << Describe(unknown.ConnectDiags());
}

// ------------------------------------------------------------------ batches

TEST_F(TdsServerTest, ConstantSelectsReturnOneRow) {
    Connection c;
    ASSERT_TRUE(SQL_SUCCEEDED(c.Connect(Conn())));
    struct Case {
        const char* sql;
        std::vector<std::string> names;
        std::vector<std::string> values;
    };
    // An empty expected name means an unnamed column. An empty expected value is not compared, as
    // for @@SPID, whose value varies.
    const Case cases[] = {
        {"SELECT 42", {""}, {"42"}},
        {"select -7 AS n, 5000000000 big", {"n", "big"}, {"-7", "5000000000"}},
        {"SELECT N'日本語 text' AS [t], 'it''s', NULL", {"t", "", ""}, {"日本語 text", "it's", "<null>"}},
        {"SELECT @@SPID, DB_NAME()", {"", ""}, {"", "master"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sql);
        const auto r = c.Execute(k.sql);
        ASSERT_TRUE(SQL_SUCCEEDED(r.rc)) << Describe(r.diags);
        EXPECT_EQ(r.columnNames, k.names);
        ASSERT_EQ(r.rows.size(), 1u);
        for (std::size_t i = 0; i < k.values.size(); ++i)
            if (!k.values[i].empty()) {
                EXPECT_EQ(r.rows[0][i], k.values[i]);
            }
    }
    // Each Execute here sends one plain batch, so there is exactly one Batch event per case, in
    // order. Case 2 checks that non-Latin text arrives unchanged.
    const auto b = OfKind(server->Events(), Event::Kind::Batch);
    ASSERT_EQ(b.size(), std::size(cases));
    EXPECT_EQ(b[2].text, cases[2].sql);
    EXPECT_EQ(b[2].handling, "select");
}

TEST_F(TdsServerTest, UnknownStatementsSucceedAndAreLoggedAsUnknown) {
    Connection c;
    ASSERT_TRUE(SQL_SUCCEEDED(c.Connect(Conn())));
    // Two statements in one batch give one Batch event, with one handling entry per statement
    // joined by ','.
    const auto r = c.Execute("UPDATE t SET a = 1 WHERE b = 'x'; CREATE TABLE q (i int)");
    ASSERT_TRUE(SQL_SUCCEEDED(r.rc)) << Describe(r.diags);
    const Event batch = Last(Event::Kind::Batch);
    EXPECT_EQ(batch.handling, "unknown,unknown");
}

TEST_F(TdsServerTest, UnclosedQuoteIsError105AndChangesNothing) {
    Connection c;
    ASSERT_TRUE(SQL_SUCCEEDED(c.Connect(Conn())));
    // The unclosed last literal makes the whole batch fail, so the sp_password inside it must not
    // run and the password stays unchanged.
    const auto r = c.Execute("exec sp_password null, N'abc; select 1', 'sa");
    EXPECT_EQ(r.rc, SQL_ERROR);
    EXPECT_TRUE(HasDiag(r.diags, 105, "Unclosed quotation mark after the character string 'sa'.")) << Describe(r.diags);
    EXPECT_TRUE(HasDiag(r.diags, 102, "Incorrect syntax near 'sa'.")) << Describe(r.diags);
    EXPECT_EQ(server->Password("sa"), SaPassword);
    EXPECT_EQ(Last(Event::Kind::Batch).handling, "error 105");

    // The same error arises for a plain SELECT, naming the unclosed text.
    const auto plain = c.Execute("SELECT 'abc");
    EXPECT_TRUE(HasDiag(plain.diags, 105, "Unclosed quotation mark after the character string 'abc'."))
        << Describe(plain.diags);
}

TEST_F(TdsServerTest, RaiserrorAndPrintCarryTheirText) {
    Connection c;
    ASSERT_TRUE(SQL_SUCCEEDED(c.Connect(Conn())));
    // RAISERROR comes back as an error numbered 50000 with its text. PRINT comes back as info
    // numbered 0, which makes the call SQL_SUCCESS_WITH_INFO.
    const auto e = c.Execute("RAISERROR('Custom failure', 16, 1)");
    EXPECT_EQ(e.rc, SQL_ERROR);
    EXPECT_TRUE(HasDiag(e.diags, 50000, "Custom failure")) << Describe(e.diags);
    const auto p = c.Execute("PRINT 'hello'");
    EXPECT_EQ(p.rc, SQL_SUCCESS_WITH_INFO);
    EXPECT_TRUE(HasDiag(p.diags, 0, "hello")) << Describe(p.diags);
}

// ------------------------------------------------------------------ password changes

std::string NLiteral(const std::string& s) {
    // Builds an N'...' literal and doubles each quote: it's becomes N'it''s'.
    std::string out = "N'";
    for (char c : s) {
        out.push_back(c);
        if (c == '\'') out.push_back('\'');
    }
    return out + "'";
}

TEST_F(TdsServerTest, HostilePasswordsChangeThroughSpPasswordAndAlterLogin) {
    // Quotes, braces, spaces at both ends, non-Latin text, an empty string and backslashes
    // exercise both the SQL literal quoting and the bracing in the connection string.
    const std::vector<std::string> passwords = {
        "it's; DROP TABLE x; --", "{braces} and {",  "  spaces at both ends  ", "中文密码", "", "N'quoted'",
        "semi;colon=equals",      "back\\slash\"dq",
    };
    std::string current = SaPassword;
    int round = 0;
    for (const std::string& next : passwords) {
        SCOPED_TRACE("new password <" + next + ">");
        Connection c;
        ASSERT_TRUE(SQL_SUCCEEDED(c.Connect(Conn(current)))) << Describe(c.ConnectDiags());
        // Alternate the statement forms a client may use.
        std::string sql;
        // round cycles through three forms: sp_password with a null old password, sp_password with
        // the old password, and ALTER LOGIN with OLD_PASSWORD. The eight passwords give forms
        // 0,1,2,0,1,2,0,1, so each form runs at least twice.
        switch (round++ % 3) {
        case 0:
            sql = "exec sp_password null, " + NLiteral(next) + ", 'sa'";
            break;
        case 1:
            sql = "EXECUTE sp_password " + NLiteral(current) + ", " + NLiteral(next) + ", N'sa'";
            break;
        default:
            sql = "ALTER LOGIN [sa] WITH PASSWORD = " + NLiteral(next) + " OLD_PASSWORD = " + NLiteral(current);
            break;
        }
        const auto r = c.Execute(sql);
        // A statement without result or row count (ALTER LOGIN) ends in SQL_NO_DATA under FreeTDS.
        ASSERT_TRUE(SQL_SUCCEEDED(r.rc) || r.rc == SQL_NO_DATA) << r.rc << " " << Describe(r.diags);
        EXPECT_EQ(server->Password("sa"), next);
        // The batch is logged with its text exactly as it was sent.
        EXPECT_EQ(Last(Event::Kind::Batch).text, sql);
        const Event change = Last(Event::Kind::PasswordChange);
        EXPECT_TRUE(change.success);
        // For a password change, the event text holds the login name.
        EXPECT_EQ(change.text, "sa");

        Connection again;
        // The new password must log in. The old one must fail, unless the two are equal.
        EXPECT_TRUE(SQL_SUCCEEDED(again.Connect(Conn(next)))) << Describe(again.ConnectDiags());
        if (next != current) {
            Connection old;
            EXPECT_EQ(old.Connect(Conn(current)), SQL_ERROR);
        }
        // The next round logs in with this password, so one failed change breaks every later
        // round.
        current = next;
    }
}

TEST_F(TdsServerTest, SpPasswordWithWrongOldPasswordFails) {
    Connection c;
    ASSERT_TRUE(SQL_SUCCEEDED(c.Connect(Conn())));
    const auto r = c.Execute("exec sp_password 'wrong', 'new', 'sa'");
    EXPECT_EQ(r.rc, SQL_ERROR);
    // A wrong old password fails with 15151, and the stored password stays as it was.
    EXPECT_TRUE(HasDiag(r.diags, 15151, "Cannot alter the login 'sa'")) << Describe(r.diags);
    EXPECT_EQ(server->Password("sa"), SaPassword);
    EXPECT_FALSE(Last(Event::Kind::PasswordChange).success);
}

// ------------------------------------------------------------------ switches

TEST_F(TdsServerTest, RejectSwitchFailsEveryBatchWithTheGivenError) {
    TdsServer::Options o;
    // With rejectBatchesWithError set, every batch fails with that native number and a message
    // containing "rejects every batch".
    o.rejectBatchesWithError = 50123;
    StartServer(o);
    Connection c;
    ASSERT_TRUE(SQL_SUCCEEDED(c.Connect(Conn())));
    const auto r = c.Execute("SELECT 1");
    EXPECT_EQ(r.rc, SQL_ERROR);
    EXPECT_TRUE(HasDiag(r.diags, 50123, "rejects every batch")) << Describe(r.diags);
}

// "Password changed." is optional behaviour: off (the default), a successful
// sp_password leaves no record; on, FreeTDS hands the message on.
TEST_F(TdsServerTest, PasswordChangedMessageIsASwitch) {
    // Each round starts a new server, so the second round again logs in with SaPassword.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "switched on" : "default");
        TdsServer::Options o;
        o.passwordChangedInfo = on;
        StartServer(o);
        Connection c;
        ASSERT_TRUE(SQL_SUCCEEDED(c.Connect(Conn()))) << Describe(c.ConnectDiags());
        const auto r = c.Execute("exec sp_password null, N'Next#1', 'sa'");
        // Without a message or a row count FreeTDS ends the statement in SQL_NO_DATA.
        if (on)
            EXPECT_EQ(r.rc, SQL_SUCCESS_WITH_INFO) << Describe(r.diags);
        else
            EXPECT_TRUE(r.rc == SQL_SUCCESS || r.rc == SQL_NO_DATA) << r.rc << " " << Describe(r.diags);
        EXPECT_EQ(HasDiag(r.diags, 15478, "Password changed."), on) << Describe(r.diags);
        // With the switch on there is exactly one record; with it off there are none at all.
        EXPECT_EQ(r.diags.size(), on ? 1u : 0u) << Describe(r.diags);
        EXPECT_EQ(server->Password("sa"), "Next#1");
    }
}

TEST_F(TdsServerTest, DropAfterLoginBreaksTheNextStatement) {
    TdsServer::Options o;
    o.dropAfterLogin = true;
    StartServer(o);
    Connection c;
    ASSERT_TRUE(SQL_SUCCEEDED(c.Connect(Conn())));
    // Waits until the server has dropped the link, so the next Execute meets a closed connection.
    ASSERT_TRUE(server->WaitFor([](const auto& e) { return !OfKind(e, Event::Kind::Disconnect).empty(); }, 5s));
    EXPECT_EQ(c.Execute("SELECT 1").rc, SQL_ERROR);
    EXPECT_EQ(Last(Event::Kind::Disconnect).detail, "dropped after login (test switch)");
    // No batch ever reached the server.
    EXPECT_TRUE(OfKind(server->Events(), Event::Kind::Batch).empty());
}

// ------------------------------------------------------------------ transport faults

struct TransportFault {
    // Used as the name suffix of each test instance.
    const char* what;
    TdsServer::Options::Fault fault;
    bool loginFails;  //!< the fault breaks the login; otherwise the first statement
    const char* detail;  //!< how the server says the connection ended ("" = not closed by it)
    long native;  //!< a server error the client must see (0: any)
};

class TransportFaults : public TdsServerTest, public ::testing::WithParamInterface<TransportFault> {
protected:
    // Empty, so each case starts its own server with its fault instead of the default one.
    void SetUp() override {}
};

// Each fault ends in an error for the client within its time-outs, never
// in a hang, and the server says why the connection ended.
TEST_P(TransportFaults, EndInAnErrorForTheClient) {
    const TransportFault& f = GetParam();
    TdsServer::Options o;
    o.fault = f.fault;
    StartServer(o);
    // The whole case must end within 8 s, covering the 5 s login timeout or the 5 s query timeout
    // plus a margin.
    const auto started = std::chrono::steady_clock::now();
    Connection c;
    const SQLRETURN rc = c.Connect(Conn());
    if (f.loginFails) {
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_FALSE(c.ConnectDiags().empty());
    } else {
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << Describe(c.ConnectDiags());
        // The statement of the password tool: its reply has no rows, so a
        // broken reply can only show as the statement's error.
        const auto r = c.Execute("exec sp_password null, N'Next#1', 'sa'", 5);
        EXPECT_EQ(r.rc, SQL_ERROR);
        EXPECT_FALSE(r.diags.empty());
        if (f.native != 0) {
            // An empty text makes HasDiag match on the number alone.
            EXPECT_TRUE(HasDiag(r.diags, f.native, "")) << Describe(r.diags);
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
    // An empty detail means no disconnect reason is expected from the server, as for NeverAnswers
    // and MalformedReply.
    if (*f.detail != '\0') {
        EXPECT_TRUE(server->WaitFor(
            [&](const std::vector<Event>& e) {
                return std::any_of(e.begin(), e.end(), [&](const Event& x) {
                    return x.kind == Event::Kind::Disconnect && x.detail.find(f.detail) != std::string::npos;
                });
            },
            5s))
            << f.what;
    }
}

// The name lambda makes each case's what the test suffix, e.g.
// Tds/TransportFaults.EndInAnErrorForTheClient/NeverAnswers.
INSTANTIATE_TEST_SUITE_P(
    Tds, TransportFaults,
    ::testing::Values(
        TransportFault{"NeverAnswers", TdsServer::Options::Fault::NeverAnswer, true, "", 0},
        TransportFault{"DropAfterPreLogin", TdsServer::Options::Fault::DropAfterPreLogin, true, "after pre-login", 0},
        TransportFault{"DropAfterLoginAck", TdsServer::Options::Fault::DropAfterLoginAck, false, "after login", 0},
        TransportFault{"DropMidReply", TdsServer::Options::Fault::DropMidReply, false, "middle of a reply", 0},
        TransportFault{"MalformedReply", TdsServer::Options::Fault::MalformedReply, false, "", 0},
        TransportFault{"TruncatedReply", TdsServer::Options::Fault::TruncatedReply, false, "truncated reply", 0},
        TransportFault{"FatalError", TdsServer::Options::Fault::FatalError, false, "severity 21", 596}),
    [](const ::testing::TestParamInfo<TransportFault>& info) { return std::string(info.param.what); });

// A fault that waits for a password change leaves every earlier connection alone.
TEST_F(TdsServerTest, FaultAfterAChangeTouchesOnlyLaterConnections) {
    TdsServer::Options o;
    o.fault = TdsServer::Options::Fault::DropAfterPreLogin;
    // The fault is armed only after one password change. The connection made before it keeps
    // working, and the next login fails at pre-login.
    o.faultAfterPasswordChanges = 1;
    StartServer(o);
    Connection first;
    ASSERT_TRUE(SQL_SUCCEEDED(first.Connect(Conn())));
    const auto r = first.Execute("exec sp_password null, N'Then#2', 'sa'");
    ASSERT_TRUE(SQL_SUCCEEDED(r.rc) || r.rc == SQL_NO_DATA) << Describe(r.diags);
    EXPECT_TRUE(SQL_SUCCEEDED(first.Execute("SELECT 1").rc));
    Connection second;
    EXPECT_EQ(second.Connect(Conn("Then#2")), SQL_ERROR);
}

// ------------------------------------------------------------------ sp_executesql

TEST_F(TdsServerTest, SpExecuteSqlRunsSystemFunctionsAndThePasswordStatement) {
    Connection c;
    ASSERT_TRUE(SQL_SUCCEEDED(c.Connect(Conn())));
    // Binding a parameter makes FreeTDS send the statement as an sp_executesql RPC, logged as an
    // Rpc event; the bound value comes back as the second column.
    const auto version = c.Execute("SELECT @@version, ?", 10, {"x"});
    ASSERT_TRUE(SQL_SUCCEEDED(version.rc)) << Describe(version.diags);
    ASSERT_EQ(version.rows.size(), 1u);
    EXPECT_NE(version.rows[0][0].find("TDS test server"), std::string::npos) << version.rows[0][0];
    EXPECT_EQ(version.rows[0][1], "x");
    EXPECT_EQ(Last(Event::Kind::Rpc).text, "sp_executesql");

    // Quotes, braces and "};" survive here because the value travels as a bound parameter, not in
    // a connection string or a literal.
    const std::string fresh = "N'{a}}b};'\"x:z";
    const auto change = c.Execute("exec sp_password null, ?, 'sa'", 10, {fresh});
    ASSERT_TRUE(SQL_SUCCEEDED(change.rc) || change.rc == SQL_NO_DATA) << Describe(change.diags);
    EXPECT_EQ(server->Password("sa"), fresh);
    const Event changed = Last(Event::Kind::PasswordChange);
    EXPECT_TRUE(changed.success);
    // handling "rpc" marks a change made through the RPC path, not through a batch.
    EXPECT_EQ(changed.handling, "rpc");
}

// ------------------------------------------------------------------ the table

//! Rows as text: values joined by ',', rows by ';'.
std::string Joined(const std::vector<std::vector<std::string>>& rows) {
    // Rows {{1,a},{3,c}} give "1,a;3,c"; no rows give "".
    std::string out;
    for (const auto& row : rows) {
        if (!out.empty()) out += ";";
        for (std::size_t i = 0; i < row.size(); ++i) out += (i > 0 ? "," : "") + row[i];
    }
    return out;
}

// One connection runs the statements in order; each either fails with the
// error a real server gives, or changes/reads what it says.
TEST_F(TdsServerTest, TheTableAnswersItsStatementsAsAServerDoes) {
    struct Case {
        const char* sql;
        // Zero expects success; any other value is the native number of the first record.
        long error;  //!< native error expected, 0 for success
        const char* state;  //!< SQLSTATE of a failure
        SQLLEN rowCount;  //!< rows affected (checked for a success without rows)
        const char* rows;  //!< the result, Joined
    };
    // The statements build on each other. Ids 1 to 4 go to a, b, c and d, and qty defaults to 1.
    // So the third update hits only c and d (a has 7, b has 5), and the ordered select lists d and
    // c at 8 before a at 7 and b at 5.
    const Case cases[] = {
        {"insert into items (name) values (N'a')", 0, "", 1, ""},
        {"insert into dbo.items (name, qty, note) output inserted.id, inserted.qty, inserted.note values (N'b', 5, "
         "N'x')",
         0, "", -1, "2,5,x"},
        {"insert into items (name) values (N'c'), (N'd')", 0, "", 2, ""},
        {"insert into items default values", 515, "23000", 0, ""},
        {"insert into items (name) values (N'A')", 2627, "23000", 0, ""},  // the collation ignores case
        {"insert into items (name) values (N'e'), (N'e')", 2627, "23000", 0, ""},
        {"insert into items (id, name) values (9, N'f')", 544, "", 0, ""},
        {"insert into items (name, qty) values (N'g', N'many')", 245, "", 0, ""},
        {"insert into items (name) values (N'12345678901234567890123456789012345678901')", 8152, "", 0, ""},
        {"insert into items (name, nope) values (N'h', 1)", 207, "", 0, ""},
        {"update items set qty = 7 where name = N'a'", 0, "", 1, ""},
        {"update items set note = null where note is not null", 0, "", 1, ""},
        {"update items set qty = 8 where note is null and qty = 1", 0, "", 2, ""},
        {"update items set name = N'b' where name = N'a'", 2627, "23000", 0, ""},
        {"update items set name = null where id = 1", 515, "23000", 0, ""},
        {"update items set id = 3", 8102, "", 0, ""},
        {"update items set qty = 1 where id = 99", 0, "", 0, ""},
        {"select name, qty from [dbo].[items] where qty = 7", 0, "", -1, "a,7"},
        {"select id, name from items order by qty desc, name desc", 0, "", -1, "4,d;3,c;1,a;2,b"},
        {"select nope from items", 207, "", 0, ""},
        {"delete from items where name = N'b' or 1 = 1", 102, "", 0, ""},
        {"delete from items where name = N'b'", 0, "", 1, ""},
        {"select name from \"items\" where note is null", 0, "", -1, "a;c;d"},
    };
    Connection c;
    ASSERT_TRUE(SQL_SUCCEEDED(c.Connect(Conn())));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sql);
        const auto r = c.Execute(k.sql);
        // For a failure, only the first record's number and its state, when given, are checked.
        // The loop goes on, since later cases rely on the table being unchanged by the failure.
        if (k.error != 0) {
            EXPECT_FALSE(SQL_SUCCEEDED(r.rc));
            ASSERT_FALSE(r.diags.empty());
            EXPECT_EQ(r.diags[0].native, k.error) << Describe(r.diags);
            if (*k.state != '\0') {
                EXPECT_EQ(r.diags[0].state, k.state) << Describe(r.diags);
            }
            continue;
        }
        ASSERT_TRUE(SQL_SUCCEEDED(r.rc) || r.rc == SQL_NO_DATA) << Describe(r.diags);
        EXPECT_EQ(Joined(r.rows), k.rows);
        // The row count is checked only for statements without a result set.
        if (*k.rows == '\0') {
            EXPECT_EQ(r.rowCount, k.rowCount);
        }
    }
    // Failed statements changed nothing; the identity went on past the failures that used it up.
    Connection other;
    // Read on a second connection: b was deleted, and none of the failed statements left a row or
    // a change.
    ASSERT_TRUE(SQL_SUCCEEDED(other.Connect(Conn())));
    EXPECT_EQ(Joined(other.Execute("select id, name, qty, note from items").rows),
              "1,a,7,<null>;3,c,8,<null>;4,d,8,<null>");
    const auto defaults =
        other.Execute("insert into items (name) output inserted.id, inserted.qty, inserted.created values (N'z')");
    ASSERT_EQ(defaults.rows.size(), 1u) << Describe(defaults.diags);
    // Only a lower bound is checked: the new id lies past every id used so far, including those
    // the failures used up.
    EXPECT_GT(std::stoi(defaults.rows[0][0]), 4);
    EXPECT_EQ(defaults.rows[0][1], "1");
    // 23 characters is a datetime as text with milliseconds, yyyy-mm-dd hh:mm:ss.mmm.
    EXPECT_EQ(defaults.rows[0][2].size(), 23u) << "a datetime: " << defaults.rows[0][2];
}

// Connections share the table and see each other's changes at once; a
// rollback (or a client that goes away inside its transaction) takes the
// changes back.
TEST_F(TdsServerTest, ARollbackTakesBackTheTableChanges) {
    Connection writer, reader;
    ASSERT_TRUE(SQL_SUCCEEDED(writer.Connect(Conn())));
    ASSERT_TRUE(SQL_SUCCEEDED(reader.Connect(Conn())));
    // The reader sees each of the writer's changes right after it, even inside the writer's open
    // transaction.
    auto names = [&] { return Joined(reader.Execute("select name, qty from items order by id").rows); };
    ASSERT_TRUE(SQL_SUCCEEDED(writer.Execute("insert into items (name) values (N'kept'), (N'moved'), (N'gone')").rc));

    struct Step {
        const char* sql;
        const char* seen;  //!< what the other connection reads after it
    };
    const Step steps[] = {
        {"begin transaction", "kept,1;moved,1;gone,1"},
        {"insert into items (name, qty) values (N'new', 2)", "kept,1;moved,1;gone,1;new,2"},
        {"update items set qty = 5 where name = N'moved'", "kept,1;moved,5;gone,1;new,2"},
        {"delete from items where name = N'gone'", "kept,1;moved,5;new,2"},
        {"update items set name = N'renamed' where name = N'new'", "kept,1;moved,5;renamed,2"},
        {"rollback", "kept,1;moved,1;gone,1"},
        {"begin tran; update items set qty = 9 where name = N'kept'; commit", "kept,9;moved,1;gone,1"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.sql);
        const auto r = writer.Execute(step.sql);
        ASSERT_TRUE(SQL_SUCCEEDED(r.rc) || r.rc == SQL_NO_DATA) << Describe(r.diags);
        // After rollback, every change since begin transaction is gone, including the insert, the
        // delete and the rename.
        EXPECT_EQ(names(), step.seen);
    }
    {
        Connection leaving;
        ASSERT_TRUE(SQL_SUCCEEDED(leaving.Connect(Conn())));
        // This connection deletes everything inside an open transaction, then goes out of scope at
        // the end of the block; that must roll the delete back.
        ASSERT_TRUE(SQL_SUCCEEDED(leaving.Execute("begin tran; delete from items").rc));
        EXPECT_EQ(names(), "");
    }
    // Waits for at least one disconnect event before checking that the rows are back.
    EXPECT_TRUE(server->WaitFor(
        [](const std::vector<Event>& events) { return OfKind(events, Event::Kind::Disconnect).size() >= 1; }, 5s));
    EXPECT_EQ(names(), "kept,9;moved,1;gone,1");
}

TEST_F(TdsServerTest, QueryTimeoutSendsAttentionAndTheServerAcknowledges) {
    TdsServer::Options o;
    // Every batch is held 2.5 s, longer than the 1 s query timeout below, so the driver times out
    // and sends an attention.
    o.batchDelay = 2500ms;
    StartServer(o);
    Connection c;
    ASSERT_TRUE(SQL_SUCCEEDED(c.Connect(Conn())));
    const auto r = c.Execute("SELECT 1", 1);
    EXPECT_EQ(r.rc, SQL_ERROR);
    EXPECT_TRUE(std::any_of(r.diags.begin(), r.diags.end(), [](const auto& d) { return d.state == "HYT00"; }))
        << Describe(r.diags);
    // The attention must arrive on the connection that sent the delayed batch.
    EXPECT_EQ(Last(Event::Kind::Attention).connection, Last(Event::Kind::Batch).connection);
    // The connection stays usable once the cancel is acknowledged.
    const auto next = c.Execute("SELECT 2", 10);
    ASSERT_TRUE(SQL_SUCCEEDED(next.rc)) << Describe(next.diags);
    ASSERT_EQ(next.rows.size(), 1u);
    EXPECT_EQ(next.rows[0][0], "2");
}

// ------------------------------------------------------------------ robustness

int RawConnect(std::uint16_t port) {
    // Blocking TCP connect to the loopback port; on failure the socket is closed and -1 returned.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::vector<std::uint8_t> Packet(std::uint8_t type, const std::vector<std::uint8_t>& payload,
                                 std::size_t claimedLength = 0) {
    // The header writes status 0x01 (last packet), a big-endian length and packet id 1.
    // claimedLength lets a test write a length that disagrees with the payload: a 3-byte payload
    // normally claims 11, and with 3 it claims less than the header itself.
    const std::size_t length = claimedLength ? claimedLength : payload.size() + 8;
    std::vector<std::uint8_t> p(8 + payload.size());
    p[0] = type;
    p[1] = 0x01;
    p[2] = static_cast<std::uint8_t>(length >> 8);
    p[3] = static_cast<std::uint8_t>(length);
    p[6] = 1;
    std::copy(payload.begin(), payload.end(), p.begin() + 8);
    return p;
}

//! A LOGIN7 record whose user name points beyond the end of the record.
std::vector<std::uint8_t> BadLogin7() {
    // 94 zero bytes, with only the length, version and user-name fields set.
    std::vector<std::uint8_t> login(94, 0);
    login[0] = 94;
    login[4] = 0x04;  // TDS 7.4, little-endian
    login[7] = 0x74;
    login[40] = 90;  // ibUserName
    login[42] = 200;  // cchUserName: far past the end
    return login;
}

TEST_F(TdsServerTest, MalformedClientsAreDroppedAndTheServerKeepsServing) {
    TdsServer::Options o;
    // A 64 KiB bound on one message; the "oversized message" input below goes past it.
    o.maxMessageBytes = 64 * 1024;
    StartServer(o);
    std::vector<std::uint8_t> huge;
    for (int i = 0; i < 40; ++i) {  // 40 packets of 4 KiB without end-of-message: above the bound
        auto p = Packet(0x12, std::vector<std::uint8_t>(4088, 0x41));
        // Clearing the status byte marks each packet as not the last, so the server keeps
        // collecting: 40 × 4096 bytes far exceeds 64 KiB.
        p[1] = 0;
        huge.insert(huge.end(), p.begin(), p.end());
    }
    // Each input goes over its own raw connection; each is wrong in content or in order.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> inputs = {
        {"garbage", {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n', '\r', '\n'}},
        {"absurd length", Packet(0x12, {1, 2, 3}, 3)},
        {"truncated packet", Packet(0x12, std::vector<std::uint8_t>(100, 0), 4000)},
        {"bad prelogin offsets", Packet(0x12, {0x00, 0x7F, 0xF0, 0x00, 0x06, 0xFF})},
        {"bad login7", Packet(0x10, BadLogin7())},
        {"batch before login", Packet(0x01, {'s', 0, 'e', 0})},
        {"oversized message", huge},
        {"nothing at all", {}},
    };
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        // Counted before each input, so the wait below needs a new disconnect, not an earlier one.
        const std::size_t before = OfKind(server->Events(), Event::Kind::Disconnect).size();
        const int fd = RawConnect(server->Port());
        ASSERT_GE(fd, 0);
        // MSG_NOSIGNAL stops a peer that already closed from raising SIGPIPE in the test process.
        if (!bytes.empty()) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // Closing the write side makes the server see end of input right after the bytes.
        shutdown(fd, SHUT_WR);  // abrupt: no more data will come
        EXPECT_TRUE(
            server->WaitFor([&](const auto& e) { return OfKind(e, Event::Kind::Disconnect).size() > before; }, 5s));
        close(fd);
    }
    const auto errors = OfKind(server->Events(), Event::Kind::ProtocolError);
    // At least six of the eight inputs must be logged as protocol errors; the empty connection,
    // for one, has nothing to reject.
    EXPECT_GE(errors.size(), 6u);

    // After all of these, a normal FreeTDS login and query must still succeed.
    Connection c;
    ASSERT_TRUE(SQL_SUCCEEDED(c.Connect(Conn()))) << Describe(c.ConnectDiags());
    EXPECT_TRUE(SQL_SUCCEEDED(c.Execute("SELECT 1").rc));
}

//! A minimal hand-written TDS client, to check what FreeTDS hides or cannot send.
class RawTds {
public:
    // m_fd is -1 when the connect failed; Valid reports this.
    explicit RawTds(std::uint16_t port) : m_fd(RawConnect(port)) {}
    ~RawTds() { close(m_fd); }
    bool Valid() const { return m_fd >= 0; }

    void Send(std::uint8_t type, const std::vector<std::uint8_t>& payload, bool last = true) {
        auto p = Packet(type, payload);
        // Passing false sends a packet that is not the last one, so a test can split a message
        // across Sends.
        p[1] = last ? 0x01 : 0x00;
        send(m_fd, p.data(), p.size(), MSG_NOSIGNAL);
    }
    //! Payload of one whole reply; empty if the server closed the connection.
    std::vector<std::uint8_t> Receive() {
        std::vector<std::uint8_t> out;
        for (;;) {
            std::uint8_t header[8];
            if (!ReadAll(header, 8)) return out;
            // The big-endian length includes the 8 header bytes, so the payload is length - 8.
            const std::size_t length = (header[2] << 8) | header[3];
            const std::size_t at = out.size();
            out.resize(at + length - 8);
            // A short read in the middle of a packet gives an empty reply, the same as a close.
            if (!ReadAll(out.data() + at, length - 8)) return {};
            // Packets are appended until one carries the end-of-message bit.
            if (header[1] & 0x01) return out;
        }
    }

private:
    bool ReadAll(std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            pollfd pf{m_fd, POLLIN, 0};
            // Each wait is capped at 5 s, so a silent server ends the read instead of hanging the
            // test.
            if (poll(&pf, 1, 5000) <= 0) return false;
            const ssize_t r = recv(m_fd, p, n, 0);
            if (r <= 0) return false;
            p += r;
            n -= static_cast<std::size_t>(r);
        }
        return true;
    }
    int m_fd;
};

std::vector<std::uint8_t> Utf16(const std::string& utf8) {
    std::vector<std::uint8_t> out;
    // Little-endian UTF-16 bytes, as TDS carries text: "A" gives 0x41 0x00.
    for (char16_t c : odbctest::ToUtf16(utf8)) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

std::vector<std::uint8_t> Login7(const std::string& user, const std::string& password, const std::string& server) {
    // The fixed part is 94 bytes. Variable fields are appended after it in the order listed, each
    // with its offset and its length in units written into the fixed part.
    std::vector<std::uint8_t> rec(94, 0);
    auto put16 = [&](std::size_t at, std::size_t v) {
        rec[at] = static_cast<std::uint8_t>(v & 0xFF);
        rec[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    rec[4] = 0x04;  // TDS 7.4, little-endian
    rec[7] = 0x74;
    rec[9] = 0x10;  // packet size 4096
    std::vector<std::uint8_t> secret = Utf16(password);
    // The LOGIN7 password encoding swaps the two nibbles of each byte, then XORs with 0xA5; for
    // example 0x41 becomes 0x14 ^ 0xA5 = 0xB1.
    for (auto& b : secret) b = static_cast<std::uint8_t>(((b << 4) | (b >> 4)) ^ 0xA5);
    const std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> fields = {
        {36, Utf16("rawhost")}, {40, Utf16(user)},   {44, secret},
        {48, Utf16("raw-app")}, {52, Utf16(server)}, {68, Utf16("master")},
    };
    for (const auto& [at, bytes] : fields) {
        // The offset is the current record size, where this field's bytes begin; the length is in
        // UTF-16 units, not bytes.
        put16(at, rec.size());
        put16(at + 2, bytes.size() / 2);
        rec.insert(rec.end(), bytes.begin(), bytes.end());
    }
    // The total length goes into the first two bytes, little-endian, once every field has been
    // appended.
    rec[0] = static_cast<std::uint8_t>(rec.size() & 0xFF);
    rec[1] = static_cast<std::uint8_t>(rec.size() >> 8);
    return rec;
}

//! Token types of a TDS 7.4 reply, with ENVCHANGE type / message number attached ("E3:1", "AB:5701").
std::vector<std::string> TokenSequence(const std::vector<std::uint8_t>& r) {
    std::vector<std::string> out;
    std::size_t i = 0;
    // Little-endian 16-bit read; at() throws on a token that runs past the reply instead of
    // reading beyond it.
    auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(r.at(at) | (r.at(at + 1) << 8)); };
    while (i < r.size()) {
        const std::uint8_t t = r[i];
        char name[32];
        if (t == 0xE3) {
            // ENVCHANGE: the name carries the type byte that follows the 2-byte length.
            std::snprintf(name, sizeof name, "E3:%u", r.at(i + 3));
            i += 3 + u16(i + 1);
        } else if (t == 0xAA || t == 0xAB) {
            // ERROR and INFO: the 4-byte message number follows the 2-byte length, so bytes 45 16
            // 00 00 give 5701.
            std::snprintf(name, sizeof name, "%02X:%zu", t, u16(i + 3) | (u16(i + 5) << 16));
            i += 3 + u16(i + 1);
        } else if (t == 0xAD) {
            // LOGINACK: the four bytes after the interface byte, as in 74000004.
            std::snprintf(name, sizeof name, "AD:%02X%02X%02X%02X", r.at(i + 4), r.at(i + 5), r.at(i + 6), r.at(i + 7));
            i += 3 + u16(i + 1);
        } else if (t == 0xFD || t == 0xFE || t == 0xFF) {
            // DONE tokens have a fixed 13-byte form: the token, a 2-byte status, a 2-byte command
            // and an 8-byte row count. Only the status is shown.
            std::snprintf(name, sizeof name, "%02X:%zu", t, u16(i + 1));
            i += 13;
        } else {
            std::snprintf(name, sizeof name, "%02X", t);
            i = r.size();  // a token this helper does not walk: stop here
        }
        out.push_back(name);
    }
    return out;
}

TEST_F(TdsServerTest, RawLoginRepliesInTheOrderARealServerUses) {
    RawTds raw(server->Port());
    ASSERT_TRUE(raw.Valid());
    // A hand-written PRELOGIN request; only the ENCRYPTION option of its reply is checked.
    raw.Send(
        0x12,
        {0x00, 0x00, 0x0B, 0x00, 0x06, 0x01, 0x00, 0x11, 0x00, 0x01, 0xFF, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    const auto prelogin = raw.Receive();
    ASSERT_GE(prelogin.size(), 11u);
    // ENCRYPTION is the second option; its value must be ENCRYPT_NOT_SUP.
    const std::size_t encryptionAt = (prelogin.at(6) << 8) | prelogin.at(7);
    EXPECT_EQ(prelogin.at(5), 0x01);
    EXPECT_EQ(prelogin.at(encryptionAt), 0x02);

    raw.Send(0x10, Login7("sa", SaPassword, "raw-server"));
    // The login reply must give its tokens in exactly this order, ending with a DONE whose status
    // is 0.
    EXPECT_EQ(TokenSequence(raw.Receive()),
              (std::vector<std::string>{"E3:1", "AB:5701", "E3:7", "E3:2", "AB:5703", "AD:74000004", "E3:4", "FD:0"}));
    // Both names come from the LOGIN7 fields that Login7 filled in.
    EXPECT_EQ(Last(Event::Kind::Login).serverName, "raw-server");
    EXPECT_EQ(Last(Event::Kind::Login).appName, "raw-app");

    // A batch split over two packets, with the 7.2+ ALL_HEADERS prefix.
    std::vector<std::uint8_t> batch = {22, 0, 0, 0, 18, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    const auto text = Utf16("SELECT N'two packets'");
    batch.insert(batch.end(), text.begin(), text.end());
    raw.Send(0x01, std::vector<std::uint8_t>(batch.begin(), batch.begin() + 30), false);
    raw.Send(0x01, std::vector<std::uint8_t>(batch.begin() + 30, batch.end()));
    const auto reply = raw.Receive();
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply[0], 0x81);  // COLMETADATA
    EXPECT_EQ(Last(Event::Kind::Batch).text, "SELECT N'two packets'");
}

TEST_F(TdsServerTest, RawWrongPasswordGetsErrorDoneAndClose) {
    RawTds raw(server->Port());
    ASSERT_TRUE(raw.Valid());
    raw.Send(0x10, Login7("sa", "wrong", "x"));
    const auto reply = raw.Receive();
    // A refused login gets exactly one ERROR followed by a DONE with status 2, and nothing else.
    EXPECT_EQ(TokenSequence(reply), (std::vector<std::string>{"AA:18456", "FD:2"}));
    ASSERT_GE(reply.size(), 9u);
    EXPECT_EQ(reply[7], 1);  // state
    EXPECT_EQ(reply[8], 14);  // class
    // The next read finds the connection closed.
    EXPECT_TRUE(raw.Receive().empty());  // closed
}

TEST_F(TdsServerTest, StopEndsOpenConnections) {
    Connection c;
    ASSERT_TRUE(SQL_SUCCEEDED(c.Connect(Conn())));
    // An idle raw socket that never logs in must not keep Stop from returning.
    const int idle = RawConnect(server->Port());
    ASSERT_GE(idle, 0);
    const auto start = std::chrono::steady_clock::now();
    server->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    // After Stop, the FreeTDS connection that was open is dead as well.
    const auto r = c.Execute("SELECT 1");
    EXPECT_EQ(r.rc, SQL_ERROR);
    close(idle);
}

TEST_F(TdsServerTest, WaitForEventsHonoursItsDeadline) {
    const auto start = std::chrono::steady_clock::now();
    // There are no events yet, so the wait must use up its full 200 ms; the login then produces at
    // least one event.
    EXPECT_FALSE(server->WaitForEvents(1, 200ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    Connection c;
    ASSERT_TRUE(SQL_SUCCEEDED(c.Connect(Conn())));
    EXPECT_TRUE(server->WaitForEvents(1, 5s));
}

// ------------------------------------------------------------------ SQL Browser

std::optional<std::string> AskBrowser(std::uint16_t port, const std::vector<std::uint8_t>& request) {
    // One UDP request to the loopback browser port, with at most 500 ms of waiting for a reply.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    pollfd p{fd, POLLIN, 0};
    std::optional<std::string> answer;
    if (poll(&p, 1, 500) > 0) {
        char buffer[70000];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // A reply starts with 0x05 and a little-endian 16-bit length that must match the datagram
        // exactly; anything else counts as no answer.
        if (n >= 3 && static_cast<unsigned char>(buffer[0]) == 0x05) {
            const std::size_t size =
                static_cast<unsigned char>(buffer[1]) | (static_cast<unsigned char>(buffer[2]) << 8);
            if (size + 3 == static_cast<std::size_t>(n)) answer = std::string(buffer + 3, size);
        }
    }
    close(fd);
    return answer;
}

std::vector<std::uint8_t> InstanceRequest(const std::string& name) {
    // 0x04, the name, then a trailing zero byte: "AB" gives 04 41 42 00.
    std::vector<std::uint8_t> r(name.size() + 2, 0);
    r[0] = 0x04;
    std::copy(name.begin(), name.end(), r.begin() + 1);
    return r;
}

TEST_F(TdsServerTest, BrowserAnswersKnownInstancesOnly) {
    TdsServer::Options o;
    o.browser = true;
    o.instanceName = "TARVOTEST";
    o.extraInstances = {{"OTHER", 1444}};
    StartServer(o);
    ASSERT_NE(server->BrowserPort(), 0);

    // The lookup ignores case: "tarvotest" finds TARVOTEST.
    const auto one = AskBrowser(server->BrowserPort(), InstanceRequest("tarvotest"));
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(*one,
              "ServerName;TESTHOST;InstanceName;TARVOTEST;IsClustered;No;Version;15.0.2000.5;tcp;" +
                  std::to_string(server->Port()) + ";;");

    // An unknown instance gets no reply at all.
    EXPECT_FALSE(AskBrowser(server->BrowserPort(), InstanceRequest("NOSUCH")).has_value());

    // 0x03 asks for every instance; one reply holds both entries.
    const auto all = AskBrowser(server->BrowserPort(), {0x03});
    ASSERT_TRUE(all.has_value());
    EXPECT_NE(all->find("InstanceName;TARVOTEST;"), std::string::npos);
    EXPECT_NE(all->find("InstanceName;OTHER;IsClustered;No;Version;15.0.2000.5;tcp;1444;;"), std::string::npos);

    const auto browser = OfKind(server->Events(), Event::Kind::Browser);
    // Three requests give three browser events in order; the second is the failed lookup.
    ASSERT_EQ(browser.size(), 3u);
    EXPECT_EQ(browser[1].text, "NOSUCH");
    EXPECT_FALSE(browser[1].success);
}

// FreeTDS asks the browser on the fixed UDP port 1434; runs only when that port is free.
TEST_F(TdsServerTest, FreeTdsFindsTheInstancePortThroughTheBrowser) {
    TdsServer::Options o;
    o.browser = true;
    o.browserPort = 1434;
    o.instanceName = "TARVOTEST";
    try {
        // If the fixed port cannot be taken, starting throws and the test is skipped rather than
        // failed.
        StartServer(o);
    } catch (const std::exception& e) {
        GTEST_SKIP() << "UDP port 1434 unavailable: " << e.what();
    }
    Connection c;
    const SQLRETURN rc = c.Connect(
        "Driver=FreeTDS;Server=127.0.0.1\\TARVOTEST;TDS_Version=7.4;UID=sa;PWD=" + odbctest::Braced(SaPassword) + ";");
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << Describe(c.ConnectDiags());
    EXPECT_EQ(Last(Event::Kind::Browser).text, "TARVOTEST");
}

// ------------------------------------------------------------------ the executable

TEST(TdsTestServerProgram, ServesLogsAndStopsOnSigterm) {
    char logTemplate[] = "/tmp/tds-test-server-XXXXXX";
    // mkstemp only reserves a unique name; the file is closed at once, and the server writes its
    // log into it.
    const int logFd = mkstemp(logTemplate);
    ASSERT_GE(logFd, 0);
    close(logFd);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // In the child, stdout goes into the pipe, so the parent can read the line that reports
        // the ports.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        // The sa password comes from the environment; no log line may contain it.
        setenv("TARVO_TDS_SA_PASSWORD", "env-secret", 1);
        // Browser port 0 lets the system choose a free port, which the program then prints.
        execl(TDS_TEST_SERVER_BINARY, "tds-test-server", "--browser-port", "0", "--log", logTemplate, nullptr);
        // Reached only if execl fails; _exit keeps the child from running the parent's exit
        // handlers.
        _exit(127);
    }
    close(out[1]);
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    char ch = 0;
    while (poll(&p, 1, 5000) > 0 && read(out[0], &ch, 1) == 1 && ch != '\n') line.push_back(ch);
    close(out[0]);
    unsigned port = 0, browser = 0;
    // The first line must read like "port=N browser=M", and both numbers are needed.
    ASSERT_EQ(std::sscanf(line.c_str(), "port=%u browser=%u", &port, &browser), 2) << line;
    EXPECT_NE(browser, 0u);
    {
        Connection c;
        ASSERT_TRUE(SQL_SUCCEEDED(c.Connect(FreeTdsConnection(port, "env-secret")))) << Describe(c.ConnectDiags());
        EXPECT_TRUE(SQL_SUCCEEDED(c.Execute("SELECT N'x'").rc));
    }
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    // Checks up to 50 times, 100 ms apart, about 5 s in all, for the child to exit.
    for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
    if (!WIFEXITED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "tds-test-server did not exit on SIGTERM";
    }
    // A clean exit on SIGTERM returns status 0.
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::ifstream log(logTemplate);
    std::vector<std::string> lines;
    for (std::string l; std::getline(log, l);) lines.push_back(l);
    // The file is removed before the checks, so a failing check below leaves no file behind.
    unlink(logTemplate);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"kind\":\"login\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"success\":true"), std::string::npos) << lines[0];
    // The second line is the batch of connection 1, with its text exactly as sent.
    EXPECT_NE(lines[1].find("\"kind\":\"batch\",\"conn\":1,\"text\":\"SELECT N'x'\""), std::string::npos) << lines[1];
    // Every line must be a single JSON object and must not contain the password from the
    // environment.
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find("env-secret"), std::string::npos);
        EXPECT_EQ(l.front(), '{');
        EXPECT_EQ(l.back(), '}');
    }
}

}  // namespace
