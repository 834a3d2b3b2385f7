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
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/core/CodePage.h"
#include "platform/data/Fields.h"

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
                case core::varNull: break;
                case core::varOleStr: sum += static_cast<double>(v.WideRef().size()) + v.WideRef()[0]; break;
                case core::varString: sum += static_cast<double>(v.AnsiRef().size()) + v.AnsiRef()[0]; break;
                default: sum += v.AsDouble(); break;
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
            case data::ftSmallint: case data::ftInteger: case data::ftWord: case data::ftAutoInc: case data::ftLargeint:
                fields.emplace_back(f, Integer);
                break;
            case data::ftFloat:
                fields.emplace_back(f, Real);
                break;
            case data::ftString: case data::ftFixedChar: case data::ftWideString: case data::ftMemo:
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
                case Integer: sum += static_cast<double>(f->AsLargeInt()); break;
                case Real: sum += f->AsFloat(); break;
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

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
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
