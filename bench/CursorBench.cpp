// The client cursor against a raw ODBC loop on the same data in the same run.
//
// Generates (once, cached) a SQLite table of N rows: integer key, two
// integers, text of 8 to 24 characters, a text column with 500 distinct
// values, a double, a date-time text and an integer null in 30% of rows.
// Then, for each connection setting (the SQLite driver copies the whole
// result unless StepAPI=1), measures the median of several runs of:
//   raw:    SQLExecDirect + bound row arrays, every value touched
//   engine: Recordset.Open (adUseClient) + every Field.Value of every row
// and prints the ratio, the store's memory against the raw data size, and
// sort, filter, find, clone and bookmark jump on the open rows against the
// same work written by hand over the store.
//
// Usage: bench_cursor [rows] [runs]   (default 1000000 rows, 3 runs; 0 runs: operations only)
#include "platform/ado/ClientCursor.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string CachePath(long rows) {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path dir = xdg ? xdg : (home ? std::string(home) + "/.cache" : "/tmp");
    dir /= "tarvo-bench";
    std::filesystem::create_directories(dir);
    return (dir / ("cursor-" + std::to_string(rows) + ".db")).string();
}

void Generate(const std::string& path, long rows) {
    if (std::filesystem::exists(path)) return;
    const std::string tmp = path + ".part";
    std::filesystem::remove(tmp);
    auto c = std::make_shared<ado::Connection>();
    c->Open(core::Utf8ToWide("Driver={SQLite3};Database=" + tmp));
    auto cmd = std::make_shared<ado::Command>();
    cmd->SetActiveConnection(c);
    cmd->SetCommandTimeout(0);
    auto run = [&](const std::string& sql) {
        cmd->SetCommandText(core::Utf8ToWide(sql));
        cmd->Execute();
    };
    run("create table t (id integer primary key, a integer, b integer, word varchar(24), cat varchar(16), "
        "x double precision, ts varchar(19), maybe integer)");
    // Deterministic values from the key stand in for a seeded generator.
    run("insert into t with recursive c(i) as (select 1 union all select i + 1 from c where i < " +
        std::to_string(rows) +
        ") select i, (i * 2654435761) % 100000, (i * 40503) % 1000, "
        "substr('abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ', 1 + (i * 7) % 26, 8 + (i * 13) % 17), "
        "'cat' || ((i * 7919) % 500), ((i * 104729) % 1000003) / 7.0, "
        "datetime(1500000000 + (i * 86413) % 300000000, 'unixepoch'), "
        "case when (i * 31) % 10 < 3 then null else i % 777 end from c");
    c->Close();
    std::filesystem::rename(tmp, path);
}

//! Every value read through bound row arrays; returns a checksum.
double RawLoop(const std::string& connection, std::size_t& rawBytes) {
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connection.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT))) {
        std::fprintf(stderr, "raw connect failed\n");
        std::exit(1);
    }
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    constexpr SQLULEN kRows = 1024;
    SQLULEN fetched = 0;
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLExecDirect(st, (SQLCHAR*)"select id, a, b, word, cat, x, ts, maybe from t", SQL_NTS);
    std::vector<SQLBIGINT> ints[5];
    std::vector<SQLLEN> ind[8];
    for (auto& v : ind) v.resize(kRows);
    for (auto& v : ints) v.resize(kRows);
    std::vector<double> x(kRows);
    std::vector<SQLWCHAR> word(kRows * 25), cat(kRows * 17), ts(kRows * 20);
    SQLBindCol(st, 1, SQL_C_SBIGINT, ints[0].data(), 8, ind[0].data());
    SQLBindCol(st, 2, SQL_C_SBIGINT, ints[1].data(), 8, ind[1].data());
    SQLBindCol(st, 3, SQL_C_SBIGINT, ints[2].data(), 8, ind[2].data());
    SQLBindCol(st, 4, SQL_C_WCHAR, word.data(), 25 * 2, ind[3].data());
    SQLBindCol(st, 5, SQL_C_WCHAR, cat.data(), 17 * 2, ind[4].data());
    SQLBindCol(st, 6, SQL_C_DOUBLE, x.data(), 8, ind[5].data());
    SQLBindCol(st, 7, SQL_C_WCHAR, ts.data(), 20 * 2, ind[6].data());
    SQLBindCol(st, 8, SQL_C_SBIGINT, ints[3].data(), 8, ind[7].data());
    double sum = 0;
    rawBytes = 0;
    while (SQL_SUCCEEDED(SQLFetch(st))) {
        for (SQLULEN r = 0; r < fetched; ++r) {
            sum += static_cast<double>(ints[0][r] + ints[1][r] + ints[2][r]) + x[r];
            if (ind[7][r] != SQL_NULL_DATA) sum += static_cast<double>(ints[3][r]);
            sum += static_cast<double>((ind[3][r] + ind[4][r] + ind[6][r]) / 2) + word[r * 25] + cat[r * 17] + ts[r * 20];
            rawBytes += 8 * 4 + 8 + static_cast<std::size_t>(ind[3][r] / 2 + ind[4][r] / 2 + ind[6][r] / 2) +
                        (ind[7][r] == SQL_NULL_DATA ? 0 : 8) - 8;
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return sum;
}

std::shared_ptr<ado::Recordset> OpenClient(const std::string& connection) {
    auto c = std::make_shared<ado::Connection>();
    c->Open(core::Utf8ToWide(connection));
    auto rs = std::make_shared<ado::Recordset>();
    rs->SetCursorLocation(ado::adUseClient);
    rs->Open(core::Variant(u"select id, a, b, word, cat, x, ts, maybe from t"),
             core::Variant(std::static_pointer_cast<core::IInterface>(c)));
    return rs;
}

double EngineLoop(ado::Recordset& rs) {
    double sum = 0;
    const auto fields = rs.Fields()->Items();
    while (!rs.EndOfFile()) {
        for (const auto& f : fields) {
            const core::Variant v = f->Value();
            switch (v.VType()) {
                case core::varNull: break;
                case core::varOleStr: sum += static_cast<double>(v.WideRef().size()) + v.WideRef()[0]; break;
                default: sum += v.AsDouble(); break;
            }
        }
        rs.MoveNext();
    }
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string path = CachePath(rows);
    std::printf("generating %ld rows (cached at %s)...\n", rows, path.c_str());
    std::fflush(stdout);
    Generate(path, rows);

    double lastRatio = 0;
    // runs = 0 measures only the operations on the open rows.
    for (const char* step : {"0", "1"}) {
        if (runs <= 0) break;
        const std::string connection = "Driver={SQLite3};Database=" + path + ";StepAPI=" + step;
        std::vector<double> raw, engine;
        std::size_t rawBytes = 0, storeBytes = 0;
        double rawSum = 0, engineSum = 0;
        for (int i = 0; i < runs; ++i) {
            raw.push_back(Seconds([&] { rawSum = RawLoop(connection, rawBytes); }));
            std::shared_ptr<ado::Recordset> rs;
            engine.push_back(Seconds([&] {
                rs = OpenClient(connection);
                engineSum = EngineLoop(*rs);
            }));
            auto* client = dynamic_cast<ado::ClientCursor*>(rs->Cursor().get());
            storeBytes = client->Store()->MemoryUsed();
        }
        const double r = Median(raw), e = Median(engine);
        lastRatio = e / r;
        std::printf("\nStepAPI=%s, %ld rows, median of %d runs\n", step, rows, runs);
        std::printf("  raw ODBC bound arrays      %8.3f s\n", r);
        std::printf("  client cursor open + read  %8.3f s   ratio %.2f\n", e, e / r);
        std::printf("  checksums (should agree)   %.6g / %.6g\n", rawSum, engineSum);
        std::printf("  store memory %.1f MB, raw data %.1f MB, ratio %.2f\n", storeBytes / 1e6, rawBytes / 1e6,
                    static_cast<double>(storeBytes) / static_cast<double>(rawBytes));
    }

    // Operations on the open rows, against the same work by hand over the store.
    const std::string connection = "Driver={SQLite3};Database=" + path + ";StepAPI=1";
    auto rs = OpenClient(connection);
    auto* client = dynamic_cast<ado::ClientCursor*>(rs->Cursor().get());
    const ado::RowStore& store = *client->Store();
    const int cat = 4, a = 1, id = 0;
    const double engineSort = Seconds([&] { rs->SetSort(u"cat, a DESC"); });
    const double handSort = Seconds([&] {
        std::vector<ado::RowId> order(store.RowCount());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<ado::RowId>(i);
        std::sort(order.begin(), order.end(), [&](ado::RowId x, ado::RowId y) {
            const auto tx = store.Text(x, cat), ty = store.Text(y, cat);
            const int c = tx.wide ? ado::filter::CompareTextNoCase(tx.wide, tx.length, ty.wide, ty.length)
                                  : ado::filter::CompareTextNoCase(tx.narrow, tx.length, ty.narrow, ty.length);
            if (c != 0) return c < 0;
            if (store.Integer(x, a) != store.Integer(y, a)) return store.Integer(x, a) > store.Integer(y, a);
            return x < y;
        });
    });
    rs->SetSort(u"");
    const double engineFilter = Seconds([&] { rs->SetFilter(core::Variant(u"a < 50000 AND cat = 'cat7'")); });
    std::size_t handCount = 0;
    const double handFilter = Seconds([&] {
        std::vector<ado::RowId> kept;
        const std::u16string want = u"cat7";
        for (ado::RowId r = 0; r < store.RowCount(); ++r) {
            const auto s = store.Text(r, cat);
            if (!store.IsNull(r, a) && store.Integer(r, a) < 50000 && !store.IsNull(r, cat) &&
                (s.wide ? ado::filter::CompareTextNoCase(s.wide, s.length, want.data(), want.size())
                        : ado::filter::CompareTextNoCase(s.narrow, s.length, want.data(), want.size())) == 0)
                kept.push_back(r);
        }
        handCount = kept.size();
    });
    const long engineCount = static_cast<long>(rs->RecordCount());
    rs->SetFilter(core::Variant(0));
    rs->MoveFirst();
    const std::string target = std::to_string(rows - 10);
    const double engineFind = Seconds([&] { rs->Find(core::Utf8ToWide("id = " + target)); });
    const double handFind = Seconds([&] {
        volatile ado::RowId hit = 0;
        for (ado::RowId r = 0; r < store.RowCount(); ++r)
            if (store.Integer(r, id) == rows - 10) {
                hit = r;
                break;
            }
        (void)hit;
    });
    const core::Variant mark = rs->Bookmark();
    std::shared_ptr<ado::Recordset> clone;
    const double cloneTime = Seconds([&] { clone = rs->Clone(); });
    const double jumpTime = Seconds([&] { clone->SetBookmark(mark); });

    std::printf("\noperations on %ld open rows (engine / by hand over the store)\n", rows);
    std::printf("  sort on two keys            %8.4f s / %8.4f s   ratio %.2f\n", engineSort, handSort,
                engineSort / handSort);
    std::printf("  filter, two conditions      %8.4f s / %8.4f s   ratio %.2f  (%ld / %zu rows)\n", engineFilter,
                handFilter, engineFilter / handFilter, engineCount, handCount);
    std::printf("  find near the end           %8.4f s / %8.4f s   ratio %.2f\n", engineFind, handFind,
                engineFind / handFind);
    std::printf("  clone                       %8.6f s\n", cloneTime);
    std::printf("  bookmark jump               %8.6f s\n", jumpTime);
    std::printf("\nengine/raw-odbc read ratio: %.2f\n", lastRatio);
    return 0;
}
