/*
 * Checks how lines of KEY=value database parameters become an OLE DB connection string.
 * PrepareConnectionParams first normalises the lines into a second list, and BuildConnectionString
 * then writes the attributes from that list. The cases cover key case, trimming, bracketed
 * database names, the driver and SSPI keys, the port and FILE NAME. Further tests check that the
 * input list stays unchanged and that any typed value is read back intact by the ADO parser. The
 * last test maps mode text to connect modes.
 */
#include "db/DatabaseParams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ado/ConnectionString.h"
#include "platform/core/StringList.h"

namespace {

using Lines = std::vector<std::string>;

// Copies the lines into a list, prepares them into a second list and builds the string from that
// second list, just as the program does.
std::string ConnectionStringOf(const Lines& lines) {
    core::TStringList params, prepared;
    for (const auto& line : lines) params.Add(line);
    db::PrepareConnectionParams(params, prepared);
    return db::BuildConnectionString(prepared);
}

TEST(DatabaseParams, ParamsBecomeTheConnectionString) {
    struct Case {
        const char* what;
        Lines params;
        const char* expected;
    };
    // Without FILE NAME the attributes always come in this order: Provider, Data Source, Initial
    // Catalog, User ID, Password, Persist Security Info, then Integrated Security only when SSPI
    // is true. With no server name, Data Source is 127.0.0.1. Persist Security Info is False with
    // integrated security or with the Jet provider, and True otherwise.
    const Case cases[] = {
        {"the password window's lines with integrated security",
         {"Server Name=.", "Database Name=master", "User Name=sa", "Password=", "SSPI=TRUE"},
         R"(Provider=SQLOLEDB.1;Data Source=".";Initial Catalog="master";User ID="sa";Password="";)"
         R"(Persist Security Info=False;Integrated Security=SSPI)"},
        {"SQL Server authentication with a password",
         {"Server Name=.", "Database Name=master", "User Name=sa", "Password=secret", "SSPI=FALSE"},
         R"(Provider=SQLOLEDB.1;Data Source=".";Initial Catalog="master";User ID="sa";Password="secret";)"
         R"(Persist Security Info=True)"},
        {"a port other than 1433 follows the server after a comma",
         {"SERVER NAME=db1", "SERVER PORT=1500"},
         R"(Provider=SQLOLEDB.1;Data Source="db1,1500";Initial Catalog="";User ID="";Password="";)"
         R"(Persist Security Info=True)"},
        {"an empty list",
         {},
         R"(Provider=SQLOLEDB.1;Data Source="127.0.0.1";Initial Catalog="";User ID="";Password="";)"
         R"(Persist Security Info=True)"},
        {"port 1433 adds nothing",
         {"SERVER NAME=db1", "SERVER PORT=1433"},
         R"(Provider=SQLOLEDB.1;Data Source="db1";Initial Catalog="";User ID="";Password="";Persist Security Info=True)"},
        {"the port is compared as text",
         {"SERVER NAME=db1", "SERVER PORT=01433"},
         R"(Provider=SQLOLEDB.1;Data Source="db1,01433";Initial Catalog="";User ID="";Password="";)"
         R"(Persist Security Info=True)"},
        {"keys match in any letter case",
         {"server name=a", "Database NAME=b", "user name=u", "pAssword=p"},
         R"(Provider=SQLOLEDB.1;Data Source="a";Initial Catalog="b";User ID="u";Password="p";Persist Security Info=True)"},
        {"a blank before '=' keeps the key from matching",
         {"SERVER NAME =a", "USER NAME= u"},
         R"(Provider=SQLOLEDB.1;Data Source="127.0.0.1";Initial Catalog="";User ID=" u";Password="";)"
         R"(Persist Security Info=True)"},
        {"lines are trimmed at both ends",
         {"  SERVER NAME=db2  ", "\tUSER NAME=u \t"},
         R"(Provider=SQLOLEDB.1;Data Source="db2";Initial Catalog="";User ID="u";Password="";Persist Security Info=True)"},
        {"a password keeps the blanks it ends with",
         {"\tPASSWORD= pw  "},
         R"(Provider=SQLOLEDB.1;Data Source="127.0.0.1";Initial Catalog="";User ID="";Password=" pw  ";)"
         R"(Persist Security Info=True)"},
        {"enclosing brackets leave the database name",
         {"DATABASE NAME=[my db]"},
         R"(Provider=SQLOLEDB.1;Data Source="127.0.0.1";Initial Catalog="my db";User ID="";Password="";)"
         R"(Persist Security Info=True)"},
        {"only an opening bracket stays",
         {"DATABASE NAME=[mydb"},
         R"(Provider=SQLOLEDB.1;Data Source="127.0.0.1";Initial Catalog="[mydb";User ID="";Password="";)"
         R"(Persist Security Info=True)"},
        {"only a closing bracket stays",
         {"DATABASE NAME=mydb]"},
         R"(Provider=SQLOLEDB.1;Data Source="127.0.0.1";Initial Catalog="mydb]";User ID="";Password="";)"
         R"(Persist Security Info=True)"},
        {"driver access in lower case selects the Jet provider; no port, no integrated security",
         {"DRIVER NAME= access ", "SERVER NAME=/data/a.mdb", "SERVER PORT=1500", "SSPI=TRUE"},
         R"(Provider=Microsoft.Jet.OLEDB.4.0;Data Source="/data/a.mdb";Initial Catalog="";User ID="";Password="";)"
         R"(Persist Security Info=False)"},
        {"any other driver name means SQL Server",
         {"DRIVER NAME=ORACLE", "SERVER NAME=x"},
         R"(Provider=SQLOLEDB.1;Data Source="x";Initial Catalog="";User ID="";Password="";Persist Security Info=True)"},
        {"SSPI true in lower case",
         {"SSPI=true"},
         R"(Provider=SQLOLEDB.1;Data Source="127.0.0.1";Initial Catalog="";User ID="";Password="";)"
         R"(Persist Security Info=False;Integrated Security=SSPI)"},
        {"SSPI other than TRUE",
         {"SSPI=yes"},
         R"(Provider=SQLOLEDB.1;Data Source="127.0.0.1";Initial Catalog="";User ID="";Password="";)"
         R"(Persist Security Info=True)"},
        {"BLOB SIZE is accepted and ignored",
         {"BLOB SIZE=32", "SERVER NAME=s"},
         R"(Provider=SQLOLEDB.1;Data Source="s";Initial Catalog="";User ID="";Password="";Persist Security Info=True)"},
        {"FILE NAME makes every other key irrelevant",
         {"SERVER NAME=db1", "FILE NAME=/tmp/conn.udl", "DRIVER NAME=ACCESS", "SSPI=TRUE"},
         R"(FILE NAME="/tmp/conn.udl")"},
        {"an empty FILE NAME counts as missing",
         {"FILE NAME=", "SERVER NAME=s"},
         R"(Provider=SQLOLEDB.1;Data Source="s";Initial Catalog="";User ID="";Password="";Persist Security Info=True)"},
    };
    // The case's description goes with any failure, so a broken case can be told apart from the
    // others.
    for (const auto& c : cases) EXPECT_EQ(ConnectionStringOf(c.params), c.expected) << c.what;
}

TEST(DatabaseParams, TheListItselfIsNotChanged) {
    core::TStringList params, prepared;
    // After preparation only the database line is left: its leading blanks are trimmed, its
    // brackets are removed, and the BLOB SIZE line is dropped.
    params.SetText("  DATABASE NAME=[x]\r\nBLOB SIZE=1\r\n");
    const std::string before = params.Text();
    db::PrepareConnectionParams(params, prepared);
    EXPECT_EQ(params.Text(), before);
    EXPECT_EQ(prepared.Text(), "DATABASE NAME=x\r\n");
}

// Whatever a user types reaches the provider as typed and cannot add or
// change an attribute: the ADO layer's parser reads back exactly the values.
TEST(DatabaseParams, HostileValuesStayInsideTheirAttribute) {
    // Each value holds quotes, semicolons, braces, an equals sign or non-ASCII text, any of which
    // could end an attribute or start a new one if the value went into the string unquoted.
    const std::string hostile[] = {
        R"(pa"ss)",
        "x;Integrated Security=SSPI",
        "x\";Integrated Security=SSPI;Password=\"",
        "{braced}",
        "}{;",
        "key=value",
        "'single'",
        "it's",
        R"(both"and')",
        "==",
        "密码;中文",
    };
    for (const auto& value : hostile) {
        const std::string text = ConnectionStringOf(
            {"SERVER NAME=" + value, "DATABASE NAME=" + value, "USER NAME=" + value, "PASSWORD=" + value});
        const auto attributes = ado::ConnectionAttributes::Parse(text);
        // Exactly six attributes means that no value split into an extra attribute. Integrated
        // Security in particular must not appear.
        ASSERT_EQ(attributes.Items().size(), 6u) << text;
        EXPECT_EQ(attributes.Get("Provider"), "SQLOLEDB.1") << text;
        EXPECT_EQ(attributes.Get("Data Source"), value) << text;
        EXPECT_EQ(attributes.Get("Initial Catalog"), value) << text;
        EXPECT_EQ(attributes.Get("User ID"), value) << text;
        EXPECT_EQ(attributes.Get("Password"), value) << text;
        EXPECT_EQ(attributes.Get("Persist Security Info"), "True") << text;
        EXPECT_FALSE(attributes.Has("Integrated Security")) << text;

        const std::string file = ConnectionStringOf({"FILE NAME=/tmp/" + value + ".udl"});
        const auto fileAttributes = ado::ConnectionAttributes::Parse(file);
        // The file form has a single attribute, so the value must stay whole inside it.
        ASSERT_EQ(fileAttributes.Items().size(), 1u) << file;
        EXPECT_EQ(fileAttributes.Get("FILE NAME"), "/tmp/" + value + ".udl") << file;
    }
}

TEST(DatabaseParams, ModeValues) {
    struct Case {
        const char* text;
        std::optional<db::TConnectMode> mode;
    };
    // Mode names match in any letter case, and both the empty text and "default" give cmUnknown.
    // Text that names no mode, such as a name with a blank or a number, gives no value at all
    // rather than cmUnknown.
    const Case cases[] = {
        {"", db::cmUnknown},
        {"default", db::cmUnknown},
        {"READ", db::cmRead},
        {"Write", db::cmWrite},
        {"readwrite", db::cmReadWrite},
        {"ShareDenyRead", db::cmShareDenyRead},
        {"SHAREDENYWRITE", db::cmShareDenyWrite},
        {"ShareExclusive", db::cmShareExclusive},
        {"sharedenynone", db::cmShareDenyNone},
        {"READ WRITE", std::nullopt},
        {"3", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(db::ConnectModeFromParam(c.text), c.mode) << c.text;
}

}  // namespace
