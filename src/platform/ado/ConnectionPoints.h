// Connection points: how an ADO object hands its events to the sinks that
// asked for them (Advise returns a cookie > 0, Unadvise takes it back).
//
// A sink is not owned: whoever advises must unadvise before the sink dies
// (the connection component does so in its destructor). A sink that returns
// a failure code, or throws, is skipped over; the operation goes on (the
// status a throwing sink set is dropped). A sink
// that sets the status to adStatusUnwantedEvent hears no more of that event
// until the object is opened again.
#pragma once

#include "platform/ado/AdoConsts.h"
#include "platform/ado/Guid.h"
#include "platform/core/Exceptions.h"
#include "platform/core/IInterface.h"

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace ado {

inline constexpr std::int32_t CONNECT_E_CANNOTCONNECT = static_cast<std::int32_t>(0x80040202);

class IConnectionPoint {
public:
    virtual ~IConnectionPoint() = default;
    virtual Guid GetConnectionInterface() const = 0;
    //! Registers a sink of the point's interface; raises EOleSysError
    //! (CONNECT_E_CANNOTCONNECT) for a sink of another kind.
    virtual std::uint32_t Advise(core::IInterface* sink) = 0;
    //! Raises EOleSysError (CONNECT_E_NOCONNECTION) for an unknown cookie.
    virtual void Unadvise(std::uint32_t cookie) = 0;
};

class IConnectionPointContainer {
public:
    virtual ~IConnectionPointContainer() = default;
    //! Raises EOleSysError (CONNECT_E_NOCONNECTION) for an interface the object has no events for.
    virtual std::shared_ptr<IConnectionPoint> FindConnectionPoint(const Guid& iid) = 0;
};

//! The sinks of one event interface. Shared by the object that fires and the
//! connection point handed out, so either may go first.
template <class Sink>
class SinkList : public IConnectionPoint {
public:
    explicit SinkList(Guid iid) : iid_(iid) {}

    Guid GetConnectionInterface() const override { return iid_; }

    std::uint32_t Advise(core::IInterface* sink) override {
        auto* typed = dynamic_cast<Sink*>(sink);
        if (typed == nullptr)
            throw core::EOleSysError("The sink does not implement the event interface " + iid_.ToString() + ".",
                                     CONNECT_E_CANNOTCONNECT);
        const std::uint32_t cookie = nextCookie_++;
        sinks_.emplace(cookie, Entry{typed, {}});
        return cookie;
    }

    void Unadvise(std::uint32_t cookie) override {
        if (sinks_.erase(cookie) == 0)
            throw core::EOleSysError("No sink is registered with cookie " + std::to_string(cookie) + ".",
                                     CONNECT_E_NOCONNECTION);
    }

    bool Empty() const { return sinks_.empty(); }
    //! Every sink hears every event again (done when the object opens).
    void ResetUnwanted() {
        for (auto& [cookie, entry] : sinks_) entry.unwanted.reset();
    }

    //! Events are numbered 0..kEvents-1; an object whose events carry a
    //! reason numbers each (event, reason) pair apart, as a sink refuses
    //! an event for one reason at a time.
    static constexpr int kEvents = 256;

    //! Calls `call(sink)` for each sink that still wants event number `event`. `status` is the event's status argument, shared by the sinks
    //! in turn; a sink answering adStatusUnwantedEvent is marked and the
    //! status it had before goes on to the next sink.
    template <class Call>
    void Fire(int event, int& status, Call&& call) {
        std::vector<std::uint32_t> cookies;
        for (const auto& [cookie, entry] : sinks_) cookies.push_back(cookie);
        const auto bit = static_cast<std::size_t>(event);
        for (std::uint32_t cookie : cookies) {
            auto it = sinks_.find(cookie);  // a sink may unadvise another meanwhile
            if (it == sinks_.end() || it->second.unwanted.test(bit)) continue;
            const int before = status;
            try {
                (void)call(*it->second.sink);  // a failure result is the sink's own affair
            } catch (...) {
                // A sink must not throw into the object: what it answered
                // before throwing is not heeded.
                status = before;
                continue;
            }
            if (status == adStatusUnwantedEvent) {
                status = before;
                if (auto again = sinks_.find(cookie); again != sinks_.end()) again->second.unwanted.set(bit);
            }
        }
    }

private:
    struct Entry {
        Sink* sink;
        std::bitset<kEvents> unwanted;
    };
    Guid iid_;
    std::map<std::uint32_t, Entry> sinks_;
    std::uint32_t nextCookie_ = 1;
};

}  // namespace ado
