// Forms: the construction protocol, closing, system commands, the system
// menu, modal showing and the application's message loop.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "GuiTestSupport.h"
#include "platform/gui/Application.h"
#include "platform/gui/Button.h"
#include "platform/gui/Form.h"
#include "platform/gui/Screen.h"
#include "platform/gui/SystemMenu.h"

using namespace gui;

namespace {

// A designed form: builds its controls in the constructor.
class TDesignedForm : public TForm {
public:
    explicit TDesignedForm(core::TComponent* owner, std::vector<std::string>* log = nullptr)
        : TForm(owner), log_(log != nullptr ? log : &ownLog_) {
        // With the old creation order turned off, the OnCreate handler assigned further down must
        // not fire until the whole constructor has run, which the first test checks through the
        // log.
        SetOldCreateOrder(false);
        button = new TButton(this);
        button->SetParent(this);
        // The handler records two things at the moment it runs: whether the button exists and the
        // value of derivedPart_. Together they show when OnCreate fired relative to this
        // constructor body.
        OnCreate = [this](core::TObject*) {
            log_->push_back("OnCreate sees button: " + std::string(button != nullptr ? "yes" : "no") +
                            ", derived: " + derivedPart_);
        };
        // This is set after OnCreate is assigned. If OnCreate fired inside TForm's constructor or
        // at the assignment, the log would read "derived: missing" instead of "done".
        derivedPart_ = "done";
        log_->push_back("constructor");
    }
    // Public so that the OnCreate handler and tests can see whether the constructor had already
    // built it.
    TButton* button = nullptr;

private:
    // Fallback sink used when the caller passes no log, so log_ is never null.
    std::vector<std::string> ownLog_;
    // Points either at the caller's vector or at ownLog_. Every push_back goes through it.
    std::vector<std::string>* log_;
    std::string derivedPart_ = "missing";
};

TEST(FormLifecycle, OnCreateRunsAfterTheWholeConstructor) {
    std::vector<std::string> log;
    // NewForm must both run the constructor and complete creation. The log therefore holds exactly
    // two entries in this order: the constructor's, then OnCreate's.
    core::ComponentPtr<TDesignedForm> form(NewForm<TDesignedForm>(nullptr, &log));
    EXPECT_EQ(log, (std::vector<std::string>{"constructor", "OnCreate sees button: yes, derived: done"}));
    // Once NewForm returns, fsCreating must be cleared.
    EXPECT_FALSE(form->FormState().Contains(fsCreating));
    // While alive, the form is listed by Screen.
    EXPECT_TRUE(Screen->HasForm(form.get()));
    TDesignedForm* raw = form.get();
    form.reset();
    // raw is only compared as a pointer here, never dereferenced, because reset has already
    // destroyed the form and removed it from Screen's list.
    EXPECT_FALSE(Screen->HasForm(raw));
}

TEST(FormLifecycle, ApplicationCreateFormMakesTheFirstFormTheMainForm) {
    // Precondition: earlier tests must leave no main form behind, or first could not become the
    // main form.
    ASSERT_EQ(Application->MainForm(), nullptr);
    TDesignedForm* first = nullptr;
    // This overload fills in the pointer it is given by reference. The form's owner is the
    // application.
    Application->CreateForm(first);  // constructor with the application as owner
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Application->MainForm(), first);
    EXPECT_EQ(first->Owner(), Application);
    EXPECT_TRUE(first->HandleAllocated());
    // The factory overload returns the form it built. Because a main form already exists, MainForm
    // stays first.
    TCustomForm* second = Application->CreateForm([](core::TComponent* owner) { return new TForm(owner); });
    EXPECT_EQ(Application->MainForm(), first);
    core::TComponent::Free(second);
    core::TComponent::Free(first);
    // Freeing the main form clears Application's reference, so later tests start with no main
    // form.
    EXPECT_EQ(Application->MainForm(), nullptr);
}

// OnClose records the action it was offered and replaces it with closeAction. OnCloseQuery answers
// with allowClose. Both read the fields when called, so a test can change them between closes.
struct Closing : ::testing::Test {
    void SetUp() override {
        form.reset(NewForm<TForm>(nullptr));
        form->SetCaption("窗口");
        form->OnClose = [this](core::TObject*, TCloseAction& action) {
            closes.push_back(action);
            action = closeAction;
        };
        form->OnCloseQuery = [this](core::TObject*, bool& canClose) { canClose = allowClose; };
        form->Show();
    }
    core::ComponentPtr<TForm> form;
    std::vector<TCloseAction> closes;
    TCloseAction closeAction = caHide;
    bool allowClose = true;
};

// Steps: a refused close, then a close kept open by caNone, then the window system's own close,
// which hides the form.
TEST_F(Closing, CloseAsksOnCloseQueryThenHidesByOnClose) {
    ASSERT_TRUE(form->Widget()->isVisible());
    EXPECT_EQ(form->Widget()->windowTitle(), QString::fromUtf8("窗口"));
    allowClose = false;
    form->Close();
    // OnCloseQuery refused, so OnClose is never reached and nothing is recorded.
    EXPECT_TRUE(closes.empty());
    EXPECT_TRUE(form->Visible());
    allowClose = true;
    closeAction = caNone;
    form->Close();
    // OnClose was offered caHide and answered caNone, which leaves the form showing.
    EXPECT_EQ(closes, std::vector<TCloseAction>{caHide});
    EXPECT_TRUE(form->Visible());
    closeAction = caHide;
    // The window system's close request goes the same way.
    form->Widget()->close();
    // A second entry is recorded, and this time caHide is kept, so both the form and its widget
    // end up hidden.
    EXPECT_EQ(closes.size(), 2u);
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(form->Widget()->isVisible());
}

TEST_F(Closing, CaFreeReleasesTheFormLater) {
    closeAction = caFree;
    // Ownership passes to the form's own deferred free. Otherwise the ComponentPtr would delete it
    // a second time at teardown.
    TForm* raw = form.release();
    raw->Close();
    // Right after Close returns, the caFree form is still listed. It goes only once WaitFor runs
    // the event loop.
    EXPECT_TRUE(Screen->HasForm(raw));
    EXPECT_TRUE(guitest::WaitFor([&] { return !Screen->HasForm(raw); }));
}

TEST_F(Closing, SystemCommandsActOnTheWindow) {
    // A sizeable border so that minimise and maximise have a frame to act on.
    form->SetBorderStyle(bsSizeable);
    form->Perform(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(form->WindowState(), wsMinimized);
    EXPECT_TRUE(form->Widget()->isMinimized());
    form->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_EQ(form->WindowState(), wsNormal);
    EXPECT_FALSE(form->Widget()->isMinimized());
    form->Perform(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_EQ(form->WindowState(), wsMaximized);
    EXPECT_TRUE(form->Widget()->isMaximized());
    form->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(form->Widget()->isMaximized());
    // The low four bits belong to the window system and are ignored.
    form->Perform(WM_SYSCOMMAND, SC_CLOSE | 0x3, 0);
    // The masked command acts as a plain SC_CLOSE: OnClose is offered caHide, keeps it, and the
    // form hides.
    EXPECT_EQ(closes, std::vector<TCloseAction>{caHide});
    EXPECT_FALSE(form->Visible());
    // A greyed Close item disables closing by command.
    form->Show();
    EnableMenuItem(GetSystemMenu(form->Handle(), false), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    form->Perform(WM_SYSCOMMAND, SC_CLOSE, 0);
    // The greyed item stops the command before OnClose, so the count stays at one and the form
    // stays visible.
    EXPECT_EQ(closes.size(), 1u);
    EXPECT_TRUE(form->Visible());
}

// Lists the items by position, using "-" for separators. If the handle is gone, GetMenuItemCount
// gives -1 and the result is empty.
std::vector<std::string> MenuTexts(HMENU menu) {
    std::vector<std::string> texts;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        texts.push_back((state & MF_SEPARATOR) ? "-" : GetMenuString(menu, static_cast<UINT>(i), MF_BYPOSITION));
    }
    return texts;
}

TEST(SystemMenuObject, HoldsTheStandardCommandsAndFollowsTheMenuFunctions) {
    core::ComponentPtr<TForm> form(NewForm<TForm>(nullptr));
    // false asks for the form's current system menu, not a reverted one.
    HMENU menu = GetSystemMenu(form->Handle(), false);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuTexts(menu),
              (std::vector<std::string>{"还原(&R)", "移动(&M)", "大小(&S)", "最小化(&N)", "最大化(&X)", "-",
                                        "关闭(&C)\tAlt+F4"}));
    // The separator reports ID 0. Position 5 in the list above is the separator.
    const UINT ids[] = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(GetMenuItemID(menu, i), ids[i]);
    // Asking again without reverting returns the same handle.
    EXPECT_EQ(GetSystemMenu(form->Handle(), false), menu);

    // EnableMenuItem returns the state the item had before the change: enabled the first time,
    // greyed the second time.
    EXPECT_EQ(EnableMenuItem(menu, SC_MOVE, MF_BYCOMMAND | MF_GRAYED), static_cast<int>(MF_ENABLED));
    EXPECT_EQ(GetMenuState(menu, SC_MOVE, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(menu, SC_MOVE, MF_BYCOMMAND | MF_ENABLED), static_cast<int>(MF_GRAYED));
    // An ID that is not in the menu gives -1 rather than a state.
    EXPECT_EQ(EnableMenuItem(menu, 0x1234, MF_BYCOMMAND), -1);
    EXPECT_TRUE(DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND));
    // The item is already gone, so a second delete by the same command fails.
    EXPECT_FALSE(DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND));
    // Asking for the state of a missing item gives all bits set.
    EXPECT_EQ(GetMenuState(menu, SC_SIZE, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_TRUE(DeleteMenu(menu, 0, MF_BYPOSITION));
    // Seven items, minus Size by command, minus Restore at position 0, leave 5.
    EXPECT_EQ(GetMenuItemCount(menu), 5);
    EXPECT_TRUE(DrawMenuBar(form->Handle()));

    // Revert brings back the standard menu.
    EXPECT_EQ(GetSystemMenu(form->Handle(), true), nullptr);
    // After the revert, a fresh handle holds all seven standard items again.
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(form->Handle(), false)), 7);
    // The handle from before the revert is no longer valid, so its count is -1.
    EXPECT_EQ(GetMenuItemCount(menu), -1);  // the old menu is gone

    core::ComponentPtr<TForm> dialog(NewForm<TForm>(nullptr));
    // A dialog border leaves only Move, a separator and Close.
    dialog->SetBorderStyle(bsDialog);
    EXPECT_EQ(MenuTexts(GetSystemMenu(dialog->Handle(), false)),
              (std::vector<std::string>{"移动(&M)", "-", "关闭(&C)\tAlt+F4"}));
}

TEST(SystemMenuObject, AltSpaceOpensItAndTheChoiceIsASystemCommand) {
    core::ComponentPtr<TForm> form(NewForm<TForm>(nullptr));
    form->SetBorderStyle(bsSizeable);
    // Explicit bounds give the menu's position a known frame to compare against.
    form->SetBounds(50, 60, 300, 200);
    auto* button = new TButton(form.get());
    button->SetParent(form.get());
    bool closed = false;
    form->OnClose = [&](core::TObject*, TCloseAction&) { closed = true; };
    form->Show();
    QApplication::setActiveWindow(form->Widget());
    // Alt+Space is only handled by the active form, so the test waits until activation reaches the
    // form.
    ASSERT_TRUE(guitest::WaitFor([&] { return form->Active(); }));

    QStringList shown;
    QPoint where;
    // This must be registered before the key click. The menu runs its own loop inside keyClick,
    // and the callback fires from that loop.
    guitest::WhenModalShows([&](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        where = menu->pos();
        for (QAction* a : menu->actions())
            shown << (a->isSeparator() ? QString("-") : a->text() + (a->isEnabled() ? "" : " (grey)"));
        // Choosing Minimize arrives as the SC_MINIMIZE system command, which is why WindowState
        // becomes wsMinimized below.
        menu->actions().at(3)->trigger();  // 最小化
    });
    QTest::keyClick(button->Widget(), Qt::Key_Space, Qt::AltModifier);
    // Restore is greyed because the window is in its normal state when the menu opens.
    EXPECT_EQ(shown,
              QStringList({QString::fromUtf8("还原(&R) (grey)"), QString::fromUtf8("移动(&M)"),
                           QString::fromUtf8("大小(&S)"), QString::fromUtf8("最小化(&N)"),
                           QString::fromUtf8("最大化(&X)"), "-", QString::fromUtf8("关闭(&C)\tAlt+F4")}));
    // The menu opens at the top-left of the window frame, not at the client area.
    EXPECT_EQ(where, form->Widget()->frameGeometry().topLeft());
    EXPECT_EQ(form->WindowState(), wsMinimized);

    // TrackPopupMenu without TPM_RETURNCMD sends WM_COMMAND to the owner.
    form->SetWindowState(wsNormal);
    // Picks the last item, Close.
    guitest::WhenModalShows([](QWidget* popup) { qobject_cast<QMenu*>(popup)->actions().last()->trigger(); });
    // With TPM_RETURNCMD, the chosen command is returned as the result instead of being sent to
    // the owner. So SC_CLOSE comes back, and OnClose does not run.
    EXPECT_EQ(TrackPopupMenu(GetSystemMenu(form->Handle(), false), TPM_RETURNCMD, 10, 10, 0, form->Handle(), nullptr),
              static_cast<int>(SC_CLOSE));
    EXPECT_FALSE(closed);

    // Alt+F4 closes.
    QTest::keyClick(button->Widget(), Qt::Key_F4, Qt::AltModifier);
    // Alt+F4 on a child control still closes the form.
    EXPECT_TRUE(closed);
}

TEST(ModalForms, ShowModalReturnsTheModalResultOfTheButtonPressed) {
    core::ComponentPtr<TForm> form(NewForm<TForm>(nullptr));
    auto* ok = new TButton(form.get());
    ok->SetParent(form.get());
    ok->SetModalResult(mrOk);
    // ShowModal blocks, so a zero-delay timer is how code runs inside its loop. fsModal is set by
    // then.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(form->FormState().Contains(fsModal));
        // The button carries mrOk, so clicking it sets the form's modal result and ends
        // ShowModal's loop.
        static_cast<QPushButton*>(ok->Widget())->click();
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_FALSE(form->Visible());
    // Afterwards the form is hidden and fsModal is cleared.
    EXPECT_FALSE(form->FormState().Contains(fsModal));

    // Close on a modal form means Cancel; OnClose with caNone keeps it open.
    int closeCalls = 0;
    form->OnClose = [&](core::TObject*, TCloseAction& action) {
        // Only the first close is kept open. The 50 ms close then proceeds, and ShowModal returns
        // mrCancel.
        if (++closeCalls == 1) action = caNone;
    };
    QTimer::singleShot(0, [&] { form->Close(); });
    QTimer::singleShot(50, [&] { form->Close(); });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_EQ(closeCalls, 2);
    form->Show();
    // A form that is already showing cannot be shown modally.
    EXPECT_THROW(form->ShowModal(), core::EInvalidOperation);
}

// Terminating is for good, so the loop runs in a child process of its own.
TEST(ApplicationLoop, ClosingTheMainFormEndsRun) {
    // The threadsafe style re-runs the test binary for the child process, so the child starts from
    // a fresh application instead of a fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Run blocks until the application terminates. The child exits with 0 only if OnClose ran, the
    // main form was visible when the timer fired, and Terminated is set. The empty pattern accepts
    // any output.
    EXPECT_EXIT(
        {
            TForm* main = nullptr;
            Application->CreateForm(main);
            bool closed = false;
            bool wasVisible = false;
            main->OnClose = [&](core::TObject*, TCloseAction&) { closed = true; };
            QTimer::singleShot(0, [&] {
                // Run has shown the main form before the timer fires.
                wasVisible = main->Visible();
                // Closing the main form by system command is what ends Run.
                main->Perform(WM_SYSCOMMAND, SC_CLOSE, 0);
            });
            Application->Run();
            std::exit(closed && wasVisible && Application->Terminated() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

TEST(ScreenObject, KnowsTheScreenItsFormsAndTheActiveOne) {
    EXPECT_GT(Screen->Width(), 0);
    EXPECT_GT(Screen->Height(), 0);
    const TRect work = Screen->WorkAreaRect();
    EXPECT_LE(work.Width(), Screen->Width());
    EXPECT_LE(work.Height(), Screen->Height());
    // Screen's height matches the SM_CYSCREEN metric.
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), Screen->Height());

    // Forms left by other tests are counted first. New forms are appended in creation order after
    // them.
    const int before = Screen->FormCount();
    core::ComponentPtr<TForm> a(NewForm<TForm>(nullptr));
    core::ComponentPtr<TForm> b(NewForm<TForm>(nullptr));
    ASSERT_EQ(Screen->FormCount(), before + 2);
    EXPECT_EQ(Screen->Forms(before), a.get());
    EXPECT_EQ(Screen->Forms(before + 1), b.get());
    // One past the last index raises EListError.
    EXPECT_THROW(Screen->Forms(before + 2), core::EListError);

    // poScreenCenter places the whole window in the middle of the screen.
    b->SetBorderStyle(bsSingle);
    // Worked example for a 1920x1080 screen: Left = (1920 - 279) / 2 = 820 under integer division,
    // and Top = (1080 - 170) / 2 = 455.
    b->SetBounds(0, 0, 279, 170);
    b->SetPosition(poScreenCenter);
    b->Show();
    EXPECT_EQ(b->Left(), (Screen->Width() - 279) / 2);
    EXPECT_EQ(b->Top(), (Screen->Height() - 170) / 2);
    QApplication::setActiveWindow(b->Widget());
    // Activation is asynchronous, so the test waits for Screen to report b.
    ASSERT_TRUE(guitest::WaitFor([&] { return Screen->ActiveForm() == b.get(); }));
    b.reset();
    EXPECT_EQ(Screen->ActiveForm(), nullptr);
    // Freeing the active form clears ActiveForm and drops the count by one, leaving a.
    EXPECT_EQ(Screen->FormCount(), before + 1);
}

}  // namespace

namespace {

TEST(WindowStyle, GetWindowLongReportsFrameIconsAndState) {
    struct Case {
        const char* what;
        TFormBorderStyle style;
        TBorderIcons icons;
        TWindowState state;
        LONG expected;
    };
    const TBorderIcons all = {biSystemMenu, biMinimize, biMaximize};
    // Each case gives a border, icons and a state, and the exact style bits they must produce. A
    // dialog or a missing system menu removes the minimise and maximise boxes.
    const Case cases[] = {
        {"sizeable", bsSizeable, all, wsNormal,
         WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX},
        {"single, maximised",
         bsSingle,
         {biSystemMenu, biMaximize},
         wsMaximized,
         WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_MAXIMIZE},
        {"dialog: no boxes", bsDialog, all, wsNormal, WS_CAPTION | WS_SYSMENU},
        {"no system menu: no boxes either", bsSingle, {biMinimize, biMaximize}, wsNormal, WS_CAPTION},
        {"borderless, minimised", bsNone, all, wsMinimized, WS_POPUP | WS_SYSMENU | WS_MINIMIZE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh form for each case, so no style carries over from the previous one.
        core::ComponentPtr<TForm> form(NewForm<TForm>(nullptr));
        form->SetBorderStyle(c.style);
        form->SetBorderIcons(c.icons);
        form->SetWindowState(c.state);
        EXPECT_EQ(GetWindowLong(form->Handle(), GWL_STYLE), c.expected);
        // Index 0 reads as 0 for these forms.
        EXPECT_EQ(GetWindowLong(form->Handle(), 0), 0);
        form->SetEnabled(false);
        // Disabling adds WS_DISABLED on top of the style checked above.
        EXPECT_EQ(GetWindowLong(form->Handle(), GWL_STYLE) & WS_DISABLED, WS_DISABLED);
    }
    // A null handle reads as 0.
    EXPECT_EQ(GetWindowLong(nullptr, GWL_STYLE), 0);
}

// A borderless window has no frame for the window system to maximise: the
// layer covers the screen with it and restores its bounds afterwards.
TEST(WindowStyle, BorderlessWindowIsMaximisedByTheLayer) {
    core::ComponentPtr<TForm> form(NewForm<TForm>(nullptr));
    form->SetBorderStyle(bsNone);
    form->SetBounds(40, 30, 200, 100);
    form->Show();
    form->Perform(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_EQ(form->WindowState(), wsMaximized);
    // It covers the whole screen, not just the work area.
    EXPECT_EQ(form->BoundsRect(), Bounds(0, 0, Screen->Width(), Screen->Height()));
    EXPECT_EQ(form->Widget()->geometry(), QRect(0, 0, Screen->Width(), Screen->Height()));
    // While maximised it still takes the bounds it is given.
    form->SetHeight(Screen->Height() - 40);
    QApplication::processEvents();
    EXPECT_EQ(form->Widget()->height(), Screen->Height() - 40);
    EXPECT_EQ(form->WindowState(), wsMaximized);
    form->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_EQ(form->WindowState(), wsNormal);
    // Restore puts back the bounds the form had before it was maximised.
    EXPECT_EQ(form->BoundsRect(), Bounds(40, 30, 200, 100));
    EXPECT_EQ(form->Widget()->geometry(), QRect(40, 30, 200, 100));
}

// Where the window system offers no move of its own (as here), a move
// chosen without a button held follows the mouse until a click, and Escape
// puts the window back.
TEST(WindowStyle, MoveWithoutTheWindowSystemFollowsTheMouse) {
    core::ComponentPtr<TForm> form(NewForm<TForm>(nullptr));
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 80, 200, 100);
    form->Show();
    QWidget* w = form->Widget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // The cursor starts at client (50, 20), which becomes the anchor of the move.
    QTest::mouseMove(w, QPoint(50, 20));
    QApplication::processEvents();
    form->Perform(WM_SYSCOMMAND, SC_MOVE, 0);
    QTest::mouseMove(w, QPoint(80, 45));
    // The mouse moved by (30, 25) from the anchor, so the left edge goes 100 + 30 = 130 and the
    // top goes 80 + 25 = 105.
    EXPECT_EQ(form->BoundsRect(), Bounds(130, 105, 200, 100));
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(50, 20));
    QTest::mouseMove(w, QPoint(10, 10));
    EXPECT_EQ(form->BoundsRect(), Bounds(130, 105, 200, 100)) << "the click ended the move";

    form->Perform(WM_SYSCOMMAND, SC_MOVE, 0);
    QTest::mouseMove(w, QPoint(30, 30));
    // A new move starts from the current bounds, so the window leaves (130, 105).
    EXPECT_NE(form->BoundsRect(), Bounds(130, 105, 200, 100));
    QTest::keyClick(w, Qt::Key_Escape);
    // Escape returns the window to where this move began.
    EXPECT_EQ(form->BoundsRect(), Bounds(130, 105, 200, 100));
    QTest::mouseMove(w, QPoint(60, 60));
    EXPECT_EQ(form->BoundsRect(), Bounds(130, 105, 200, 100)) << "Escape ended the move";
}

}  // namespace
