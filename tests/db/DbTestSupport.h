// What the database component tests share: a scratch directory, SQLite
// connection strings, data-link files and a TDS test server.
#pragma once

#include "TestEnv.h"

#include <gtest/gtest.h>

#include "ScratchDir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/tdsserver/TdsServer.h"
#include "platform/ado/DataLinks.h"
#include "platform/core/Strings.h"

namespace dbtest {

namespace fs = std::filesystem;

using ScratchDir = ::ScratchDir;

using testenv::SqliteConnectionString;

//! Writes a data-link file holding connectionString; returns its name.
inline std::string WriteUdl(const std::string& fileName, const std::string& connectionString) {
    ado::DataLinks().WriteStringToStorage(core::Utf8ToWide(fileName), core::Utf8ToWide(connectionString), true);
    return fileName;
}

//! A TDS test server on a free loopback port with the given sa password.
inline std::unique_ptr<tdsserver::TdsServer> StartTdsServer(const std::string& saPassword) {
    tdsserver::TdsServer::Options options;
    options.saPassword = saPassword;
    auto server = std::make_unique<tdsserver::TdsServer>(options);
    server->Start();
    return server;
}

//! The Login events the server logged.
inline std::vector<tdsserver::Event> Logins(const tdsserver::TdsServer& server) {
    std::vector<tdsserver::Event> result;
    for (const auto& e : server.Events())
        if (e.kind == tdsserver::Event::Kind::Login) result.push_back(e);
    return result;
}

}  // namespace dbtest
