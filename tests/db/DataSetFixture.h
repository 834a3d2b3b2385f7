// The fixture the dataset engine's tests share: one TMSConnection to the
// database of the test's parameter (SQLite in a scratch file, PostgreSQL
// when TARVO_TEST_PG_DSN names a cluster), tables of the test's own, and
// datasets on that connection.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "DbTestSupport.h"
#include "TestEnv.h"
#include "db/MSDB.h"
#include "platform/ado/Command.h"
#include "platform/ado/Recordset.h"
#include "platform/core/CodePage.h"
#include "platform/data/DataLinks.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/Fields.h"

namespace dbtest {

//! The engine itself, counting the values it fetches from the Recordset.
class CountingDataSet : public db::TCustomMSDataSet {
public:
    using TCustomMSDataSet::TCustomMSDataSet;
    mutable int fetches = 0;

protected:
    core::Variant ReadColumnValue(data::TRecordBuffer buffer, const data::TField* field) override {
        ++fetches;
        return TCustomMSDataSet::ReadColumnValue(buffer, field);
    }
};

enum class Backend { SQLite, PostgreSQL };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

//! Runs f, which must raise an exception of type E; returns its message.
template <class E, class F>
std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    ADD_FAILURE() << "nothing raised";
    return {};
}

class DataSetTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::PostgreSQL) {
            TARVO_REQUIRE_POSTGRES(dsn);
        }
        connection = std::make_unique<db::TMSConnection>(nullptr);
        connection->SetLoginPrompt(false);
        connection->SetConnectionString(core::Utf8ToWide(BackendConnectionString()));
        connection->Open();
    }

    //! The ODBC connection string of the test's database.
    std::string BackendConnectionString() const {
        if (GetParam() == Backend::SQLite) return "Driver={SQLite3};Database=" + dir_.File("test.db");
        // NOTE: the PostgreSQL driver hands booleans over as text unless
        // told otherwise; the dataset should see real boolean columns.
        const std::string dsn = testenv::PostgresDsn();
        return dsn + (dsn.empty() || dsn.back() == ';' ? "" : ";") + "BoolsAsChar=0;";
    }

    void TearDown() override {
        dataSets_.clear();
        if (!connection) return;
        if (!connection->Connected()) connection->Open();
        for (const auto& table : tables_) {
            try {
                Exec("drop table " + table);
            } catch (const std::exception&) {
                // Not made, or gone already.
            }
        }
    }

    bool IsPostgres() const { return GetParam() == Backend::PostgreSQL; }

    //! A table name of this test alone (the PostgreSQL cluster is shared).
    std::string Table(const std::string& base) {
        const std::string name = base + "_" + std::to_string(::getpid());
        tables_.push_back(name);
        try {
            Exec("drop table " + name);
        } catch (const std::exception&) {}
        return name;
    }

    void Exec(const std::string& sql) {
        auto command = std::make_shared<ado::Command>();
        command->SetActiveConnection(connection->AdoConnection());
        command->SetCommandText(core::Utf8ToWide(sql));
        command->Execute();
    }

    //! A table of this test made with `columns` and holding `rows` (each
    //! the text of one insert's values).
    std::string TableOf(const std::string& base, const std::string& columns, std::initializer_list<const char*> rows) {
        const std::string t = Table(base);
        Exec("create table " + t + " (" + columns + ")");
        for (const char* row : rows) Exec("insert into " + t + " values (" + row + ")");
        return t;
    }

    //! The people table: id 1..5 with names, one Null name (id 4).
    std::string People() {
        return TableOf("ds_people", "id integer primary key, name varchar(20), city varchar(20)",
                       {"1, 'Smith', 'Oslo'", "2, 'Jones', 'Rome'", "3, 'Brown', 'Oslo'", "4, NULL, 'Rome'",
                        "5, 'Adams', 'Oslo'"});
    }

    //! A closed dataset on the connection with the given text.
    template <class T = db::TCustomMSDataSet>
    T* NewDataSet(const std::string& sql, const std::string& name = "") {
        auto dataSet = std::make_unique<T>(nullptr);
        if (!name.empty()) dataSet->SetName(name);
        dataSet->SetConnection(connection.get());
        dataSet->SetCommandText(core::Utf8ToWide(sql));
        T* raw = dataSet.get();
        dataSets_.push_back(std::move(dataSet));
        return raw;
    }

    //! Every value of one field, walking the dataset from its first row.
    static std::vector<std::string> Column(data::TDataSet& dataSet, const std::string& field) {
        std::vector<std::string> values;
        dataSet.First();
        while (!dataSet.Eof()) {
            data::TField* f = dataSet.FieldByName(field);
            values.push_back(f->IsNull() ? "<null>" : f->AsString());
            dataSet.Next();
        }
        return values;
    }

    ScratchDir dir_;
    std::unique_ptr<db::TMSConnection> connection;
    std::vector<std::string> tables_;
    std::vector<std::unique_ptr<data::TDataSet>> dataSets_;
};

}  // namespace dbtest
