// A thin ODBC client for driving the TDS test server through the real FreeTDS
// driver. Uses the wide API so non-Latin text survives the driver unchanged.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

namespace odbctest {

struct Diag {
    std::string state;
    long native = 0;
    std::string text;
};

std::u16string ToUtf16(const std::string& utf8);
std::string ToUtf8(const std::u16string& utf16);

//! Braces a connection-string value so ';', '{' and edge spaces survive.
//! NOTE: FreeTDS takes everything up to the '}' that precedes ';' or the end
//! verbatim and does not undo ODBC's "}}" escape, so the value is not escaped;
//! a value containing "};" cannot be passed to FreeTDS at all.
std::string Braced(const std::string& value);

//! Connection string for FreeTDS against 127.0.0.1:port.
std::string FreeTdsConnection(unsigned port, const std::string& password, const std::string& tdsVersion = "7.4",
                              const std::string& extra = "");

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    //! SQLDriverConnectW with a 5 s login timeout; returns the return code.
    SQLRETURN Connect(const std::string& connectionString);
    bool Connected() const { return m_connected; }
    //! Diagnostics of the last Connect.
    const std::vector<Diag>& ConnectDiags() const { return m_connectDiags; }

    struct Result {
        SQLRETURN rc = SQL_ERROR;
        std::vector<Diag> diags;
        std::vector<std::string> columnNames;
        std::vector<std::vector<std::string>> rows;  //!< NULL as "<null>"
        SQLLEN rowCount = -1;
    };
    //! SQLExecDirectW, then fetches every row as text. Each of `textParams`
    //! is bound to a "?" as Unicode text, which makes FreeTDS send the
    //! statement through sp_executesql.
    Result Execute(const std::string& sql, SQLULEN queryTimeoutSeconds = 10,
                   const std::vector<std::string>& textParams = {});

private:
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_connected = false;
    std::vector<Diag> m_connectDiags;
};

std::vector<Diag> Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

}  // namespace odbctest
