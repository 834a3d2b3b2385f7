// How an OLE DB connection string becomes an ODBC connection: the Provider
// keyword picks the ODBC driver and the translation of the other keywords.
//
//   SQLOLEDB, SQLOLEDB.1      the SQL Server ODBC driver (TARVO_SQLSERVER_DRIVER,
//                             default FreeTDS); Data Source is ".", "(local)",
//                             "localhost", this host's name, "host,port" or
//                             "host\instance" (the port asked from the SQL
//                             Server Browser); a default instance listens on
//                             TARVO_SQLSERVER_PORT (default 1433)
//   Microsoft.Jet.OLEDB.4.0   the MDB Tools driver (TARVO_JET_DRIVER, default
//                             MDBTools); Data Source is the .mdb file
//   MSDASQL (also when no     ODBC keywords pass through; Data Source is a DSN,
//   Provider is named)        Extended Properties an ODBC string of its own
//
// The translation is a pure function of the attributes and the settings; the
// only outside call, the instance look-up, is a parameter.
#pragma once

#include "platform/ado/ConnectionString.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ado {

enum class ProviderKind { Odbc, SqlServer, Jet };

//! Settings of the mapping that come from the environment.
struct ProviderSettings {
    std::string sqlServerDriver = "FreeTDS";
    std::string jetDriver = "MDBTools";
    std::uint16_t sqlServerPort = 1433;
    std::uint16_t sqlBrowserPort = 1434;
    //! This machine's host name; a Data Source naming it means the local server.
    std::string localHostName;

    //! Reads TARVO_SQLSERVER_DRIVER, TARVO_JET_DRIVER, TARVO_SQLSERVER_PORT,
    //! TARVO_SQLBROWSER_PORT and the host name; raises EOleException for a
    //! port variable that is not a port number.
    static ProviderSettings FromEnvironment();
};

//! Asks for the TCP port of `instance` on `host` within `timeout`; raises on failure.
using InstanceResolver = std::function<std::uint16_t(const std::string& host, const std::string& instance,
                                                     std::uint16_t browserPort, std::chrono::milliseconds timeout)>;

//! What the connection needs besides the string: its properties.
struct MappingInput {
    int connectionTimeout = 15;  //!< seconds; the string's Connect Timeout wins
    int mode = 0;  //!< ConnectModeEnum; the string's Mode wins
};

struct OdbcTarget {
    ProviderKind kind = ProviderKind::Odbc;
    std::string providerName;  //!< canonical: "SQLOLEDB.1", "MSDASQL.1", ...
    std::string odbcConnectionString;  //!< always ends with ';'
    int loginTimeout = 15;  //!< seconds, 0 = no limit
    bool readOnly = false;
};

//! The canonical name of the provider the attributes name (MSDASQL.1 when
//! none); raises EOleException "Provider cannot be found. It may not be
//! properly installed." (adErrProviderNotFound) for an unknown one.
std::string ProviderName(const ConnectionAttributes& attributes);
ProviderKind ProviderKindOf(const ConnectionAttributes& attributes);

//! The ConnectModeEnum bits a Mode keyword stands for ("Read", "ReadWrite",
//! "Share Deny None", names joined by '|', or a number); raises
//! EOleException (adErrInvalidArgument) for anything else.
int ParseConnectMode(std::string_view text);

//! Translates the attributes into the ODBC connection. Raises EOleException
//! for an unknown provider, a malformed port or time-out, and whatever the
//! resolver raises for a named instance.
OdbcTarget MapToOdbc(const ConnectionAttributes& attributes, const MappingInput& input,
                     const ProviderSettings& settings, const InstanceResolver& resolveInstance);

//! The connection string a Connection shows after opening: Provider first,
//! the password keywords dropped unless Persist Security Info is true.
std::string ReadBackConnectionString(const ConnectionAttributes& attributes);

//! Why the SQL Server provider cannot log in with `password` under these
//! settings ("" when it can). A caller about to set a password asks first,
//! so that it never sets one it could not log in with afterwards.
std::string SqlServerPasswordProblem(std::string_view password, const ProviderSettings& settings);

//! True when the value means yes to OLE DB or ODBC ("true", "yes", "1", "sspi").
bool IsTrueValue(std::string_view value);

}  // namespace ado
