// The SQL Server side of the engine's tests: the project's TDS test server
// on a free loopback port, reached through the SQLOLEDB provider and the
// real FreeTDS driver.
#pragma once

#include "platform/ado/Connection.h"
#include "platform/core/Strings.h"
#include "tools/tdsserver/TdsServer.h"

#include <memory>
#include <string>

namespace adotest {

//! The password the SQL Server tests log in with as sa.
inline constexpr const char* kSqlServerPassword = "Secret1";

//! A started test server whose sa logs in with kSqlServerPassword.
inline std::unique_ptr<tdsserver::TdsServer> StartSqlServer() {
    tdsserver::TdsServer::Options o;
    o.saPassword = kSqlServerPassword;
    auto server = std::make_unique<tdsserver::TdsServer>(o);
    server->Start();
    return server;
}

//! A new open connection to `server` as sa.
inline std::shared_ptr<ado::Connection> OpenSqlServer(const tdsserver::TdsServer& server) {
    auto connection = std::make_shared<ado::Connection>();
    connection->Open(core::Utf8ToWide("Provider=SQLOLEDB.1;Data Source=127.0.0.1," + std::to_string(server.Port()) +
                                      ";User ID=sa;Password=" + kSqlServerPassword));
    return connection;
}

}  // namespace adotest
