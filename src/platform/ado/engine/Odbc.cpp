/*
 * Wraps the ODBC calls the ADO layer shares: one process-wide environment handle, connection
 * allocation under a UTF-8 character locale, reading a handle's diagnostic records and turning
 * them into an EOleException, and a guess at the data source's SQL dialect. Environment::Shared
 * hands out the same environment while any shared_ptr to it lives; once the last one is released,
 * the next call allocates a fresh one. Failure is fed the output of Diagnostics and uses
 * FailureCode to pick its HRESULT.
 */
#include "platform/ado/engine/Odbc.h"

#include "platform/ado/AdoConsts.h"
#include "platform/ado/AdoErrors.h"

#include <algorithm>
#include <clocale>
#include <locale.h>
#include <mutex>

namespace ado::odbc {

// The static mutex serialises creation, and the weak_ptr lets the environment die with its last
// owner rather than stay alive for the whole process.
std::shared_ptr<Environment> Environment::Shared() {
    static std::mutex mutex;
    static std::weak_ptr<Environment> shared;
    std::lock_guard lock(mutex);
    // A live environment from an earlier call is reused; an expired one falls through to a new
    // allocation.
    if (auto env = shared.lock()) return env;
    // Built with new because the constructor is private, which make_shared cannot reach.
    std::shared_ptr<Environment> env(new Environment);
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env->handle_))) {
        // Reset so that the destructor does not free a handle that was never allocated.
        env->handle_ = SQL_NULL_HENV;
        RaiseAdoError(AdoError::NoEnvironment, kProviderSource);
    }
    // ODBC requires the version attribute before any connection is allocated on the environment.
    const SQLRETURN rc =
        SQLSetEnvAttr(env->handle_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // On failure the new environment is never stored in shared, so the next call tries again from
    // scratch.
    if (!Ok(rc)) throw Failure(Diagnostics(SQL_HANDLE_ENV, env->handle_));
    shared = env;
    return env;
}

Environment::~Environment() {
    if (handle_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, handle_);
}

// Record numbers start at 1 and rise until SQLGetDiagRecW stops returning success, normally
// SQL_NO_DATA past the last record; a null handle yields an empty list.
std::vector<core::DiagnosticRecord> Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<core::DiagnosticRecord> records;
    if (handle == SQL_NULL_HANDLE) return records;
    for (SQLSMALLINT i = 1;; ++i) {
        // Five SQLSTATE characters plus the terminator.
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::u16string text(512, u'\0');
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, state, &native, reinterpret_cast<SQLWCHAR*>(text.data()),
                                      static_cast<SQLSMALLINT>(text.size()), &length);
        // length is the full message length in characters; when it reaches the buffer size the
        // text was truncated, so the same record is read again with room for length + 1. Example:
        // a 700-character message reports 700 ≥ 512, and the buffer grows to 701.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
            text.assign(static_cast<std::size_t>(length) + 1, u'\0');
            rc = SQLGetDiagRecW(handleType, handle, i, state, &native, reinterpret_cast<SQLWCHAR*>(text.data()),
                                static_cast<SQLSMALLINT>(text.size()), &length);
        }
        if (!Ok(rc)) break;
        // Drops the unused tail of the buffer; min guards against a length larger than the buffer.
        text.resize(std::min<std::size_t>(static_cast<std::size_t>(length), text.size()));
        core::DiagnosticRecord record;
        // Exactly five code units, leaving out the terminator.
        record.sqlState = core::WideToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(state), 5));
        record.nativeError = native;
        record.message = core::WideToUtf8(text);
        records.push_back(std::move(record));
    }
    return records;
}

std::int32_t FailureCode(const std::vector<core::DiagnosticRecord>& records) {
    for (const auto& r : records)
        if (r.sqlState.rfind("28", 0) == 0) return DB_SEC_E_AUTH_FAILED;
    return E_FAIL;
}

core::EOleException Failure(std::vector<core::DiagnosticRecord> records) {
    std::string description;
    for (const auto& r : records) {
        // Class 01 codes are warnings, so the first record that is not a warning supplies the
        // description; if none exists, the first record's text is used, then a fixed text.
        if (r.sqlState.rfind("01", 0) != 0) {
            description = r.message;
            break;
        }
    }
    if (description.empty() && !records.empty()) description = records.front().message;
    if (description.empty()) description = "The ODBC driver reported a failure without a diagnostic record.";
    const std::int32_t code = FailureCode(records);
    return core::EOleException(description, code, kProviderSource, std::move(records));
}

// The locale names are tried in order and the first one newlocale accepts is used. uselocale
// changes only the calling thread, and the previous locale is restored right after the allocation.
// If no name exists, the handle is allocated under the thread's current locale.
SQLRETURN AllocConnection(SQLHENV environment, SQLHDBC* dbc) {
    locale_t utf8 = static_cast<locale_t>(nullptr);
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        utf8 = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
        if (utf8) break;
    }
    const locale_t previous = utf8 ? uselocale(utf8) : static_cast<locale_t>(nullptr);
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, environment, dbc);
    if (utf8) {
        uselocale(previous);
        freelocale(utf8);
    }
    return rc;
}

Dialect DialectOf(SQLHDBC dbc) {
    core::WideString name(64, u'\0');
    SQLSMALLINT bytes = 0;
    // The buffer length is given in bytes (64 characters = 128 bytes) and bytes comes back as a
    // byte count; any failure yields Dialect::Other.
    if (!Ok(SQLGetInfoW(dbc, SQL_DBMS_NAME, Wide(name), static_cast<SQLSMALLINT>(name.size() * 2), &bytes)))
        return Dialect::Other;
    // Bytes become characters: "PostgreSQL" reports 20 bytes, which gives 10 characters. Longer
    // names are cut to 64 characters, and a negative count becomes 0.
    name.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(bytes, 0)) / 2, name.size()));
    for (char16_t& c : name)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    // The tests run in this order, and the first name that matches wins.
    if (name.find(u"sqlite") != core::WideString::npos) return Dialect::SQLite;
    if (name.find(u"postgres") != core::WideString::npos) return Dialect::PostgreSQL;
    if (name.find(u"sql server") != core::WideString::npos) return Dialect::SqlServer;
    return Dialect::Other;
}

}  // namespace ado::odbc
