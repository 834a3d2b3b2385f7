// The dataset engine against the Recordset it reads, on the table bench_data
// wrote. One measurement per invocation, printed as "key value" lines for
// bench/run (which takes the raw ODBC loop's time from bench_cursor's read
// of the same file in the same run):
//
//   bench_dataset read <file> <StepAPI> <runs>
//       median of `runs` of the Recordset read (client-cursor Recordset.Open
//       + every Field.Value of every row, moving with MoveNext) and of the
//       dataset read (TCustomMSDataSet.Open + every field of every row
//       through its typed TField accessor, moving with Next); the two runs
//       alternate, so both see the same machine load.
//
//   bench_dataset search <file> <searches> [<find runs>]
//       on the open rows (StepAPI=1): `searches` Locate calls on one key
//       near the end, Locate on two keys with a partial last key, Lookup,
//       and FindFirst + FindNext through a filter text that 1% of the rows
//       match, each with different keys; the first search (which makes and
//       sorts the clone) is timed apart from the others, and each search is
//       set against the same search written by hand over the row store.
//       The FindFirst + FindNext walk makes its filtered clone anew on each
//       of `find runs` runs (default 5); its figures are the medians.
//       Every hit is checked against the hand loop's.
//
//   bench_dataset insert <ODBC connection string> <rows> <runs>
//       median of `runs` of writing `rows` new rows through a caching
//       TMSQuery (Append, every field set through its TField, Post; then one
//       ApplyUpdates) into a fresh table of bench_write's shape with
//       bench_write's values, so bench/run sets it against bench_write's raw
//       ODBC insert of the same rows. The table is checked by count and sum
//       afterwards, so a run that lost rows fails.
#include "BenchSupport.h"

#include "db/MSDB.h"
#include "db/MSDataSets.h"
#include "platform/ado/engine/ClientCursor.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/core/CodePage.h"
#include "platform/core/Strings.h"
#include "platform/data/Fields.h"
#include "platform/ado/engine/RowStore.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::Report;
using bench::Seconds;

const char16_t* const kQuery = u"select id, a, b, word, cat, x, ts, maybe from t";

//! Every value of every row through ADO's Field.Value; returns a checksum.
double RecordsetRead(const std::string& connection, std::size_t& rows) {
    auto c = std::make_shared<ado::Connection>();
    c->Open(core::Utf8ToWide(connection));
    auto rs = std::make_shared<ado::Recordset>();
    rs->SetCursorLocation(ado::adUseClient);
    rs->Open(core::Variant(kQuery), core::Variant(std::static_pointer_cast<core::IInterface>(c)));
    double sum = 0;
    rows = 0;
    const auto fields = rs->Fields()->Items();
    while (!rs->EndOfFile()) {
        for (const auto& f : fields) {
            const core::Variant v = f->Value();
            switch (v.VType()) {
            case core::varNull:
                break;
            case core::varOleStr:
                sum += static_cast<double>(v.WideRef().size()) + v.WideRef()[0];
                break;
            case core::varString:
                sum += static_cast<double>(v.AnsiRef().size()) + v.AnsiRef()[0];
                break;
            default:
                sum += v.AsDouble();
                break;
            }
        }
        ++rows;
        rs->MoveNext();
    }
    return sum;
}

//! Every field of every row through the dataset's TField accessors; returns
//! the same checksum as RecordsetRead.
double DataSetRead(const std::string& connection, std::size_t& rows) {
    db::TCustomMSDataSet ds(nullptr);
    ds.SetConnectionString(core::Utf8ToWide(connection));
    ds.SetCommandText(kQuery);
    ds.Open();
    enum Kind { Integer, Real, Text, Other };
    std::vector<std::pair<data::TField*, Kind>> fields;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        data::TField* f = ds.Fields().Fields(i);
        switch (f->DataType()) {
        case data::ftSmallint:
        case data::ftInteger:
        case data::ftWord:
        case data::ftAutoInc:
        case data::ftLargeint:
            fields.emplace_back(f, Integer);
            break;
        case data::ftFloat:
            fields.emplace_back(f, Real);
            break;
        case data::ftString:
        case data::ftFixedChar:
        case data::ftWideString:
        case data::ftMemo:
            fields.emplace_back(f, Text);
            break;
        default:
            fields.emplace_back(f, Other);
            break;
        }
    }
    double sum = 0;
    rows = 0;
    while (!ds.Eof()) {
        for (const auto& [f, kind] : fields) {
            switch (kind) {
            case Integer:
                sum += static_cast<double>(f->AsLargeInt());
                break;
            case Real:
                sum += f->AsFloat();
                break;
            case Text: {
                const std::string text = f->AsString();
                if (!text.empty()) sum += static_cast<double>(text.size()) + static_cast<unsigned char>(text[0]);
                break;
            }
            case Other: {
                const core::Variant v = f->Value();
                if (!v.IsNull()) sum += v.AsDouble();
                break;
            }
            }
        }
        ++rows;
        ds.Next();
    }
    return sum;
}

int Read(const std::string& connection, int runs) {
    std::vector<double> recordset, dataSet;
    std::size_t rows = 0, dataSetRows = 0;
    double recordsetSum = 0, dataSetSum = 0;
    for (int i = 0; i < runs; ++i) {
        recordset.push_back(Seconds([&] { recordsetSum = RecordsetRead(connection, rows); }));
        dataSet.push_back(Seconds([&] { dataSetSum = DataSetRead(connection, dataSetRows); }));
    }
    if (rows != dataSetRows) {
        std::fprintf(stderr, "bench_dataset: %zu rows through the Recordset, %zu through the dataset\n", rows,
                     dataSetRows);
        return 1;
    }
    Report("rows", static_cast<double>(rows));
    Report("recordset_s", bench::Median(recordset));
    Report("dataset_s", bench::Median(dataSet));
    Report("dataset_paired_ratio", bench::PairedRatio(dataSet, recordset));
    Report("recordset_spread_pct", bench::SpreadPercent(recordset));
    Report("dataset_spread_pct", bench::SpreadPercent(dataSet));
    Report("recordset_checksum", recordsetSum);
    Report("dataset_checksum", dataSetSum);
    return 0;
}

//! Runs one statement on `connection`; returns the first column of its
//! first row as a number when it gives rows.
double Run(const std::shared_ptr<ado::Connection>& connection, const std::string& sql) {
    auto command = std::make_shared<ado::Command>();
    command->SetActiveConnection(connection);
    command->SetCommandText(core::Utf8ToWide(sql));
    const std::shared_ptr<ado::Recordset> rs = command->Execute();
    if (!rs || rs->State() != ado::adStateOpen || rs->EndOfFile()) return 0;
    return rs->Fields()->Item(0)->Value().AsDouble();
}

//! bench_write's name of row i.
std::string NameOf(std::int64_t i) { return "name " + std::to_string(i % 997) + " of " + std::to_string(i); }

//! Writes `rows` rows through the dataset into a fresh table; returns the
//! seconds it took.
double DataSetInsert(const std::shared_ptr<ado::Connection>& check, const std::string& connectionString,
                     std::int64_t rows) {
    try {
        Run(check, "drop table wd");
    } catch (const std::exception&) {
        // Not there yet.
    }
    Run(check, "create table wd (id integer primary key, a integer, name varchar(30), x double precision)");
    db::TMSQuery query(nullptr);
    query.SetConnectionString(core::Utf8ToWide(connectionString));
    query.SQL()->SetText("select id, a, name, x from wd");
    query.Open();
    data::TField* id = query.FieldByName("id");
    data::TField* a = query.FieldByName("a");
    data::TField* name = query.FieldByName("name");
    data::TField* x = query.FieldByName("x");
    const double seconds = Seconds([&] {
        for (std::int64_t i = 0; i < rows; ++i) {
            query.Append();
            id->SetAsInteger(static_cast<std::int32_t>(i + 1));
            a->SetAsInteger(static_cast<std::int32_t>(i % 1000));
            name->SetAsString(NameOf(i));
            x->SetAsFloat(static_cast<double>(i) / 8);
            query.Post();
        }
        query.ApplyUpdates();
    });
    query.Close();

    double expected = 0;
    for (std::int64_t i = 0; i < rows; ++i) expected += static_cast<double>(i % 1000 + i + 1);
    const double count = Run(check, "select count(*) from wd");
    const double sum = Run(check, "select sum(a + id) from wd");
    if (count != static_cast<double>(rows) || sum != expected)
        throw std::runtime_error("the table holds " + std::to_string(count) + " rows (sum " + std::to_string(sum) +
                                 "), not " + std::to_string(rows) + " (sum " + std::to_string(expected) + ")");
    return seconds;
}

int Insert(const std::string& connectionString, std::int64_t rows, int runs) {
    auto check = std::make_shared<ado::Connection>();
    check->Open(core::Utf8ToWide(connectionString));
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(DataSetInsert(check, connectionString, rows));
    Run(check, "drop table wd");
    Report("rows", static_cast<double>(rows));
    Report("insert_s", bench::Median(times));
    Report("insert_spread_pct", bench::SpreadPercent(times));
    return 0;
}

//! The text of a store cell as UTF-8.
std::string TextOf(const ado::RowStore& store, ado::RowId row, int column) {
    const auto t = store.Text(row, column);
    std::string out;
    for (std::size_t i = 0; i < t.length; ++i)
        out += static_cast<char>(t.wide != nullptr ? t.wide[i] : t.narrow[i]);  // the generator writes ASCII
    return out;
}

[[noreturn]] void Mismatch(const std::string& what) { throw std::runtime_error("search mismatch: " + what); }

int Search(const std::string& connection, int searches, int finds) {
    db::TCustomMSDataSet ds(nullptr);
    ds.SetConnectionString(core::Utf8ToWide(connection));
    ds.SetCommandText(kQuery);
    ds.Open();
    auto* client = dynamic_cast<ado::ClientCursor*>(ds.Recordset()->Cursor().get());
    if (client == nullptr) throw std::runtime_error("no client cursor");
    const ado::RowStore& store = *client->Store();
    const auto rows = static_cast<std::int64_t>(store.RowCount());
    const int id = 0, b = 2, word = 3, cat = 4;
    data::TField* idField = ds.FieldByName("id");
    // Keys near the end, each search another one.
    const auto keyRow = [&](int i) {
        return static_cast<ado::RowId>(rows - 1 - (static_cast<std::int64_t>(i) * 37) % 1000);
    };

    // One key.
    double first = 0, rest = 0, hand = 0;
    for (int i = 0; i < searches; ++i) {
        const std::int64_t key = store.Integer(keyRow(i), id);
        const double t = Seconds([&] {
            if (!ds.Locate("id", core::Variant(static_cast<std::int32_t>(key)), {})) Mismatch("locate id");
        });
        (i == 0 ? first : rest) += t;
        if (idField->AsLargeInt() != key) Mismatch("locate id row");
        hand += Seconds([&] {
            ado::RowId r = 0;
            while (r < store.RowCount() && store.Integer(r, id) != key) ++r;
            if (r == store.RowCount()) Mismatch("hand id");
        });
    }
    Report("locate1_first_s", first);
    Report("locate1_each_s", rest / std::max(1, searches - 1));
    Report("locate1_hand_each_s", hand / searches);

    // Two keys, the last one partial: the clone is filtered by both.
    first = rest = hand = 0;
    for (int i = 0; i < searches; ++i) {
        const ado::RowId r = keyRow(i);
        const std::string c = TextOf(store, r, cat), w = TextOf(store, r, word).substr(0, 4);
        const double t = Seconds([&] {
            if (!ds.Locate("cat;word", core::VarArrayOf({core::Variant(c), core::Variant(w)}), {data::loPartialKey}))
                Mismatch("locate cat;word");
        });
        (i == 0 ? first : rest) += t;
        // ADO compares text without regard to case.
        if (!core::SameText(ds.FieldByName("cat")->AsString(), c) ||
            !core::SameText(ds.FieldByName("word")->AsString().substr(0, w.size()), w))
            Mismatch("locate cat;word row");
        // By hand: the first row with both keys, reading the word only
        // where the category matched.
        hand += Seconds([&] {
            auto same = [](const ado::RowStore::TextRef& t, const std::string& s, std::size_t n) {
                for (std::size_t j = 0; j < n; ++j)
                    if ((t.wide != nullptr ? t.wide[j] : t.narrow[j]) != static_cast<unsigned char>(s[j])) return false;
                return true;
            };
            ado::RowId k = 0;
            for (; k < store.RowCount(); ++k) {
                const auto tc = store.Text(k, cat);
                if (tc.length != c.size() || !same(tc, c, c.size())) continue;
                const auto tw = store.Text(k, word);
                if (tw.length >= w.size() && same(tw, w, w.size())) break;
            }
            if (k == store.RowCount()) Mismatch("hand cat;word");
        });
    }
    Report("locate2_first_s", first);
    Report("locate2_each_s", rest / std::max(1, searches - 1));
    Report("locate2_hand_each_s", hand / searches);

    // Lookup: the row's word without moving.
    ds.First();
    first = rest = hand = 0;
    for (int i = 0; i < searches; ++i) {
        const ado::RowId r = keyRow(i);
        const std::int64_t key = store.Integer(r, id);
        core::Variant found;
        const double t =
            Seconds([&] { found = ds.Lookup("id", core::Variant(static_cast<std::int32_t>(key)), "word"); });
        (i == 0 ? first : rest) += t;
        if (core::VarToStr(found) != TextOf(store, r, word)) Mismatch("lookup");
        hand += Seconds([&] {
            ado::RowId k = 0;
            while (k < store.RowCount() && store.Integer(k, id) != key) ++k;
            volatile std::size_t length = store.Text(k, word).length;
            (void)length;
        });
    }
    Report("lookup_first_s", first);
    Report("lookup_each_s", rest / std::max(1, searches - 1));
    Report("lookup_hand_each_s", hand / searches);

    // FindFirst, then FindNext through every row the filter text selects;
    // each FindFirst makes its clone again, so the walk is repeated (beside
    // the hand loop, so both see the same load) and the medians reported.
    ds.SetFilterText("b < 10");
    std::size_t found = 0, handFound = 0;
    std::vector<double> firsts, nexts, alls, hands;
    for (int run = 0; run < finds; ++run) {
        found = 0;
        first = Seconds([&] {
            if (!ds.FindFirst()) Mismatch("find first");
        });
        ++found;
        rest = Seconds([&] {
            while (ds.FindNext()) ++found;
        });
        handFound = 0;
        hand = Seconds([&] {
            for (ado::RowId k = 0; k < store.RowCount(); ++k)
                if (!store.IsNull(k, b) && store.Integer(k, b) < 10) ++handFound;
        });
        if (found != handFound) Mismatch("find count " + std::to_string(found) + " / " + std::to_string(handFound));
        firsts.push_back(first);
        nexts.push_back(rest);
        alls.push_back(first + rest);
        hands.push_back(hand);
    }
    Report("rows", static_cast<double>(rows));
    Report("searches", searches);
    Report("find_matches", static_cast<double>(found));
    Report("find_runs", finds);
    Report("findfirst_s", bench::Median(firsts));
    Report("findnext_each_s", bench::Median(nexts) / static_cast<double>(std::max<std::size_t>(1, found - 1)));
    Report("find_hand_all_s", bench::Median(hands));
    Report("find_all_s", bench::Median(alls));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "search" && argc >= 3) {
        try {
            return Search(std::string("Driver={SQLite3};Database=") + argv[2] + ";StepAPI=1",
                          argc > 3 ? std::max(2, std::atoi(argv[3])) : 1000,
                          argc > 4 ? std::max(1, std::atoi(argv[4])) : 5);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_dataset: %s\n", e.what());
            return 1;
        }
    }
    if (mode == "insert" && argc >= 5) {
        try {
            return Insert(argv[2], std::atoll(argv[3]), std::max(1, std::atoi(argv[4])));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_dataset: %s\n", e.what());
            return 1;
        }
    }
    if (argc < 3 || mode != "read") {
        std::fprintf(stderr,
                     "usage: bench_dataset read <file> <StepAPI> <runs>\n"
                     "       bench_dataset search <file> <searches> [<find runs>]\n"
                     "       bench_dataset insert <ODBC connection string> <rows> <runs>\n");
        return 2;
    }
    const std::string step = argc > 3 ? argv[3] : "1";
    const std::string connection = std::string("Driver={SQLite3};Database=") + argv[2] + ";StepAPI=" + step;
    try {
        return Read(connection, argc > 4 ? std::max(1, std::atoi(argv[4])) : 5);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_dataset: %s\n", e.what());
        return 1;
    }
}
