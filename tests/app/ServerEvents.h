// What the TDS test server saw, picked out for a test's expectations.
#pragma once

#include <vector>

#include "tools/tdsserver/TdsServer.h"

//! The events of one kind, in the order the server logged them.
inline std::vector<tdsserver::Event> EventsOfKind(const tdsserver::TdsServer& server, tdsserver::Event::Kind kind) {
    std::vector<tdsserver::Event> found;
    for (const tdsserver::Event& e : server.Events())
        if (e.kind == kind) found.push_back(e);
    return found;
}
