/*
 * Checks the connection-string helpers against the OLE DB keyword grammar.
 * ConnectionAttributes::Parse splits text into ordered key/value items, Get and Has look keys up
 * without regard to case, and Set, Remove and ToString edit and reserialise the items.
 * QuoteConnectionValue wraps any value so that Parse gives it back unchanged. A second group
 * covers the ODBC form, where QuoteOdbcValue braces only values that need it and
 * ParseOdbcConnectionString and FormatOdbcConnectionString round-trip through braces. Malformed
 * text in either grammar surfaces as core::EOleException.
 */
#include "platform/ado/AdoConsts.h"
#include "platform/ado/ConnectionString.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

namespace {

using namespace ado;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Flattens the parsed items into plain pairs in their stored order, so a whole parse result can be
// compared with one EXPECT_EQ and any difference in order also fails.
Pairs PairsOf(const ConnectionAttributes& a) {
    Pairs out;
    for (const auto& item : a.Items()) out.emplace_back(item.key, item.value);
    return out;
}

// Each row pairs an input with the exact ordered items Parse must produce. Empty and
// separator-only text yields nothing, unquoted keys and values are trimmed, and a doubled quote of
// the opening kind is an escape. Braces work as quotes, with }} standing for one close brace, and
// == inside a key is a literal =. For duplicate keys the later value wins, except Provider, which
// keeps the first.
TEST(ConnectionStringParse, FollowsTheOleDbRules) {
    struct Case {
        const char* text;
        Pairs expected;
    };
    const Case cases[] = {
        {"", {}},
        {" ; ;; ", {}},
        {"Provider=SQLOLEDB.1;Data Source=.", {{"Provider", "SQLOLEDB.1"}, {"Data Source", "."}}},
        {"  Data Source  =  my host  ;", {{"Data Source", "my host"}}},
        {"Password=\"a;b\"", {{"Password", "a;b"}}},
        {"Password='a;b'", {{"Password", "a;b"}}},
        {"Password=\"say \"\"hi\"\"\"", {{"Password", "say \"hi\""}}},
        {"Password='it''s'", {{"Password", "it's"}}},
        {"Password=\"it's\"", {{"Password", "it's"}}},
        {"Password='say \"hi\"'", {{"Password", "say \"hi\""}}},
        {"Password=\"  padded  \" ;", {{"Password", "  padded  "}}},
        {"Password=\"\"", {{"Password", ""}}},
        {"Password=", {{"Password", ""}}},
        {"Password=a\"b", {{"Password", "a\"b"}}},  // a quote inside an unquoted value is text
        {"Driver={SQLite3};Database=x", {{"Driver", "SQLite3"}, {"Database", "x"}}},
        {"Pwd={a;}}b}", {{"Pwd", "a;}b"}}},
        {"Weird==Key=v", {{"Weird=Key", "v"}}},
        {"User ID=a;user id=b", {{"User ID", "b"}}},  // last wins
        {"Provider=A;provider=B", {{"Provider", "A"}}},  // except Provider
        {"Data Source=中文;Initial Catalog=库", {{"Data Source", "中文"}, {"Initial Catalog", "库"}}},
    };
    // The input text is attached so that a failing row can be told apart from the others.
    for (const auto& c : cases) EXPECT_EQ(PairsOf(ConnectionAttributes::Parse(c.text)), c.expected) << c.text;
}

// The stored keys are all upper or all lower case while the queries use mixed case, and the
// two-argument Get returns its fallback when the key is absent.
TEST(ConnectionStringParse, KeysIgnoreCase) {
    const auto a = ConnectionAttributes::Parse("DATA SOURCE=x;initial catalog=y");
    EXPECT_EQ(a.Get("Data Source"), "x");
    EXPECT_EQ(a.Get("Initial Catalog"), "y");
    EXPECT_FALSE(a.Has("Password"));
    EXPECT_EQ(a.Get("Password", "none"), "none");
}

// Each input breaks the grammar a different way: a key with no =, an unclosed quote, text after a
// closing quote, an empty key, an unclosed brace, and a bare word between valid pairs. All must
// give the fixed OLE DB message, E_FAIL and exactly one record that locates the problem by
// character.
TEST(ConnectionStringParse, MalformedTextRaisesTheOleDbError) {
    for (const char* bad : {"novalue", "Password=\"unclosed", "Password='x'y", "=v", "Pwd={abc", "a=1;junk;b=2"}) {
        try {
            ConnectionAttributes::Parse(bad);
            // Reached only if Parse returned, so an accepted input is reported instead of passing
            // silently.
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const core::EOleException& e) {
            EXPECT_EQ(e.Message(), "Format of the initialization string does not conform to the OLE DB rules.");
            EXPECT_EQ(e.ErrorCode(), E_FAIL);
            ASSERT_EQ(e.Records().size(), 1u);
            EXPECT_NE(e.Records()[0].message.find("at character"), std::string::npos);
        }
    }
}

// Whatever a value holds, quoting it makes it one value: it comes back exactly
// and the keywords beside it are untouched.
TEST(ConnectionStringQuote, RoundTripsHostileValues) {
    // The list mixes separators, both quote characters, braces, =, whitespace at the ends,
    // non-ASCII text and values shaped like extra keywords.
    const std::string values[] = {
        "",
        "plain",
        "a;b",
        "a\"b",
        "\"",
        "\"\"",
        "'",
        "it's",
        "{braced}",
        "}",
        "{",
        "a=b",
        "==",
        " lead",
        "trail ",
        "  ",
        ";Password=x",
        "\";Provider=X;",
        "x\";User ID=root;Password=\"",
        "中文;密码",
        "\t",
        "a\"\";\"\"b'';'",
        "Extended Properties=\"DSN=evil\"",
    };
    for (const auto& v : values) {
        // The quoted value sits between two other keywords, one of them itself quoted, so any leak
        // would change User ID or Initial Catalog or add a fourth item.
        const std::string text = "User ID=\"sa\";Password=" + QuoteConnectionValue(v) + ";Initial Catalog=master";
        const auto a = ConnectionAttributes::Parse(text);
        EXPECT_EQ(a.Get("Password"), v) << text;
        EXPECT_EQ(a.Get("User ID"), "sa") << text;
        EXPECT_EQ(a.Get("Initial Catalog"), "master") << text;
        EXPECT_EQ(a.Items().size(), 3u) << text;
        // ToString is the parser's inverse too.
        EXPECT_EQ(PairsOf(ConnectionAttributes::Parse(a.ToString())), PairsOf(a)) << a.ToString();
    }
    // Pins the chosen form for a value holding a double quote: a"b becomes "a""b", wrapped in
    // double quotes with the inner quote doubled.
    EXPECT_EQ(QuoteConnectionValue("a\"b"), "\"a\"\"b\"");
}

// Set matches an existing key without regard to case and keeps that key's spelling and position,
// and it appends an unknown key at the end. Remove also ignores case, and ToString joins the items
// with semicolons and no trailing separator.
TEST(ConnectionStringSet, ReplacesInPlaceOrAppends) {
    auto a = ConnectionAttributes::Parse("A=1;B=2");
    a.Set("a", "9");
    a.Set("C", "3");
    a.Remove("b");
    EXPECT_EQ(PairsOf(a), (Pairs{{"A", "9"}, {"C", "3"}}));
    EXPECT_EQ(a.ToString(), "A=9;C=3");
}

// Plain values, including ones with inner spaces and the empty string, pass through unchanged. A
// value with ;, =, braces, quotes or a leading space is wrapped in braces with each } doubled, so
// {x} becomes {{x}}}.
TEST(OdbcQuote, BracesOnlyWhatNeedsIt) {
    struct Case {
        const char* value;
        const char* quoted;
    };
    const Case cases[] = {
        {"FreeTDS", "FreeTDS"},
        {"PostgreSQL Unicode", "PostgreSQL Unicode"},
        {"", ""},
        {"a;b", "{a;b}"},
        {"a}b", "{a}}b}"},
        {"{x}", "{{x}}}"},
        {"a=b", "{a=b}"},
        {"it's", "{it's}"},
        {"say \"x\"", "{say \"x\"}"},
        {" lead", "{ lead}"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteOdbcValue(c.value), c.quoted) << c.value;
}

// Unlike the OLE DB form, the ODBC formatter writes plain values bare and ends with a semicolon.
// The spaces around Port and 5432 are trimmed on parse, and an unclosed brace raises
// EOleException.
TEST(OdbcConnectionString, ParsesBracesAndFormatsWithAClosingSemicolon) {
    const auto attrs = ParseOdbcConnectionString("DRIVER={PostgreSQL Unicode};PWD={a;}}b}; Port = 5432");
    ASSERT_EQ(attrs.size(), 3u);
    EXPECT_EQ(attrs[0].value, "PostgreSQL Unicode");
    EXPECT_EQ(attrs[1].value, "a;}b");
    EXPECT_EQ(attrs[2].key, "Port");
    EXPECT_EQ(attrs[2].value, "5432");
    EXPECT_EQ(FormatOdbcConnectionString(attrs), "DRIVER=PostgreSQL Unicode;PWD={a;}}b};Port=5432;");
    EXPECT_THROW(ParseOdbcConnectionString("PWD={open"), core::EOleException);
}

// A keyword containing ;, = or braces, one with a leading space, or an empty one must make
// formatting throw instead of producing text that would parse into different pairs.
TEST(OdbcConnectionString, RefusesKeywordsThatWouldSplitDifferently) {
    for (const char* key : {"a;b", "a=b", "{x}", " padded", ""}) {
        EXPECT_THROW(FormatOdbcConnectionString({{key, "v"}}), core::EOleException) << key;
    }
}

}  // namespace
