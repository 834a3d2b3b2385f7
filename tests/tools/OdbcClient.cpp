/*
 * Wraps the ODBC wide-character API for the tests. UTF-8 and UTF-16 are converted by hand. A
 * Connection owns one environment handle and one connection handle. Execute runs a single
 * statement on a fresh statement handle and copies every result value out as UTF-8 text.
 * Diagnostics reads all diagnostic records of a handle and is called right after each driver call,
 * before a later call can replace them. The destructor disconnects only when Connect succeeded.
 */
#include "OdbcClient.h"

#include <algorithm>
#include <stdexcept>

namespace odbctest {

namespace {

// Returns a buffer that ends in a zero unit, so it can be passed with SQL_NTS; each char16_t is
// copied into one SQLWCHAR.
std::vector<SQLWCHAR> Wide(const std::string& utf8) {
    const std::u16string u = ToUtf16(utf8);
    std::vector<SQLWCHAR> out(u.begin(), u.end());
    out.push_back(0);
    return out;
}

// length counts SQLWCHAR units, not bytes.
std::string FromWide(const SQLWCHAR* text, std::size_t length) { return ToUtf8(std::u16string(text, text + length)); }

}  // namespace

std::u16string ToUtf16(const std::string& utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The sequence length comes from the lead byte: below 0x80 is 1 byte, 110xxxxx is 2,
        // 1110xxxx is 3, and anything else is taken as 4.
        const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte: for len 2, 0xFF >> 3 = 0x1F.
        char32_t cp = len == 1 ? b : b & (0xFF >> (len + 1));
        // The bound on i + k stops at the end of a cut-off final sequence instead of reading past
        // the string.
        for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += len;
        // Code points above 0xFFFF become surrogate pairs: U+1F600 minus 0x10000 is 0xF600, which
        // gives 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string ToUtf8(const std::u16string& utf16) {
    std::string out;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // A high surrogate that has a following unit takes that unit as its low half; a high
        // surrogate at the very end is encoded by itself.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < utf16.size())
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        // The code point is written in 1 to 4 bytes by range; for example U+00E9 becomes 0xC3
        // 0xA9.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string Braced(const std::string& value) { return "{" + value + "}"; }

std::string FreeTdsConnection(unsigned port, const std::string& password, const std::string& tdsVersion,
                              const std::string& extra) {
    // The login is always sa against master at the loopback address; extra is appended as given
    // after the final ';'.
    return "Driver=FreeTDS;Server=127.0.0.1;Port=" + std::to_string(port) + ";TDS_Version=" + tdsVersion +
        ";UID=sa;PWD=" + Braced(password) + ";Database=master;" + extra;
}

std::vector<Diag> Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<Diag> out;
    // Record numbers start at 1 and go up until SQLGetDiagRecW no longer succeeds, which ends the
    // list.
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR text[1024] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, state, &native, text, 1024, &length);
        if (!SQL_SUCCEEDED(rc)) break;
        // The SQLSTATE is five units long. length reports the full message size even when the text
        // was cut to fit the 1024-unit buffer, so it is clamped to 1023.
        out.push_back({FromWide(state, 5), native,
                       FromWide(text, static_cast<std::size_t>(std::min<SQLSMALLINT>(length, 1023)))});
    }
    return out;
}

Connection::Connection() {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env)))
        throw std::runtime_error("SQLAllocHandle(ENV) failed");
    // ODBC 3 behaviour must be set on the environment before a connection handle is allocated from
    // it.
    SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc)))
        throw std::runtime_error("SQLAllocHandle(DBC) failed");
    // No test may hang on a server that does not answer.
    SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0);
    SQLSetConnectAttr(m_dbc, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(10), 0);
}

Connection::~Connection() {
    // SQLDisconnect runs only after a successful Connect, so the connection handle is freed from a
    // disconnected state.
    if (m_connected) SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

SQLRETURN Connection::Connect(const std::string& connectionString) {
    std::vector<SQLWCHAR> in = Wide(connectionString);
    SQLWCHAR out[2048];
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc =
        SQLDriverConnectW(m_dbc, nullptr, in.data(), SQL_NTS, out, 2048, &outLength, SQL_DRIVER_NOPROMPT);
    // Diagnostics are kept on success too, because informational messages arrive with
    // SQL_SUCCESS_WITH_INFO.
    m_connectDiags = Diagnostics(SQL_HANDLE_DBC, m_dbc);
    m_connected = SQL_SUCCEEDED(rc);
    return rc;
}

Connection::Result Connection::Execute(const std::string& sql, SQLULEN queryTimeoutSeconds,
                                       const std::vector<std::string>& textParams) {
    Result result;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt))) {
        result.diags = Diagnostics(SQL_HANDLE_DBC, m_dbc);
        return result;
    }
    // The timeout is set per statement, from the caller's queryTimeoutSeconds.
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(queryTimeoutSeconds), 0);
    std::vector<std::vector<SQLWCHAR>> values;
    // values and lengths must live until SQLExecDirectW, because bound parameters are read at
    // execution. A reallocating push_back moves the inner vectors, and a moved vector keeps its
    // buffer, so earlier bound pointers stay valid.
    std::vector<SQLLEN> lengths(textParams.size(), SQL_NTS);
    for (std::size_t i = 0; i < textParams.size(); ++i) {
        values.push_back(Wide(textParams[i]));
        // The column size is the text length in units without the terminator, with a minimum of 1:
        // "" binds with size 1 and "abc" with size 3.
        const SQLULEN size = std::max<SQLULEN>(1, values.back().size() - 1);
        SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, size, 0,
                         values.back().data(), 0, &lengths[i]);
    }
    std::vector<SQLWCHAR> text = Wide(sql);
    result.rc = SQLExecDirectW(stmt, text.data(), SQL_NTS);
    result.diags = Diagnostics(SQL_HANDLE_STMT, stmt);
    if (SQL_SUCCEEDED(result.rc)) {
        SQLRowCount(stmt, &result.rowCount);
        SQLSMALLINT columns = 0;
        SQLNumResultCols(stmt, &columns);
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
            SQLWCHAR name[256] = {};
            SQLSMALLINT nameLength = 0;
            SQLColAttributeW(stmt, static_cast<SQLUSMALLINT>(c), SQL_DESC_NAME, name, sizeof name, &nameLength,
                             nullptr);
            // The length of SQL_DESC_NAME comes back in bytes, so it is divided by the size of
            // SQLWCHAR.
            result.columnNames.push_back(FromWide(name, static_cast<std::size_t>(nameLength) / sizeof(SQLWCHAR)));
        }
        // Rows are fetched only when the statement has result columns, and only the first result
        // set is read.
        while (columns > 0 && SQL_SUCCEEDED(SQLFetch(stmt))) {
            std::vector<std::string> row;
            for (SQLSMALLINT c = 1; c <= columns; ++c) {
                SQLWCHAR value[4096] = {};
                SQLLEN indicator = 0;
                // Each value is read as wide text into a 4096-unit buffer. indicator is a byte
                // count and is turned into units for FromWide.
                SQLGetData(stmt, static_cast<SQLUSMALLINT>(c), SQL_C_WCHAR, value, sizeof value, &indicator);
                row.push_back(indicator == SQL_NULL_DATA
                                  ? "<null>"
                                  : FromWide(value, static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR)));
            }
            result.rows.push_back(std::move(row));
        }
    }
    // The statement handle is freed on every path after it was allocated, including a failed
    // execute.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return result;
}

}  // namespace odbctest
