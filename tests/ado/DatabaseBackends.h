// The databases a command or recordset test body runs against, and small
// helpers to run statements on them. SQLite is always there (a file in a
// temporary directory); PostgreSQL when TARVO_TEST_PG_DSN names a cluster.
#pragma once

#include "TempDir.h"
#include "TestEnv.h"

#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace adotest {

enum class Backend { SQLite, PostgreSQL };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

//! Column type names where the two databases differ.
struct Dialect {
    std::string bigint = "bigint";
    std::string decimal = "numeric(20,4)";
    std::string text = "text";
    std::string varchar = "varchar(50)";
    std::string binary = "blob";
    std::string timestamp = "timestamp";
    std::string guid = "text";
    std::string boolean = "bit";
    std::string real = "double precision";
};

//! Runs f, which must raise EOleException, and hands the exception back.
template <class F>
core::EOleException Raised(F&& f) {
    try {
        f();
    } catch (const core::EOleException& e) {
        return e;
    }
    ADD_FAILURE() << "no EOleException";
    return core::EOleException("", 0, "");
}

//! A fixture holding an open connection to the backend of the test's
//! parameter; PostgreSQL tests skip when no cluster is configured. Tables
//! made through Table() are dropped afterwards.
class BackendTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::PostgreSQL) {
            TARVO_REQUIRE_POSTGRES(dsn);
            connectionString_ = core::Utf8ToWide(dsn);
            dialect_.decimal = "numeric(20,4)";
            dialect_.binary = "bytea";
            dialect_.guid = "uuid";
            dialect_.boolean = "boolean";
        } else {
            connectionString_ = core::Utf8ToWide("Driver={SQLite3};Database=" + dir_.File("test.db"));
        }
        connection_ = std::make_shared<ado::Connection>();
        connection_->Open(connectionString_);
    }

    void TearDown() override {
        if (!connection_) return;
        if (connection_->State() != ado::adStateOpen) connection_->Open(connectionString_);
        for (const auto& table : tables_) {
            try {
                Run("drop table " + table);
            } catch (const core::Exception&) {
                // Already gone.
            }
        }
    }

    bool IsPostgres() const { return GetParam() == Backend::PostgreSQL; }

    //! A table name of this test alone (the PostgreSQL cluster is shared).
    std::string Table(const std::string& base) {
        const std::string name = base + "_" + std::to_string(::getpid());
        tables_.push_back(name);
        return name;
    }

    std::shared_ptr<ado::Command> NewCommand(const std::string& text) {
        auto command = std::make_shared<ado::Command>();
        command->SetActiveConnection(connection_);
        command->SetCommandText(core::Utf8ToWide(text));
        return command;
    }

    //! Executes text; returns the Recordset (closed for no rows).
    std::shared_ptr<ado::Recordset> Run(const std::string& text, int* recordsAffected = nullptr) {
        core::Variant affected;
        auto rs = NewCommand(text)->Execute(&affected);
        if (recordsAffected != nullptr) *recordsAffected = affected.AsInteger();
        return rs;
    }

    //! A static client-cursor Recordset over `sql` on the test's connection.
    std::shared_ptr<ado::Recordset> OpenClient(const std::string& sql, int lockType = ado::adLockReadOnly) {
        auto rs = std::make_shared<ado::Recordset>();
        rs->SetCursorLocation(ado::adUseClient);
        rs->Open(core::Variant(core::Utf8ToWide(sql)),
                 core::Variant(std::static_pointer_cast<core::IInterface>(connection_)), ado::adOpenStatic, lockType,
                 ado::adCmdText);
        return rs;
    }

    //! The first column of the first row of a query.
    core::Variant Scalar(const std::string& text) {
        auto rs = Run(text);
        EXPECT_EQ(rs->State(), ado::adStateOpen) << text;
        EXPECT_FALSE(rs->EndOfFile()) << text;
        return rs->Fields()->Item(0)->Value();
    }

    TempDir dir_;
    core::WideString connectionString_;
    std::shared_ptr<ado::Connection> connection_;
    Dialect dialect_;
    std::vector<std::string> tables_;
};

//! Runs `sql` on `connection`.
inline void RunOn(const std::shared_ptr<ado::Connection>& connection, const std::string& sql) {
    auto command = std::make_shared<ado::Command>();
    command->SetActiveConnection(connection);
    command->SetCommandText(core::Utf8ToWide(sql));
    command->Execute();
}

//! The rows `sql` reads through `connection`, as text: a row's values
//! joined by ':' (Null as '-'), rows by ' '. How a test shows what another
//! connection sees of a table.
inline std::string RowsText(const std::shared_ptr<ado::Connection>& connection, const std::string& sql) {
    auto command = std::make_shared<ado::Command>();
    command->SetActiveConnection(connection);
    command->SetCommandText(core::Utf8ToWide(sql));
    auto rs = command->Execute();
    std::string out;
    for (; !rs->EndOfFile(); rs->MoveNext()) {
        if (!out.empty()) out += " ";
        for (int i = 0; i < rs->Fields()->Count(); ++i) {
            const core::Variant v = rs->Fields()->Item(i)->Value();
            out += (i > 0 ? ":" : "") + (v.IsNull() ? std::string("-") : core::VarToStr(v));
        }
    }
    rs->Close();
    return out;
}

}  // namespace adotest
