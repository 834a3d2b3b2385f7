/*
 * Drives the ADO-style Connection object through real drivers behind the ODBC driver manager. The
 * tests cover default property values, opening and closing SQLite databases, refusal of property
 * changes while open, and driver failures copied into both the exception and the Errors
 * collection. EventRecorder sinks attached through Advised record the event sequence, and their
 * hooks can rewrite WillConnect arguments, cancel, return failure or throw. Further tests cover
 * transaction levels and commit-retaining, password hiding governed by Persist Security Info, .udl
 * files named by File Name, and asynchronous connects that finish only when State is read on the
 * calling thread.
 */
#include "EventRecorder.h"
#include "TempDir.h"

#include "platform/ado/AdoConsts.h"
#include "platform/ado/AdoObjects.h"
#include "platform/ado/Connection.h"
#include "platform/ado/DataLinks.h"
#include "platform/core/AppServices.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace ado;
using core::WideString;

// An in-memory SQLite database touches no disk, so tests using it need no TempDir; the braces
// around the driver name also pass through ODBC brace parsing.
const WideString kMemory = u"Driver={SQLite3};Database=:memory:";

// Builds a string for an on-disk SQLite file; tests then check whether the file exists to learn
// whether the driver really received that string.
WideString SqliteFile(const std::string& path) { return u"Driver=SQLite3;Database=" + core::Utf8ToWide(path); }

// Runs f, which must raise EOleException, and hands the exception back.
template <class F>
core::EOleException Raised(F&& f) {
    try {
        f();
    } catch (const core::EOleException& e) {
        return e;
    }
    // Reaching here means f returned normally. The failure is recorded, and a blank exception is
    // returned so the caller still has a value to inspect.
    ADD_FAILURE() << "no EOleException";
    return core::EOleException("", 0, "");
}

TEST(Connection, StartsWithAdosDefaults) {
    Connection c;
    EXPECT_EQ(c.State(), adStateClosed);
    EXPECT_EQ(c.ConnectionTimeout(), 15);
    EXPECT_EQ(c.CommandTimeout(), 30);
    EXPECT_EQ(c.CursorLocation(), adUseServer);
    EXPECT_EQ(c.Mode(), adModeUnknown);
    EXPECT_EQ(c.IsolationLevel(), adXactCursorStability);
    EXPECT_EQ(c.Provider(), u"MSDASQL");
    EXPECT_EQ(c.Errors()->Count(), 0);
    EXPECT_TRUE(c.ConnectionString().empty());
}

TEST(Connection, OpensAndClosesSqliteInMemoryAndInAFile) {
    TempDir dir;
    const std::string file = dir.File("data.db");
    // Both stores follow the same steps. After an open the provider reads MSDASQL.1, and the
    // read-back string starts with that Provider keyword even though the input named only a
    // driver.
    for (const WideString& cs : {kMemory, SqliteFile(file)}) {
        Connection c;
        c.Open(cs);
        EXPECT_EQ(c.State(), adStateOpen);
        EXPECT_EQ(c.Provider(), u"MSDASQL.1");
        EXPECT_EQ(c.Errors()->Count(), 0);
        EXPECT_EQ(c.ConnectionString().substr(0, 19), u"Provider=MSDASQL.1;");
        c.Close();
        EXPECT_EQ(c.State(), adStateClosed);
        // A second Close on an already closed object is an error, not a no-op.
        const auto e = Raised([&] { c.Close(); });
        EXPECT_EQ(e.ErrorCode(), adErrObjectClosed);
        EXPECT_EQ(e.Message(), "Operation is not allowed when the object is closed.");
        // The object opens again after a close.
        c.Open();
        EXPECT_EQ(c.State(), adStateOpen);
    }
    // The file pass leaves the database on disk, which confirms the driver opened the real path.
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(Connection, RefusesChangesWhileOpen) {
    Connection c;
    c.Open(kMemory);
    // Connection string, connect time-out, mode, provider and a second Open are all locked once
    // the object is open. Each attempt must fail with the same open-object error and code.
    for (auto change : std::initializer_list<std::function<void()>>{
             [&] { c.SetConnectionString(u"Driver=SQLite3"); }, [&] { c.SetConnectionTimeout(5); },
             [&] { c.SetMode(adModeRead); }, [&] { c.Open(kMemory); }, [&] { c.SetProvider(u"SQLOLEDB"); }}) {
        const auto e = Raised(change);
        EXPECT_EQ(e.Message(), "Operation is not allowed when the object is open.");
        EXPECT_EQ(e.ErrorCode(), static_cast<std::int32_t>(0x800A0E79));
    }
    // These may change at any time.
    c.SetCommandTimeout(0);
    c.SetCursorLocation(adUseClient);
    EXPECT_EQ(c.CommandTimeout(), 0);
    EXPECT_EQ(c.CursorLocation(), adUseClient);
    // Even while they stay writable, these setters validate: a negative time-out and a cursor
    // location outside the known constants both throw.
    EXPECT_THROW(c.SetCommandTimeout(-1), core::EOleException);
    EXPECT_THROW(c.SetCursorLocation(7), core::EOleException);
}

TEST(Connection, DriverFailureRaisesWithEveryRecordAndFillsErrors) {
    struct Case {
        const char16_t* text;
        const char* state;
        const char* says;
    };
    // The driver manager refuses both; a driver it cannot load it reports
    // under class 01 only, which still makes a failure.
    const Case cases[] = {
        {u"DSN=tarvo_no_such_dsn", "IM002", "Data source name not found"},
        {u"Driver={No Such Driver 42};Database=x", "01000", "No Such Driver 42"},
    };
    // For each case the exception message is the first driver record's own text, and the exception
    // carries every record. Errors mirrors those records one for one with E_FAIL numbers. Sinks
    // see ConnectComplete with errors-occurred status and the same text.
    for (const auto& k : cases) {
        Connection c;
        EventRecorder sink;
        Advised advised(c, sink);
        const auto e = Raised([&] { c.Open(k.text); });
        EXPECT_EQ(c.State(), adStateClosed);
        ASSERT_FALSE(e.Records().empty());
        EXPECT_EQ(e.Records()[0].sqlState, k.state);
        EXPECT_EQ(e.Message(), e.Records()[0].message);  // the driver's own text
        EXPECT_NE(e.Message().find(k.says), std::string::npos) << e.Message();
        EXPECT_EQ(e.ErrorCode(), E_FAIL);
        ASSERT_EQ(c.Errors()->Count(), static_cast<int>(e.Records().size()));
        EXPECT_EQ(c.Errors()->Item(0)->SQLState(), k.state);
        EXPECT_EQ(c.Errors()->Item(0)->Number(), E_FAIL);
        EXPECT_EQ(c.Errors()->Item(0)->Description(), e.Message());
        // Item takes a zero-based index, so an index equal to Count is already out of range.
        EXPECT_THROW(c.Errors()->Item(c.Errors()->Count()), core::EOleException);
        // Only two events fire, because the failed open leaves nothing to disconnect.
        ASSERT_EQ(sink.Names(), (std::vector<std::string>{"WillConnect", "ConnectComplete"}));
        EXPECT_EQ(sink.entries[1].status, adStatusErrorsOccurred);
        EXPECT_EQ(sink.entries[1].error, e.Message());

        // The next operation that reaches the data source starts from an empty collection.
        c.Open(kMemory);
        EXPECT_EQ(c.Errors()->Count(), 0);
    }
}

// Both failures are raised before any driver runs. An unrecognised Provider gets its own ADO
// error, and text the OLE DB grammar rejects gets the format message; the object stays closed
// either way.
TEST(Connection, UnknownProviderAndMalformedStrings) {
    Connection c;
    auto e = Raised([&] { c.Open(u"Provider=NoSuch.Provider;Data Source=x"); });
    EXPECT_EQ(e.Message(), "Provider cannot be found. It may not be properly installed.");
    EXPECT_EQ(e.ErrorCode(), static_cast<std::int32_t>(0x800A0E7A));
    e = Raised([&] { c.Open(u"Driver=SQLite3;Database=\"unclosed"); });
    EXPECT_EQ(e.Message(), "Format of the initialization string does not conform to the OLE DB rules.");
    EXPECT_EQ(c.State(), adStateClosed);
}

// Advise hands out a nonzero cookie, and one open and close produce exactly three events, all with
// OK status and no error text on ConnectComplete.
TEST(ConnectionEvents, ConnectAndDisconnectInOrder) {
    Connection c;
    EventRecorder sink;
    Advised advised(c, sink);
    EXPECT_GT(advised.Cookie(), 0u);
    c.Open(kMemory);
    c.Close();
    ASSERT_EQ(sink.Names(), (std::vector<std::string>{"WillConnect", "ConnectComplete", "Disconnect"}));
    EXPECT_EQ(sink.entries[0].status, adStatusOK);
    EXPECT_EQ(sink.entries[1].status, adStatusOK);
    EXPECT_EQ(sink.entries[1].error, "");
    EXPECT_EQ(sink.entries[2].status, adStatusOK);
}

// WillConnect gets the string, user and password by reference, and whatever the sink writes back
// is what reaches the driver and what ConnectionString later shows. Persist Security Info=True
// keeps the replaced password visible, and its semicolon forces it to be quoted on read-back.
TEST(ConnectionEvents, WillConnectRewritesTheArguments) {
    TempDir dir;
    const std::string file = dir.File("rewritten.db");
    Connection c;
    EventRecorder sink;
    sink.willConnect = [&](WideString& cs, WideString& user, WideString& pwd, int&, int&) {
        EXPECT_EQ(cs, kMemory);
        EXPECT_EQ(user, u"given");
        cs = SqliteFile(file) + u";Persist Security Info=True";
        user = u"changed";
        pwd = u"p;w";
    };
    Advised advised(c, sink);
    c.Open(kMemory, u"given", u"");
    EXPECT_EQ(c.State(), adStateOpen);
    EXPECT_TRUE(std::filesystem::exists(file));  // the driver got the rewritten string
    const std::string shown = core::WideToUtf8(c.ConnectionString());
    EXPECT_NE(shown.find("User ID=changed"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Password=\"p;w\""), std::string::npos) << shown;
}

// Setting cancel status in WillConnect stops the open before the driver is called, so the file is
// never created. ConnectComplete still fires, carrying cancel status and the same message the
// caller receives.
TEST(ConnectionEvents, CancelInWillConnectFailsTheOpenBeforeTheDriver) {
    TempDir dir;
    const std::string file = dir.File("never.db");
    Connection c;
    EventRecorder sink;
    sink.willConnect = [](WideString&, WideString&, WideString&, int&, int& status) { status = adStatusCancel; };
    Advised advised(c, sink);
    const auto e = Raised([&] { c.Open(SqliteFile(file)); });
    EXPECT_EQ(e.ErrorCode(), adErrOperationCancelled);
    EXPECT_EQ(e.Message(), "Operation has been canceled by the user.");
    EXPECT_EQ(c.State(), adStateClosed);
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_EQ(sink.Names(), (std::vector<std::string>{"WillConnect", "ConnectComplete"}));
    EXPECT_EQ(sink.entries[1].status, adStatusCancel);
    EXPECT_EQ(sink.entries[1].error, e.Message());
}

// One sink returns E_FAIL and another throws inside its handler. Neither stops the open or close,
// and neither stops delivery to later sinks, so each of the three hears every event. Each Advise
// gets its own cookie.
TEST(ConnectionEvents, FailingSinksDoNotStopTheConnection) {
    Connection c;
    EventRecorder failing, throwing, quiet;
    failing.result = E_FAIL;
    throwing.throwInside = true;
    Advised a(c, failing), b(c, throwing), d(c, quiet);
    EXPECT_NE(a.Cookie(), b.Cookie());
    c.Open(kMemory);
    c.Close();
    const std::vector<std::string> all{"WillConnect", "ConnectComplete", "Disconnect"};
    EXPECT_EQ(failing.Names(), all);
    EXPECT_EQ(throwing.Names(), all);
    EXPECT_EQ(quiet.Names(), all);
}

// Only the connection-events interface is offered. Asking for recordset events, advising an object
// that is not an event sink, or unadvising the same cookie twice raises EOleSysError. After
// Unadvise the sink hears nothing from a later Open.
TEST(ConnectionEvents, AdviseRules) {
    Connection c;
    auto point = c.FindConnectionPoint(IID_ConnectionEvents);
    EXPECT_EQ(point->GetConnectionInterface(), IID_ConnectionEvents);
    EXPECT_THROW(c.FindConnectionPoint(IID_RecordsetEvents), core::EOleSysError);
    struct NotASink : core::IInterface {
    } other;
    EXPECT_THROW(point->Advise(&other), core::EOleSysError);

    EventRecorder sink;
    const auto cookie = point->Advise(&sink);
    point->Unadvise(cookie);
    EXPECT_THROW(point->Unadvise(cookie), core::EOleSysError);
    c.Open(kMemory);
    EXPECT_TRUE(sink.entries.empty());
}

// Answering unwanted-event stops only that one event from being delivered again. The transaction
// events in between still arrive, and the next Open lifts the suppression.
TEST(ConnectionEvents, UnwantedEventStaysQuietUntilTheNextOpen) {
    Connection c;
    EventRecorder sink;
    sink.setStatus = [](const std::string& name, int& status) {
        if (name == "Disconnect") status = adStatusUnwantedEvent;
    };
    Advised advised(c, sink);
    c.Open(kMemory);
    c.BeginTrans();
    c.RollbackTrans();
    c.Close();  // Disconnect heard once, then declined
    sink.setStatus = nullptr;
    c.Open();
    c.Close();  // heard again: the open reset it
    EXPECT_EQ(sink.Names(),
              (std::vector<std::string>{"WillConnect", "ConnectComplete", "BeginTransComplete", "RollbackTransComplete",
                                        "Disconnect", "WillConnect", "ConnectComplete", "Disconnect"}));
}

// Transactions need an open connection and allow only one level, so a second BeginTrans fails with
// the transaction-exists code. Close is refused while a transaction is active. With
// commit-retaining set, CommitTrans starts a new transaction at once, so the level stays 1 until a
// rollback.
TEST(ConnectionTransactions, LevelsEventsAndMisuse) {
    TempDir dir;
    Connection c;
    EventRecorder sink;
    Advised advised(c, sink);
    EXPECT_EQ(Raised([&] { c.BeginTrans(); }).ErrorCode(), adErrObjectClosed);
    c.Open(SqliteFile(dir.File("t.db")));
    EXPECT_EQ(Raised([&] { c.CommitTrans(); }).Message(), "No transaction is active.");
    EXPECT_EQ(c.BeginTrans(), 1);
    EXPECT_EQ(c.TransactionLevel(), 1);
    EXPECT_EQ(Raised([&] { c.BeginTrans(); }).ErrorCode(), XACT_E_XTIONEXISTS);
    EXPECT_EQ(Raised([&] { c.Close(); }).ErrorCode(), adErrInTransaction);
    c.CommitTrans();
    EXPECT_EQ(c.TransactionLevel(), 0);
    c.BeginTrans();
    c.RollbackTrans();
    EXPECT_EQ(c.TransactionLevel(), 0);
    // Retaining: a commit starts the next transaction at once.
    c.SetAttributes(adXactCommitRetaining);
    c.BeginTrans();
    c.CommitTrans();
    EXPECT_EQ(c.TransactionLevel(), 1);
    c.RollbackTrans();
    EXPECT_EQ(c.TransactionLevel(), 0);
    c.Close();
    std::vector<std::string> names = sink.Names();
    EXPECT_EQ(names,
              (std::vector<std::string>{"WillConnect", "ConnectComplete", "BeginTransComplete", "CommitTransComplete",
                                        "BeginTransComplete", "RollbackTransComplete", "BeginTransComplete",
                                        "CommitTransComplete", "RollbackTransComplete", "Disconnect"}));
    // Entry 2 is the first BeginTransComplete, which reports the new level 1.
    EXPECT_EQ(sink.entries[2].level, 1);
}

// Without Persist Security Info, or with it set to False, the password is dropped from the string
// read back; only True keeps it. Both a PWD keyword inside the string and a password passed to
// Open are checked.
TEST(ConnectionPersistSecurityInfo, ReadBackKeepsThePasswordOnlyWhenTrue) {
    struct Case {
        WideString extra;
        bool kept;
    };
    const Case cases[] = {
        {u"", false}, {u";Persist Security Info=False", false}, {u";Persist Security Info=True", true}};
    for (const auto& c : cases) {
        Connection conn;
        conn.Open(kMemory + u";PWD=s3cret" + c.extra);
        const std::string shown = core::WideToUtf8(conn.ConnectionString());
        EXPECT_EQ(shown.find("s3cret") != std::string::npos, c.kept) << shown;
        // The password given to Open is treated alike.
        Connection viaArgs;
        viaArgs.Open(kMemory + c.extra, u"user", u"argsecret");
        const std::string shownArgs = core::WideToUtf8(viaArgs.ConnectionString());
        EXPECT_EQ(shownArgs.find("argsecret") != std::string::npos, c.kept) << shownArgs;
    }
}

// A File Name keyword, matched without regard to case, makes Open read the real connection string
// from the .udl file written by DataLinks. A missing file fails after WillConnect with the file
// path in the message, and the object stays closed.
TEST(ConnectionDataLink, FileNameStringsReadTheUdlFile) {
    TempDir dir;
    const std::string db = dir.File("from-udl.db");
    const std::string udl = dir.File("link.udl");
    DataLinks().WriteStringToStorage(core::Utf8ToWide(udl), SqliteFile(db), false);
    Connection c;
    c.Open(u"FILE NAME=" + core::Utf8ToWide(udl));
    EXPECT_EQ(c.State(), adStateOpen);
    EXPECT_TRUE(std::filesystem::exists(db));

    Connection missing;
    EventRecorder sink;
    Advised advised(missing, sink);
    const std::string absent = dir.File("absent.udl");
    const auto e = Raised([&] { missing.Open(u"File Name=" + core::Utf8ToWide(absent)); });
    EXPECT_NE(e.Message().find(absent), std::string::npos) << e.Message();
    EXPECT_EQ(sink.Names(), (std::vector<std::string>{"WillConnect", "ConnectComplete"}));
    EXPECT_EQ(missing.State(), adStateClosed);
}

// With adAsyncConnect, Open returns after WillConnect alone. The installed scripted app services
// let the loop pump messages while State is read, and ConnectComplete is then raised on this
// thread.
TEST(ConnectionAsync, ConnectEndsThroughStateOnTheReadingThread) {
    Connection c;
    EventRecorder sink;
    Advised advised(c, sink);
    core::ScriptedAppServices services;
    core::ScopedAppServices installed(services);
    c.Open(kMemory, u"", u"", adAsyncConnect);
    // Nothing is reported before the state is read, whatever the worker did.
    EXPECT_EQ(sink.Names(), (std::vector<std::string>{"WillConnect"}));
    while (c.State() == adStateConnecting) core::AppServices().ProcessMessages();
    EXPECT_EQ(c.State(), adStateOpen);
    ASSERT_EQ(sink.Names(), (std::vector<std::string>{"WillConnect", "ConnectComplete"}));
    // Compares against the test thread's id, showing the event came through the State reads and
    // not from the connecting worker.
    EXPECT_EQ(sink.entries[1].thread, std::this_thread::get_id());
    EXPECT_EQ(sink.entries[1].status, adStatusOK);
}

TEST(ConnectionAsync, ConnectingStateIsVisibleAndAFailureEndsIt) {
    // A named instance whose browser never answers keeps the connect busy
    // for the whole (one second) time-out.
    int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Binds a UDP socket on loopback to a port the system picks and never reads from it. The port
    // is then published through an environment variable, so the named-instance lookup waits on
    // this silent socket until the time-out.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len);
    ::setenv("TARVO_SQLBROWSER_PORT", std::to_string(ntohs(a.sin_port)).c_str(), 1);

    Connection c;
    EventRecorder sink;
    Advised advised(c, sink);
    // One second bounds how long the connect stays busy, so the polling loop below ends quickly.
    c.SetConnectionTimeout(1);
    const auto start = std::chrono::steady_clock::now();
    c.Open(u"Provider=SQLOLEDB.1;Data Source=.\\GHOST;User ID=sa;Password=x", u"", u"", adAsyncConnect);
    // Open must come back well inside the time-out, which shows the connect continues in the
    // background.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));  // returned at once
    EXPECT_EQ(c.State(), adStateConnecting);
    // Other operations are refused while connecting, with their own still-connecting code.
    EXPECT_EQ(Raised([&] { c.BeginTrans(); }).ErrorCode(), adErrStillConnecting);
    int polls = 0;
    while (c.State() == adStateConnecting) ++polls;
    EXPECT_GT(polls, 0);
    EXPECT_EQ(c.State(), adStateClosed);
    ASSERT_EQ(sink.Names(), (std::vector<std::string>{"WillConnect", "ConnectComplete"}));
    EXPECT_EQ(sink.entries[1].status, adStatusErrorsOccurred);
    EXPECT_NE(sink.entries[1].error.find("GHOST"), std::string::npos) << sink.entries[1].error;
    ASSERT_EQ(c.Errors()->Count(), 1);
    // The failure leaves a single error record with SQLState 08001, and the event text names the
    // instance.
    EXPECT_EQ(c.Errors()->Item(0)->SQLState(), "08001");
    ::unsetenv("TARVO_SQLBROWSER_PORT");
    ::close(silent);
}

}  // namespace

namespace {

// The Jet provider names the missing database path in its message. The same single description
// lands in Errors, and the object stays closed.
TEST(ConnectionJet, MissingDatabaseFileIsNamed) {
    TempDir dir;
    const std::string mdb = dir.File("absent.mdb");
    ado::Connection c;
    try {
        c.Open(core::Utf8ToWide("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + mdb));
        FAIL() << "opened";
    } catch (const core::EOleException& e) {
        EXPECT_EQ(e.Message(), "Could not find file '" + mdb + "'.");
    }
    ASSERT_EQ(c.Errors()->Count(), 1);
    EXPECT_EQ(c.Errors()->Item(0)->Description(), "Could not find file '" + mdb + "'.");
    EXPECT_EQ(c.State(), ado::adStateClosed);
}

}  // namespace
