/*
 * Runs Connection against the PostgreSQL cluster named by the test environment;
 * TARVO_REQUIRE_POSTGRES skips a test when none is set. EventRecorder, advised for the scope of a
 * test, logs the events of open, transactions and close in order. Login warnings are kept in
 * Errors and also sent as InfoMessage. Server refusals and refused TCP connections raise
 * EOleException carrying SQL state and text. An asynchronous open is followed by polling State.
 */
#include "EventRecorder.h"
#include "TestEnv.h"

#include "platform/ado/AdoConsts.h"
#include "platform/ado/Connection.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

using namespace ado;
using core::WideString;

// A TCP port on loopback that nothing listens on.
int ClosedPort() {
    // Binding to port 0 lets the system pick a free loopback port, which getsockname reads back.
    // Closing the socket leaves nothing listening there.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// Returns the exception of a failing open. If Open succeeds, the test is marked failed and an
// empty exception is returned so the caller can go on.
core::EOleException OpenFails(Connection& c, const std::string& cs) {
    try {
        c.Open(core::Utf8ToWide(cs));
    } catch (const core::EOleException& e) {
        return e;
    }
    ADD_FAILURE() << "opened: " << cs;
    return core::EOleException("", 0, "");
}

TEST(PostgresConnection, OpensThroughTheOdbcPassThrough) {
    TARVO_REQUIRE_POSTGRES(dsn);
    Connection c;
    EventRecorder sink;
    Advised advised(c, sink);
    c.Open(core::Utf8ToWide(dsn));
    EXPECT_EQ(c.State(), adStateOpen);
    EXPECT_EQ(c.DefaultDatabase(), u"postgres");
    EXPECT_EQ(c.Provider(), u"MSDASQL.1");
    EXPECT_EQ(c.Errors()->Count(), 0);
    // BeginTrans returns the nesting level, 1 for the first transaction.
    EXPECT_EQ(c.BeginTrans(), 1);
    c.CommitTrans();
    c.Close();
    // The events come in call order: the two connect events from Open, one per transaction step,
    // and Disconnect from Close.
    EXPECT_EQ(sink.Names(),
              (std::vector<std::string>{"WillConnect", "ConnectComplete", "BeginTransComplete", "CommitTransComplete",
                                        "Disconnect"}));
}

// The driver runs ConnSettings at login and reports a failing one as a
// warning (01S02): the open succeeds with information.
TEST(PostgresConnection, OpenWithWarningsHoldsThemInErrorsAndFiresInfoMessage) {
    TARVO_REQUIRE_POSTGRES(dsn);
    Connection c;
    EventRecorder sink;
    Advised advised(c, sink);
    c.Open(core::Utf8ToWide(dsn + ";ConnSettings=SELECT tarvo_no_such_function()"));
    EXPECT_EQ(c.State(), adStateOpen);
    ASSERT_GE(c.Errors()->Count(), 1);
    const auto first = c.Errors()->Item(0);
    // The login warning has Number 0, SQL state 01S02 and a description naming the missing
    // function.
    EXPECT_EQ(first->Number(), 0);
    EXPECT_EQ(first->SQLState(), "01S02");
    EXPECT_NE(first->Description().find("tarvo_no_such_function"), std::string::npos) << first->Description();
    EXPECT_EQ(first->Source(), "Tarvo ODBC Provider");
    ASSERT_EQ(sink.Names(), (std::vector<std::string>{"WillConnect", "InfoMessage", "ConnectComplete"}));
    // The InfoMessage entry carries the same description, and ConnectComplete reports adStatusOK
    // because the open succeeded.
    EXPECT_EQ(sink.entries[1].error, first->Description());
    EXPECT_EQ(sink.entries[2].status, adStatusOK);

    // Closing keeps the collection; the next open starts afresh.
    c.Close();
    EXPECT_GE(c.Errors()->Count(), 1);
    c.Open(core::Utf8ToWide(dsn));
    EXPECT_EQ(c.Errors()->Count(), 0);
}

TEST(PostgresConnection, ServerRefusalsCarryTheirStateAndText) {
    TARVO_REQUIRE_POSTGRES(dsn);
    struct Case {
        const char* extra;
        const char* says;
    };
    const Case cases[] = {
        {";Database=tarvo_no_such_db", "database \"tarvo_no_such_db\" does not exist"},
        {";UID=tarvo_no_such_role", "role \"tarvo_no_such_role\" does not exist"},
    };
    for (const auto& k : cases) {
        Connection c;
        const auto e = OpenFails(c, dsn + k.extra);
        EXPECT_NE(e.Message().find(k.says), std::string::npos) << e.Message();
        ASSERT_FALSE(e.Records().empty());
        // State 08001 appears both in the exception's first record and in the connection's Errors,
        // with the same text, and the connection stays closed.
        EXPECT_EQ(e.Records()[0].sqlState, "08001");
        EXPECT_EQ(e.Source(), "Tarvo ODBC Provider");
        ASSERT_GE(c.Errors()->Count(), 1);
        EXPECT_EQ(c.Errors()->Item(0)->SQLState(), "08001");
        EXPECT_EQ(c.Errors()->Item(0)->Description(), e.Message());
        EXPECT_EQ(c.State(), adStateClosed);
    }
}

TEST(PostgresConnection, NothingListeningFailsFast) {
    TARVO_REQUIRE_POSTGRES(dsn);
    Connection c;
    const auto start = std::chrono::steady_clock::now();
    const auto e = OpenFails(c, dsn + ";Port=" + std::to_string(ClosedPort()));
    // The open must fail within 5 seconds with a message that contains "refused".
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(e.Message().find("refused"), std::string::npos) << e.Message();
    EXPECT_EQ(c.State(), adStateClosed);
}

TEST(PostgresConnection, AsyncConnectIsObservedThroughState) {
    TARVO_REQUIRE_POSTGRES(dsn);
    Connection c;
    EventRecorder sink;
    Advised advised(c, sink);
    // With adAsyncConnect, Open returns while State is still adStateConnecting, so the loop waits
    // for it to change.
    c.Open(core::Utf8ToWide(dsn), u"", u"", adAsyncConnect);
    while (c.State() == adStateConnecting) {}
    EXPECT_EQ(c.State(), adStateOpen);
    EXPECT_EQ(c.DefaultDatabase(), u"postgres");
    ASSERT_EQ(sink.Names(), (std::vector<std::string>{"WillConnect", "ConnectComplete"}));
    // ConnectComplete ran on the test's own thread, although the connect itself was asynchronous.
    EXPECT_EQ(sink.entries[1].thread, std::this_thread::get_id());
}

}  // namespace
