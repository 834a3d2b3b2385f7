// Writes the benchmark table into a SQLite file: bench_data <file> <rows> [seed]
//
// t(id integer primary key, a integer, b integer, word varchar(24),
//   cat varchar(16), x double precision, ts varchar(19), maybe integer):
// a uniform in 0..99999, b in 0..999, word 8 to 24 letters, cat one of 500
// values, x uniform in [0, 1000000), ts a date-time between 2000 and 2030,
// maybe null in 30% of rows. The values come from a seeded generator, so a
// seed always gives the same file; the file is written under a temporary
// name and renamed when complete, so an interrupted run leaves nothing that
// looks finished.
#include "RawOdbc.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

//! SplitMix64: small, fast and the same on every platform.
struct Random {
    std::uint64_t state;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::int64_t Below(std::int64_t n) { return static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(n)); }
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
};

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
    if (SQL_SUCCEEDED(rc)) return;
    SQLCHAR state[6] = {}, text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length);
    std::fprintf(stderr, "bench_data: %s failed: %s %s\n", what, state, text);
    std::exit(1);
}

//! Writes the seeded rows into a new SQLite file.
void WriteRows(const std::string& file, long rows, std::uint64_t seed);

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_data <file> <rows> [seed]\n");
        return 2;
    }
    const std::string path = argv[1];
    const long rows = std::atol(argv[2]);
    const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20261213;
    if (std::filesystem::exists(path)) return 0;
    const std::string part = path + ".part";
    std::filesystem::remove(part);

    WriteRows(part, rows, seed);
    std::filesystem::rename(part, path);
    return 0;
}

namespace {

void WriteRows(const std::string& file, long rows, std::uint64_t seed) {
    const bench::RawOdbc odbc("Driver={SQLite3};Database=" + file + ";SyncPragma=OFF");
    const SQLHDBC dbc = odbc.dbc;
    const SQLHSTMT st = odbc.st;
    Check(SQLExecDirect(st,
                        (SQLCHAR*)"create table t (id integer primary key, a integer, b integer, word varchar(24), "
                                  "cat varchar(16), x double precision, ts varchar(19), maybe integer)",
                        SQL_NTS),
          SQL_HANDLE_STMT, st, "create table");
    Check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, dbc, "autocommit off");
    Check(SQLPrepare(st, (SQLCHAR*)"insert into t values (?, ?, ?, ?, ?, ?, ?, ?)", SQL_NTS), SQL_HANDLE_STMT, st,
          "prepare");

    SQLBIGINT id = 0, a = 0, b = 0, maybe = 0;
    double x = 0;
    char word[25] = {}, cat[17] = {}, ts[20] = {};
    SQLLEN idInd = 0, aInd = 0, bInd = 0, wordInd = SQL_NTS, catInd = SQL_NTS, xInd = 0, tsInd = SQL_NTS, maybeInd = 0;
    auto bind = [&](SQLUSMALLINT n, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size, void* value, SQLLEN length,
                    SQLLEN* ind) {
        Check(SQLBindParameter(st, n, SQL_PARAM_INPUT, cType, sqlType, size, 0, value, length, ind), SQL_HANDLE_STMT,
              st, "bind");
    };
    bind(1, SQL_C_SBIGINT, SQL_BIGINT, 0, &id, 0, &idInd);
    bind(2, SQL_C_SBIGINT, SQL_BIGINT, 0, &a, 0, &aInd);
    bind(3, SQL_C_SBIGINT, SQL_BIGINT, 0, &b, 0, &bInd);
    bind(4, SQL_C_CHAR, SQL_VARCHAR, 24, word, sizeof word, &wordInd);
    bind(5, SQL_C_CHAR, SQL_VARCHAR, 16, cat, sizeof cat, &catInd);
    bind(6, SQL_C_DOUBLE, SQL_DOUBLE, 0, &x, 0, &xInd);
    bind(7, SQL_C_CHAR, SQL_VARCHAR, 19, ts, sizeof ts, &tsInd);
    bind(8, SQL_C_SBIGINT, SQL_BIGINT, 0, &maybe, 0, &maybeInd);

    Random random{seed};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::time_t from = 946684800;  // 2000-01-01
    const std::int64_t span = 946684800;  // thirty years
    for (long i = 1; i <= rows; ++i) {
        id = i;
        a = random.Below(100000);
        b = random.Below(1000);
        const int length = 8 + static_cast<int>(random.Below(17));
        for (int k = 0; k < length; ++k) word[k] = letters[random.Below(52)];
        word[length] = 0;
        std::snprintf(cat, sizeof cat, "cat%03d", static_cast<int>(random.Below(500)));
        x = random.Unit() * 1000000.0;
        const std::time_t when = from + static_cast<std::time_t>(random.Below(span));
        std::tm tm{};
        gmtime_r(&when, &tm);
        std::strftime(ts, sizeof ts, "%Y-%m-%d %H:%M:%S", &tm);
        maybe = random.Below(1000);
        maybeInd = random.Below(10) < 3 ? SQL_NULL_DATA : 0;
        Check(SQLExecute(st), SQL_HANDLE_STMT, st, "insert");
    }
    Check(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc, "commit");
}

}  // namespace
