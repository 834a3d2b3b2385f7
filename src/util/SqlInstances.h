// Which SQL Server instances the registry says are installed on this machine,
// so the password window can reach a named instance as server\instance; and,
// where SQL Server runs on Linux, where its mssql.conf says the default
// instance listens. Nothing is cached: every call reads afresh.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace core {
class TRegistry;
}

namespace util {

//! The REG_MULTI_SZ value `name` of the registry's open key as text, one
//! string a line, each line ended by CR LF. "" when the value is missing, is
//! of another type or holds no strings.
std::string ReadMultiString(core::TRegistry& registry, const std::string& name);

//! The installed instance names, one a line, the whole text trimmed; "" when
//! the registry names none. HKLM "Software\Microsoft\Microsoft SQL Server"
//! value "InstalledInstances" comes first; only when it gives nothing does
//! "...\Services\SQL Server" value "Name" count. The keys are opened for
//! reading only, so a user without write rights sees the same names.
//! A "Name" value of a non-string type raises ERegistryException.
std::string GetSqlInstanceNames();

//! The name at zero-based `index` of GetSqlInstanceNames, or "" when there
//! are not that many.
std::string GetSqlInstanceName(std::uint16_t index);

// --- mssql.conf ---------------------------------------------------------------

//! Where SQL Server on Linux keeps its settings; TARVO_MSSQL_CONF overrides it.
inline constexpr const char* kDefaultMssqlConfPath = "/var/opt/mssql/mssql.conf";

//! TARVO_MSSQL_CONF when set and not empty, else kDefaultMssqlConfPath.
std::string MssqlConfPath();

//! What the [network] section of mssql.conf says about the default instance.
struct MssqlNetwork {
    std::optional<std::uint16_t> tcpPort;  //!< tcpport
    std::string ipAddress;  //!< ipaddress ("" when not set)
};

//! The outcome of reading mssql.conf: the settings, or the defaults (all
//! empty) and an error naming the file (and the line, where there is one).
struct MssqlConfReading {
    MssqlNetwork network;
    std::string error;
};

//! Reads the file at `path` as mssql.conf: "[section]" lines, "key = value"
//! lines, comments after '#' or ';' and blank lines; names compare without
//! regard to case. Only [network] tcpport (1 to 65535) and ipaddress (an
//! IPv4 or IPv6 address) are taken. A missing file gives the defaults and no
//! error; a file that cannot be read, a line of none of those forms, or a
//! value of the wrong form gives the defaults and the error.
MssqlConfReading ReadMssqlConf(const std::string& path);

//! ReadMssqlConf of MssqlConfPath().
MssqlConfReading ReadMssqlConf();

//! The first line of the start-up report of a faulty mssql.conf.
inline constexpr const char* kMssqlConfFaulty = "mssql.conf 有误，程序按默认设置继续运行。";

//! Read once at start-up: "" when mssql.conf is fine or missing, else
//! kMssqlConfFaulty, a line break and the error.
std::string CheckMssqlConfAtStartup();

}  // namespace util
