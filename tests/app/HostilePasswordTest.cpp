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

#include <QApplication>

#include "ConfirmationAnswer.h"
#include "PasswordRoad.h"
#include "platform/ado/Providers.h"
#include "platform/gui/Button.h"
#include "platform/gui/Edit.h"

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

INSTANTIATE_TEST_SUITE_P(Table, HostilePassword, ::testing::ValuesIn(kHostile), TestName);

// The same table through the window: the passwords typed into its edits,
// OK pressed and the new one typed again into the confirmation box.
class HostilePasswordInTheWindow : public ::testing::TestWithParam<Hostile> {
protected:
    void SetUp() override {
        tdsserver::TdsServer::Options options;
        options.saPassword = road::PasswordRoad::kOld;
        server_ = std::make_unique<tdsserver::TdsServer>(options);
        server_->Start();
        port_.emplace("TARVO_SQLSERVER_PORT", std::to_string(server_->Port()));
        services_.SetTitle("更改sa密码");
    }

    //! A fresh window (logged out: the integrated login is refused), both
    //! passwords typed, OK, the confirmation answered; the box it showed.
    std::string ChangeInTheWindow(const std::string& oldPassword, const std::string& newPassword) {
        core::ComponentPtr<app::TfrmTarvo> form(new app::TfrmTarvo(nullptr));
        form->AfterConstruction();
        form->Show();
        QApplication::setActiveWindow(form->Widget());
        ConfirmationAnswer::Type(form->edtOldTarvo->Widget(), oldPassword);
        ConfirmationAnswer::Type(form->edtNewTarvo->Widget(), newPassword);
        EXPECT_EQ(form->edtOldTarvo->Text(), oldPassword);
        EXPECT_EQ(form->edtNewTarvo->Text(), newPassword);
        services_.messageBoxes.clear();
        {
            ConfirmationAnswer answer(*form, newPassword);
            form->btnOk->Click();
            EXPECT_EQ(answer.Count(), 1);
        }
        EXPECT_TRUE(services_.handledExceptions.empty());
        EXPECT_TRUE(form->dbTarvo->Connected()) << "the fresh login with the new password";
        return services_.messageBoxes.size() == 1 ? services_.messageBoxes[0].text : "(no single box)";
    }

    core::ScriptedAppServices services_;
    core::ScopedAppServices scoped_{services_};
    ScopedEnv registry_{"TARVO_REGISTRY", std::string("/nonexistent/road.reg")};
    ScopedEnv mssqlConf_{"TARVO_MSSQL_CONF", std::string("/nonexistent/mssql.conf")};
    std::optional<ScopedEnv> port_;
    std::unique_ptr<tdsserver::TdsServer> server_;
};

TEST_P(HostilePasswordInTheWindow, IsSetThroughOkAndThenLogsInAsTheOldPassword) {
    const std::string& password = GetParam().password;
    EXPECT_EQ(ChangeInTheWindow(road::PasswordRoad::kOld, password), app::kChangeSucceeded);
    EXPECT_EQ(server_->Password("sa"), password);
    EXPECT_EQ(ChangeInTheWindow(password, "New-3"), app::kChangeSucceeded);
    EXPECT_EQ(server_->Password("sa"), "New-3");
}

//! The table without what a line edit does not take as typed text (a tab
//! moves the focus).
std::vector<Hostile> Typeable() {
    std::vector<Hostile> out;
    for (const Hostile& h : kHostile)
        if (h.password.find('\t') == std::string::npos) out.push_back(h);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Table, HostilePasswordInTheWindow, ::testing::ValuesIn(Typeable()), TestName);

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

    // As the old password (set on the server some other way) it cannot log
    // in either, and the failure says why without reaching the server.
    server->SetPassword("sa", password);
    EXPECT_EQ(Change(password, "New-1"), app::TChangeOutcome::Failed);
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_NE(user.shown[0].second.find("PWD value"), std::string::npos) << user.shown[0].second;
    EXPECT_EQ(user.shown[0].second.find(password), std::string::npos) << "the password is not shown";
    EXPECT_EQ(server->EventCount(), 0u) << "nothing reached the server";
}

INSTANTIATE_TEST_SUITE_P(Table, UncarriablePassword,
                         ::testing::Values(Hostile{"brace and semicolon", "a};b"}, Hostile{"only", "};"},
                                           Hostile{"NUL", std::string("a\0b", 3)}),
                         TestName);

}  // namespace
