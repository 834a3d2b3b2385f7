// The database components in stored forms: what they store, that they read
// back equal, and what happens when a component stored as connected or
// active cannot open while the form loads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/MSDB.h"
#include "db/MSCommand.h"
#include "db/MSConnection.h"
#include "db/MSDataSets.h"
#include "platform/ado/Command.h"
#include "platform/core/AppServices.h"
#include "platform/core/CodePage.h"
#include "platform/core/Filer.h"
#include "platform/core/StringList.h"

namespace {

// Builds a T with the given owner, none by default, and returns it in a core::ComponentPtr; the
// components the tests create with the root as owner are then reached through that root with
// FindComponent.
template <typename T>
core::ComponentPtr<T> Make(core::TComponent* owner = nullptr) {
    return core::ComponentPtr<T>(new T(owner));
}

// A connection and a query stored as open whose opens fail: each error goes
// to the application's handler, the load goes on, every component is there
// and loaded.
TEST(DbStreaming, AFailedOpenInLoadedGoesToTheApplicationAndTheFormLoads) {
    // The scripted services are installed for this scope, and handledExceptions records what the
    // load reported: two entries, one for cnBad's unknown provider and one for qryBad's Active =
    // True, while dbAfter only sets a name and adds none.
    core::ScriptedAppServices app;
    core::ScopedAppServices scope(app);
    auto root = Make<core::TComponent>();
    core::ReadComponentFromText(*root,
                                "object DataModule: TComponent\n"
                                "  object cnBad: TMSConnection\n"
                                "    ConnectionString = 'Provider=NoSuch.Provider.1;'\n"
                                "    Connected = True\n"
                                "  end\n"
                                "  object qryBad: TMSQuery\n"
                                "    SQL.Strings = (\n"
                                "      'select 1')\n"
                                "    Active = True\n"
                                "  end\n"
                                "  object dbAfter: TMSDatabase\n"
                                "    DatabaseName = 'dbAfter'\n"
                                "  end\n"
                                "end\n",
                                "datamodule.dfm");
    // Three children means reading went on past both failures to dbAfter, the last object in the
    // text.
    ASSERT_EQ(root->ComponentCount(), 3);
    EXPECT_EQ(app.handledExceptions.size(), 2U);
    auto* connection = dynamic_cast<db::TMSConnection*>(root->FindComponent("cnBad"));
    auto* query = dynamic_cast<db::TMSQuery*>(root->FindComponent("qryBad"));
    auto* database = dynamic_cast<db::TMSDatabase*>(root->FindComponent("dbAfter"));
    ASSERT_NE(connection, nullptr);
    ASSERT_NE(query, nullptr);
    ASSERT_NE(database, nullptr);
    // Both were stored as True, but a failed open leaves them closed rather than half open.
    EXPECT_FALSE(connection->Connected());
    EXPECT_FALSE(query->Active());
    EXPECT_EQ(database->DatabaseName(), "dbAfter");
    // csLoading cleared on every child, including the two that failed, shows that loading finished
    // for each of them.
    for (int i = 0; i < root->ComponentCount(); ++i)
        EXPECT_FALSE(root->Components(i)->ComponentState().Contains(core::csLoading));
}

// The Params lines stored with a database replace the ones it is created with.
TEST(DbStreaming, StoredParamsReplaceTheDefaults) {
    auto root = Make<core::TComponent>();
    core::ReadComponentFromText(*root,
                                "object F: TComponent\n"
                                "  object dbTarvo: TMSDatabase\n"
                                "    DatabaseName = 'dbTarvo'\n"
                                "    Params.Strings = (\n"
                                "      'Server Name=.'\n"
                                "      'Password=')\n"
                                "  end\n"
                                "  object qryTarvo: TMSQuery\n"
                                "    DatabaseName = 'dbTarvo'\n"
                                "  end\n"
                                "end\n",
                                "f.dfm");
    auto* database = dynamic_cast<db::TMSDatabase*>(root->FindComponent("dbTarvo"));
    ASSERT_NE(database, nullptr);
    // The list's text ends every line with CRLF, and it holds exactly the two stored lines:
    // whatever the database starts with is gone, and "Password=" survives with an empty value.
    EXPECT_EQ(database->Params().Text(), "Server Name=.\r\nPassword=\r\n");
    auto* query = dynamic_cast<db::TMSQuery*>(root->FindComponent("qryTarvo"));
    ASSERT_NE(query, nullptr);
    // The query names its database only by DatabaseName, and after the load that name resolves to
    // the component in the same form.
    EXPECT_EQ(query->Database(), database);
}

// Each case builds one component under the root, and the test checks whether a line beginning with
// `line` appears in the root's text form, as `written` says it should.
struct StoredCase {
    const char* name;
    std::function<core::TComponent*(core::TComponent& root)> make;
    const char* line;  // the start of the property line looked for
    bool written;
};

TEST(DbStreaming, StoredRules) {
    // Builds a query owned by root and named qry; a null sql gives an empty SQL list, and SQL with
    // a colon marker gives the query one parameter per marker.
    auto query = [](core::TComponent& root, const char* sql) {
        auto* q = new db::TMSQuery(&root);
        q->SetName("qry");
        core::TStringList text;
        if (sql != nullptr) text.Add(sql);
        q->SetSQL(text);
        return q;
    };
    // A database with nothing set: the three database cases expect it to write no Connected,
    // KeepConnection or ConnectionString line.
    auto database = [](core::TComponent& root) -> core::TComponent* {
        auto* d = new db::TMSDatabase(&root);
        d->SetName("db");
        return d;
    };
    // Each pair sets a default against a changed value: for example "select :p" makes one
    // parameter whose null value writes no eight-space "Value = " line, while setting it to 5
    // writes "Value = 5".
    const StoredCase cases[] = {
        {"QueryWithoutParameters", [&](core::TComponent& r) { return query(r, "select 1"); }, "    Params = ", false},
        {"QueryWithAParameter", [&](core::TComponent& r) { return query(r, "select * from t where id = :id"); },
         "    Params = ", true},
        {"NullParameterValue", [&](core::TComponent& r) { return query(r, "select :p"); }, "        Value = ", false},
        {"ParameterValue",
         [&](core::TComponent& r) {
             auto* q = query(r, "select :p");
             // Items(0) exists only because the SQL above holds the one marker :p.
             q->Params()->Items(0)->SetValue(core::Variant(std::int32_t{5}));
             return q;
         },
         "        Value = 5", true},
        {"EmptyDesignerData", [&](core::TComponent& r) { return query(r, nullptr); }, "    DesignerData = ", false},
        {"DesignerData",
         [&](core::TComponent& r) {
             auto* q = query(r, nullptr);
             q->SetDesignerData("layout");
             return q;
         },
         "    DesignerData = 'layout'", true},
        {"DatabaseClosed", database, "    Connected = ", false},
        {"DatabaseDoesNotKeepItsConnection", database, "    KeepConnection = ", false},
        {"DatabaseConnectionStringFollowsParams", database, "    ConnectionString = ", false},
        {"QueryBoundByNameOnly",
         [&](core::TComponent& r) {
             auto* q = query(r, nullptr);
             q->SetDatabaseName("dbX");
             return q;
         },
         "    DatabaseName = 'dbX'", true},
    };
    // Every case gets a fresh root named F, so the expected indents hold: two spaces for a child
    // object, four for its properties, eight for the properties of a collection item.
    for (const StoredCase& c : cases) {
        auto root = Make<core::TComponent>();
        root->SetName("F");
        c.make(*root);
        const std::string text = core::ComponentToText(*root);
        // The whole text is printed on failure, so a wrong indent or spelling in `line` can be
        // seen at once.
        EXPECT_EQ(text.find(c.line) != std::string::npos, c.written) << c.name << "\n" << text;
    }
}

// A query with parameters, SQL, an update description and designer data
// comes back equal from text and from binary.
TEST(DbStreaming, QueryAndDatabaseRoundTrip) {
    auto root = Make<core::TComponent>();
    root->SetName("F");
    auto* database = new db::TMSDatabase(root.get());
    database->SetName("dbMain");
    database->SetDatabaseName("dbMain");
    database->SetComment("主数据库");
    auto* q = new db::TMSQuery(root.get());
    q->SetName("qryMain");
    q->SetDatabaseName("dbMain");
    core::TStringList sql;
    sql.Add("select * from t");
    sql.Add("where a = :a and b = :b");
    q->SetSQL(sql);
    // Items(0) is the parameter a from the SQL; b keeps no value, which the copies check below.
    q->Params()->Items(0)->SetValue(core::Variant(std::string("文字")));
    q->SetDesignerData("grid=1");
    q->SetRequestLive(false);
    q->DataUpdate().SetTableName("t");
    q->DataUpdate().KeyFields().Add("a");
    auto* update = new db::TMSUpdateSQL(root.get());
    update->SetName("updMain");
    update->InsertSQL().Add("insert into t values (:a)");
    // The update object is a sibling in the same root, so after reading, the copy must point at
    // the copy's updMain.
    q->SetUpdateObject(update);

    // Database names are unique in the process, so the original goes before
    // the copies are read; what they write again must be what it wrote.
    const std::string text = core::ComponentToText(*root);
    const std::string binary = core::ComponentToBinary(*root);
    root.reset();
    for (const bool fromBinary : {false, true}) {
        auto copy = Make<core::TComponent>();
        if (fromBinary)
            core::ReadComponentFromBinary(*copy, binary, "f.bin");
        else
            core::ReadComponentFromText(*copy, text, "f.dfm");
        // Both writes must match the original byte for byte, so a property lost or added while
        // reading shows up here.
        EXPECT_EQ(core::ComponentToText(*copy), text);
        EXPECT_EQ(core::ComponentToBinary(*copy), binary);
        auto* copyQuery = dynamic_cast<db::TMSQuery*>(copy->FindComponent("qryMain"));
        ASSERT_NE(copyQuery, nullptr);
        EXPECT_EQ(copyQuery->DesignerData(), "grid=1");
        EXPECT_FALSE(copyQuery->RequestLive());
        EXPECT_EQ(copyQuery->UpdateObject(), copy->FindComponent("updMain"));
        // As with Params above, the list's text ends with CRLF after its last line.
        EXPECT_EQ(copyQuery->DataUpdate().KeyFields().Text(), "a\r\n");
        ASSERT_EQ(copyQuery->Params()->Count(), 2);
        EXPECT_EQ(copyQuery->Params()->Items(0)->Value().AsString(), "文字");
        // The unset parameter b may read back as either null or empty; both are accepted.
        EXPECT_TRUE(copyQuery->Params()->Items(1)->Value().IsNull() ||
                    copyQuery->Params()->Items(1)->Value().IsEmpty());
        auto* copyDatabase = dynamic_cast<db::TMSDatabase*>(copy->FindComponent("dbMain"));
        ASSERT_NE(copyDatabase, nullptr);
        EXPECT_EQ(copyDatabase->Comment(), "主数据库");
    }
}

// Text read from a form reaches ADO with its markers replaced but leaves the
// parameters as they are: the form stores them, and the provider must not be
// asked while loading. Assigned outside loading, the same text rebuilds or
// clears them. The stored parameters come before the text here, so that the
// text could undo them.
TEST(DbStreaming, CommandTextLoadedFromAFormLeavesTheParameters) {
    // An empty connection string leaves the ConnectionString line out of the form text.
    struct Case {
        const char* what;
        const char* connectionString;  // "" for none
        bool paramCheck;
        std::vector<std::u16string> loaded;  // parameter names after the load
        std::vector<std::u16string> assigned;  // after the same values are assigned in code
        std::u16string adoText;
    };
    // Traced from the table: with marker parsing and a connection string, assigning the text in
    // code rebuilds the parameters as "other"; with no connection it keeps "keep"; without marker
    // parsing it clears them, and the ADO text keeps ":other" as written.
    const Case cases[] = {
        {"markers, connection string",
         "Provider=NoSuch.Provider.1;",
         true,
         {u"keep"},
         {u"other"},
         u"select * from t where id = ?"},
        {"markers, no connection", "", true, {u"keep"}, {u"keep"}, u"select * from t where id = ?"},
        {"no marker parsing, connection string",
         "Provider=NoSuch.Provider.1;",
         false,
         {u"keep"},
         {},
         u"select * from t where id = :other"},
        {"no marker parsing, no connection", "", false, {u"keep"}, {}, u"select * from t where id = :other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = "object F: TComponent\n  object cmd: TMSCommand\n";
        // Properties are added in the order the form would store them, with Parameters before
        // CommandText.
        if (*c.connectionString != '\0') text += std::string("    ConnectionString = '") + c.connectionString + "'\n";
        if (!c.paramCheck) text += "    ParamCheck = False\n";
        text +=
            "    Parameters = <\n"
            "      item\n"
            "        Name = 'keep'\n"
            "        DataType = ftInteger\n"
            "        ParamType = ptInput\n"
            "        Value = 5\n"
            "      end>\n"
            "    CommandText = 'select * from t where id = :other'\n"
            "  end\n"
            "end\n";
        auto root = Make<core::TComponent>();
        core::ReadComponentFromText(*root, text, "command.dfm");
        auto* loaded = dynamic_cast<db::TMSCommand*>(root->FindComponent("cmd"));
        ASSERT_NE(loaded, nullptr);
        auto names = [](const db::TMSCommand& command) {
            std::vector<std::u16string> out;
            for (int i = 0; i < command.Parameters()->Count(); ++i)
                out.push_back(command.Parameters()->Items(i)->Name());
            return out;
        };
        EXPECT_EQ(names(*loaded), c.loaded);
        ASSERT_EQ(loaded->Parameters()->Count(), 1);
        EXPECT_EQ(loaded->Parameters()->Items(0)->DataType(), data::ftInteger);
        EXPECT_EQ(loaded->Parameters()->Items(0)->Value().AsInteger(), 5);
        EXPECT_EQ(loaded->CommandText(), u"select * from t where id = :other");
        EXPECT_EQ(loaded->AdoCommand()->CommandText(), c.adoText);
        // No use of the connection was counted, so loading did not open it.
        EXPECT_EQ(loaded->ConnectionUses(), 0);

        auto assigned = Make<db::TMSCommand>();
        assigned->SetConnectionString(core::AnsiToWide(c.connectionString));
        assigned->SetParamCheck(c.paramCheck);
        // The parameters are copied in before the text, the same order as the form, so the text
        // assignment is what may rebuild or clear them.
        assigned->SetParameters(loaded->Parameters());
        assigned->SetCommandText(u"select * from t where id = :other");
        EXPECT_EQ(names(*assigned), c.assigned);
        EXPECT_EQ(assigned->AdoCommand()->CommandText(), c.adoText);
    }
}

// A command's own properties come back from its stored form, the
// parameters only when there are some.
TEST(DbStreaming, CommandRoundTrip) {
    auto root = Make<core::TComponent>();
    root->SetName("F");
    auto* connection = new db::TMSConnection(root.get());
    connection->SetName("cnMain");
    auto* command = new db::TMSCommand(root.get());
    command->SetName("cmdMain");
    command->SetConnection(connection);
    command->SetCommandTimeout(12);
    command->SetExecuteOptions({db::eoExecuteNoRecords});
    command->SetCommandText(u"update t set a = :a");
    command->Parameters()->Items(0)->SetValue(core::Variant(std::int32_t{7}));
    // A stored-procedure command with no marker in its text, so it has no parameters to write.
    auto* bare = new db::TMSCommand(root.get());
    bare->SetName("cmdBare");
    bare->SetCommandType(db::cmdStoredProc);
    bare->SetCommandText(u"sp_who");
    const std::string text = core::ComponentToText(*root);
    for (const char* line :
         {"    Connection = cnMain\n", "    CommandTimeout = 12\n", "    ExecuteOptions = [eoExecuteNoRecords]\n",
          "    Parameters = <\n", "    CommandType = cmdStoredProc\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // Only the first command has parameters.
    EXPECT_EQ(text.find("Parameters"), text.rfind("Parameters")) << text;
    for (const bool fromBinary : {false, true}) {
        auto copy = Make<core::TComponent>();
        if (fromBinary)
            core::ReadComponentFromBinary(*copy, core::ObjectTextToBinary(text), "f.bin");
        else
            core::ReadComponentFromText(*copy, text, "f.dfm");
        auto* copyCommand = dynamic_cast<db::TMSCommand*>(copy->FindComponent("cmdMain"));
        ASSERT_NE(copyCommand, nullptr);
        EXPECT_EQ(copyCommand->Connection(), copy->FindComponent("cnMain"));
        // The ADO text has the marker replaced, and the one parameter keeps its stored value 7.
        EXPECT_EQ(copyCommand->AdoCommand()->CommandText(), u"update t set a = ?");
        ASSERT_EQ(copyCommand->Parameters()->Count(), 1);
        EXPECT_EQ(copyCommand->Parameters()->Items(0)->Value().AsInteger(), 7);
        // Writing the copy again must give back the original text unchanged.
        EXPECT_EQ(core::ComponentToText(*copy), text);
    }
}

}  // namespace
