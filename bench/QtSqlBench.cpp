// The same read through Qt SQL's ODBC driver, the library a user of this
// stack would otherwise pick: QSqlQuery, forward only, every value of every
// row. bench_qtsql <file> <StepAPI> <runs> prints "qt_s <median>". Beside
// it, how soon a QSqlQueryModel over the same query has its first row
// (qt_first_row_s: the query run, the model set, the first row's values read).
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QVariant>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_qtsql <file> <StepAPI> [runs]\n");
        return 2;
    }
    // Qt SQL needs an application object to exist before any database connection is added.
    QCoreApplication app(argc, argv);
    // A zero or non-numeric runs argument becomes 1 through max, e.g. "0" gives 1; without the
    // argument there are 5 runs.
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    // E.g. file data.db and StepAPI 1 give "Driver={SQLite3};Database=data.db;StepAPI=1".
    const std::string connection = std::string("Driver={SQLite3};Database=") + argv[1] + ";StepAPI=" + argv[2];
    std::vector<double> times;
    double sum = 0;
    long rows = 0;
    for (int i = 0; i < runs; ++i) {
        times.push_back(bench::Seconds([&] {
            // Adding and opening the connection sit inside the timed body, so each run counts
            // connect time as well as the read.
            QSqlDatabase db = QSqlDatabase::addDatabase("QODBC", "bench");
            db.setDatabaseName(QString::fromStdString(connection));
            if (!db.open()) {
                std::fprintf(stderr, "bench_qtsql: %s\n", db.lastError().text().toStdString().c_str());
                std::exit(1);
            }
            {
                // The inner block destroys the query before db.close(), so no statement is left
                // open on the connection being closed.
                QSqlQuery query(db);
                query.setForwardOnly(true);
                if (!query.exec("select id, a, b, word, cat, x, ts, maybe from t")) {
                    std::fprintf(stderr, "bench_qtsql: %s\n", query.lastError().text().toStdString().c_str());
                    std::exit(1);
                }
                // These are reset each run, so the reported checksum and row count are those of
                // the last run.
                sum = 0;
                rows = 0;
                while (query.next()) {
                    for (int c = 0; c < 8; ++c) {
                        const QVariant v = query.value(c);
                        if (v.isNull()) continue;
                        if (v.typeId() == QMetaType::QString) {
                            const QString s = v.toString();
                            // A string adds its length plus its first character's code, e.g. "abc"
                            // adds 3 + 97 = 100; any other value adds as a double.
                            sum += static_cast<double>(s.size()) + s.at(0).unicode();
                        } else {
                            sum += v.toDouble();
                        }
                    }
                    ++rows;
                }
            }
            db.close();
        }));
        // This sits outside the timed body, after its QSqlDatabase copy is gone, so Qt can drop
        // the named connection without it still being in use.
        QSqlDatabase::removeDatabase("bench");
    }
    std::vector<double> firstRows;
    double firstSum = 0;
    for (int i = 0; i < runs; ++i) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QODBC", "first");
        db.setDatabaseName(QString::fromStdString(connection));
        if (!db.open()) {
            std::fprintf(stderr, "bench_qtsql: %s\n", db.lastError().text().toStdString().c_str());
            std::exit(1);
        }
        {
            // The model outlives the timed body, so only running the query, handing it to the
            // model and reading row 0 are timed, not tearing the model down.
            QSqlQueryModel model;
            firstRows.push_back(bench::Seconds([&] {
                QSqlQuery query(db);
                if (!query.exec("select id, a, b, word, cat, x, ts, maybe from t")) {
                    std::fprintf(stderr, "bench_qtsql: %s\n", query.lastError().text().toStdString().c_str());
                    std::exit(1);
                }
                model.setQuery(std::move(query));
                firstSum = 0;
                for (int c = 0; c < 8; ++c) {
                    const QVariant v = model.data(model.index(0, c));
                    if (v.isNull()) continue;
                    firstSum += v.typeId() == QMetaType::QString ? v.toString().size() + v.toString().at(0).unicode()
                                                                 : v.toDouble();
                }
            }));
        }
        db.close();
        // Releasing this last handle lets removeDatabase find the "first" connection no longer in
        // use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("first");
    }
    bench::Report("rows", static_cast<double>(rows));
    bench::Report("qt_first_row_s", bench::Median(firstRows));
    bench::Report("qt_first_row_checksum", firstSum);
    bench::Report("qt_s", bench::Median(times));
    bench::Report("qt_spread_pct", bench::SpreadPercent(times));
    bench::Report("qt_checksum", sum);
    return 0;
}
