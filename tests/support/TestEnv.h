// What the test programs need from their environment, set by scripts/test.sh.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testenv {

//! True when the test command asks every environment-dependent test to run:
//! a missing database is then a failure, not a skip.
inline bool RequireAll() {
    const char* v = std::getenv("TARVO_TEST_REQUIRE_ALL");
    return v != nullptr && std::string(v) == "1";
}

//! The ODBC connection string of the throwaway PostgreSQL cluster, or "".
inline std::string PostgresDsn() {
    const char* v = std::getenv("TARVO_TEST_PG_DSN");
    return v ? std::string(v) : std::string();
}

//! An ADO connection string that reaches the SQLite database file
//! `database` through ODBC pass-through.
inline std::string SqliteConnectionString(const std::string& database) {
    return "Provider=MSDASQL;Driver={SQLite3};Database=" + database + ";";
}

}  // namespace testenv

//! Skips the current test when PostgreSQL is not configured (fails instead
//! under the full test command), leaving the connection string in `dsn`.
#define TARVO_REQUIRE_POSTGRES(dsn)                                               \
    const std::string dsn = testenv::PostgresDsn();                               \
    if (dsn.empty()) {                                                            \
        if (testenv::RequireAll()) FAIL() << "TARVO_TEST_PG_DSN is not set";      \
        GTEST_SKIP() << "TARVO_TEST_PG_DSN is not set; PostgreSQL tests skipped"; \
    }
