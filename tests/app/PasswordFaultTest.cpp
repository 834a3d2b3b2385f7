// What the password change shows when its road breaks: a server that is not
// there or never answers, a connection dropped at each step, a reply the
// driver cannot read, an error that ends the session and a password the
// server's policy refuses. Each ends, within the login time-out, in the
// failure with the reason or in the report of the fresh login; none hangs or
// shows a success for a change that did not happen.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "PasswordRoad.h"

namespace {

using namespace std::chrono_literals;
using Fault = tdsserver::TdsServer::Options::Fault;
using tdsserver::Event;

//! Seconds each login may take; the three local names make a failed
//! ConnectServer last at most three times that.
constexpr int kLoginTimeout = 2;
constexpr auto kBound = std::chrono::seconds(3 * kLoginTimeout + 4);

enum class Expect {
    NotSent,  //!< the failure; the statement never reached the server
    ChangeUnknown,  //!< the failure; the statement reached the server, which may have changed it before the break
    ReopenFails,  //!< the success, then the fresh login raises to the report
};

struct FaultCase {
    const char* what;
    Fault fault;
    std::size_t afterChanges;
    Expect expect;
    const char* reasonHas;  //!< text the shown reason must hold ("" = any reason)
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

class PasswordFault : public ::testing::TestWithParam<FaultCase>, protected road::PasswordRoad {
protected:
    void SetUp() override { database->Params().SetValue("ConnectionTimeout", std::to_string(kLoginTimeout)); }

    //! The failure box with a reason line, and never the password.
    void ExpectFailureShown(const char* reasonHas) {
        ASSERT_EQ(user.shown.size(), 1u);
        EXPECT_FALSE(user.shown[0].first);
        const std::string& text = user.shown[0].second;
        ASSERT_EQ(text.rfind(app::kChangeFailed, 0), 0u) << text;
        const std::string reason = text.substr(std::string(app::kChangeFailed).size());
        EXPECT_GT(reason.size(), 1u) << "a reason is shown";
        EXPECT_NE(reason.find(reasonHas), std::string::npos) << text;
        EXPECT_EQ(text.find(kNew), std::string::npos);
        EXPECT_EQ(text.find(kOld), std::string::npos);
    }

    const std::string kNew = "New-9";
};

TEST_P(PasswordFault, EndsInTheFailureOrTheReportNeverInAHang) {
    const FaultCase& c = GetParam();
    tdsserver::TdsServer::Options options;
    options.fault = c.fault;
    options.faultAfterPasswordChanges = c.afterChanges;
    StartServer(options);

    const auto started = std::chrono::steady_clock::now();
    if (c.expect == Expect::ReopenFails) {
        EXPECT_THROW(Change(kOld, kNew), std::exception);
        ASSERT_EQ(user.shown.size(), 1u);
        EXPECT_TRUE(user.shown[0].first);
        EXPECT_EQ(server->Password("sa"), kNew) << "the change itself went through";
        EXPECT_FALSE(database->Connected());
    } else {
        EXPECT_EQ(Change(kOld, kNew), app::TChangeOutcome::Failed);
        ExpectFailureShown(c.reasonHas);
        EXPECT_FALSE(database->Connected());
        EXPECT_EQ(OfKind(Event::Kind::Batch).empty(), c.expect == Expect::NotSent);
        if (c.expect == Expect::NotSent) {
            EXPECT_EQ(server->Password("sa"), kOld);
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, kBound);

    // A second OK ends the same way and in the same time: nothing is left waiting.
    const auto again = std::chrono::steady_clock::now();
    try {
        Change(server->Password("sa").value_or(kOld), kNew + "x");
    } catch (const std::exception&) {
        // The fresh login's fault again: what matters is that it returns.
    }
    EXPECT_LT(std::chrono::steady_clock::now() - again, kBound);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PasswordFault,
    ::testing::Values(
        FaultCase{"never_answers", Fault::NeverAnswer, 0, Expect::NotSent, ""},
        FaultCase{"dropped_after_prelogin", Fault::DropAfterPreLogin, 0, Expect::NotSent, ""},
        FaultCase{"dropped_after_login_ack", Fault::DropAfterLoginAck, 0, Expect::NotSent, ""},
        FaultCase{"dropped_in_the_reply", Fault::DropMidReply, 0, Expect::ChangeUnknown, ""},
        FaultCase{"malformed_token_stream", Fault::MalformedReply, 0, Expect::ChangeUnknown, ""},
        FaultCase{"truncated_token_stream", Fault::TruncatedReply, 0, Expect::ChangeUnknown, ""},
        FaultCase{"severity_21_ends_the_session", Fault::FatalError, 0, Expect::ChangeUnknown, "kill state"},
        FaultCase{"dropped_before_the_fresh_login", Fault::DropAfterPreLogin, 1, Expect::ReopenFails, ""}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.what); });

class PasswordFaultNoServer : public ::testing::Test, protected road::PasswordRoad {};

TEST_F(PasswordFaultNoServer, NothingListeningIsAFailureWithItsReason) {
    StartServer();
    const std::uint16_t port = server->Port();
    server->Stop();
    port_.reset();
    port_.emplace("TARVO_SQLSERVER_PORT", std::to_string(port));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Change(kOld, "New-9"), app::TChangeOutcome::Failed);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_FALSE(user.shown[0].first);
    EXPECT_GT(user.shown[0].second.size(), std::string(app::kChangeFailed).size());
}

// The policy refuses the new password: its reason is shown and the old
// password still logs in.
TEST_F(PasswordFaultNoServer, PasswordPolicyRefusalShowsTheReasonAndKeepsTheOldPassword) {
    tdsserver::TdsServer::Options options;
    options.refusePasswordChange = tdsserver::TdsServer::StandardRefusal(15118, "sa");
    StartServer(options);
    EXPECT_EQ(Change(kOld, "short"), app::TChangeOutcome::Failed);
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_FALSE(user.shown[0].first);
    EXPECT_NE(user.shown[0].second.find(options.refusePasswordChange->text), std::string::npos) << user.shown[0].second;
    EXPECT_EQ(server->Password("sa"), kOld);
    EXPECT_TRUE(flow.ConnectServer(false, kOld));
}

}  // namespace
