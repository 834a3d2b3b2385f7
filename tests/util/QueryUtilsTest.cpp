// SetQuerySQL and ExecQuerySQL on the three query classes: TMSQuery and
// TADOQuery on SQLite and PostgreSQL, TMSQuery against the TDS test server
// through FreeTDS, and TQuery, whose engine this system does not have.
#include "util/QueryUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <unistd.h>

#include "ScratchDir.h"
#include "TestEnv.h"
#include "db/AdoQuery.h"
#include "db/MSDataSets.h"
#include "platform/ado/DataLinks.h"
#include "platform/ado/Errors.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Fields.h"
#include "platform/data/Query.h"
#include "tools/tdsserver/TdsServer.h"

namespace {

namespace fs = std::filesystem;

enum class Backend { SQLite, PostgreSQL };

// The name suffix of each instantiation, so the test names say which database ran.
std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

//! What an action raised: its dynamic type and message ("" / "" when nothing).
struct Raised {
    std::string type;
    std::string message;
};

// Catches only exceptions derived from std::exception. typeid on the caught reference gives the
// dynamic type, so subclasses are told apart, and anything else propagates.
template <typename Action>
Raised RaisedBy(Action&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return {typeid(e).name(), e.what()};
    }
    return {};
}

// Compared exactly with Raised::type, so an exception of a subclass would not match any of these.
const std::string kOleException = typeid(core::EOleException).name();
const std::string kDatabaseError = typeid(data::EDatabaseError).name();
const std::string kException = typeid(core::Exception).name();

// A TMSDatabase "UtilDb" over a data-link file, a table of the test's own
// and a TMSQuery "qryUtil" bound to the database by name.
class QueryHelpers : public ::testing::TestWithParam<Backend> {
protected:
    // PostgreSQL goes through the MSDASQL provider with the dsn. SQLite uses a file in the scratch
    // directory.
    void SetUp() override {
        if (GetParam() == Backend::PostgreSQL) {
            TARVO_REQUIRE_POSTGRES(dsn);
            connectionString = "Provider=MSDASQL;" + dsn;
        } else {
            connectionString = testenv::SqliteConnectionString(dir.File("util.db"));
        }
        // Queries find the database by the name UtilDb, so it must exist before Run issues the
        // table statements.
        database = NewDatabase(connectionString);
        query = std::make_unique<db::TMSQuery>(nullptr);
        query->SetName("qryUtil");
        query->SetDatabaseName("UtilDb");

        // The process id in the table name keeps concurrent runs against one PostgreSQL server
        // apart.
        table = "u_people_" + std::to_string(::getpid());
        // Drops a leftover table of an earlier run first.
        Run("drop table if exists " + table);
        Run("create table " + table + " (id integer primary key, name varchar(20))");
        // The tests rely on exactly two rows: id 1 and id 2, the second named Jones.
        Run("insert into " + table + " values (1, 'Smith')");
        Run("insert into " + table + " values (2, 'Jones')");
    }

    void TearDown() override {
        // Destroys the query under test before dropping the table through a query of its own. A
        // failing drop is swallowed so TearDown never throws.
        query.reset();
        if (database) {
            try {
                Run("drop table if exists " + table);
            } catch (const std::exception&) {}
        }
    }

    std::unique_ptr<db::TMSDatabase> NewDatabase(const std::string& adoConnectionString) {
        const std::string udl = dir.File("util.udl");
        // Writes the connection string into a data-link file. The database reaches it through the
        // FILE NAME parameter.
        ado::DataLinks().WriteStringToStorage(core::Utf8ToWide(udl), core::Utf8ToWide(adoConnectionString), true);
        auto result = std::make_unique<db::TMSDatabase>(nullptr);
        result->SetDatabaseName("UtilDb");
        result->Params().SetText("FILE NAME=" + udl);
        return result;
    }

    //! Runs a statement through a query of its own.
    void Run(const std::string& sql) {
        db::TMSQuery other(nullptr);
        other.SetDatabaseName("UtilDb");
        other.SQL()->SetText(sql);
        other.ExecSQL();
    }

    // Opens its own query and returns the first field of the first row as text, so counts come
    // back as strings such as "2".
    std::string Scalar(const std::string& sql) {
        db::TMSQuery other(nullptr);
        other.SetDatabaseName("UtilDb");
        other.SQL()->SetText(sql);
        other.Open();
        return other.Fields()[0]->AsString();
    }

    ScratchDir dir;
    std::string connectionString;
    std::unique_ptr<db::TMSDatabase> database;
    std::unique_ptr<db::TMSQuery> query;
    std::string table;
};

// Each TEST_P of QueryHelpers runs once per backend.
INSTANTIATE_TEST_SUITE_P(Databases, QueryHelpers, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), BackendName);

TEST_P(QueryHelpers, ExecQuerySQLOnTMSQueryFailureTable) {
    struct Case {
        const char* what;
        std::string sql;
        bool raiseErrors;
        bool result;
        std::string raisedType;  //!< "" when nothing may be raised
        std::string messagePart;
    };
    // The cases run in order on one query and one table. Only the first two change data, moving
    // rows 1 and 2, which the final count checks.
    const std::vector<Case> cases = {
        {"statement runs", "update " + table + " set name = 'Moved' where id = 1", true, true, "", ""},
        {"statement runs, quietly", "update " + table + " set name = 'Moved' where id = 2", false, true, "", ""},
        {"execution raises", "update no_such_table_here set x = 1", true, false, kOleException, "no_such_table_here"},
        {"execution fails, quietly", "update no_such_table_here set x = 1", false, false, "", ""},
        {"empty text raises", "", true, false, kDatabaseError, "qryUtil: 缺少 SQL 属性"},
        {"empty text, quietly", "", false, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the opposite of the expected result, so a result that was never assigned
        // fails the check.
        bool result = !c.result;
        const Raised raised = RaisedBy([&] { result = util::ExecQuerySQL(query.get(), c.sql, c.raiseErrors); });
        EXPECT_EQ(raised.type, c.raisedType) << raised.message;
        if (c.raisedType.empty())
            EXPECT_EQ(result, c.result);
        else
            EXPECT_NE(raised.message.find(c.messagePart), std::string::npos) << raised.message;
        // Whatever happened, the query is left closed after every case.
        EXPECT_FALSE(query->Active());
    }
    EXPECT_EQ(Scalar("select count(*) from " + table + " where name = 'Moved'"), "2");
}

TEST_P(QueryHelpers, NilAndUnsupportedClassesAreLeftAlone) {
    for (bool raiseErrors : {true, false}) {
        // A null query returns false and raises nothing, with or without raiseErrors.
        EXPECT_FALSE(util::ExecQuerySQL(nullptr, "select 1", raiseErrors));
        EXPECT_NO_THROW(util::SetQuerySQL(nullptr, "select 1", true, raiseErrors));
    }
    // A dataset engine without an SQL list is none of the three classes.
    db::TCustomMSDataSet other(nullptr);
    // Opened on purpose, to show the helpers neither close it nor change its text.
    other.SetConnection(database.get());
    other.SetCommandText(core::Utf8ToWide("select name from " + table + " order by id"));
    other.Open();
    for (bool raiseErrors : {true, false}) {
        // Neither helper touches this class: both calls do nothing, the dataset stays open, its
        // command is unchanged and no delete runs.
        EXPECT_FALSE(util::ExecQuerySQL(&other, "delete from " + table, raiseErrors));
        util::SetQuerySQL(&other, "delete from " + table, true, raiseErrors);
    }
    EXPECT_TRUE(other.Active()) << "not closed";
    EXPECT_EQ(other.CommandText(), core::Utf8ToWide("select name from " + table + " order by id"));
    other.Close();
    EXPECT_EQ(Scalar("select count(*) from " + table), "2");
}

TEST_P(QueryHelpers, SetQuerySQLReplacesTheTextAndOpensOnRequest) {
    // The arguments after the text are the open flag, then raiseErrors.
    util::SetQuerySQL(query.get(), "select name\nfrom " + table + "\nwhere id = 2", true, true);
    ASSERT_TRUE(query->Active());
    // Each line break in the given text starts a new line in the SQL list.
    EXPECT_EQ(query->SQL()->Count(), 3) << "line breaks become lines";
    EXPECT_EQ(query->FieldByName("name")->AsString(), "Jones");

    // Executing closes the open query and does not open it again.
    EXPECT_TRUE(util::ExecQuerySQL(query.get(), "update " + table + " set name = 'Moved' where id = 2", true));
    EXPECT_FALSE(query->Active());
    EXPECT_EQ(Scalar("select name from " + table + " where id = 2"), "Moved");

    // Without the open flag the text is replaced and the query stays closed.
    util::SetQuerySQL(query.get(), "select 1", false, true);
    EXPECT_FALSE(query->Active());
    // Text ends every line with CRLF, the last one included.
    EXPECT_EQ(query->SQL()->Text(), "select 1\r\n");
}

TEST_P(QueryHelpers, OpeningAStatementWithoutRowsRaisesOrIsSwallowed) {
    const std::string update = "update " + table + " set name = 'Opened' where id = 1";
    // Opening a statement that returns no rows raises EDatabaseError with the query's name in the
    // message, and the query stays closed.
    const Raised raised = RaisedBy([&] { util::SetQuerySQL(query.get(), update, true, true); });
    EXPECT_EQ(raised.type, kDatabaseError) << raised.message;
    EXPECT_EQ(raised.message, "qryUtil: CommandText 没有返回一个结果集");
    EXPECT_FALSE(query->Active());

    EXPECT_NO_THROW(util::SetQuerySQL(query.get(), update, true, false));
    EXPECT_FALSE(query->Active()) << "stays closed";
}

TEST_P(QueryHelpers, TADOQueryRunsForReal) {
    // A TADOQuery holds its own connection string, with no TMSDatabase involved.
    db::TADOQuery ado(nullptr);
    ado.SetName("adoQuery");
    ado.SetConnectionString(core::Utf8ToWide(connectionString));
    EXPECT_TRUE(util::ExecQuerySQL(&ado, "insert into " + table + " values (3, 'Brown')", true));
    // ExecQuerySQL leaves RowsAffected readable after an insert of one row.
    EXPECT_EQ(ado.RowsAffected(), 1);

    util::SetQuerySQL(&ado, "select name from " + table + " where id = 3", true, true);
    ASSERT_TRUE(ado.Active());
    EXPECT_EQ(ado.FieldByName("name")->AsString(), "Brown");

    EXPECT_TRUE(util::ExecQuerySQL(&ado, "delete from " + table + " where id = 3", true));
    // Executing closes the ADO query that was opened above.
    EXPECT_FALSE(ado.Active());
    EXPECT_EQ(Scalar("select count(*) from " + table), "2");

    EXPECT_FALSE(util::ExecQuerySQL(&ado, "delete from no_such_table_here", false));
    // The failing delete returns false when quiet, and raises an OLE exception when raiseErrors is
    // set.
    EXPECT_EQ(RaisedBy([&] { util::ExecQuerySQL(&ado, "delete from no_such_table_here", true); }).type, kOleException);
}

TEST(QueryHelpersDesktopEngine, TQueryFailsClearlyNamingTheComponent) {
    data::TQuery bde(nullptr);
    bde.SetName("bdeQuery");
    const std::string expected =
        "bdeQuery: The desktop database engine is not available on this system; the query cannot run";

    // With no desktop engine, quiet execution returns false, and with raiseErrors the message
    // names the component.
    EXPECT_FALSE(util::ExecQuerySQL(&bde, "select 1", false));
    Raised raised = RaisedBy([&] { util::ExecQuerySQL(&bde, "select 1", true); });
    EXPECT_EQ(raised.type, kDatabaseError);
    EXPECT_EQ(raised.message, expected);

    EXPECT_NO_THROW(util::SetQuerySQL(&bde, "select 2", true, false));
    // SetQuerySQL sets the text before it opens, so the new text stays even though the open fails.
    EXPECT_EQ(bde.SQL()->Text(), "select 2\r\n") << "the text is set before the open fails";
    EXPECT_FALSE(bde.Active());
    raised = RaisedBy([&] { util::SetQuerySQL(&bde, "select 3", true, true); });
    EXPECT_EQ(raised.message, expected);
    EXPECT_FALSE(bde.Active());
}

// ---- what counts in the connection's Errors -----------------------------------------------

TEST(QueryHelpersPostgres, NoticeOfTheStatementCountsButNoticeOfTheLoginDoesNot) {
    TARVO_REQUIRE_POSTGRES(dsn);
    ScratchDir dir;
    // The driver runs ConnSettings right after connecting: its notice is a
    // record of the login, not of any statement.
    const std::string udl = dir.File("notice.udl");
    // ConnSettings runs a block at connect time that raises a notice, so Errors holds a record
    // before any statement runs.
    ado::DataLinks().WriteStringToStorage(
        core::Utf8ToWide(udl),
        core::Utf8ToWide("Provider=MSDASQL;" + dsn +
                         "ConnSettings={DO $$BEGIN RAISE NOTICE 'tarvo login notice'; END$$;};"),
        true);
    db::TMSDatabase database(nullptr);
    database.SetDatabaseName("NoticeDb");
    database.Params().SetText("FILE NAME=" + udl);
    db::TMSQuery query(nullptr);
    query.SetName("qryNotice");
    query.SetDatabaseName("NoticeDb");

    database.Open();
    bool loginNotice = false;
    // Scans every item for the login notice. Any one match is enough.
    for (const auto& error : database.Errors()->Items())
        loginNotice = loginNotice || error->Description().find("tarvo login notice") != std::string::npos;
    ASSERT_TRUE(loginNotice) << "the login left its notice";
    // Closed again, so ExecQuerySQL has to connect afresh and meets the login notice once more.
    database.Close();

    EXPECT_TRUE(util::ExecQuerySQL(&query, "select 1", true)) << "the login's notice does not count";
    // After the call, the database is not connected, as it was before the call.
    EXPECT_FALSE(database.Connected());

    const std::string notice = "do $$ begin raise notice 'tarvo statement notice'; end $$";
    EXPECT_FALSE(util::ExecQuerySQL(&query, notice, false));
    const Raised raised = RaisedBy([&] { util::ExecQuerySQL(&query, notice, true); });
    // A notice left by the statement counts as failure and is raised as exactly core::Exception.
    EXPECT_EQ(raised.type, kException) << "the general exception, not an ADO one";
    EXPECT_NE(raised.message.find("tarvo statement notice"), std::string::npos) << raised.message;
    // The message is the first item's description, so after the statement the first error is the
    // statement's notice, not the login's.
    EXPECT_EQ(raised.message, database.Errors()->Item(0)->Description());
}

class QueryHelpersTds : public ::testing::Test {
protected:
    // Starts a TDS server whose sa password is "old pass". With passwordChangedInfo set, the tests
    // expect a "Password changed." message after sp_password.
    void Start(bool passwordChangedInfo) {
        tdsserver::TdsServer::Options options;
        options.saPassword = "old pass";
        options.passwordChangedInfo = passwordChangedInfo;
        server = std::make_unique<tdsserver::TdsServer>(options);
        server->Start();
        database = std::make_unique<db::TMSDatabase>(nullptr);
        database->SetDatabaseName("TdsDb");
        // The connection parameters are newline-separated name=value pairs pointing at the
        // server's port.
        database->Params().SetText("Server Name=127.0.0.1\nServer Port=" + std::to_string(server->Port()) +
                                   "\nDatabase Name=[master]\nUser Name=sa\nPassword=old pass");
        query = std::make_unique<db::TMSQuery>(nullptr);
        query->SetName("qryTds");
        query->SetDatabaseName("TdsDb");
    }

    std::unique_ptr<tdsserver::TdsServer> server;
    std::unique_ptr<db::TMSDatabase> database;
    std::unique_ptr<db::TMSQuery> query;
};

TEST_F(QueryHelpersTds, PasswordChangeSucceedsWithEmptyErrors) {
    Start(false);
    EXPECT_TRUE(util::ExecQuerySQL(query.get(), "exec sp_password null, N'new pass', 'sa'", true));
    // With no message from the server, Errors stays empty and the call succeeds.
    EXPECT_EQ(database->Errors()->Count(), 0);
    EXPECT_EQ(server->Password("sa"), std::optional<std::string>("new pass"));
    EXPECT_FALSE(database->Connected());
}

TEST_F(QueryHelpersTds, InformationalMessageOfTheStatementCountsAsFailure) {
    Start(true);
    const Raised raised =
        RaisedBy([&] { util::ExecQuerySQL(query.get(), "exec sp_password null, N'new pass', 'sa'", true); });
    EXPECT_EQ(raised.type, kException);
    EXPECT_NE(raised.message.find("Password changed."), std::string::npos) << raised.message;
    // The change took effect on the server even though the call counted as failure.
    EXPECT_EQ(server->Password("sa"), std::optional<std::string>("new pass")) << "the statement itself ran";

    // The first call changed the password, so the next login needs the new one.
    database->Params().SetValue("Password", "new pass");
    EXPECT_FALSE(util::ExecQuerySQL(query.get(), "exec sp_password null, N'third', 'sa'", false));
    // The quiet call returns false because of the informational message, yet its change still took
    // effect.
    EXPECT_EQ(server->Password("sa"), std::optional<std::string>("third"));
}

TEST_F(QueryHelpersTds, PrintOfTheStatementCountsAsFailure) {
    Start(false);
    EXPECT_FALSE(util::ExecQuerySQL(query.get(), "print 'tarvo print'", false));
    const Raised raised = RaisedBy([&] { util::ExecQuerySQL(query.get(), "print 'tarvo print'", true); });
    EXPECT_EQ(raised.type, kException);
    EXPECT_NE(raised.message.find("tarvo print"), std::string::npos) << raised.message;
    // The print's failure does not carry over: the next statement runs with errors cleared.
    EXPECT_TRUE(util::ExecQuerySQL(query.get(), "select 1", true)) << "the next statement starts afresh";
}

}  // namespace
