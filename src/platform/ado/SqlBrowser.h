// Finding the TCP port of a named SQL Server instance through the SQL Server
// Browser service (SSRP over UDP): a CLNT_UCAST_INST request naming the
// instance, answered by SVR_RESP with "key;value;" pairs.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ado {

//! One instance of an SVR_RESP answer; keys ("ServerName", "InstanceName",
//! "tcp", ...) as sent.
using SqlInstanceInfo = std::map<std::string, std::string>;

//! Parses an SVR_RESP datagram (0x05, little-endian size, then the text).
//! Raises core::EConvertError on a malformed datagram.
std::vector<SqlInstanceInfo> ParseSqlBrowserResponse(std::string_view datagram);

//! The CLNT_UCAST_INST request for an instance.
std::string SqlBrowserRequest(std::string_view instance);

//! Asks the browser at host:browserPort for the instance's TCP port,
//! resending while no answer comes, for at most `timeout`. Raises
//! core::EOleException naming host and instance when the browser does not
//! answer in time, refuses (nothing listening), or the instance is unknown
//! or has no TCP listener.
std::uint16_t ResolveSqlInstancePort(const std::string& host, const std::string& instance, std::uint16_t browserPort,
                                     std::chrono::milliseconds timeout);

}  // namespace ado
