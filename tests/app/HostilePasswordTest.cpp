// Passwords that are hard on every layer they pass: the parameters of the
// database component, the OLE DB and ODBC connection strings, the query's
// parameter scan, the statement's literal and the login itself. Each is set
// as the new password and then used as the old one, through the password
// flow that the window's OK button runs, against the TDS test server reached
// by the real FreeTDS driver.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "PasswordRoad.h"
#include "platform/ado/Providers.h"

namespace {

using tdsserver::Event;

struct Hostile {
    const char* what;
    std::string password;
};

void PrintTo(const Hostile& h, std::ostream* os) { *os << h.what; }

std::string TestName(const ::testing::TestParamInfo<Hostile>& info) {
    std::string name;
    for (const char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

std::string Repeat(const std::string& piece, std::size_t length) {
    std::string out;
    while (out.size() < length) out += piece;
    out.resize(length);
    return out;
}

const std::vector<Hostile> kHostile = {
    {"empty", ""},
    {"single quote", "'"},
    {"doubled single quotes", "''"},
    {"quote inside", "a'b"},
    {"double quote", "\""},
    {"double quote before a colon", "x\"y:z"},
    {"back quote before a colon", "x`y:z"},
    {"single quote before a colon", "x'y:z"},
    {"semicolon", ";"},
    {"semicolon inside", "a;b"},
    {"opening brace", "{"},
    {"closing brace", "}"},
    {"braced", "{braced}"},
    {"doubled closing brace inside braces", "{a}}b}"},
    {"doubled closing brace", "}}"},
    {"brace then semicolon apart", "}x;"},
    {"braces around a semicolon", "{;}"},
    {"equals", "="},
    {"keyword and value", "UID=other"},
    {"attribute injection", "x;Trusted_Connection=yes"},
    {"percent", "%"},
    {"format directives", "%s%d%n"},
    {"exclamation", "!"},
    {"dollar", "$"},
    {"shell variable", "$(HOME)${PATH}"},
    {"caret", "^"},
    {"backslash", "\\"},
    {"server path", "\\\\server\\share"},
    {"opening bracket", "["},
    {"closing bracket", "]"},
    {"bracketed name", "[sa]"},
    {"named marker", ":name"},
    {"two markers", ":p1 :p2"},
    {"doubled colon", "::"},
    {"question mark", "?"},
    {"question marks around a semicolon", "?;?"},
    {"at sign", "@"},
    {"server variable", "@@version"},
    {"line comment", "--"},
    {"line comment inside", "a -- b"},
    {"block comment", "/* */"},
    {"unclosed block comment", "/*x"},
    {"escape sequence", "{fn now()}"},
    {"call escape", "{call x}"},
    {"statement injection", "'; drop table t; --"},
    {"national literal", "N'x'"},
    {"leading blank", " lead"},
    {"trailing blank", "trail "},
    {"one blank", " "},
    {"only blanks", "   "},
    {"tab inside", "a\tb"},
    {"128 characters", Repeat("Ab1;'\"{}:", 128)},
    {"128 Chinese characters", Repeat("密码", 128 * 3)},
    {"Chinese", "更改密码"},
    {"Cyrillic", "пароль"},
    {"accented letters", "pässwörd é"},
    {"outside the BMP", "key🔑"},
};

class HostilePassword : public ::testing::TestWithParam<Hostile>, protected road::PasswordRoad {
protected:
    void SetUp() override { StartServer(); }

    //! The change succeeded, the server holds exactly `password` and the
    //! fresh login that followed used it.
    void ExpectChangedTo(const std::string& password) {
        ASSERT_EQ(user.shown.size(), 1u);
        EXPECT_TRUE(user.shown[0].first) << user.shown[0].second;
        EXPECT_EQ(user.shown[0].second, app::kChangeSucceeded);
        EXPECT_EQ(server->Password("sa"), password);
        EXPECT_TRUE(database->Connected());
        const auto logins = OfKind(Event::Kind::Login);
        ASSERT_FALSE(logins.empty());
        EXPECT_TRUE(logins.back().success && logins.back().passwordMatched);
    }
};

TEST_P(HostilePassword, WorksAsTheNewPasswordAndThenAsTheOldOne) {
    const std::string& password = GetParam().password;
    ASSERT_EQ(ado::SqlServerPasswordProblem(password, ado::ProviderSettings::FromEnvironment()), "");

    ASSERT_EQ(Change(kOld, password), app::TChangeOutcome::Changed);
    ExpectChangedTo(password);

    // A new start: logged out, the hostile password is now the old one.
    database->Close();
    server->ClearEvents();
    ASSERT_EQ(Change(password, "New-2"), app::TChangeOutcome::Changed);
    ExpectChangedTo("New-2");
}

INSTANTIATE_TEST_SUITE_P(Table, HostilePassword, ::testing::ValuesIn(kHostile),
                         TestName);

// A value the driver cannot take in its connection string is refused before
// anything reaches the server: no password is set that could not log in.
class UncarriablePassword : public HostilePassword {};

TEST_P(UncarriablePassword, IsRefusedWithItsReasonAndNothingIsSent) {
    const std::string& password = GetParam().password;
    ASSERT_NE(ado::SqlServerPasswordProblem(password, ado::ProviderSettings::FromEnvironment()), "");

    EXPECT_EQ(Change(kOld, password), app::TChangeOutcome::Failed);
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_FALSE(user.shown[0].first);
    EXPECT_EQ(user.shown[0].second.rfind(app::kChangeFailed, 0), 0u);
    EXPECT_GT(user.shown[0].second.size(), std::string(app::kChangeFailed).size()) << "the reason is shown";
    EXPECT_EQ(user.shown[0].second.find(password), std::string::npos) << "the password is not shown";
    EXPECT_EQ(server->EventCount(), 0u) << "nothing reached the server";
    EXPECT_EQ(server->Password("sa"), kOld);
}

INSTANTIATE_TEST_SUITE_P(Table, UncarriablePassword,
                         ::testing::Values(Hostile{"brace and semicolon", "a};b"}, Hostile{"only", "};"},
                                           Hostile{"NUL", std::string("a\0b", 3)}),
                         TestName);

}  // namespace
