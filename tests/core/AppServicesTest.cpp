/*
 * Tests the message-box flag helpers and the application-services hook. The cases cover which
 * default answer each flag set yields, how a scoped installation replaces the headless fallback
 * and then restores it, and what the headless services do: write to stderr, answer with the
 * default button, refuse logins. They also check how the scripted services record every call and
 * answer from queues the test fills beforehand.
 */
#include "platform/core/AppServices.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"

namespace {

TEST(MessageBoxFlags, DefaultButtonFollowsTheButtonSet) {
    struct Case {
        unsigned flags;
        int expected;
    };
    const Case cases[] = {
        {core::MB_OK, core::IDOK},
        {core::MB_ICONHAND, core::IDOK},
        {core::MB_OKCANCEL | core::MB_DEFBUTTON2, core::IDCANCEL},
        {core::MB_YESNO | core::MB_ICONQUESTION, core::IDYES},
        {core::MB_YESNOCANCEL | core::MB_ICONQUESTION | core::MB_DEFBUTTON3, core::IDCANCEL},
        {core::MB_YESNOCANCEL | core::MB_DEFBUTTON2, core::IDNO},
        {core::MB_YESNO | core::MB_DEFBUTTON4, core::IDYES},  // no fourth button: the first
        {core::MB_OK | core::MB_DEFBUTTON2, core::IDOK},
    };
    // The flags are streamed in hex on failure so a broken case can be told apart from the others.
    for (const Case& c : cases) EXPECT_EQ(core::MessageBoxDefaultResult(c.flags), c.expected) << std::hex << c.flags;
    EXPECT_EQ(core::MessageBoxButtons(core::MB_YESNOCANCEL),
              (std::vector<int>{core::IDYES, core::IDNO, core::IDCANCEL}));
}

TEST(AppServices, InstalledServicesReplaceTheHeadlessDefault) {
    core::IAppServices& fallback = core::AppServices();
    // Before anything is installed, the services returned are the headless implementation.
    EXPECT_NE(dynamic_cast<core::HeadlessAppServices*>(&fallback), nullptr);
    {
        core::ScriptedAppServices scripted;
        core::ScopedAppServices scope(scripted);
        EXPECT_EQ(&core::AppServices(), &scripted);
    }
    // Leaving the scope puts back the same fallback object, not a new one.
    EXPECT_EQ(&core::AppServices(), &fallback);

    // Headless: the default button answers, a login is refused.
    testing::internal::CaptureStderr();
    EXPECT_EQ(fallback.MessageBox("更改sa密码失败。", "更改sa密码", core::MB_ICONHAND), core::IDOK);
    fallback.HandleException(core::EConvertError("bad value"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("更改sa密码失败。"), std::string::npos);
    EXPECT_NE(err.find("bad value"), std::string::npos);
    std::string user = "sa", password = "left over";
    EXPECT_FALSE(fallback.LoginDialog("db", user, password, true));
    // The refused login also clears the password it was handed.
    EXPECT_EQ(password, "");
}

TEST(AppServices, ScriptedRecordsCallsAndAnswersFromItsQueues) {
    core::ScriptedAppServices s;
    s.SetTitle("更改sa密码");
    s.messageBoxAnswers = {core::IDNO};
    EXPECT_EQ(s.MessageBox("continue?", s.Title(), core::MB_YESNO | core::MB_ICONQUESTION), core::IDNO);
    EXPECT_EQ(s.MessageBox("done", s.Title(), core::MB_ICONASTERISK), core::IDOK);  // queue empty: default
    ASSERT_EQ(s.messageBoxes.size(), 2u);
    EXPECT_EQ(s.messageBoxes[0].caption, "更改sa密码");
    // The recorded flags are compared with a literal value rather than rebuilt from the constants.
    EXPECT_EQ(s.messageBoxes[0].flags, 0x24u);

    s.loginAnswers.push_back({true, "admin", "secret"});
    std::string user = "sa", password;
    EXPECT_TRUE(s.LoginDialog("dbTarvo", user, password, true));
    EXPECT_EQ(user, "admin");
    EXPECT_EQ(password, "secret");
    EXPECT_FALSE(s.LoginDialog("dbTarvo", user, password, false));  // nothing queued: cancel
    ASSERT_EQ(s.logins.size(), 2u);
    // The record keeps the user name as it was before the dialog overwrote it.
    EXPECT_EQ(s.logins[0].userName, "sa");  // what the dialog was offered
    EXPECT_EQ(s.logins[1].userName, "admin");
    EXPECT_FALSE(s.logins[1].userNameEditable);

    int state = 2;  // "connecting" until messages have been pumped twice
    s.onProcessMessages = [&] {
        // The counter is raised before the hook runs, so the second call sees 2 and ends the loop
        // with exactly two calls; a counter raised afterwards would need a third call.
        if (s.processMessagesCalls == 2) state = 1;
    };
    while (state == 2) s.ProcessMessages();
    EXPECT_EQ(s.processMessagesCalls, 2);

    s.HandleException(core::EConvertError("x"));
    // Handled exceptions are stored by their message text.
    EXPECT_EQ(s.handledExceptions, (std::vector<std::string>{"x"}));
}

}  // namespace
