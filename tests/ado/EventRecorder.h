// A connection event sink for tests: logs each event with its arguments and
// lets a test steer the by-reference ones.
#pragma once

#include "platform/ado/AdoObjects.h"
#include "platform/ado/Connection.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

// Every override goes through Log. As a result, entries keeps the events in firing order and each
// event answers the shared result.
struct EventRecorder : ado::ConnectionEvents {
    struct Entry {
        std::string name;
        int status = 0;
        std::string error;  //!< the Error's description, "" when none
        std::string sqlState;
        int level = 0;
        // The thread the event ran on, so a test can check where the events of an asynchronous
        // open are delivered.
        std::thread::id thread;
    };
    std::vector<Entry> entries;
    int result = ado::S_OK;  //!< what every method answers
    bool throwInside = false;  //!< throw from every method (a misbehaving sink)
    //! Runs inside WillConnect with the by-reference arguments.
    std::function<void(core::WideString& cs, core::WideString& user, core::WideString& pwd, int& options, int& status)>
        willConnect;
    //! The status each event leaves behind, e.g. adStatusUnwantedEvent.
    std::function<void(const std::string& name, int& status)> setStatus;

    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.name);
        return out;
    }

    // Stores the status as it arrived, before setStatus may change it. The throw comes after the
    // push, so a failing sink still leaves its entry. Only BeginTransComplete passes a nesting
    // level.
    int Log(const std::string& name, ado::Error* error, int& status, int level = 0) {
        entries.push_back({name, status, error ? error->Description() : std::string(),
                           error ? error->SQLState() : std::string(), level, std::this_thread::get_id()});
        if (setStatus) setStatus(name, status);
        if (throwInside) throw std::runtime_error("sink failure");
        return result;
    }

    int InfoMessage(ado::Error* e, int& s, ado::Connection*) override { return Log("InfoMessage", e, s); }
    int BeginTransComplete(int level, ado::Error* e, int& s, ado::Connection*) override {
        return Log("BeginTransComplete", e, s, level);
    }
    int CommitTransComplete(ado::Error* e, int& s, ado::Connection*) override {
        return Log("CommitTransComplete", e, s);
    }
    int RollbackTransComplete(ado::Error* e, int& s, ado::Connection*) override {
        return Log("RollbackTransComplete", e, s);
    }
    // Only the status is logged. The command text and options are ignored, and no error is
    // recorded.
    int WillExecute(core::WideString&, int&, int&, int&, int& s, ado::Command*, ado::Recordset*,
                    ado::Connection*) override {
        return Log("WillExecute", nullptr, s);
    }
    int ExecuteComplete(int, ado::Error* e, int& s, ado::Command*, ado::Recordset*, ado::Connection*) override {
        return Log("ExecuteComplete", e, s);
    }
    int WillConnect(core::WideString& cs, core::WideString& user, core::WideString& pwd, int& options, int& s,
                    ado::Connection*) override {
        // willConnect runs before Log, so the logged status is the one the callback may already
        // have changed.
        if (willConnect) willConnect(cs, user, pwd, options, s);
        return Log("WillConnect", nullptr, s);
    }
    int ConnectComplete(ado::Error* e, int& s, ado::Connection*) override { return Log("ConnectComplete", e, s); }
    int Disconnect(int& s, ado::Connection*) override { return Log("Disconnect", nullptr, s); }
};

//! Advises a recorder for the scope of the object.
class Advised {
public:
    // point_ is declared before cookie_, so it is initialised first and Advise can be called on
    // it. The destructor unadvises with that cookie.
    Advised(ado::Connection& connection, EventRecorder& sink)
        : point_(connection.FindConnectionPoint(ado::IID_ConnectionEvents)), cookie_(point_->Advise(&sink)) {}
    ~Advised() { point_->Unadvise(cookie_); }
    std::uint32_t Cookie() const { return cookie_; }

private:
    std::shared_ptr<ado::IConnectionPoint> point_;
    std::uint32_t cookie_;
};
