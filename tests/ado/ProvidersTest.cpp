#include "platform/ado/AdoConsts.h"
#include "platform/ado/Providers.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

namespace {

using namespace ado;

// Every mapping uses these settings unless a test overrides them. The host name makes
// "Workstation7" count as the local machine, even with its letters in another case. Port 1433 is
// the one kTds expects, and 1434 is the port the resolver is asked on.
ProviderSettings Settings() {
    ProviderSettings s;
    s.sqlServerDriver = "FreeTDS";
    s.jetDriver = "MDBTools";
    s.sqlServerPort = 1433;
    s.sqlBrowserPort = 1434;
    s.localHostName = "workstation7";
    return s;
}

// The browser's part as a table: instance name -> port. Records what it was asked.
struct Browser {
    // Holds each request as "host\instance@port", in call order; tests check its size to see
    // whether any lookup happened at all.
    std::vector<std::string> asked;
    // Budget passed on the latest call; it stays zero until the resolver is first called.
    std::chrono::milliseconds lastBudget{0};
    InstanceResolver Resolver() {
        // The lambda captures this, so the Browser must outlive every mapping that uses the
        // returned resolver.
        return [this](const std::string& host, const std::string& instance, std::uint16_t port,
                      std::chrono::milliseconds budget) -> std::uint16_t {
            asked.push_back(host + "\\" + instance + "@" + std::to_string(port));
            lastBudget = budget;
            // Only SQLEXPRESS resolves, to port 50123; every other instance name throws, and tests
            // use that as the failing lookup.
            if (instance == "SQLEXPRESS") return 50123;
            throw core::EOleException("no instance " + instance, E_FAIL, "test");
        };
    }
};

// Builds a fresh resolver for each call; input defaults to an empty MappingInput, so timeout and
// mode then come only from the text.
OdbcTarget Map(const std::string& text, Browser& browser, MappingInput input = {}) {
    return MapToOdbc(ConnectionAttributes::Parse(text), input, Settings(), browser.Resolver());
}

// Expected output for the local default instance with the Settings() driver and port; cases append
// their own keywords after it, in the order the mapping writes them.
constexpr const char* kTds =
    "Driver=FreeTDS;Server=127.0.0.1;Port=1433;TDS_Version=7.4;Encryption=off;ClientCharset=UTF-8;";

TEST(ProviderMapping, TranslatesToTheDriversKeywords) {
    struct Case {
        const char* text;
        std::string odbc;
    };
    // ".", "(local)", "LOCALHOST", the local host name and a missing Data Source all become
    // 127.0.0.1. A port after a comma wins over an instance name, so NOSUCH is never looked up,
    // although the resolver would throw for it. Integrated Security or Trusted_Connection drops
    // UID and PWD. On pass-through, ADO-only keywords such as Connect Timeout, Mode and Persist
    // Security Info are left out.
    const Case cases[] = {
        // SQL Server: local names, ports, credentials, catalog.
        {"Provider=SQLOLEDB.1;Data Source=.;Initial Catalog=master;User ID=sa;Password=pw",
         std::string(kTds) + "Database=master;UID=sa;PWD=pw;"},
        {"Provider=SQLOLEDB;Data Source=(local)", kTds},
        {"Provider=sqloledb;Data Source=LOCALHOST", kTds},
        {"Provider=SQLOLEDB.1;Data Source=Workstation7", kTds},
        {"Provider=SQLOLEDB.1", kTds},
        {"Provider=SQLOLEDB.1;Data Source=db1,1500",
         "Driver=FreeTDS;Server=db1;Port=1500;TDS_Version=7.4;Encryption=off;ClientCharset=UTF-8;"},
        {"Provider=SQLOLEDB.1;Data Source=tcp:db1, 1501",
         "Driver=FreeTDS;Server=db1;Port=1501;TDS_Version=7.4;Encryption=off;ClientCharset=UTF-8;"},
        {"Provider=SQLOLEDB.1;Data Source=.\\SQLEXPRESS",
         "Driver=FreeTDS;Server=127.0.0.1;Port=50123;TDS_Version=7.4;Encryption=off;ClientCharset=UTF-8;"},
        {"Provider=SQLOLEDB.1;Data Source=(local)\\MSSQLSERVER", kTds},  // the default instance by name
        {"Provider=SQLOLEDB.1;Data Source=db1\\NOSUCH,1600",  // a port beats the instance
         "Driver=FreeTDS;Server=db1;Port=1600;TDS_Version=7.4;Encryption=off;ClientCharset=UTF-8;"},
        {"Provider=SQLOLEDB.1;Data Source=.;User ID=sa;Password=x;Integrated Security=SSPI",
         std::string(kTds) + "Trusted_Connection=Yes;"},
        {"Provider=SQLOLEDB.1;Data Source=.;Trusted_Connection=yes", std::string(kTds) + "Trusted_Connection=Yes;"},
        {"Provider=SQLOLEDB.1;Server=.;Database=db;UID=u;PWD=p;Application Name=Tarvo",
         std::string(kTds) + "Database=db;UID=u;PWD=p;APP=Tarvo;"},
        // Hostile values stay inside their own attribute.
        {"Provider=SQLOLEDB.1;Data Source=.;User ID=sa;Password=\"a;PWD=b\"",
         std::string(kTds) + "UID=sa;PWD={a;PWD=b};"},
        // FreeTDS reads an unbraced value up to ';' and has its own brace
        // rules, so braces are used only where a value needs them.
        {"Provider=SQLOLEDB.1;Data Source=.;User ID=sa;Password=\"x}\"", std::string(kTds) + "UID=sa;PWD=x};"},
        {"Provider=SQLOLEDB.1;Data Source=.;User ID=sa;Password=\"{x\"", std::string(kTds) + "UID=sa;PWD={{x};"},
        {"Provider=SQLOLEDB.1;Data Source=.;User ID=sa;Password=\" x \"", std::string(kTds) + "UID=sa;PWD={ x };"},
        {"Provider=SQLOLEDB.1;Data Source=.;User ID=\"o'neil\";Password=\"q\"\"={\"",
         std::string(kTds) + "UID=o'neil;PWD=q\"={;"},
        {"Provider=SQLOLEDB.1;Data Source=.;Initial Catalog=\"db;UID=x\"", std::string(kTds) + "Database={db;UID=x};"},
        // Jet: the file goes to the MDB Tools driver.
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/a b.mdb;Persist Security Info=False",
         "Driver=MDBTools;DBQ=/data/a b.mdb;"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/data/x;y.mdb\"", "Driver=MDBTools;DBQ={/data/x;y.mdb};"},
        // ODBC pass-through, also without a Provider.
        {"Driver={SQLite3};Database=:memory:", "Driver=SQLite3;Database=:memory:;"},
        {"Provider=MSDASQL.1;Data Source=mydsn;User ID=u;Password=p;Initial Catalog=c",
         "DSN=mydsn;UID=u;PWD=p;DATABASE=c;"},
        {"Provider=MSDASQL;Extended Properties=\"Driver={PostgreSQL Unicode};Server=h;Port=5;\";UID=x",
         "Driver=PostgreSQL Unicode;Server=h;Port=5;UID=x;"},
        {"Server=h;Driver={PostgreSQL Unicode};Connect Timeout=3;Mode=Read;Persist Security Info=True",
         "Driver=PostgreSQL Unicode;Server=h;"},
        {"Driver=SQLite3;Database=\"a;b.db\";PWD=\"p}w\"", "Driver=SQLite3;Database={a;b.db};PWD={p}}w};"},
        // Data shaping connects through its Data Provider (none named: pass-through).
        {"Provider=MSDataShape;Data Provider=SQLOLEDB.1;Data Source=.;User ID=sa;Password=pw",
         std::string(kTds) + "UID=sa;PWD=pw;"},
        {"Provider=MSDataShape.1;Data Provider=MSDASQL;Driver={SQLite3};Database=a.db",
         "Driver=SQLite3;Database=a.db;"},
        {"Provider=msdatashape;Driver={SQLite3};Database=a.db", "Driver=SQLite3;Database=a.db;"},
    };
    // A fresh Browser per case keeps requests from carrying over; streaming c.text names the
    // failing case in the report.
    for (const auto& c : cases) {
        Browser browser;
        EXPECT_EQ(Map(c.text, browser).odbcConnectionString, c.odbc) << c.text;
    }
}

// FreeTDS 1.3 takes a braced value as it stands up to the first "};".
TEST(ProviderMapping, BracesFreeTdsValuesWithoutDoublingTheirBraces) {
    // Each password is quoted for the ADO string, and pwd is the exact tail expected. For example,
    // "a;b}" needs braces because of its ';', so it becomes "{" + "a;b}" + "}" with its own '}'
    // left single. None of these values holds "};".
    const struct {
        const char* password;
        const char* pwd;
    } cases[] = {
        {"a;b}", "PWD={a;b}};"},     {"{x}", "PWD={{x}};"}, {" }", "PWD={ }};"},
        {"{a}}b}", "PWD={{a}}b}};"}, {"{", "PWD={{};"},
    };
    for (const auto& c : cases) {
        Browser browser;
        const std::string text =
            "Provider=SQLOLEDB.1;Data Source=.;User ID=sa;Password=" + ado::QuoteConnectionValue(c.password);
        EXPECT_EQ(Map(text, browser).odbcConnectionString, std::string(kTds) + "UID=sa;" + c.pwd) << c.password;
        // With default ProviderSettings, the check reports no problem for any of these, which
        // agrees with the mapping accepting them.
        EXPECT_EQ(ado::SqlServerPasswordProblem(c.password, ProviderSettings{}), "") << c.password;
    }
}

TEST(ProviderMapping, RefusesValuesFreeTdsCannotReceiveUnchanged) {
    // Three values hold "};", which would end a braced value early; the fourth holds a Nul. The
    // (pointer, 3) constructor keeps that Nul, which a plain literal would cut off.
    for (const std::string& password :
         {std::string("x};UID=other"), std::string("};"), std::string("{a};b}"), std::string("a\0b", 3)}) {
        Browser browser;
        const std::string text =
            "Provider=SQLOLEDB.1;Data Source=.;User ID=sa;Password=" + ado::QuoteConnectionValue(password);
        EXPECT_NE(ado::SqlServerPasswordProblem(password, ProviderSettings{}), "");
        // The mapping must throw; reaching ADD_FAILURE means it produced a connection string
        // instead.
        try {
            Map(text, browser);
            ADD_FAILURE() << "mapped: " << text;
        } catch (const core::EOleException& e) {
            EXPECT_EQ(e.ErrorCode(), adErrInvalidArgument);
            ASSERT_EQ(e.Records().size(), 1u);
            // The single error record names the offending keyword, so the caller learns which
            // value was refused.
            EXPECT_NE(e.Records()[0].message.find("PWD"), std::string::npos) << e.Records()[0].message;
            EXPECT_EQ(e.Records()[0].message.find(password), std::string::npos) << "the secret is not shown";
        }
    }
}

TEST(ProviderMapping, NamesTheProviderCanonically) {
    struct Case {
        const char* text;
        const char* name;
        ProviderKind kind;
    };
    // An empty string defaults to MSDASQL.1 with kind Odbc. MSDataShape keeps its own name but
    // takes its kind from Data Provider, which is Odbc when none is named. The Jet name stays as
    // given.
    const Case cases[] = {
        {"", "MSDASQL.1", ProviderKind::Odbc},
        {"Provider=msdasql", "MSDASQL.1", ProviderKind::Odbc},
        {"Provider=SQLOLEDB", "SQLOLEDB.1", ProviderKind::SqlServer},
        {"Provider=Microsoft.Jet.OLEDB.4.0", "Microsoft.Jet.OLEDB.4.0", ProviderKind::Jet},
        {"Provider=MSDataShape;Data Provider=SQLOLEDB", "MSDataShape.1", ProviderKind::SqlServer},
        {"Provider=MSDataShape.1", "MSDataShape.1", ProviderKind::Odbc},
    };
    for (const auto& c : cases) {
        Browser browser;
        const auto target = Map(c.text, browser);
        EXPECT_EQ(target.providerName, c.name) << c.text;
        EXPECT_EQ(target.kind, c.kind) << c.text;
    }
}

TEST(ProviderMapping, UnknownProviderRaisesAdosError) {
    Browser browser;
    try {
        Map("Provider=Nope.1;Data Source=x", browser);
        FAIL() << "no exception";
    } catch (const core::EOleException& e) {
        // Message and error code this test expects whenever the Provider keyword names nothing
        // known.
        EXPECT_EQ(e.Message(), "Provider cannot be found. It may not be properly installed.");
        EXPECT_EQ(e.ErrorCode(), static_cast<std::int32_t>(0x800A0E7A));
    }
}

TEST(ProviderMapping, NamedInstanceAsksTheBrowserWithinTheTimeout) {
    Browser browser;
    MappingInput input;
    input.connectionTimeout = 15;
    Map("Provider=SQLOLEDB.1;Data Source=Workstation7\\SQLEXPRESS;Connect Timeout=4", browser, input);
    ASSERT_EQ(browser.asked.size(), 1u);
    EXPECT_EQ(browser.asked[0], "127.0.0.1\\SQLEXPRESS@1434");
    EXPECT_EQ(browser.lastBudget, std::chrono::seconds(4));
    // The resolver's failure is the open's failure.
    EXPECT_THROW(Map("Provider=SQLOLEDB.1;Data Source=.\\ABSENT", browser), core::EOleException);
    // Only named instances are looked up.
    browser.asked.clear();
    // An explicit port means no lookup, so asked stays empty after the clear above.
    Map("Provider=SQLOLEDB.1;Data Source=db1,1500", browser);
    EXPECT_TRUE(browser.asked.empty());
}

// Input supplies timeout and mode when the string lacks them, and the string wins when it has
// them. Combined mode flags with Read still make the target read-only. A non-numeric timeout
// throws, and so does port 99999, which is beyond 16 bits.
TEST(ProviderMapping, TimeoutAndModeFromTheStringOrTheProperties) {
    Browser browser;
    MappingInput input;
    input.connectionTimeout = 7;
    input.mode = adModeRead;
    auto t = Map("Driver=SQLite3", browser, input);
    EXPECT_EQ(t.loginTimeout, 7);
    EXPECT_TRUE(t.readOnly);
    t = Map("Driver=SQLite3;Connect Timeout=2;Mode=ReadWrite", browser, input);
    EXPECT_EQ(t.loginTimeout, 2);
    EXPECT_FALSE(t.readOnly);
    t = Map("Provider=SQLOLEDB.1;Mode=Read|Share Deny None", browser);
    EXPECT_TRUE(t.readOnly);
    EXPECT_THROW(Map("Driver=SQLite3;Connect Timeout=soon", browser), core::EOleException);
    EXPECT_THROW(Map("Provider=SQLOLEDB.1;Data Source=db,99999", browser), core::EOleException);
}

TEST(ProviderMapping, ConnectModeNames) {
    EXPECT_EQ(ParseConnectMode("Read"), adModeRead);
    EXPECT_EQ(ParseConnectMode("readwrite"), adModeReadWrite);
    EXPECT_EQ(ParseConnectMode("Share Deny Write|Read"), adModeShareDenyWrite | adModeRead);
    // Numeric text is taken as the mode value itself; here "16" equals adModeShareDenyNone.
    EXPECT_EQ(ParseConnectMode("16"), adModeShareDenyNone);
    EXPECT_THROW(ParseConnectMode("sometimes"), core::EOleException);
}

TEST(ProviderMapping, AnotherSqlServerDriverGetsItsOwnKeywords) {
    auto s = Settings();
    s.sqlServerDriver = "ODBC Driver 18 for SQL Server";
    Browser browser;
    const auto t = MapToOdbc(ConnectionAttributes::Parse("Provider=SQLOLEDB.1;Data Source=.;User ID=sa;Password=p"), {},
                             s, browser.Resolver());
    // With a driver name other than FreeTDS, host and port go in one braced Server value with a
    // tcp: prefix and Encrypt=no. FreeTDS's Port, TDS_Version, Encryption and ClientCharset
    // keywords are not written.
    EXPECT_EQ(t.odbcConnectionString,
              "Driver=ODBC Driver 18 for SQL Server;Server={tcp:127.0.0.1,1433};Encrypt=no;UID=sa;PWD=p;");
}

// A Data Provider that is unknown, or that is MSDataShape itself, is refused with the same code as
// an unknown Provider.
TEST(ProviderMapping, DataShapingNeedsAKnownInnerProvider) {
    for (const char* text :
         {"Provider=MSDataShape;Data Provider=Nope.1", "Provider=MSDataShape;Data Provider=MSDataShape"}) {
        Browser browser;
        try {
            Map(text, browser);
            ADD_FAILURE() << "mapped: " << text;
        } catch (const core::EOleException& e) {
            EXPECT_EQ(e.ErrorCode(), static_cast<std::int32_t>(0x800A0E7A)) << text;
        }
    }
}

TEST(ProviderMapping, ReadBackKeepsThePasswordOnlyWhenPersisted) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // Password survives only with Persist Security Info set to True or yes; with it absent or
    // False, the password is dropped. PWD inside Driver text and inside Extended Properties is
    // dropped too, and the Extended Properties value is rewritten with a trailing ';'. The
    // provider is shown with its canonical name, and MSDASQL.1 is added when none is given.
    const Case cases[] = {
        {"Provider=SQLOLEDB;Data Source=.;User ID=sa;Password=secret;Persist Security Info=True",
         "Provider=SQLOLEDB.1;Data Source=.;User ID=sa;Password=secret;Persist Security Info=True"},
        {"Provider=SQLOLEDB;Data Source=.;User ID=sa;Password=secret;Persist Security Info=False",
         "Provider=SQLOLEDB.1;Data Source=.;User ID=sa;Persist Security Info=False"},
        {"Data Source=.;User ID=sa;Password=secret", "Provider=MSDASQL.1;Data Source=.;User ID=sa"},
        {"Driver=SQLite3;PWD=x;Database=a", "Provider=MSDASQL.1;Driver=SQLite3;Database=a"},
        {"Extended Properties=\"DSN=d;PWD={x;y};UID=u\"", "Provider=MSDASQL.1;Extended Properties=\"DSN=d;UID=u;\""},
        {"Provider=MSDataShape;Data Provider=SQLOLEDB;Password=pw", "Provider=MSDataShape.1;Data Provider=SQLOLEDB"},
        {"Provider=SQLOLEDB.1;Password=\"a;b\";Persist Security Info=yes",
         "Provider=SQLOLEDB.1;Password=\"a;b\";Persist Security Info=yes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadBackConnectionString(ConnectionAttributes::Parse(c.text)), c.shown) << c.text;
}

}  // namespace
