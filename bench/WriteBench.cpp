// The Recordset's write path against raw ODBC, on a fresh table each run:
//
//   bench_write <odbc connection string> <rows> <runs>
//
// insert: `rows` new rows (id, a, name, x) through the Recordset (AddNew,
//   four Field values each, one UpdateBatch) against one prepared insert
//   with parameter arrays of 1,000 rows in one transaction;
// update: one column of every row changed through the Recordset (Field
//   value, MoveNext, one UpdateBatch; the open is not timed) against one
//   prepared "update ... where id = ?" executed per row in one transaction.
// Prints medians and the row count and checksum each side left in the table.
#include "BenchSupport.h"
#include "RawOdbc.h"

#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using bench::Report;
using bench::Seconds;

// Ends the program with status 1, naming what failed; every setup or execution error on the raw
// side ends here.
void Die(const char* what) {
    std::fprintf(stderr, "bench_write: %s failed\n", what);
    std::exit(1);
}

//! A raw ODBC connection for the floor and for checking the table.
struct Raw {
    bench::RawOdbc odbc;
    // Copied from odbc, which is declared first and so is connected first; swapping the two
    // members would copy a null handle.
    SQLHDBC dbc = odbc.dbc;
    explicit Raw(const std::string& connection) : odbc(connection) {}
    // Runs one statement on a handle of its own, dying with the SQL text as the message if it
    // fails.
    void Exec(const std::string& sql) const {
        SQLHSTMT st;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        if (!SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS))) Die(sql.c_str());
        SQLFreeHandle(SQL_HANDLE_STMT, st);
    }
    //! count(*) and sum(a + id) of the table.
    std::pair<long long, long long> Check() const {
        SQLHSTMT st;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        // On an empty table count is 0 and sum(a + id) is NULL, so SQLGetData only sets ind and
        // sum stays 0.
        SQLExecDirect(st, (SQLCHAR*)"select count(*), sum(a + id) from w", SQL_NTS);
        SQLBIGINT count = 0, sum = 0;
        SQLLEN ind = 0;
        SQLFetch(st);
        SQLGetData(st, 1, SQL_C_SBIGINT, &count, 0, &ind);
        SQLGetData(st, 2, SQL_C_SBIGINT, &sum, 0, &ind);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return {count, sum};
    }
    // Passing true turns autocommit off, which opens a manual transaction; passing false turns
    // autocommit back on.
    void Transaction(bool on) const {
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_OFF : SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
    }
    // Commits, then restores autocommit so that later Exec and Check calls commit by themselves.
    void Commit() const {
        if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT))) Die("commit");
        Transaction(false);
    }
};

void Fresh(const Raw& raw) {
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, raw.dbc, &st);
    SQLExecDirect(st, (SQLCHAR*)"drop table w", SQL_NTS);  // may not exist yet
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    // Every run starts from this empty table, so inserts never collide with ids left by an earlier
    // run.
    raw.Exec("create table w (id integer primary key, a integer, name varchar(30), x double precision)");
}

// E.g. i = 1000 gives "name 3 of 1000", since 1000 % 997 = 3.
std::string NameOf(long i) { return "name " + std::to_string(i % 997) + " of " + std::to_string(i); }

//! The floor: one prepared insert, parameter arrays of 1,000 rows, one transaction.
void RawInsert(const Raw& raw, long rows) {
    constexpr SQLULEN kBlock = 1000;
    // Each name slot holds 32 bytes, above the 30 of the column; names are copied without a
    // terminator and nameLen carries their length.
    constexpr SQLLEN kName = 32;
    std::vector<SQLINTEGER> id(kBlock), a(kBlock);
    std::vector<double> x(kBlock);
    std::vector<char> name(kBlock * kName);
    std::vector<SQLLEN> nameLen(kBlock);
    SQLULEN done = 0;
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, raw.dbc, &st);
    raw.Transaction(true);
    if (!SQL_SUCCEEDED(SQLPrepare(st, (SQLCHAR*)"insert into w (id, a, name, x) values (?, ?, ?, ?)", SQL_NTS)))
        Die("prepare insert");
    SQLSetStmtAttr(st, SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0);
    SQLSetStmtAttr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, &done, 0);
    SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, id.data(), 0, nullptr);
    SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, a.data(), 0, nullptr);
    // With column-wise binding, the buffer length kName is also the stride from one name to the
    // next in the array.
    SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 30, 0, name.data(), kName, nameLen.data());
    SQLBindParameter(st, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, x.data(), 0, nullptr);
    for (long first = 0; first < rows; first += static_cast<long>(kBlock)) {
        // The last block may be short: 2,500 rows run as blocks of 1,000, 1,000 and 500.
        const SQLULEN n = std::min<SQLULEN>(kBlock, static_cast<SQLULEN>(rows - first));
        for (SQLULEN r = 0; r < n; ++r) {
            const long i = first + static_cast<long>(r);
            // Ids run 1..rows and a = i % 1000, the same values EngineInsert writes, so Check can
            // compare the two sides.
            id[r] = static_cast<SQLINTEGER>(i + 1);
            a[r] = static_cast<SQLINTEGER>(i % 1000);
            x[r] = static_cast<double>(i) / 8;
            const std::string text = NameOf(i);
            text.copy(&name[r * kName], text.size());
            nameLen[r] = static_cast<SQLLEN>(text.size());
        }
        SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(n), 0);
        if (!SQL_SUCCEEDED(SQLExecute(st))) Die("raw insert");
    }
    raw.Commit();
    SQLFreeHandle(SQL_HANDLE_STMT, st);
}

//! The floor: one prepared update executed per row, one transaction.
void RawUpdate(const Raw& raw, long rows) {
    // a and id are bound by address, so assigning them before each SQLExecute sends the new
    // values; e.g. i = 1234 sets id 1235 to a = 241.
    SQLINTEGER id = 0, a = 0;
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, raw.dbc, &st);
    raw.Transaction(true);
    if (!SQL_SUCCEEDED(SQLPrepare(st, (SQLCHAR*)"update w set a = ? where id = ?", SQL_NTS))) Die("prepare update");
    SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, 0, nullptr);
    SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr);
    for (long i = 0; i < rows; ++i) {
        id = static_cast<SQLINTEGER>(i + 1);
        a = static_cast<SQLINTEGER>(i % 1000 + 7);
        if (!SQL_SUCCEEDED(SQLExecute(st))) Die("raw update");
    }
    raw.Commit();
    SQLFreeHandle(SQL_HANDLE_STMT, st);
}

// A client cursor with batch optimistic locking keeps edits and new rows in the Recordset until
// UpdateBatch sends them to the table.
std::shared_ptr<ado::Recordset> OpenW(const std::shared_ptr<ado::Connection>& connection, const char* sql) {
    auto rs = std::make_shared<ado::Recordset>();
    rs->SetCursorLocation(ado::adUseClient);
    rs->Open(core::Variant(core::Utf8ToWide(sql)),
             core::Variant(std::static_pointer_cast<core::IInterface>(connection)), ado::adOpenStatic,
             ado::adLockBatchOptimistic, ado::adCmdText);
    return rs;
}

// Adds the new rows to one Recordset opened on the fresh, empty table.
void EngineInsert(const std::shared_ptr<ado::Connection>& connection, long rows) {
    auto rs = OpenW(connection, "select id, a, name, x from w");
    const auto fields = rs->Fields();
    const auto id = fields->Item(u"id"), a = fields->Item(u"a"), name = fields->Item(u"name"), x = fields->Item(u"x");
    for (long i = 0; i < rows; ++i) {
        rs->AddNew();
        id->SetValue(core::Variant(static_cast<std::int32_t>(i + 1)));
        a->SetValue(core::Variant(static_cast<std::int32_t>(i % 1000)));
        name->SetValue(core::Variant(NameOf(i)));
        x->SetValue(core::Variant(static_cast<double>(i) / 8));
        // Update ends each new row in the Recordset; nothing reaches the table until the single
        // UpdateBatch after the loop.
        rs->Update();
    }
    rs->UpdateBatch();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_write <odbc connection string> <rows> <runs>\n");
        return 2;
    }
    const std::string connectionString = argv[1];
    const long rows = std::atol(argv[2]);
    const int runs = std::atoi(argv[3]);
    // Two connections are used: raw for the floor and for every Check, and the ado Connection for
    // the engine side.
    Raw raw(connectionString);
    auto connection = std::make_shared<ado::Connection>();
    connection->Open(core::Utf8ToWide(connectionString));

    std::vector<double> rawInsert, engineInsert, rawUpdate, engineUpdate, engineUpdateLocal;
    std::pair<long long, long long> rawInserted, engineInserted, rawUpdated, engineUpdated;
    auto rawRun = [&] {
        Fresh(raw);
        rawInsert.push_back(Seconds([&] { RawInsert(raw, rows); }));
        rawInserted = raw.Check();
        rawUpdate.push_back(Seconds([&] { RawUpdate(raw, rows); }));
        rawUpdated = raw.Check();
    };
    auto engineRun = [&] {
        Fresh(raw);
        engineInsert.push_back(Seconds([&] { EngineInsert(connection, rows); }));
        engineInserted = raw.Check();
        // Opened outside the timing, so the engine update measures only the edits and UpdateBatch.
        auto rs = OpenW(connection, "select id, a, name, x from w");
        const auto a = rs->Fields()->Item(u"a"), id = rs->Fields()->Item(u"id");
        double local = 0;
        // The outer time includes UpdateBatch, while local holds just the edit loop. (id - 1) %
        // 1000 + 7 equals RawUpdate's i % 1000 + 7 for id = i + 1, e.g. id 1235 gives 241, so both
        // sides leave the same sum.
        engineUpdate.push_back(Seconds([&] {
            local = Seconds([&] {
                for (; !rs->EndOfFile(); rs->MoveNext())
                    a->SetValue(core::Variant((id->Value().AsInteger() - 1) % 1000 + 7));
            });
            rs->UpdateBatch();
        }));
        engineUpdateLocal.push_back(local);
        // Closed before Check reads the table through the raw connection.
        rs->Close();
        engineUpdated = raw.Check();
    };
    // Each side goes first every other run, so neither always meets a fresh file.
    for (int run = 0; run < runs; ++run) {
        if (run % 2 == 0) {
            rawRun();
            engineRun();
        } else {
            engineRun();
            rawRun();
        }
    }
    // The pairs hold only each side's last run; count and sum must match between the sides and the
    // count must equal rows, or the program exits 1.
    if (rawInserted != engineInserted || rawUpdated != engineUpdated || rawInserted.first != rows) {
        std::fprintf(stderr, "bench_write: the tables disagree (%lld/%lld rows, %lld/%lld after the updates)\n",
                     rawInserted.second, engineInserted.second, rawUpdated.second, engineUpdated.second);
        return 1;
    }
    Report("rows", static_cast<double>(rows));
    Report("insert_raw_s", bench::Median(rawInsert));
    Report("insert_engine_s", bench::Median(engineInsert));
    Report("update_raw_s", bench::Median(rawUpdate));
    Report("update_engine_s", bench::Median(engineUpdate));
    //! Of which the edits in the Recordset, before UpdateBatch.
    Report("update_engine_local_s", bench::Median(engineUpdateLocal));
    // This is sum(a + id) after the engine's update, equal to the raw side's once the check above
    // has passed.
    Report("checksum", static_cast<double>(engineUpdated.second));
    return 0;
}
