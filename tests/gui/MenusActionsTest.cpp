// Popup menus, actions and their links, the mouse capture as a window
// query, the control under a screen point, and the metrics buttons use.
#include <gtest/gtest.h>

#include <QAction>
#include <QEventLoop>
#include <QMenu>
#include <QTimer>
#include <QTest>

#include "GuiTestSupport.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/Form.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ImageList.h"
#include "platform/gui/Label.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Mouse.h"
#include "platform/gui/Screen.h"

using namespace gui;

namespace {

// The item is created without an owner, and parent->Add takes it in. The caption is captured by
// value so the recorder outlives the string argument.
TMenuItem* AddItem(TMenuItem* parent, const std::string& caption, std::vector<std::string>* clicks = nullptr) {
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(caption);
    if (clicks != nullptr) item->OnClick = [clicks, caption](core::TObject*) { clicks->push_back(caption); };
    parent->Add(item);
    return item;
}

// What the popup shows: text, "(grey)" when disabled, "[x]" when checked; "-" for a separator.
QStringList Describe(QMenu* menu) {
    // Submenu items also get " >", so a nested item shows up in the list.
    QStringList shown;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            shown << "-";
            continue;
        }
        QString text = a->text();
        if (!a->isEnabled()) text += " (grey)";
        if (a->isChecked()) text += " [x]";
        if (a->menu() != nullptr) text += " >";
        shown << text;
    }
    return shown;
}

}  // namespace

TEST(PopupMenus, PopupShowsTheItemsAtThePointAndRunsTheChosenOneAfterClosing) {
    TPopupMenu menu(nullptr);
    std::vector<std::string> clicks;
    AddItem(menu.Items(), "打开(&O)", &clicks);
    TMenuItem* off = AddItem(menu.Items(), "&Save", &clicks);
    off->SetEnabled(false);
    // A caption of "-" turns the item into a separator.
    AddItem(menu.Items(), "-");
    TMenuItem* hidden = AddItem(menu.Items(), "Hidden", &clicks);
    hidden->SetVisible(false);
    TMenuItem* sub = AddItem(menu.Items(), "More");
    AddItem(sub, "Deep", &clicks);
    TMenuItem* check = AddItem(menu.Items(), "Wrap", &clicks);
    check->SetChecked(true);
    bool popupFired = false;
    bool menuOpenWhenClicked = true;
    menu.OnPopup = [&](core::TObject* sender) { popupFired = sender == &menu; };
    // This replaces the recorder AddItem installed. It notes whether the popup was still up when
    // the click ran.
    check->OnClick = [&](core::TObject*) { menuOpenWhenClicked = QApplication::activePopupWidget() != nullptr; };

    QStringList shown;
    QPoint where;
    // Popup blocks in the menu's own loop, so the callback must be registered before it and fires
    // from inside that loop.
    guitest::WhenModalShows([&](QWidget* popup) {
        auto* qmenu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(qmenu, nullptr);
        shown = Describe(qmenu);
        where = qmenu->pos();
        // The last visible action is Wrap, because the hidden item is not added to the popup.
        qmenu->actions().last()->trigger();
    });
    menu.Popup(40, 50);
    EXPECT_TRUE(popupFired);
    // The hidden item is left out, the disabled item is greyed, the submenu is marked, and the
    // checked state is carried over.
    EXPECT_EQ(shown, QStringList({QString::fromUtf8("打开(&O)"), "&Save (grey)", "-", "More >", "Wrap [x]"}));
    EXPECT_EQ(where, QPoint(40, 50));
    // The chosen item's click runs only after the popup has closed.
    EXPECT_FALSE(menuOpenWhenClicked);

    // Dismissing the menu runs nothing.
    clicks.clear();
    // Closing the popup without choosing anything leaves clicks empty.
    guitest::WhenModalShows([](QWidget* popup) { popup->close(); });
    menu.Popup(10, 10);
    EXPECT_TRUE(clicks.empty());
}

TEST(PopupMenus, RadioItemsOfOneGroupExcludeEachOtherAndAutoCheckToggles) {
    TPopupMenu menu(nullptr);
    TMenuItem* a = AddItem(menu.Items(), "A");
    TMenuItem* b = AddItem(menu.Items(), "B");
    TMenuItem* c = AddItem(menu.Items(), "C");
    for (TMenuItem* item : {a, b, c}) item->SetRadioItem(true);
    // c is moved to group 2, while a and b share the default group.
    c->SetGroupIndex(2);
    a->SetChecked(true);
    c->SetChecked(true);
    // Checking b unchecks a in its own group, but c in group 2 keeps its check.
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    EXPECT_TRUE(c->Checked()) << "another group is left alone";

    TMenuItem* toggle = AddItem(menu.Items(), "Toggle");
    toggle->SetAutoCheck(true);
    toggle->Click();
    EXPECT_TRUE(toggle->Checked());
    toggle->Click();
    // A non-radio AutoCheck item flips on each click.
    EXPECT_FALSE(toggle->Checked());
    a->SetAutoCheck(true);
    a->Click();
    a->Click();
    EXPECT_TRUE(a->Checked()) << "a radio item is only ever checked by a click";
    // The first click checks a and unchecks b. The second click does not uncheck a.
    EXPECT_FALSE(b->Checked());

    // Items under an item go with it; deleting one takes it out.
    EXPECT_EQ(menu.Items()->IndexOf(c), 2);
    // Deleting c shrinks the count from 4 to 3 and moves toggle from index 3 to 2.
    menu.Items()->Delete(2);
    EXPECT_EQ(menu.Items()->Count(), 3);
    EXPECT_EQ(menu.Items()->IndexOf(toggle), 2);
    // An index past the end raises EListError.
    EXPECT_THROW(menu.Items()->Items(5), core::EListError);
}

TEST(PopupMenus, PopupComponentIsClearedWhenItIsFreed) {
    TPopupMenu menu(nullptr);
    auto* label = new TLabel(nullptr);
    menu.SetPopupComponent(label);
    EXPECT_EQ(menu.PopupComponent(), label);
    core::TComponent::Free(label);
    // Freeing the label clears the menu's reference to it.
    EXPECT_EQ(menu.PopupComponent(), nullptr);
}

namespace {

// Members initialise in declaration order, so form exists before the list, action and label it
// owns. All of them are freed with it.
struct ActionFixture : ::testing::Test {
    core::ComponentPtr<TForm> form{NewForm<TForm>(nullptr)};
    TActionList* list = new TActionList(form.get());
    TAction* action = new TAction(form.get());
    TLabel* label = new TLabel(form.get());

    void SetUp() override {
        action->SetActionList(list);
        label->SetParent(form.get());
    }
};

}  // namespace

using Actions = ActionFixture;

TEST_F(Actions, LinkedControlsFollowCaptionEnabledHintAndVisible) {
    action->SetCaption("删除(&D)");
    action->SetHint("Removes it");
    label->SetCaption("old");
    // Linking copies the action's caption and hint over the label's own values straight away.
    label->SetAction(action);
    EXPECT_EQ(label->Action(), action);
    EXPECT_EQ(label->Caption(), "删除(&D)");
    EXPECT_EQ(label->Hint(), "Removes it");

    auto* second = new TLabel(form.get());
    second->SetAction(action);
    action->SetCaption("Erase");
    action->SetEnabled(false);
    action->SetVisible(false);
    for (TLabel* l : {label, second}) {
        EXPECT_EQ(l->Caption(), "Erase");
        // Changes to the action reach every linked control.
        EXPECT_FALSE(l->Enabled());
        EXPECT_FALSE(l->Visible());
    }
    // Unlinked controls keep what they have.
    second->SetAction(nullptr);
    action->SetEnabled(true);
    EXPECT_TRUE(label->Enabled());
    // The unlinked control keeps the disabled state it had, while the linked label follows the
    // action again.
    EXPECT_FALSE(second->Enabled());
}

TEST_F(Actions, ClickRunsTheActionUnlessTheControlHasItsOwnOnClick) {
    std::vector<std::string> ran;
    action->OnExecute = [&](core::TObject* sender) {
        // While executing, the action reports the label as its ActionComponent. It is cleared
        // afterwards.
        ran.push_back(sender == action && action->ActionComponent() == label ? "action from label" : "action?");
    };
    label->SetAction(action);
    label->Click();
    EXPECT_EQ(action->ActionComponent(), nullptr);
    action->SetEnabled(false);
    // A disabled action does not run, so nothing is added.
    label->Click();  // a disabled action does not run
    action->SetEnabled(true);
    label->OnClick = [&](core::TObject*) { ran.push_back("own click"); };
    label->Click();
    // The control's own OnClick takes precedence, so the action does not run on that click.
    EXPECT_EQ(ran, (std::vector<std::string>{"action from label", "own click"}));

    // The list may handle the execution itself.
    label->OnClick = nullptr;
    // The list marks the execution handled, so the action's OnExecute is skipped. ran grows only
    // to 3.
    list->OnExecute = [&](TBasicAction* a, bool& handled) {
        ran.push_back(a == action ? "list" : "list?");
        handled = true;
    };
    label->Click();
    EXPECT_EQ(ran.back(), "list");
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(Actions, UpdateCheckedGroupsAndFreeing) {
    int updates = 0;
    action->OnUpdate = [&](core::TObject*) {
        ++updates;
        action->SetEnabled(false);
    };
    label->SetAction(action);
    // InitiateAction runs OnUpdate once, which disables the action and, through the link, the
    // label.
    label->InitiateAction();
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(label->Enabled());

    auto* other = new TAction(form.get());
    other->SetActionList(list);
    action->SetGroupIndex(3);
    other->SetGroupIndex(3);
    action->SetChecked(true);
    other->SetChecked(true);
    // Both actions share group 3, so checking other unchecks action.
    EXPECT_FALSE(action->Checked());
    other->SetAutoCheck(true);
    other->Execute();
    // Unlike the plain toggle in menus, executing a grouped AutoCheck action does not uncheck it.
    EXPECT_TRUE(other->Checked()) << "a grouped auto-check action stays checked";
    EXPECT_EQ(list->ActionCount(), 2);
    EXPECT_EQ(other->Index(), 1);

    // Freeing the action unlinks the control and leaves the list.
    core::TComponent::Free(action);
    EXPECT_EQ(label->Action(), nullptr);
    EXPECT_EQ(list->ActionCount(), 1);
    // After action is freed, other moves to index 0 as the list's only action.
    EXPECT_EQ(list->Actions(0), other);
}

TEST_F(Actions, ImagesOfTheListAreFoundThroughTheAction) {
    auto* images = new TImageList(16, 16, form.get());
    EXPECT_EQ(action->Images(), nullptr);
    list->SetImages(images);
    EXPECT_EQ(action->Images(), images);
    core::TComponent::Free(images);
    // Freeing the image list clears the action list's reference to it.
    EXPECT_EQ(list->Images(), nullptr);
}

namespace {

// A borderless form at (200, 150) holds the label at client (20, 30), size 40 by 20, so client
// point (25, 35) lands on the label. AutoSize is off to keep that size, and the form is activated
// before each test.
struct MouseFixture : ::testing::Test {
    void SetUp() override {
        form.reset(NewForm<TForm>(nullptr));
        form->SetBorderStyle(bsNone);
        form->SetBounds(200, 150, 200, 120);
        label->SetParent(form.get());
        label->SetAutoSize(false);
        label->SetBounds(20, 30, 40, 20);
        form->Show();
        QApplication::setActiveWindow(form->Widget());
        ASSERT_TRUE(guitest::WaitFor([&] { return form->Active(); }));
    }
    core::ComponentPtr<TForm> form;
    TLabel* label = new TLabel(nullptr);
};

}  // namespace

using Mouse = MouseFixture;

TEST_F(Mouse, CaptureIsReportedAsTheWindowHoldingIt) {
    EXPECT_EQ(GetCapture(), nullptr);
    // SetCapture returns the window that held the capture before, which is none.
    EXPECT_EQ(SetCapture(form->Handle()), nullptr);
    EXPECT_EQ(GetCapture(), form->Handle());
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);

    // A graphic control pressed captures through its parent's window.
    HWND during = nullptr;
    label->OnMouseDown = [&](core::TObject*, TMouseButton, TShiftState, int, int) { during = GetCapture(); };
    // (25, 35) falls inside the label's 20..59 by 30..49 area, so the press reaches the label.
    QTest::mousePress(form->Widget(), Qt::LeftButton, {}, QPoint(25, 35));
    EXPECT_EQ(during, form->Handle());
    EXPECT_TRUE(label->MouseCapture());
    QTest::mouseRelease(form->Widget(), Qt::LeftButton, {}, QPoint(25, 35));
    // Releasing the button ends the capture.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Mouse, FindDragTargetGivesTheControlUnderAScreenPoint) {
    const TPoint onLabel = label->ClientToScreen({5, 5});
    const TPoint onForm = form->ClientToScreen({150, 100});
    // FindWindowControl returns the windowed control under the point, which is the form rather
    // than the label.
    EXPECT_EQ(FindWindowControl(onLabel), form.get());
    EXPECT_EQ(FindDragTarget(onLabel, false), label);
    EXPECT_EQ(FindDragTarget(onForm, false), form.get());
    label->SetEnabled(false);
    EXPECT_EQ(FindDragTarget(onLabel, false), form.get());
    // A disabled label is passed over unless disabled controls are allowed.
    EXPECT_EQ(FindDragTarget(onLabel, true), label);
    const TPoint outside = form->ClientToScreen({-50, -50});
    // A point outside every form gives nullptr.
    EXPECT_EQ(FindDragTarget(outside, true), nullptr);

    SetCursorPos(onLabel.X, onLabel.Y);
    // Setting the cursor and reading it back gives the same screen point.
    EXPECT_EQ(GetCursorPos(), onLabel);
}

TEST(SystemMetrics, ScrollArrowsAndFrames) {
    EXPECT_EQ(GetSystemMetrics(SM_CXHSCROLL), 17);
    EXPECT_EQ(GetSystemMetrics(SM_CYHSCROLL), 17);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
    EXPECT_EQ(GetSystemMetrics(SM_CXFIXEDFRAME), 3);
    // An unknown metric index gives 0.
    EXPECT_EQ(GetSystemMetrics(999), 0);
}

TEST_F(Mouse, RightClickPopsTheControlsMenuOrItsParents) {
    TPopupMenu labelMenu(nullptr), formMenu(nullptr);
    std::vector<std::string> shown;
    labelMenu.OnPopup = [&](core::TObject*) { shown.push_back("label menu"); };
    formMenu.OnPopup = [&](core::TObject*) { shown.push_back("form menu"); };
    for (TPopupMenu* m : {&labelMenu, &formMenu}) AddItem(m->Items(), "Item");
    label->SetPopupMenu(&labelMenu);
    form->SetPopupMenu(&formMenu);

    QPoint where;
    guitest::WhenModalShows([&](QWidget* popup) {
        where = popup->pos();
        popup->close();
    });
    // The click at (25, 35) is on the label, so the label's menu opens at the screen point of the
    // click.
    QTest::mouseClick(form->Widget(), Qt::RightButton, {}, QPoint(25, 35));
    const TPoint expected = form->ClientToScreen({25, 35});
    EXPECT_EQ(where, QPoint(expected.X, expected.Y));
    EXPECT_EQ(labelMenu.PopupComponent(), label);

    // Without a menu of its own the label's right click reaches the form's.
    label->SetPopupMenu(nullptr);
    guitest::WhenModalShows([](QWidget* popup) { popup->close(); });
    QTest::mouseClick(form->Widget(), Qt::RightButton, {}, QPoint(25, 35));
    // Without a menu of its own, the label's right click opens the form's menu, with the form as
    // PopupComponent.
    EXPECT_EQ(formMenu.PopupComponent(), form.get());
    // AutoPopup off: nothing.
    formMenu.SetAutoPopup(false);
    // With AutoPopup off nothing opens, so no popup handler is registered first, and OnPopup adds
    // no third entry.
    QTest::mouseClick(form->Widget(), Qt::RightButton, {}, QPoint(25, 35));
    EXPECT_EQ(shown, (std::vector<std::string>{"label menu", "form menu"}));
    // Unhooks the form from formMenu, which goes out of scope at the end of the test body while
    // the fixture's form lives on.
    form->SetPopupMenu(nullptr);
}

TEST_F(Mouse, IdleTimeUpdatesTheActionsOfShowingForms) {
    auto* list = new TActionList(form.get());
    auto* linked = new TAction(form.get());
    auto* listed = new TAction(form.get());
    listed->SetActionList(list);
    int linkedUpdates = 0, listedUpdates = 0;
    linked->OnUpdate = [&](core::TObject*) {
        ++linkedUpdates;
        linked->SetCaption("updated");
    };
    listed->OnUpdate = [&](core::TObject*) { ++listedUpdates; };
    label->SetAction(linked);
    // Idle time is when the loop is about to wait for events.
    auto runLoop = [] {
        // A 30 ms nested loop gives the event loop points where it is about to wait, which is when
        // idle updates run.
        QEventLoop loop;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runLoop();
    EXPECT_GT(linkedUpdates, 0);
    EXPECT_GT(listedUpdates, 0);
    // The linked action's OnUpdate changed its caption, and the label follows through the link.
    EXPECT_EQ(label->Caption(), "updated");

    // A hidden form's actions rest.
    form->Hide();
    // One loop lets the hide settle. Only the loop after it is expected to bring no updates.
    runLoop();
    const int before = linkedUpdates;
    runLoop();
    EXPECT_EQ(linkedUpdates, before);
    // Unlinks the label before the locally captured counters go out of scope.
    label->SetAction(nullptr);
}
