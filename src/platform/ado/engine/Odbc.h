// The ODBC side of the ADO layer: the shared environment handle, UTF-16
// conversion to SQLWCHAR and diagnostic records. Only files of this layer
// include it; it is the one place the ODBC headers come in.
#pragma once

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <memory>
#include <string>
#include <vector>

namespace ado::odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the wide ODBC API must use UTF-16 code units");

//! The process's ODBC environment (ODBC 3 behaviour). Every connection keeps
//! a reference, so the environment lives until the last connection is gone.
class Environment {
public:
    //! The shared environment, created on first use; raises EOleException when
    //! the driver manager refuses.
    static std::shared_ptr<Environment> Shared();
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    SQLHENV Handle() const { return handle_; }

private:
    Environment() = default;
    SQLHENV handle_ = SQL_NULL_HENV;
};

//! A connection handle on `environment`. NOTE: unixODBC fixes, when the
//! handle is allocated, the encoding in which it hands wide text to a driver
//! that has only the narrow API (the SQLite driver), taking it from the
//! thread's LC_CTYPE; under the "C" locale every character beyond ASCII is
//! cut to its low byte. The handle is therefore allocated under a UTF-8
//! LC_CTYPE for this thread only, which is the narrow encoding those drivers
//! expect.
SQLRETURN AllocConnection(SQLHENV environment, SQLHDBC* dbc);

inline const SQLWCHAR* Wide(const core::WideString& s) { return reinterpret_cast<const SQLWCHAR*>(s.c_str()); }
inline SQLWCHAR* Wide(core::WideString& s) { return reinterpret_cast<SQLWCHAR*>(s.data()); }

//! Every diagnostic record of a handle, in order (SQLGetDiagRecW).
std::vector<core::DiagnosticRecord> Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

//! The name diagnostics are reported under.
inline constexpr const char* kProviderSource = "Tarvo ODBC Provider";

//! The HRESULT for a failed call from its records: refused credentials
//! (class 28) as OLE DB reports them, anything else E_FAIL.
std::int32_t FailureCode(const std::vector<core::DiagnosticRecord>& records);

//! The exception for a failed call: ADO's description is the driver's first
//! error text; all records ride along.
core::EOleException Failure(std::vector<core::DiagnosticRecord> records);

//! The SQL dialect of the data source behind an open connection, by its
//! product name (SQL_DBMS_NAME): where statements and metadata differ.
enum class Dialect { Other, SQLite, PostgreSQL, SqlServer };
Dialect DialectOf(SQLHDBC dbc);

}  // namespace ado::odbc
