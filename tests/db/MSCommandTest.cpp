// TMSCommand: text application, brackets, connection uses and the idle rule,
// registration with its connection, and executions against SQLite,
// PostgreSQL and the TDS test server through their real drivers.
#include "db/MSDB.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "DbTestSupport.h"
#include "TestEnv.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Parameters.h"
#include "platform/ado/Recordset.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"

namespace {

using dbtest::ScratchDir;

// Turns UTF-8 test text into the wide strings that the command and connection setters take.
std::u16string W(const std::string& s) { return core::Utf8ToWide(s); }

// Builds a connection with the login prompt turned off and leaves it closed; the command's uses or
// the test itself open it.
std::unique_ptr<db::TMSConnection> NewConnection(const std::string& connectionString) {
    auto connection = std::make_unique<db::TMSConnection>(nullptr);
    connection->SetLoginPrompt(false);
    connection->SetConnectionString(W(connectionString));
    return connection;
}

//! Runs f, which must raise T, and returns the message.
template <typename T, typename F>
std::string MessageOf(F&& f) {
    // Only an exception of type T is caught here; any other type leaves the test. If nothing is
    // raised, a failure is recorded and an empty message is returned.
    try {
        f();
    } catch (const T& e) {
        return e.what();
    }
    ADD_FAILURE() << "nothing raised";
    return {};
}

// A dataset whose open and close do nothing. It serves as the owner of a command and as a
// registered client whose active state the connection can see.
class OwnerDataSet : public data::TDataSet {
public:
    OwnerDataSet() : TDataSet(nullptr) {}

protected:
    void InternalOpen() override {}
    void InternalClose() override {}
};

// ---- without a database ----------------------------------------------------------

TEST(MSCommand, Defaults) {
    db::TMSCommand command(nullptr);
    EXPECT_EQ(command.CommandTimeout(), 0);
    EXPECT_EQ(command.AdoCommand()->CommandTimeout(), 0);
    EXPECT_EQ(command.CommandType(), db::cmdText);
    EXPECT_EQ(command.AdoCommand()->CommandType(), ado::adCmdText);
    EXPECT_TRUE(command.ParamCheck());
    EXPECT_TRUE(command.ExecuteOptions().Empty());
    EXPECT_EQ(command.CommandTextName(), "CommandText");
    // By default the command names itself in its error messages.
    EXPECT_EQ(command.ErrorComponent(), &command);
    EXPECT_EQ(command.ConnectionUses(), 0);
    EXPECT_EQ(command.ActiveAdoConnection(), nullptr);
    // The parameter list points back to the command it belongs to.
    EXPECT_EQ(command.Parameters()->Command(), &command);
}

TEST(MSCommand, TextWithoutConnectionReplacesMarkersAndKeepsParameters) {
    // With no connection, the markers are only rewritten to '?'. The list keeps the item it
    // already held and gets none for :id or :nm.
    db::TMSCommand command(nullptr);
    command.Parameters()->NewParam()->SetName(u"kept");
    const std::u16string text = u"select * from t where id = :id and name = :nm";
    command.SetCommandText(text);
    EXPECT_EQ(command.CommandText(), text);
    EXPECT_EQ(command.AdoCommand()->CommandText(), u"select * from t where id = ? and name = ?");
    ASSERT_EQ(command.Parameters()->Count(), 1);
    EXPECT_EQ(command.Parameters()->Items(0)->Name(), u"kept");
}

TEST(MSCommand, WithoutParamCheckTextIsPassedAsItIsAndParametersCleared) {
    // With ParamCheck off, the text reaches the ADO command unchanged, and setting it empties the
    // parameter list.
    db::TMSCommand command(nullptr);
    command.Parameters()->NewParam();
    command.SetParamCheck(false);
    command.SetCommandText(u"select :a");
    EXPECT_EQ(command.AdoCommand()->CommandText(), u"select :a");
    EXPECT_EQ(command.Parameters()->Count(), 0);
}

TEST(MSCommand, TextReadWhileLoadingLeavesParametersAlone) {
    // The command is made with the form as its owner so that BeginLoad and EndLoad apply to it.
    // Unlike the previous test, the parameter list survives because the text is set while loading.
    core::TComponent form(nullptr);
    auto* command = new db::TMSCommand(&form);
    command->SetParamCheck(false);
    command->Parameters()->NewParam()->SetName(u"stored");
    core::BeginLoad(form);
    command->SetCommandText(u"select :x");
    core::EndLoad(form);
    EXPECT_EQ(command->Parameters()->Count(), 1);
    EXPECT_EQ(command->AdoCommand()->CommandText(), u"select :x");
}

// The brackets wrap whatever follows the first dot up to the first ';'. For example, "a.b c.d;1;2"
// becomes "a.[b c.d];1;2". Names without blanks, names already in brackets and cmdText statements
// are sent unchanged.
TEST(MSCommand, TableAndProcedureNamesWithBlanksGetBrackets) {
    const struct {
        db::TCommandType type;
        const char* text;
        const char* sent;
    } cases[] = {
        {db::cmdTable, "Order Details", "[Order Details]"},
        {db::cmdTable, "dbo.Order Details", "dbo.[Order Details]"},
        {db::cmdStoredProc, "Sales Report;1", "[Sales Report];1"},
        {db::cmdStoredProc, "dbo.Sales Report;2", "dbo.[Sales Report];2"},
        {db::cmdStoredProc, "a.b c.d;1;2", "a.[b c.d];1;2"},
        {db::cmdTable, "[Order Details]", "[Order Details]"},
        {db::cmdTable, "Orders", "Orders"},
        {db::cmdText, "select 1 from x", "select 1 from x"},
    };
    for (const auto& c : cases) {
        db::TMSCommand command(nullptr);
        command.SetCommandType(c.type);
        command.SetCommandText(W(c.text));
        command.PrepareCommand(true);
        // The brackets go only to the ADO command's text: CommandText still gives back the text as
        // it was set.
        EXPECT_EQ(core::WideToUtf8(command.AdoCommand()->CommandText()), c.sent) << c.text;
        EXPECT_EQ(core::WideToUtf8(command.CommandText()), c.text);
    }
}

TEST(MSCommand, MissingTextNamesTheErrorComponent) {
    db::TMSCommand command(nullptr);
    // Without a name the message has no prefix. Once the command has a name, it leads the message.
    // An error component and a CommandTextName then replace both the name and the property in the
    // text.
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { command.RequireCommandText(); }), "缺少 CommandText 属性");
    command.SetName("cmdPassword");
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { command.PrepareCommand(false); }),
              "cmdPassword: 缺少 CommandText 属性");
    core::TComponent query(nullptr);
    query.SetName("qryTarvo");
    command.SetErrorComponent(&query);
    command.SetCommandTextName("SQL");
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { command.RequireCommandText(); }), "qryTarvo: 缺少 SQL 属性");
}

TEST(MSCommand, NoConnectionIsReportedBeforeTheText) {
    db::TMSCommand command(nullptr);
    command.SetName("cmd");
    // With neither a connection nor a text, the connection message comes first, and no use is left
    // held.
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { command.Execute(); }), "链接信息丢失");
    EXPECT_EQ(command.ConnectionUses(), 0);
}

TEST(MSCommand, NameIsCopiedToTheAdoCommand) {
    db::TMSCommand command(nullptr);
    command.SetName("cmdOne");
    EXPECT_EQ(command.AdoCommand()->Name(), u"cmdOne");
    // Setting an empty name leaves the ADO command with the name it had before.
    command.SetName("");
    EXPECT_EQ(command.AdoCommand()->Name(), u"cmdOne") << "an empty name is not copied";
}

// Assign copies the connection, timeout, type, text, Prepared and the parameters with their
// values. The copied items get ADO parameter objects of their own. The target keeps its own
// ParamCheck and ExecuteOptions.
TEST(MSCommand, AssignCopiesTheCommandButNotOptionsOrParamCheck) {
    db::TMSConnection connection(nullptr);
    db::TMSCommand source(nullptr);
    source.SetConnection(&connection);
    source.SetCommandTimeout(17);
    source.SetCommandType(db::cmdStoredProc);
    source.SetCommandText(u"proc one");
    source.SetPrepared(true);
    source.Parameters()->NewParam()->SetName(u"p1");
    source.Parameters()->Items(0)->SetValue(3);
    source.SetExecuteOptions({db::eoExecuteNoRecords});

    db::TMSCommand target(nullptr);
    target.SetParamCheck(false);
    target.SetExecuteOptions({db::eoAsyncFetch});
    target.Assign(&source);
    EXPECT_EQ(target.Connection(), &connection);
    EXPECT_EQ(target.CommandTimeout(), 17);
    EXPECT_EQ(target.CommandType(), db::cmdStoredProc);
    EXPECT_EQ(target.CommandText(), u"proc one");
    EXPECT_TRUE(target.Prepared());
    ASSERT_EQ(target.Parameters()->Count(), 1);
    EXPECT_EQ(target.Parameters()->Items(0)->Name(), u"p1");
    EXPECT_EQ(target.Parameters()->Items(0)->Value().AsInteger(), 3);
    EXPECT_NE(target.Parameters()->Items(0)->AdoParameter(), source.Parameters()->Items(0)->AdoParameter());
    EXPECT_FALSE(target.ParamCheck());
    EXPECT_EQ(target.ExecuteOptions(), db::TExecuteOptions{db::eoAsyncFetch});

    db::TMSCommand byString(nullptr);
    byString.SetConnectionString(u"Driver={SQLite3};Database=:memory:");
    // A source that has only a connection string makes the target drop its connection and take the
    // string.
    target.Assign(&byString);
    EXPECT_EQ(target.Connection(), nullptr);
    EXPECT_EQ(target.ConnectionString(), u"Driver={SQLite3};Database=:memory:");

    // A source that is not a command cannot be assigned and raises EConvertError.
    EXPECT_THROW(target.Assign(&connection), core::EConvertError);
}

// Both commands count as clients, but only the standalone one is listed among the connection's
// commands. Destroying a command takes it off the list. Switching to a connection string also
// takes the command off, and setting the connection again clears the string.
TEST(MSCommand, RegistersWithItsConnection) {
    auto connection = std::make_unique<db::TMSConnection>(nullptr);
    db::TMSCommand standalone(nullptr);
    OwnerDataSet dataSet;
    auto* owned = new db::TMSCommand(&dataSet);

    standalone.SetConnection(connection.get());
    owned->SetConnection(connection.get());
    EXPECT_EQ(connection->ClientCount(), 2);
    ASSERT_EQ(connection->CommandCount(), 1) << "a dataset's own command is not listed";
    EXPECT_EQ(connection->Commands(0), &standalone);

    {
        db::TMSCommand shortLived(nullptr);
        shortLived.SetConnection(connection.get());
        EXPECT_EQ(connection->CommandCount(), 2);
    }
    EXPECT_EQ(connection->CommandCount(), 1) << "a destroyed command leaves";
    EXPECT_EQ(connection->ClientCount(), 2);

    standalone.SetConnectionString(u"Driver={SQLite3};Database=:memory:");
    EXPECT_EQ(standalone.Connection(), nullptr);
    EXPECT_EQ(connection->CommandCount(), 0);
    standalone.SetConnection(connection.get());
    EXPECT_TRUE(standalone.ConnectionString().empty());

    // A dataset detaches its own command; here the test stands in for it.
    owned->SetConnection(nullptr);
    // Destroying the connection must leave the remaining command with no connection rather than a
    // dangling one.
    connection.reset();
    EXPECT_EQ(standalone.Connection(), nullptr) << "a destroyed connection detaches its commands";
}

// DetachClients drops every kind of client at once: the command loses its connection, and both the
// dataset and client counts fall to zero.
TEST(MSCommand, DetachClientsUnregistersDataSets) {
    db::TMSConnection connection(nullptr);
    OwnerDataSet dataSet;
    connection.RegisterClient(&dataSet);
    db::TMSCommand command(nullptr);
    command.SetConnection(&connection);
    connection.DetachClients();
    EXPECT_EQ(command.Connection(), nullptr);
    EXPECT_EQ(connection.DataSetCount(), 0);
    EXPECT_EQ(connection.ClientCount(), 0);
}

// ---- connection uses on SQLite ------------------------------------------------------

class SqliteCommand : public ::testing::Test {
protected:
    // AfterConnect counts each real open of the connection, so the tests can tell a reused
    // connection from a new one.
    void SetUp() override {
        connection = NewConnection(dbtest::SqliteConnectionString(dir.File("uses.db")));
        connection->AfterConnect = [this](core::TObject*) { ++opens; };
        command.SetConnection(connection.get());
    }

    ScratchDir dir;
    std::unique_ptr<db::TMSConnection> connection;
    db::TMSCommand command{nullptr};
    int opens = 0;
};

// SetConnectionUse answers whether the use was already held before the call. The first use opens
// the connection and attaches it to the command. A second use adds its bit without opening again,
// so opens stays 1 and the mask holds both bits. With KeepConnection off, releasing the last use
// closes the connection and detaches the command.
TEST_F(SqliteCommand, NestedUsesAttachOnceAndReleaseAtTheLast) {
    connection->SetKeepConnection(false);
    EXPECT_FALSE(command.SetConnectionUse(db::UseOpen, true));
    EXPECT_TRUE(connection->Connected());
    const auto attached = command.ActiveAdoConnection();
    EXPECT_EQ(attached, connection->AdoConnection());
    EXPECT_FALSE(command.SetConnectionUse(db::UseExecute, true));
    EXPECT_TRUE(command.SetConnectionUse(db::UseExecute, true)) << "a held use reports itself";
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(command.ConnectionUses(), (1u << db::UseOpen) | (1u << db::UseExecute));

    EXPECT_TRUE(command.SetConnectionUse(db::UseOpen, false));
    EXPECT_TRUE(connection->Connected()) << "one use is still held";
    EXPECT_FALSE(command.SetConnectionUse(db::UseOpen, false)) << "not held any more";
    EXPECT_TRUE(command.SetConnectionUse(db::UseExecute, false));
    EXPECT_FALSE(connection->Connected()) << "the idle rule closed it";
    EXPECT_EQ(command.ActiveAdoConnection(), nullptr) << "closing detaches the command";

    // Numbers above 15 attach but are never held.
    EXPECT_FALSE(command.SetConnectionUse(16, true));
    EXPECT_EQ(command.ConnectionUses(), 0);
    // Use 16 still attaches the command and opens the connection again, so opens becomes 2, yet no
    // bit is recorded.
    EXPECT_NE(command.ActiveAdoConnection(), nullptr);
    EXPECT_EQ(opens, 2);
}

TEST_F(SqliteCommand, EmptyTextAttachesRaisesAndReleases) {
    // Execute first takes a use, which attaches the connection. The missing text is then raised
    // and the use is released, but the connection stays attached because KeepConnection was left
    // as it was.
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { command.Execute(); }), "缺少 CommandText 属性");
    EXPECT_EQ(command.ConnectionUses(), 0);
    EXPECT_EQ(command.ActiveAdoConnection(), connection->AdoConnection());
}

TEST_F(SqliteCommand, ChangingTheConnectionDetaches) {
    command.SetConnectionUse(db::UseOpen, true);
    command.SetConnectionUse(db::UseOpen, false);
    ASSERT_NE(command.ActiveAdoConnection(), nullptr);
    // Setting a connection string drops the connection and also detaches the ADO connection the
    // command held.
    command.SetConnectionString(W(dbtest::SqliteConnectionString(dir.File("other.db"))));
    EXPECT_EQ(command.Connection(), nullptr);
    EXPECT_EQ(command.ActiveAdoConnection(), nullptr);

    // A connection string gives the command a connection of its own.
    command.SetCommandText(u"create table own (x integer)");
    // Executing now opens a connection of the command's own, which is still open after Execute.
    command.Execute();
    const auto own = command.ActiveAdoConnection();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, connection->AdoConnection());
    EXPECT_TRUE(own->State() & ado::adStateOpen);

    // Going back to the shared connection clears the string and drops the command's own ADO
    // connection.
    command.SetConnection(connection.get());
    EXPECT_TRUE(command.ConnectionString().empty());
    EXPECT_EQ(command.ActiveAdoConnection(), nullptr);
}

// The table is made and filled through plain text. As cmdTable, the blank in the name makes the
// command send "[Order Details]", and the open result holds the inserted 4.
TEST_F(SqliteCommand, TableCommandExecutesTheBracketedName) {
    command.SetCommandText(u"create table [Order Details] (id integer)");
    command.Execute();
    command.SetCommandText(u"insert into [Order Details] values (4)");
    command.Execute();
    command.SetCommandType(db::cmdTable);
    command.SetCommandText(u"Order Details");
    const auto rows = command.Execute();
    ASSERT_EQ(rows->State(), ado::adStateOpen);
    EXPECT_EQ(rows->Fields()->Item(0)->Value().AsInteger(), 4);
}

// ---- the same bodies on SQLite and PostgreSQL ----------------------------------------

enum class Backend { SQLite, PostgreSQL };

// Runs the same test bodies on SQLite and on PostgreSQL. A PostgreSQL instance is skipped when no
// cluster is configured; otherwise its data source name goes through the ODBC provider.
class CommandOnBackend : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::PostgreSQL) {
            TARVO_REQUIRE_POSTGRES(dsn);
            connectionString = "Provider=MSDASQL;" + dsn;
        } else {
            connectionString = dbtest::SqliteConnectionString(dir.File("test.db"));
        }
        connection = NewConnection(connectionString);
        // The PostgreSQL cluster is shared: a name of this process and test.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The table name is made of the process id and a hash of the test name modulo 1000000, so
        // separate processes and separate tests do not meet on the shared cluster.
        table = "cmd_" + std::to_string(::getpid()) + "_" + std::to_string(std::hash<std::string>{}(test) % 1000000);
        Run("create table " + table + " (id integer, name varchar(50), data " + (IsPostgres() ? "bytea" : "blob") +
            ")");
    }

    // A table that was never made, or is already gone, makes the drop fail, and that failure is
    // ignored.
    void TearDown() override {
        if (!connection) return;
        try {
            Run("drop table " + table);
        } catch (const core::Exception&) {}
    }

    bool IsPostgres() const { return GetParam() == Backend::PostgreSQL; }

    //! Executes text without parameter parsing, on a command of its own.
    std::shared_ptr<ado::Recordset> Run(const std::string& text, int* recordsAffected = nullptr) {
        // Each call uses a fresh command with ParamCheck off, so colons in the text are never
        // taken as markers.
        db::TMSCommand command(nullptr);
        command.SetParamCheck(false);
        command.SetConnection(connection.get());
        command.SetCommandText(W(text));
        int affected = 0;
        // The two-argument Execute is the one that reports the affected row count; EmptyParam
        // passes no parameter values.
        auto rows = command.Execute(affected, core::EmptyParam());
        if (recordsAffected != nullptr) *recordsAffected = affected;
        return rows;
    }

    //! Every row of the query as text, columns joined by "|".
    std::vector<std::string> Rows(const std::string& text) {
        // Values pass through VarToWideStr, so a Null column shows as empty text, as in "11|".
        std::vector<std::string> result;
        const auto rows = Run(text);
        EXPECT_EQ(rows->State(), ado::adStateOpen);
        // The state is checked in the loop so that a closed Recordset yields no rows rather than
        // failing on EndOfFile.
        while (rows->State() == ado::adStateOpen && !rows->EndOfFile()) {
            std::string line;
            for (int i = 0; i < rows->Fields()->Count(); ++i) {
                if (i > 0) line += "|";
                line += core::WideToUtf8(core::VarToWideStr(rows->Fields()->Item(i)->Value()));
            }
            result.push_back(line);
            rows->MoveNext();
        }
        return result;
    }

    ScratchDir dir;
    std::string connectionString;
    std::unique_ptr<db::TMSConnection> connection;
    std::string table;
};

TEST_P(CommandOnBackend, StatementsWithoutParametersReportRowsAffected) {
    int affected = -1;
    Run("insert into " + table + " (id, name) values (1, 'a')", &affected);
    EXPECT_EQ(affected, 1);
    Run("insert into " + table + " (id, name) values (2, 'b')");
    Run("insert into " + table + " (id, name) values (3, 'c')");
    // The update matches ids 2 and 3, so two rows are affected. The delete below matches none, so
    // the count is 0.
    Run("update " + table + " set name = 'x' where id >= 2", &affected);
    EXPECT_EQ(affected, 2);
    const auto none = Run("delete from " + table + " where id = 99", &affected);
    EXPECT_EQ(affected, 0);
    EXPECT_EQ(none->State(), ado::adStateClosed) << "a statement without rows gives a closed Recordset";
    EXPECT_EQ(Rows("select id, name from " + table + " order by id"), (std::vector<std::string>{"1|a", "2|x", "3|x"}));
}

TEST_P(CommandOnBackend, ColonMarkerValuesReachTheDatabase) {
    db::TMSCommand command(nullptr);
    command.SetConnection(connection.get());
    // Setting the text with a connection rewrites each marker to '?' and makes one item per
    // marker, named without the colon.
    command.SetCommandText(W("insert into " + table + " (id, name, data) values (:id, :name, :data)"));
    EXPECT_EQ(command.AdoCommand()->CommandText(), W("insert into " + table + " (id, name, data) values (?, ?, ?)"));
    ASSERT_EQ(command.Parameters()->Count(), 3);
    EXPECT_EQ(command.Parameters()->Items(1)->Name(), u"name");
    if (IsPostgres()) {
        // The provider describes the markers, and the items take its types.
        EXPECT_EQ(command.Parameters()->Items(0)->DataType(), data::ftInteger);
        EXPECT_EQ(command.Parameters()->Items(2)->DataType(), data::ftVarBytes);
    }
    // Setting the text took a use to read the markers' description and released it afterwards.
    EXPECT_EQ(command.ConnectionUses(), 0) << "reading the description released its use";

    const struct {
        int id;
        core::Variant name;
        std::string data;
    } rows[] = {
        {10, core::Variant("密码 'quoted'"), std::string("\x00\x01\xFF", 3)},
        {11, core::Null(), std::string("z")},
    };
    // GetByName finds "ID" in another letter case and "@name" despite the '@'. The data item is
    // set to ftBlob before its value so that the bytes are sent as binary.
    for (const auto& row : rows) {
        command.Parameters()->GetByName(u"ID")->SetValue(row.id);
        command.Parameters()->GetByName(u"@name")->SetValue(row.name);
        db::TMSParam* data = command.Parameters()->GetByName(u"data");
        data->SetDataType(data::ftBlob);
        data->SetValue(core::Variant(row.data));
        int affected = 0;
        command.Execute(affected, core::EmptyParam());
        EXPECT_EQ(affected, 1);
    }
    EXPECT_EQ(Rows("select id, name from " + table + " order by id"),
              (std::vector<std::string>{"10|密码 'quoted'", "11|"}));
    const auto blob = Run("select data from " + table + " where id = 10");
    ASSERT_FALSE(blob->EndOfFile());
    const core::Variant bytes = blob->Fields()->Item(0)->Value();
    ASSERT_TRUE(bytes.IsArray());
    // The three bytes, including a zero byte and 0xFF, come back as a one-dimensional array whose
    // high bound is 2.
    ASSERT_EQ(core::VarArrayHighBound(bytes, 1), 2);
    EXPECT_EQ(std::string(static_cast<const char*>(bytes.ArrayRef().Data()), 3), rows[0].data);

    // Values handed to Execute replace the items' values for that run.
    command.Execute(core::VarArrayOf({core::Variant(12), core::Variant("given"), core::Null()}));
    EXPECT_EQ(Rows("select name from " + table + " where id = 12"), std::vector<std::string>{"given"});
}

TEST_P(CommandOnBackend, FailingStatementSurfacesTheDriverTextAndReleasesTheConnection) {
    // With KeepConnection off, closing depends only on the command releasing its use.
    connection->SetKeepConnection(false);
    db::TMSCommand command(nullptr);
    command.SetConnection(connection.get());
    command.SetCommandText(u"select * from no_such_table_here");
    // The exception carries the driver's text. After the failure no use is held, the connection
    // has closed, and the same text is in the connection's error records.
    const std::string message = MessageOf<core::EOleException>([&] { command.Execute(); });
    EXPECT_NE(message.find("no_such_table_here"), std::string::npos) << message;
    EXPECT_EQ(command.ConnectionUses(), 0);
    EXPECT_FALSE(connection->Connected()) << "the released use let the connection close";
    ASSERT_GT(connection->Errors()->Count(), 0);
    EXPECT_NE(connection->Errors()->Item(0)->Description().find("no_such_table_here"), std::string::npos);
}

// After Close with KeepConnection off, Execute opens the connection, runs the statement and closes
// it again. With KeepConnection on, it stays open. With KeepConnection off again, an open
// registered dataset keeps it open. The three runs leave three rows.
TEST_P(CommandOnBackend, IdleRuleClosesAfterTheStatementUnlessKept) {
    db::TMSCommand command(nullptr);
    command.SetConnection(connection.get());
    command.SetCommandText(W("insert into " + table + " (id) values (1)"));
    connection->SetKeepConnection(false);
    connection->Close();
    command.Execute();
    EXPECT_FALSE(connection->Connected());
    EXPECT_EQ(command.ActiveAdoConnection(), nullptr);

    connection->SetKeepConnection(true);
    command.Execute();
    EXPECT_TRUE(connection->Connected());

    OwnerDataSet active;
    connection->RegisterClient(&active);
    active.Open();
    connection->SetKeepConnection(false);
    command.Execute();
    EXPECT_TRUE(connection->Connected()) << "an active dataset keeps it open";
    active.Close();
    connection->UnRegisterClient(&active);
    connection->SetKeepConnection(true);  // a forward-only result needs its connection
    EXPECT_EQ(Rows("select count(*) from " + table), std::vector<std::string>{"3"});
}

// For '?' markers the provider's description names the items Param1 to Param3, and every item is
// an input. On PostgreSQL the integer marker is signed and nullable, the varchar marker is wide
// text of size 8190, and bytea becomes variable-length bytes. On SQLite every marker becomes
// nullable long ftString.
TEST_P(CommandOnBackend, ProviderRouteNamesUnnamedMarkersAndMapsTypes) {
    db::TMSCommand command(nullptr);
    command.SetConnection(connection.get());
    command.SetCommandText(W("select id from " + table + " where id = ? and name = ? and data = ?"));
    EXPECT_EQ(command.ConnectionUses(), 0);
    const db::TMSParams& params = *command.Parameters();
    ASSERT_EQ(params.Count(), 3);
    EXPECT_EQ(params.Items(0)->Name(), u"Param1");
    EXPECT_EQ(params.Items(1)->Name(), u"Param2");
    EXPECT_EQ(params.Items(2)->Name(), u"Param3");
    for (int i = 0; i < params.Count(); ++i) EXPECT_EQ(params.Items(i)->ParamType(), data::ptInput);
    if (IsPostgres()) {
        EXPECT_EQ(params.Items(0)->DataType(), data::ftInteger);
        EXPECT_EQ(params.Items(0)->Attributes(), (db::TParamAttributes{db::paSigned, db::paNullable}));
        // NOTE: the Unicode driver describes varchar markers as wide text,
        // which has a type of its own in ADO.
        EXPECT_EQ(params.Items(1)->AdoParameter()->Type(), ado::adWChar);
        EXPECT_EQ(params.Items(1)->Size(), 8190);
        // The provider's fixed-length byte type becomes variable-length.
        EXPECT_EQ(params.Items(2)->AdoParameter()->Type(), ado::adVarBinary);
        EXPECT_EQ(params.Items(2)->DataType(), data::ftVarBytes);
    } else {
        // NOTE: the SQLite driver describes every marker as long 8-bit text;
        // the provider's fixed-length text type becomes variable-length.
        for (int i = 0; i < params.Count(); ++i) {
            EXPECT_EQ(params.Items(i)->AdoParameter()->Type(), ado::adVarChar);
            EXPECT_EQ(params.Items(i)->DataType(), data::ftString);
            EXPECT_EQ(params.Items(i)->Attributes(), (db::TParamAttributes{db::paNullable, db::paLong}));
        }
    }

    // RefreshParams reads the description again and reports true; it keeps three items and again
    // leaves no use held.
    EXPECT_TRUE(command.Parameters()->RefreshParams());
    EXPECT_EQ(command.Parameters()->Count(), 3);
    EXPECT_EQ(command.ConnectionUses(), 0);
}

TEST_P(CommandOnBackend, ReadingParameterInfoNeverFailsTheAssignment) {
    db::TMSCommand command(nullptr);
    command.SetConnection(connection.get());
    // The driver cannot prepare this; the text is still taken.
    command.SetCommandText(u"select :a from no_such_table_at_all where");
    // The marker is still rewritten and its item is named "a", even though the driver cannot
    // prepare the statement; the failed description leaves no use held.
    EXPECT_EQ(command.AdoCommand()->CommandText(), u"select ? from no_such_table_at_all where");
    ASSERT_EQ(command.Parameters()->Count(), 1);
    EXPECT_EQ(command.Parameters()->Items(0)->Name(), u"a");
    EXPECT_EQ(command.ConnectionUses(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, CommandOnBackend, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             // Gives the instances readable names in place of the parameter's
                             // index.
                             return info.param == Backend::SQLite ? std::string("SQLite") : std::string("PostgreSQL");
                         });

// A notice from a statement that succeeds must land in the connection's errors as a record with
// number 0, and the connection must close afterwards because it is not kept.
TEST(MSCommandPostgres, NoticeOfAStatementIsInTheConnectionErrors) {
    TARVO_REQUIRE_POSTGRES(dsn);
    auto connection = NewConnection("Provider=MSDASQL;" + dsn);
    connection->SetKeepConnection(false);
    db::TMSCommand command(nullptr);
    command.SetConnection(connection.get());
    command.SetCommandText(u"do $$ begin raise notice 'tarvo command notice'; end $$");
    command.Execute();
    EXPECT_FALSE(connection->Connected());
    bool found = false;
    for (const auto& error : connection->Errors()->Items())
        if (error->Description().find("tarvo command notice") != std::string::npos) found = error->Number() == 0;
    EXPECT_TRUE(found) << "records: " << connection->Errors()->Count();
}

// ---- the TDS test server through FreeTDS ------------------------------------------------

class CommandOnTds : public ::testing::Test {
protected:
    // Starts the test server on a free port. The sa password holds a ';', so it is quoted to keep
    // it one attribute. KeepConnection is off, so each statement opens and closes the connection.
    void SetUp() override {
        server = dbtest::StartTdsServer(kPassword);
        connection = NewConnection("Provider=SQLOLEDB.1;Data Source=\"127.0.0.1," + std::to_string(server->Port()) +
                                   "\";User ID=sa;Password=" + ado::QuoteConnectionValue(kPassword) +
                                   ";Persist Security Info=True;Initial Catalog=master");
        connection->SetKeepConnection(false);
        command.SetConnection(connection.get());
    }

    static constexpr const char* kPassword = "Old;Pass";
    std::unique_ptr<tdsserver::TdsServer> server;
    std::unique_ptr<db::TMSConnection> connection;
    db::TMSCommand command{nullptr};
};

TEST_F(CommandOnTds, PasswordChangeStatementReachesTheServer) {
    // The colon sits inside a quoted literal, so the text is left unchanged and no item is made.
    command.SetCommandText(u"exec sp_password null, 'New:Pass 1', 'sa'");
    EXPECT_EQ(command.AdoCommand()->CommandText(), u"exec sp_password null, 'New:Pass 1', 'sa'")
        << "a colon inside quotes is not a marker";
    EXPECT_EQ(command.Parameters()->Count(), 0);
    command.Execute();
    // The server now holds the new password for sa, which shows that the statement ran there.
    EXPECT_EQ(server->Password("sa"), std::optional<std::string>("New:Pass 1"));
    // The test server sends "Password changed." only when asked to: the
    // statement leaves no record.
    EXPECT_EQ(connection->Errors()->Count(), 0);
    EXPECT_FALSE(connection->Connected()) << "the database does not keep idle connections";
}

TEST_F(CommandOnTds, ColonMarkerValuesReachTheServer) {
    // The server answers a parameterised select with the row of its values.
    connection->SetKeepConnection(true);
    command.SetCommandText(u"select :n, :s, :z");
    command.Parameters()->GetByName(u"n")->SetValue(42);
    // NOTE: text items are sent as varchar, which FreeTDS converts to the
    // test server's single-byte character set: Chinese text cannot go here.
    command.Parameters()->GetByName(u"s")->SetValue("it's :s");
    const auto rows = command.Execute();
    ASSERT_EQ(rows->State(), ado::adStateOpen);
    EXPECT_EQ(rows->Fields()->Item(0)->Value().AsInteger(), 42);
    EXPECT_EQ(rows->Fields()->Item(1)->Value().AsWideString(), u"it's :s");
    // z was given no value, so it is sent as Null and comes back as Null.
    EXPECT_TRUE(rows->Fields()->Item(2)->Value().IsNull());
}

TEST_F(CommandOnTds, DriverWithoutParameterDescriptionsKeepsTheMarkerNames) {
    // NOTE: FreeTDS cannot describe parameters; the provider route ends
    // without items and without an error.
    command.SetCommandText(u"select 1 where 1 = ?");
    // The '?' text gives no items, and RefreshParams reports false without raising.
    EXPECT_EQ(command.Parameters()->Count(), 0);
    EXPECT_FALSE(command.Parameters()->RefreshParams());

    // Colon markers still give named items from the text alone, but with no description their type
    // stays ftUnknown.
    command.SetCommandText(u"select 1 where 1 = :one and 2 = :two");
    ASSERT_EQ(command.Parameters()->Count(), 2);
    EXPECT_EQ(command.Parameters()->Items(0)->Name(), u"one");
    EXPECT_EQ(command.Parameters()->Items(1)->DataType(), data::ftUnknown);
    EXPECT_EQ(command.ConnectionUses(), 0);
}

TEST_F(CommandOnTds, SelectReturnsAnOpenRecordset) {
    // The connection is kept so that the open Recordset can be read after Execute.
    connection->SetKeepConnection(true);
    command.SetCommandText(u"select 42");
    const auto rows = command.Execute();
    ASSERT_EQ(rows->State(), ado::adStateOpen);
    EXPECT_EQ(rows->Fields()->Item(0)->Value().AsInteger(), 42);
}

TEST_F(CommandOnTds, PrintMessageIsInTheConnectionErrors) {
    // A print message is not raised; it lands in the connection's errors as a record with number
    // 0.
    command.SetCommandText(u"print 'tarvo print message'");
    command.Execute();
    ASSERT_GE(connection->Errors()->Count(), 1);
    bool found = false;
    for (const auto& error : connection->Errors()->Items())
        if (error->Description().find("tarvo print message") != std::string::npos) found = error->Number() == 0;
    EXPECT_TRUE(found);
}

TEST_F(CommandOnTds, RaisedErrorSurfacesTheServerText) {
    command.SetCommandText(u"raiserror('tarvo raised', 16, 1)");
    // A severity 16 error raises EOleException with the server's text. The use is released, and
    // the unkept connection closes.
    const std::string message = MessageOf<core::EOleException>([&] { command.Execute(); });
    EXPECT_NE(message.find("tarvo raised"), std::string::npos) << message;
    EXPECT_EQ(command.ConnectionUses(), 0);
    EXPECT_FALSE(connection->Connected());
}

}  // namespace
