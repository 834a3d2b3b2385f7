// The client and server cursors against a raw ODBC loop, on a table that
// bench_data wrote. One measurement per invocation, printed as "key value"
// lines for bench/run:
//
//   bench_cursor read <file> <StepAPI> <runs>
//       median of `runs` of the natural loop (SQL_C_CHAR text in row-wise
//       arrays, every byte of every value used) against the engine using its
//       values the same way; of the older raw loop (UTF-16 column arrays,
//       every value touched) and of the engine (Recordset.Open with
//       adUseClient + every Field.Value of every row); the store's memory
//       and the raw data size (the values' own sizes); and of the natural
//       loop keeping every row in plain column vectors before using them
//       (what holding the rows costs, for comparison)
//   bench_cursor loop <file> <StepAPI> natural|natural-keep|engine <runs>
//       only one of the two read loops, `runs` times, and its median: for a
//       profiler (perf record -g), which should see nothing else
//   bench_cursor ops <file>
//       Sort on two keys, a Filter with two conditions, a Find near the end,
//       Clone and a Bookmark jump on the open rows, against the same work
//       written by hand over the store
//   bench_cursor first-row <file> <StepAPI> <runs>
//       median of `runs` of Recordset.Open with adAsyncFetch until the first
//       row's values are read (first_row_s), of that open reading every row
//       after it (async_read_s), and of the synchronous open reading every
//       row (sync_read_s), on one connection opened before the clock starts
//   bench_cursor client-memory <file> <StepAPI>
//   bench_cursor server-memory <file> <StepAPI>
//       the process's memory before the open and at its peak after reading
//       every row with a client / server cursor; run each in a process of
//       its own, since the peak never comes down
#include "BenchSupport.h"
#include "RawOdbc.h"

#include "platform/ado/engine/ClientCursor.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using bench::Report;
using bench::Seconds;

//! Every value read through bound row arrays; returns a checksum.
double RawLoop(const std::string& connection, std::size_t& rawBytes) {
    const bench::RawOdbc odbc(connection);
    const SQLHSTMT st = odbc.st;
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
            sum +=
                static_cast<double>((ind[3][r] + ind[4][r] + ind[6][r]) / 2) + word[r * 25] + cat[r * 17] + ts[r * 20];
            rawBytes += 8 * 4 + 8 + static_cast<std::size_t>(ind[3][r] / 2 + ind[4][r] / 2 + ind[6][r] / 2) +
                (ind[7][r] == SQL_NULL_DATA ? 0 : 8) - 8;
        }
    }
    return sum;
}

//! The natural loops' row-wise buffers: UTF-8 takes up to four bytes a
//! character, plus the terminator.
struct NaturalRow {
    SQLBIGINT id, a, b, maybe;
    double x;
    char word[24 * 4 + 1], cat[16 * 4 + 1], ts[19 * 4 + 1];
    SQLLEN ind[8];
};

//! The natural loops' query: run on construction with 1,024 rows bound
//! row-wise; each Fetch fills `fetched` of them.
struct NaturalQuery {
    bench::RawOdbc odbc;
    std::vector<NaturalRow> rows = std::vector<NaturalRow>(1024);
    SQLULEN fetched = 0;

    explicit NaturalQuery(const std::string& connection) : odbc(connection) {
        const SQLHSTMT st = odbc.st;
        SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(NaturalRow)), 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows.size()), 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        SQLExecDirect(st, (SQLCHAR*)"select id, a, b, word, cat, x, ts, maybe from t", SQL_NTS);
        NaturalRow& r0 = rows[0];
        SQLBindCol(st, 1, SQL_C_SBIGINT, &r0.id, 8, &r0.ind[0]);
        SQLBindCol(st, 2, SQL_C_SBIGINT, &r0.a, 8, &r0.ind[1]);
        SQLBindCol(st, 3, SQL_C_SBIGINT, &r0.b, 8, &r0.ind[2]);
        SQLBindCol(st, 4, SQL_C_CHAR, r0.word, sizeof r0.word, &r0.ind[3]);
        SQLBindCol(st, 5, SQL_C_CHAR, r0.cat, sizeof r0.cat, &r0.ind[4]);
        SQLBindCol(st, 6, SQL_C_DOUBLE, &r0.x, 8, &r0.ind[5]);
        SQLBindCol(st, 7, SQL_C_CHAR, r0.ts, sizeof r0.ts, &r0.ind[6]);
        SQLBindCol(st, 8, SQL_C_SBIGINT, &r0.maybe, 8, &r0.ind[7]);
    }
    bool Fetch() { return SQL_SUCCEEDED(SQLFetch(odbc.st)); }
};

//! What a C programmer writes for this table: the 8-bit text bound as
//! SQL_C_CHAR into row-wise buffers sized from the column descriptions, and
//! every value used: text taken into a UTF-8 std::string and every byte
//! summed. The floor of the read ratio.
double NaturalLoop(const std::string& connection) {
    NaturalQuery query(connection);
    double sum = 0;
    while (query.Fetch()) {
        for (SQLULEN i = 0; i < query.fetched; ++i) {
            const NaturalRow& r = query.rows[i];
            sum += static_cast<double>(r.id + r.a + r.b) + r.x;
            if (r.ind[7] != SQL_NULL_DATA) sum += static_cast<double>(r.maybe);
            for (const auto& [text, length] : {std::pair{r.word, r.ind[3]}, {r.cat, r.ind[4]}, {r.ts, r.ind[6]}}) {
                if (length == SQL_NULL_DATA) continue;
                const std::string value(text, static_cast<std::size_t>(length));
                sum += bench::Utf8Checksum(value);
            }
        }
    }
    return sum;
}

//! The natural loop keeping every row, as any cache of the rows must: the
//! values appended to plain column vectors (text to one byte arena a
//! column with its ends), then read back and used as the natural loop uses
//! them. Not a floor: it shows what holding the rows costs on this machine
//! (memory first touched, the kernel zeroing it) beside the client cursor.
double NaturalKeepLoop(const std::string& connection) {
    NaturalQuery query(connection);
    struct TextColumn {
        std::string bytes;
        std::vector<std::uint32_t> ends;
        std::vector<std::uint8_t> null;
    };
    std::vector<SQLBIGINT> id, a, b, maybe;
    std::vector<std::uint8_t> maybeNull;
    std::vector<double> x;
    TextColumn text[3];
    while (query.Fetch()) {
        for (SQLULEN i = 0; i < query.fetched; ++i) {
            const NaturalRow& r = query.rows[i];
            id.push_back(r.id);
            a.push_back(r.a);
            b.push_back(r.b);
            x.push_back(r.x);
            maybe.push_back(r.maybe);
            maybeNull.push_back(r.ind[7] == SQL_NULL_DATA);
            const std::pair<const char*, SQLLEN> values[] = {{r.word, r.ind[3]}, {r.cat, r.ind[4]}, {r.ts, r.ind[6]}};
            for (int c = 0; c < 3; ++c) {
                const bool null = values[c].second == SQL_NULL_DATA;
                if (!null) text[c].bytes.append(values[c].first, static_cast<std::size_t>(values[c].second));
                text[c].ends.push_back(static_cast<std::uint32_t>(text[c].bytes.size()));
                text[c].null.push_back(null);
            }
        }
    }
    double sum = 0;
    for (std::size_t r = 0; r < id.size(); ++r) {
        sum += static_cast<double>(id[r] + a[r] + b[r]) + x[r];
        if (!maybeNull[r]) sum += static_cast<double>(maybe[r]);
        for (const TextColumn& t : text) {
            if (t.null[r]) continue;
            const std::uint32_t start = r == 0 ? 0 : t.ends[r - 1];
            const std::string value(t.bytes.data() + start, t.ends[r] - start);
            sum += bench::Utf8Checksum(value);
        }
    }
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

//! Every Field.Value of every row; `text` says what the caller does with
//! a text value (the older floor touches one character, the natural one
//! takes it into UTF-8 and uses every byte).
template <class UseText>
double EngineLoop(ado::Recordset& rs, UseText text) {
    double sum = 0;
    const auto fields = rs.Fields()->Items();
    while (!rs.EndOfFile()) {
        for (const auto& f : fields) {
            const core::Variant v = f->Value();
            switch (v.VType()) {
            case core::varNull:
                break;
            case core::varOleStr:
                sum += text(v.WideRef());
                break;
            default:
                sum += v.AsDouble();
                break;
            }
        }
        rs.MoveNext();
    }
    return sum;
}

double TouchFirst(const core::WideString& text) { return static_cast<double>(text.size()) + text[0]; }
double UseAsUtf8(const core::WideString& text) { return bench::Utf8Checksum(core::WideToUtf8(text)); }

}  // namespace

namespace {

std::shared_ptr<ado::Recordset> Open(const std::string& connection, int location) {
    auto c = std::make_shared<ado::Connection>();
    c->Open(core::Utf8ToWide(connection));
    auto rs = std::make_shared<ado::Recordset>();
    rs->SetCursorLocation(location);
    rs->Open(core::Variant(u"select id, a, b, word, cat, x, ts, maybe from t"),
             core::Variant(std::static_pointer_cast<core::IInterface>(c)));
    return rs;
}

int Read(const std::string& connection, int runs) {
    std::vector<double> raw, engine, natural, naturalKeep, engineUtf8, engineUtf8Open;
    std::size_t rawBytes = 0, storeBytes = 0, rows = 0;
    double rawSum = 0, engineSum = 0, naturalSum = 0, naturalKeepSum = 0, engineUtf8Sum = 0;
    for (int i = 0; i < runs; ++i) {
        natural.push_back(Seconds([&] { naturalSum = NaturalLoop(connection); }));
        naturalKeep.push_back(Seconds([&] { naturalKeepSum = NaturalKeepLoop(connection); }));
        engineUtf8.push_back(Seconds([&] {
            std::shared_ptr<ado::Recordset> rs;
            engineUtf8Open.push_back(Seconds([&] { rs = OpenClient(connection); }));
            engineUtf8Sum = EngineLoop(*rs, UseAsUtf8);
        }));
        raw.push_back(Seconds([&] { rawSum = RawLoop(connection, rawBytes); }));
        std::shared_ptr<ado::Recordset> rs;
        engine.push_back(Seconds([&] {
            rs = OpenClient(connection);
            engineSum = EngineLoop(*rs, TouchFirst);
        }));
        auto* client = dynamic_cast<ado::ClientCursor*>(rs->Cursor().get());
        storeBytes = client->Store()->MemoryUsed();
        rows = client->Store()->RowCount();
    }
    Report("rows", static_cast<double>(rows));
    Report("raw_s", bench::Median(raw));
    Report("engine_s", bench::Median(engine));
    Report("raw_spread_pct", bench::SpreadPercent(raw));
    Report("engine_spread_pct", bench::SpreadPercent(engine));
    Report("raw_checksum", rawSum);
    Report("natural_s", bench::Median(natural));
    Report("engine_utf8_s", bench::Median(engineUtf8));
    Report("engine_utf8_open_s", bench::Median(engineUtf8Open));
    Report("natural_spread_pct", bench::SpreadPercent(natural));
    Report("engine_utf8_spread_pct", bench::SpreadPercent(engineUtf8));
    Report("natural_checksum", naturalSum);
    Report("engine_utf8_paired_ratio", bench::PairedRatio(engineUtf8, natural));
    Report("natural_keep_s", bench::Median(naturalKeep));
    Report("natural_keep_spread_pct", bench::SpreadPercent(naturalKeep));
    Report("natural_keep_checksum", naturalKeepSum);
    Report("engine_utf8_checksum", engineUtf8Sum);
    Report("engine_checksum", engineSum);
    Report("store_mb", static_cast<double>(storeBytes) / 1e6);
    Report("raw_mb", static_cast<double>(rawBytes) / 1e6);
    return 0;
}

int Operations(const std::string& connection) {
    auto rs = OpenClient(connection);
    auto* client = dynamic_cast<ado::ClientCursor*>(rs->Cursor().get());
    const ado::RowStore& store = *client->Store();
    const auto rows = static_cast<std::int64_t>(store.RowCount());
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
    // The quick operations are timed as the median of a few runs each.
    constexpr int kRepeats = 5;
    auto median = [](const std::function<void()>& f) {
        std::vector<double> times;
        for (int i = 0; i < kRepeats; ++i) times.push_back(Seconds(f));
        return bench::Median(times);
    };
    const double engineFilter = median([&] {
        rs->SetFilter(core::Variant(0));
        rs->SetFilter(core::Variant(u"a < 50000 AND cat = 'cat007'"));
    });
    std::size_t handCount = 0;
    const double handFilter = median([&] {
        std::vector<ado::RowId> kept;
        const std::u16string want = u"cat007";
        for (ado::RowId r = 0; r < store.RowCount(); ++r) {
            const auto s = store.Text(r, cat);
            if (!store.IsNull(r, a) && store.Integer(r, a) < 50000 && !store.IsNull(r, cat) &&
                (s.wide ? ado::filter::CompareTextNoCase(s.wide, s.length, want.data(), want.size())
                        : ado::filter::CompareTextNoCase(s.narrow, s.length, want.data(), want.size())) == 0)
                kept.push_back(r);
        }
        handCount = kept.size();
    });
    const auto engineCount = rs->RecordCount();
    if (static_cast<std::size_t>(engineCount) != handCount) {
        std::fprintf(stderr, "bench_cursor: the filter kept %lld rows, the hand loop %zu\n",
                     static_cast<long long>(engineCount), handCount);
        return 1;
    }
    rs->SetFilter(core::Variant(0));
    const std::int64_t target = rows - 10;
    const double engineFind = median([&] {
        rs->MoveFirst();
        rs->Find(core::Utf8ToWide("id = " + std::to_string(target)));
    });
    const double handFind = median([&] {
        volatile ado::RowId hit = 0;
        for (ado::RowId r = 0; r < store.RowCount(); ++r)
            if (store.Integer(r, id) == target) {
                hit = r;
                break;
            }
        (void)hit;
    });
    if (rs->EndOfFile() || rs->Fields()->Item(0)->Value().AsInt64() != target) {
        std::fprintf(stderr, "bench_cursor: Find did not reach id %lld\n", static_cast<long long>(target));
        return 1;
    }
    const core::Variant mark = rs->Bookmark();
    std::shared_ptr<ado::Recordset> clone;
    const double cloneTime = median([&] { clone = rs->Clone(); });
    const double jumpTime = median([&] { clone->SetBookmark(mark); });
    Report("rows", static_cast<double>(rows));
    Report("sort_engine_s", engineSort);
    Report("sort_hand_s", handSort);
    Report("filter_engine_s", engineFilter);
    Report("filter_hand_s", handFilter);
    Report("filter_rows", static_cast<double>(handCount));
    Report("find_engine_s", engineFind);
    Report("find_hand_s", handFind);
    Report("clone_s", cloneTime);
    Report("jump_s", jumpTime);
    return 0;
}

int Memory(const std::string& connection, int location) {
    // The library and driver are loaded and connected before the baseline.
    {
        auto warm = Open(connection, location);
        warm->Close();
    }
    const long before = bench::CurrentRssKb();
    auto rs = Open(connection, location);
    double sum = 0;
    long rows = 0;
    const auto fields = rs->Fields()->Items();
    while (!rs->EndOfFile()) {
        const core::Variant v = fields[1]->Value();
        sum += v.AsDouble();
        ++rows;
        rs->MoveNext();
    }
    Report("rows", static_cast<double>(rows));
    Report("checksum", sum);
    Report("rss_before_kb", static_cast<double>(before));
    Report("rss_peak_kb", static_cast<double>(bench::PeakRssKb()));
    return 0;
}

int Loop(const std::string& connection, const std::string& which, int runs) {
    std::vector<double> times;
    double sum = 0;
    for (int i = 0; i < runs; ++i) {
        times.push_back(Seconds([&] {
            if (which == "natural") {
                sum = NaturalLoop(connection);
            } else if (which == "natural-keep") {
                sum = NaturalKeepLoop(connection);
            } else {
                auto rs = OpenClient(connection);
                sum = EngineLoop(*rs, UseAsUtf8);
            }
        }));
    }
    Report("loop_s", bench::Median(times));
    Report("loop_checksum", sum);
    return 0;
}

int FirstRow(const std::string& connection, int runs) {
    auto c = std::make_shared<ado::Connection>();
    c->Open(core::Utf8ToWide(connection));
    const core::Variant sql(u"select id, a, b, word, cat, x, ts, maybe from t");
    const core::Variant on(std::static_pointer_cast<core::IInterface>(c));
    std::vector<double> first, asyncRead, syncRead;
    double asyncSum = 0, syncSum = 0, firstSum = 0;
    for (int i = 0; i < runs; ++i) {
        syncRead.push_back(Seconds([&] {
            auto rs = std::make_shared<ado::Recordset>();
            rs->SetCursorLocation(ado::adUseClient);
            rs->Open(sql, on);
            syncSum = EngineLoop(*rs, TouchFirst);
        }));
        asyncRead.push_back(Seconds([&] {
            const auto start = std::chrono::steady_clock::now();
            auto rs = std::make_shared<ado::Recordset>();
            rs->SetCursorLocation(ado::adUseClient);
            rs->Open(sql, on, ado::adOpenUnspecified, ado::adLockUnspecified, int{ado::adCmdText} | ado::adAsyncFetch);
            firstSum = 0;
            for (const auto& f : rs->Fields()->Items()) {
                const core::Variant v = f->Value();
                if (!v.IsNull()) firstSum += v.VType() == core::varOleStr ? TouchFirst(v.WideRef()) : v.AsDouble();
            }
            first.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            asyncSum = EngineLoop(*rs, TouchFirst);
        }));
    }
    Report("first_row_s", bench::Median(first));
    Report("first_row_spread_pct", bench::SpreadPercent(first));
    Report("async_read_s", bench::Median(asyncRead));
    Report("async_read_spread_pct", bench::SpreadPercent(asyncRead));
    Report("sync_read_s", bench::Median(syncRead));
    Report("sync_read_spread_pct", bench::SpreadPercent(syncRead));
    Report("async_checksum", asyncSum);
    Report("sync_checksum", syncSum);
    Report("first_row_checksum", firstSum);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc < 3 ||
        (mode != "read" && mode != "loop" && mode != "first-row" && mode != "ops" && mode != "client-memory" &&
         mode != "server-memory")) {
        std::fprintf(stderr,
                     "usage: bench_cursor read <file> <StepAPI> <runs> | loop <file> <StepAPI> "
                     "natural|natural-keep|engine <runs> | "
                     "first-row <file> <StepAPI> <runs> | ops <file> | client-memory <file> <StepAPI> | "
                     "server-memory <file> <StepAPI>\n");
        return 2;
    }
    const std::string step = argc > 3 ? argv[3] : "1";
    const std::string connection = std::string("Driver={SQLite3};Database=") + argv[2] + ";StepAPI=" + step;
    try {
        if (mode == "read") return Read(connection, argc > 4 ? std::max(1, std::atoi(argv[4])) : 5);
        if (mode == "loop")
            return Loop(connection, argc > 4 ? argv[4] : "engine", argc > 5 ? std::max(1, std::atoi(argv[5])) : 1);
        if (mode == "first-row") return FirstRow(connection, argc > 4 ? std::max(1, std::atoi(argv[4])) : 5);
        if (mode == "ops") return Operations(connection);
        return Memory(connection, mode == "client-memory" ? ado::adUseClient : ado::adUseServer);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_cursor: %s\n", e.what());
        return 1;
    }
}
