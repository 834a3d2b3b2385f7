/*
 * Checks the connection base class through a subclass whose connected state is a plain flag, with
 * every step written to a shared log that each test compares. Open runs BeforeConnect, DoConnect,
 * then tells each client in registration order (datasets get deConnectChange, other clients their
 * callback), then AfterConnect; Close tells clients before DoDisconnect. A repeated Open or Close
 * does nothing, a throwing DoConnect ends the sequence, and SetConnected during loading waits for
 * EndLoad. Further tests cover client lists, clients leaving while being told, dataset open and
 * close, and the name prefix DatabaseError adds.
 */
#include "platform/data/CustomConnection.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/AppServices.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"

namespace {

using Log = std::vector<std::string>;

//! The smallest real connection: "connected" is a flag that DoConnect and
//! DoDisconnect switch; every step is written to a shared log.
class FlagConnection : public data::TCustomConnection {
public:
    // Each event checks that its sender is this connection; the log is held by reference, so it
    // must outlive the connection.
    FlagConnection(Log& log) : TCustomConnection(nullptr), log_(log) {
        BeforeConnect = [this](core::TObject* s) { Note(s, "BeforeConnect"); };
        AfterConnect = [this](core::TObject* s) { Note(s, "AfterConnect"); };
        BeforeDisconnect = [this](core::TObject* s) { Note(s, "BeforeDisconnect"); };
        AfterDisconnect = [this](core::TObject* s) { Note(s, "AfterDisconnect"); };
    }
    // DoConnect throws before open_ is set, so a failed connect leaves Connected false.
    bool failConnect = false;

protected:
    void DoConnect() override {
        log_.push_back("DoConnect");
        if (failConnect) throw std::runtime_error("refused");
        open_ = true;
    }
    void DoDisconnect() override {
        log_.push_back("DoDisconnect");
        open_ = false;
    }
    bool GetConnected() override { return open_; }

private:
    void Note(core::TObject* sender, const char* what) {
        EXPECT_EQ(sender, this) << what;
        log_.push_back(what);
    }
    Log& log_;
    bool open_ = false;
};

class LoggingDataSet : public data::TDataSet {
public:
    LoggingDataSet(Log& log, std::string name) : TDataSet(nullptr), log_(log), name_(std::move(name)) {}
    // Only connect changes are logged, with info 1 on connect and 0 on disconnect.
    void DataEvent(data::TDataEvent event, std::intptr_t info) override {
        if (event == data::deConnectChange) log_.push_back(name_ + ".deConnectChange(" + std::to_string(info) + ")");
    }
    bool failOpen = false;

protected:
    void InternalOpen() override {
        log_.push_back(name_ + ".InternalOpen");
        // The step is logged before the throw, so a failed open still shows in the log.
        if (failOpen) throw std::runtime_error("no cursor");
    }
    void InternalClose() override { log_.push_back(name_ + ".InternalClose"); }

private:
    Log& log_;
    std::string name_;
};

TEST(CustomConnection, OpenAndCloseRunTheStepsInTheirOrderOnce) {
    Log log;
    FlagConnection connection(log);
    LoggingDataSet dataSet(log, "ds");
    connection.RegisterClient(&dataSet);
    core::TObject plainClient;
    // A plain object joins only through its callback, which gets the connecting flag.
    connection.RegisterClient(&plainClient, [&log](core::TObject*, bool connecting) {
        log.push_back(std::string("client(") + (connecting ? "true" : "false") + ")");
    });

    connection.Open();
    // The repeated Open and Close add nothing; the expected log holds each step once.
    connection.Open();  // already open: nothing
    EXPECT_TRUE(connection.Connected());
    connection.Close();
    connection.Close();
    EXPECT_FALSE(connection.Connected());

    const Log expected = {"BeforeConnect", "DoConnect",        "ds.deConnectChange(1)", "client(true)",
                          "AfterConnect",  "BeforeDisconnect", "ds.deConnectChange(0)", "client(false)",
                          "DoDisconnect",  "AfterDisconnect"};
    EXPECT_EQ(log, expected);
}

TEST(CustomConnection, AFailedConnectStopsTheSequenceAndStaysClosed) {
    Log log;
    FlagConnection connection(log);
    LoggingDataSet dataSet(log, "ds");
    connection.RegisterClient(&dataSet);
    connection.failConnect = true;
    EXPECT_THROW(connection.Open(), std::runtime_error);
    EXPECT_FALSE(connection.Connected());
    // After the failed DoConnect neither the clients nor AfterConnect are reached.
    EXPECT_EQ(log, (Log{"BeforeConnect", "DoConnect"}));
}

TEST(CustomConnection, StreamedConnectedOpensInLoaded) {
    Log log;
    FlagConnection connection(log);
    core::BeginLoad(connection);
    // While loading, SetConnected only records the wish; EndLoad performs the connect.
    connection.SetConnected(true);
    EXPECT_FALSE(connection.Connected());
    EXPECT_TRUE(log.empty());
    core::EndLoad(connection);
    EXPECT_TRUE(connection.Connected());
    EXPECT_EQ(log, (Log{"BeforeConnect", "DoConnect", "AfterConnect"}));
}

TEST(CustomConnection, LoadFailureRaisesAtRunTimeAndIsReportedInTheDesigner) {
    Log log;
    FlagConnection running(log);
    running.failConnect = true;
    core::BeginLoad(running);
    running.SetConnected(true);
    // At run time EndLoad lets the connect error escape.
    EXPECT_THROW(core::EndLoad(running), std::runtime_error);

    // With design mode on, EndLoad passes the error to the installed app services instead, which
    // record its message, and the connection stays closed.
    core::ScriptedAppServices app;
    core::ScopedAppServices scope(app);
    FlagConnection designed(log);
    designed.failConnect = true;
    designed.SetDesigning(true);
    core::BeginLoad(designed);
    designed.SetConnected(true);
    EXPECT_NO_THROW(core::EndLoad(designed));
    EXPECT_EQ(app.handledExceptions, (std::vector<std::string>{"refused"}));
    EXPECT_FALSE(designed.Connected());
}

TEST(CustomConnection, ClientRegistration) {
    Log log;
    FlagConnection connection(log);
    LoggingDataSet a(log, "a"), b(log, "b");
    core::TObject other;
    connection.RegisterClient(&a);
    connection.RegisterClient(&other);
    connection.RegisterClient(&b);
    EXPECT_EQ(connection.ClientCount(), 3);
    // All three clients count, but DataSets lists only the datasets, in registration order; an
    // index past the end throws EListError.
    ASSERT_EQ(connection.DataSetCount(), 2);  // only datasets join DataSets
    EXPECT_EQ(connection.DataSets(0), &a);
    EXPECT_EQ(connection.DataSets(1), &b);
    EXPECT_THROW(connection.DataSets(2), core::EListError);

    connection.UnRegisterClient(&a);
    connection.UnRegisterClient(&a);  // unknown now: ignored
    EXPECT_EQ(connection.ClientCount(), 2);
    ASSERT_EQ(connection.DataSetCount(), 1);
    EXPECT_EQ(connection.DataSets(0), &b);
}

TEST(CustomConnection, ClientsMayUnregisterWhileBeingTold) {
    Log log;
    FlagConnection connection(log);
    core::TObject first, second, third;
    // The first client removes itself while being told; the second and third are still each told
    // once, and two clients remain.
    auto leaving = [&](core::TObject* sender, bool) {
        log.push_back("first");
        connection.UnRegisterClient(&first);
    };
    connection.RegisterClient(&first, leaving);
    connection.RegisterClient(&second, [&](core::TObject*, bool) { log.push_back("second"); });
    connection.RegisterClient(&third, [&](core::TObject*, bool) { log.push_back("third"); });
    connection.Open();
    EXPECT_EQ(log, (Log{"BeforeConnect", "DoConnect", "first", "second", "third", "AfterConnect"}));
    EXPECT_EQ(connection.ClientCount(), 2);
}

TEST(DataSet, OpenAndCloseTheCursor) {
    Log log;
    LoggingDataSet dataSet(log, "ds");
    EXPECT_FALSE(dataSet.Active());
    dataSet.failOpen = true;
    // A failed open leaves dsInactive; the second Open and the second Close do nothing more, so
    // the log holds the failed and the real open and one close.
    EXPECT_THROW(dataSet.Open(), std::runtime_error);
    EXPECT_EQ(dataSet.State(), data::dsInactive);
    dataSet.failOpen = false;
    dataSet.Open();
    dataSet.Open();
    EXPECT_EQ(dataSet.State(), data::dsBrowse);
    EXPECT_TRUE(dataSet.Active());
    dataSet.Close();
    dataSet.Close();
    EXPECT_FALSE(dataSet.Active());
    EXPECT_EQ(log, (Log{"ds.InternalOpen", "ds.InternalOpen", "ds.InternalClose"}));
}

TEST(DatabaseError, PrefixesTheComponentNameWhenThereIsOne) {
    Log log;
    FlagConnection named(log);
    named.SetName("dbTarvo");
    FlagConnection unnamed(log);
    struct Case {
        const core::TComponent* component;
        const char* expected;
    };
    // The name and a colon are prefixed only for a named component; an unnamed one or null gives
    // the bare text.
    const Case cases[] = {
        {&named, "dbTarvo: 请先断开数据库连接"},
        {&unnamed, "请先断开数据库连接"},
        {nullptr, "请先断开数据库连接"},
    };
    for (const auto& c : cases) {
        try {
            data::DatabaseError("请先断开数据库连接", c.component);
            // DatabaseError must throw, so reaching this is a failure.
            ADD_FAILURE() << "DatabaseError must raise";
        } catch (const data::EDatabaseError& e) {
            EXPECT_EQ(e.Message(), c.expected);
        }
    }
}

}  // namespace
