// The application's message box (a real modal box, driven offscreen), its
// exception report and the check for a display.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

#include "GuiTestSupport.h"
#include "platform/core/AppServices.h"
#include "platform/core/Exceptions.h"
#include "platform/gui/Application.h"

using namespace gui;

namespace {

// Holds what the handler read off the box; buttons holds the button texts sorted, so comparisons
// do not depend on the order the box lays its buttons out, and defaultButton is empty when the box
// has no default.
struct Shown {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
};

//! Shows a box with flags, records what it shows and presses the button
//! with the given text (or Escape when press is empty).
int ShowAndPress(const std::string& text, unsigned flags, const QString& press, Shown& shown) {
    // The handler is registered before MessageBox is called because the press happens inside it,
    // and the value MessageBox returns is the answer to that press.
    guitest::WhenModalShows([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        shown.title = box->windowTitle();
        shown.text = box->text();
        shown.icon = box->icon();
        for (QAbstractButton* b : box->buttons()) shown.buttons << b->text();
        // Sorted the same way as the expected lists in the cases, so equal sets of buttons compare
        // equal.
        shown.buttons.sort();
        shown.defaultButton = box->defaultButton() != nullptr ? box->defaultButton()->text() : QString();
        // An empty press closes the box with Escape, which gives the escape button's code: IDOK
        // for a lone OK box and IDCANCEL for the OK/Cancel and Yes/No/Cancel boxes.
        if (press.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        // Only a button whose text matches exactly is clicked; if none matches, nothing is
        // pressed.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == press) b->click();
    });
    // The caption is always the same, so every case expects the same window title.
    return Application->MessageBox(text, "标题", flags);
}

TEST(MessageBox, FlagsChooseIconButtonsAndDefaultAndTheAnswerIsTheButtonsCode) {
    // The buttons are matched by these Chinese labels, so the box must use exactly these texts.
    const QString ok = QString::fromUtf8("确定"), cancel = QString::fromUtf8("取消"), yes = QString::fromUtf8("是"),
                  no = QString::fromUtf8("否");
    struct Case {
        unsigned flags;
        QMessageBox::Icon icon;
        QStringList buttons;  // sorted
        QString defaultButton;
        QString press;
        int result;
    };
    // Sorted like Shown::buttons so that the lists can be compared directly.
    QStringList okOnly{ok}, okCancel{ok, cancel}, yesNo{yes, no}, yesNoCancel{yes, no, cancel};
    okCancel.sort();
    yesNo.sort();
    yesNoCancel.sort();
    // For example, the default-button flag 2 on OK/Cancel makes Cancel the default, while the
    // default-button flag 4 on a three-button box leaves Yes as the default, and Escape on that
    // box still answers IDCANCEL.
    const Case cases[] = {
        {core::MB_OK | core::MB_ICONSTOP, QMessageBox::Critical, okOnly, ok, ok, core::IDOK},
        {core::MB_OK | core::MB_ICONINFORMATION, QMessageBox::Information, okOnly, ok, ok, core::IDOK},
        {core::MB_OK | core::MB_ICONWARNING, QMessageBox::Warning, okOnly, ok, ok, core::IDOK},
        {core::MB_OK, QMessageBox::NoIcon, okOnly, ok, "", core::IDOK},
        {core::MB_OKCANCEL | core::MB_DEFBUTTON2, QMessageBox::NoIcon, okCancel, cancel, "", core::IDCANCEL},
        {core::MB_YESNO | core::MB_ICONQUESTION, QMessageBox::Question, yesNo, yes, no, core::IDNO},
        {core::MB_YESNO | core::MB_ICONQUESTION | core::MB_DEFBUTTON2, QMessageBox::Question, yesNo, no, yes,
         core::IDYES},
        {core::MB_YESNOCANCEL | core::MB_ICONQUESTION | core::MB_DEFBUTTON3, QMessageBox::Question, yesNoCancel, cancel,
         cancel, core::IDCANCEL},
        {core::MB_YESNOCANCEL | core::MB_DEFBUTTON4, QMessageBox::NoIcon, yesNoCancel, yes, "", core::IDCANCEL},
    };
    for (const Case& c : cases) {
        // Prints the flags in hex so a failing case can be identified.
        SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << c.flags);
        Shown shown;
        EXPECT_EQ(ShowAndPress("正文", c.flags, c.press, shown), c.result);
        EXPECT_EQ(shown.title, QString::fromUtf8("标题"));
        EXPECT_EQ(shown.text, QString::fromUtf8("正文"));
        EXPECT_EQ(shown.icon, c.icon);
        EXPECT_EQ(shown.buttons, c.buttons);
        EXPECT_EQ(shown.defaultButton, c.defaultButton);
    }
}

TEST(MessageBox, TheDefaultExceptionReportShowsTheMessageAsAnErrorBox) {
    // The title becomes the caption of the error box.
    Application->SetTitle("更改sa密码");
    struct Case {
        std::string message;
        QString shown;
    };
    // "Login failed" gains a full stop, while texts that end in "'", "。" or "." are shown exactly
    // as given.
    const Case cases[] = {
        {"Login failed", QString::fromUtf8("Login failed.")},
        {"Login failed for user 'sa'", QString::fromUtf8("Login failed for user 'sa'")},
        {"更改sa密码失败。", QString::fromUtf8("更改sa密码失败。")},
        {"already ends.", QString::fromUtf8("already ends.")},
    };
    for (const Case& c : cases) {
        Shown shown;
        // Clicking the first button closes the box so that HandleException can return.
        guitest::WhenModalShows([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            shown.title = box->windowTitle();
            shown.text = box->text();
            shown.icon = box->icon();
            box->buttons().first()->click();
        });
        // Only the exception's message reaches the box text; the code and the source do not appear
        // in it.
        core::AppServices().HandleException(core::EOleException(c.message, -1, "src"));
        EXPECT_EQ(shown.text, c.shown);
        EXPECT_EQ(shown.title, QString::fromUtf8("更改sa密码"));
        EXPECT_EQ(shown.icon, QMessageBox::Critical);
    }
    // EAbort is silent; OnException replaces the report.
    core::AppServices().HandleException(core::EAbort("quiet"));
    std::string handled;
    // The handler gets the exception itself, so what() gives the message it was built with.
    Application->OnException = [&](core::TObject*, const std::exception& e) { handled = e.what(); };
    core::AppServices().HandleException(core::EConvertError("bad"));
    // Cleared so that later tests get the default error box again.
    Application->OnException = nullptr;
    EXPECT_EQ(handled, "bad");
    // AppServices() is the Application object itself, seen through IAppServices.
    EXPECT_EQ(&core::AppServices(), static_cast<core::IAppServices*>(Application));
}

TEST(MessageBox, LoginDialogHidesThePasswordAndReturnsWhatWasTyped) {
    std::string user = "sa", password;
    // The dialog has exactly two line edits, the user name first and the password second.
    guitest::WhenModalShows([](QWidget* w) {
        auto edits = w->findChildren<QLineEdit*>();
        ASSERT_EQ(edits.size(), 2);
        EXPECT_EQ(edits[0]->text(), "sa");
        EXPECT_EQ(edits[1]->echoMode(), QLineEdit::Password);
        // The typed password must come back through the password argument.
        edits[1]->setText("pw");
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8("确定")) b->click();
    });
    // Confirming the dialog makes LoginDialog return true.
    EXPECT_TRUE(core::AppServices().LoginDialog("master", user, password, false));
    EXPECT_EQ(password, "pw");
}

TEST(Display, WithoutAnyDisplayTheApplicationSaysWhy) {
    const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    // Values that were set are saved so they can be restored after the check.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* n : names)
        if (const char* v = std::getenv(n)) saved.emplace_back(n, v);
    // With none of the three variables set, the problem must be a single line that names DISPLAY.
    for (const char* n : names) unsetenv(n);
    const std::string problem = TApplication::DisplayProblem();
    // DISPLAY alone is enough for DisplayProblem to report no problem.
    setenv("DISPLAY", ":99", 1);
    const std::string withDisplay = TApplication::DisplayProblem();
    unsetenv("DISPLAY");
    // The restored environment includes QT_QPA_PLATFORM, which the offscreen setup sets unless it
    // was already set, so the final check must report no problem either.
    for (auto& [n, v] : saved) setenv(n.c_str(), v.c_str(), 1);
    EXPECT_NE(problem.find("DISPLAY"), std::string::npos);
    EXPECT_EQ(problem.find('\n'), std::string::npos);
    EXPECT_EQ(withDisplay, "");
    EXPECT_EQ(TApplication::DisplayProblem(), "");
}

}  // namespace
