// Style speed buttons: the state machine, groups, drop-down menus, hot
// tracking, accelerators, actions, and the faces they paint, pixel by pixel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "../gui/GuiTestSupport.h"
#include "platform/core/Exceptions.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Form.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ImageList.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Mouse.h"
#include "platform/gui/Screen.h"
#include "ui/SkinPainter.h"
#include "ui/VnButtons.h"

using namespace gui;
using namespace ui;

namespace {

// Every TEST_F gets a fresh borderless form at 100,100, 300 by 200. The form is created but not
// shown; tests that need a visible, active window call ShowAndActivate first.
struct ButtonFixture : ::testing::Test {
    void SetUp() override {
        form.reset(NewForm<TForm>(nullptr));
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 300, 200);
    }
    // Activation through the toolkit does not take effect at once, so this polls until the form
    // reports Active before real mouse or key input is sent to it.
    void ShowAndActivate() {
        form->Show();
        QApplication::setActiveWindow(form->Widget());
        ASSERT_TRUE(guitest::WaitFor([&] { return form->Active(); }));
    }
    core::ComponentPtr<TForm> form;
};

// These helpers deliver messages synchronously through Perform, not through the toolkit's event
// queue. MAKELPARAM packs x into the low word and y into the high word, in the button's own client
// coordinates. Move carries MK_LBUTTON to mean the button is still held, and Release carries no
// flags.
void Press(TControl& c, int x, int y) { c.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
void Move(TControl& c, int x, int y) { c.Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)); }
void Release(TControl& c, int x, int y) { c.Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
// A press and release at the same point with no move between them, so the release lands inside
// whenever the press did.
void ClickAt(TControl& c, int x, int y) {
    Press(c, x, y);
    Release(c, x, y);
}

// The caller owns the returned bitmap. Tests use it as a glyph, as an image list source and as the
// background for painted faces.
std::unique_ptr<TBitmap> Filled(int w, int h, TColor colour) {
    auto b = std::make_unique<TBitmap>();
    b->SetSize(w, h);
    b->Canvas()->Brush()->SetColor(colour);
    b->Canvas()->FillRect(Rect(0, 0, w, h));
    return b;
}

//! The button painted by its parent onto a background (the button at 0, 0).
std::unique_ptr<TBitmap> Painted(TGraphicControl& button, TColor background = clLime) {
    // Pixels the button leaves untouched keep the background colour, so clLime in an expectation
    // means the button did not paint there.
    auto b = Filled(button.Width(), button.Height(), background);
    button.PaintOn(*b->Canvas());
    return b;
}

// Returns -1 when the sizes differ and otherwise counts the mismatched pixels, so 0 means
// identical. The ASSERT_GT(..., 0) checks below therefore also fail on a size mismatch.
int DifferentPixels(TBitmap& a, TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
    int n = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.PixelColor(x, y) != b.PixelColor(x, y)) ++n;
    return n;
}

// System colour constants such as clBtnShadow must be resolved to RGB before they can be compared
// with what PixelColor returns.
TColor Sys(TColor c) { return ColorToRGB(c); }

}  // namespace

using SpeedButtons = ButtonFixture;

// Checks the constructor defaults, then the clamping and side effects of several setters.
TEST_F(SpeedButtons, NewButtonDefaultsAndPropertyRules) {
    auto* b = new TVnSpeedButton(form.get());
    EXPECT_EQ(b->Parent(), form.get()) << "a windowed owner becomes the parent";
    EXPECT_EQ(b->Width(), 23);
    EXPECT_EQ(b->Height(), 22);
    EXPECT_TRUE(b->Transparent());
    EXPECT_FALSE(b->Flat());
    EXPECT_EQ(b->Margin(), -1);
    EXPECT_EQ(b->Spacing(), 4);
    EXPECT_EQ(b->Alignment(), taCenter);
    EXPECT_EQ(b->Layout(), blGlyphLeft);
    EXPECT_EQ(b->NumGlyphs(), 1);
    EXPECT_EQ(b->StyleKind(), skNormal);
    EXPECT_TRUE(b->StyleGlyph()->Empty());
    EXPECT_TRUE(b->ParentFont());
    EXPECT_TRUE(b->ParentColor());
    EXPECT_FALSE(b->ControlStyle().Contains(csOpaque));

    // The test expects counts above 4 to be stored as 4, and margins below -1 to be stored as -1.
    b->SetNumGlyphs(7);
    EXPECT_EQ(b->NumGlyphs(), 4);
    b->SetMargin(-2);
    EXPECT_EQ(b->Margin(), -1);
    b->SetMargin(3);
    EXPECT_EQ(b->Margin(), 3);
    // csOpaque tracks Transparent: it is absent by default and appears once the button is made
    // opaque.
    b->SetTransparent(false);
    EXPECT_TRUE(b->ControlStyle().Contains(csOpaque));
    // With GroupIndex 0 SetDown is ignored, so the button stays up.
    b->SetDown(true);
    EXPECT_FALSE(b->Down()) << "no group, no latching";
    EXPECT_EQ(b->ButtonState(), bsUp);

    // With no owner there is no parent and nothing frees the button, so it is freed explicitly.
    auto* owned = new TVnSpeedButton(nullptr);
    EXPECT_EQ(owned->Parent(), nullptr);
    core::TComponent::Free(owned);
}

// Table-driven. Each row gets a fresh button and runs its steps, checking ButtonState after every
// step. At the end it checks the click count, Down, and that tracking has stopped.
TEST_F(SpeedButtons, StateMachineFollowsTheMouse) {
    struct Step {
        // Coordinates are in the button's client space. The default button is 23 by 22, so x 30 or
        // 40 is outside and y 21 is the last row.
        char what;  // D: left down, U: left up, M: move, R: right down and up
        int x, y;
        TButtonState after;
    };
    struct Row {
        const char* name;
        int group;
        bool allowAllUp;
        std::vector<Step> steps;
        int clicks;
        bool down;
    };
    // Grouped row traced: D gives bsDown, U inside gives bsExclusive and click 1, and D on a
    // latched button stays bsExclusive. Moving out does not unlatch it, and U back inside gives
    // click 2. Down ends true.
    const std::vector<Row> rows = {
        {"press, drag out and back, release inside",
         0,
         false,
         {{'D', 5, 5, bsDown}, {'M', 30, 5, bsUp}, {'M', 5, 21, bsDown}, {'U', 5, 5, bsUp}},
         1,
         false},
        {"release outside fires nothing", 0, false, {{'D', 5, 5, bsDown}, {'U', 40, 5, bsUp}}, 0, false},
        // The row just below still presses, but a release there is not on the face: no click.
        {"the row just below counts as inside",
         0,
         false,
         {{'D', 5, 5, bsDown}, {'M', 30, 5, bsUp}, {'M', 5, 22, bsDown}, {'U', 5, 22, bsUp}},
         0,
         false},
        {"the right button does not press", 0, false, {{'R', 5, 5, bsUp}}, 0, false},
        {"a grouped button latches and stays latched",
         1,
         false,
         {{'D', 5, 5, bsDown},
          {'U', 5, 5, bsExclusive},
          {'D', 5, 5, bsExclusive},
          {'M', 40, 5, bsExclusive},
          {'U', 5, 5, bsExclusive}},
         2,
         true},
        {"a grouped release outside latches nothing",
         1,
         false,
         {{'D', 5, 5, bsDown}, {'M', 40, 5, bsUp}, {'U', 40, 5, bsUp}},
         0,
         false},
        {"AllowAllUp lets the second click release",
         1,
         true,
         {{'D', 5, 5, bsDown}, {'U', 5, 5, bsExclusive}, {'D', 5, 5, bsExclusive}, {'U', 5, 5, bsUp}},
         2,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* b = new TVnSpeedButton(form.get());
        b->SetGroupIndex(row.group);
        b->SetAllowAllUp(row.allowAllUp);
        int clicks = 0;
        // The lambda captures clicks by reference. This is sound because the button is freed at
        // the end of the same iteration.
        b->OnClick = [&](core::TObject*) { ++clicks; };
        for (const Step& s : row.steps) {
            switch (s.what) {
            case 'D':
                Press(*b, s.x, s.y);
                break;
            case 'U':
                Release(*b, s.x, s.y);
                break;
            case 'M':
                Move(*b, s.x, s.y);
                break;
            case 'R':
                // The right-button down and up pair is sent directly, because the helpers only
                // send left-button messages.
                b->Perform(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(s.x, s.y));
                b->Perform(WM_RBUTTONUP, 0, MAKELPARAM(s.x, s.y));
                break;
            }
            EXPECT_EQ(b->ButtonState(), s.after) << "after " << s.what << " " << s.x << "," << s.y;
        }
        EXPECT_EQ(clicks, row.clicks);
        EXPECT_EQ(b->Down(), row.down);
        // Tracking must end in every row, including rows whose release falls outside the button.
        EXPECT_FALSE(b->Tracking());
        core::TComponent::Free(b);
    }
}

// ButtonState becomes bsDisabled only when the button is painted, which is why Painted is called
// before each state check.
TEST_F(SpeedButtons, DisabledStateIsTakenAtPaintAndLeftWhenEnabledAgain) {
    auto* b = new TVnSpeedButton(form.get());
    b->SetGroupIndex(1);
    b->SetDown(true);
    b->SetEnabled(false);
    Painted(*b);
    EXPECT_EQ(b->ButtonState(), bsDisabled);
    int clicks = 0;
    b->OnClick = [&](core::TObject*) { ++clicks; };
    // A disabled button ignores the click and does not start tracking.
    ClickAt(*b, 5, 5);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(b->Tracking());
    b->SetEnabled(true);
    Painted(*b);
    // Re-enabling and repainting restores bsExclusive, because Down was kept while the button was
    // disabled.
    EXPECT_EQ(b->ButtonState(), bsExclusive) << "a latched button comes back latched";

    // A double click reaches OnDblClick only on a latched button.
    int doubles = 0;
    b->OnDblClick = [&](core::TObject*) { ++doubles; };
    // The release that follows ends the tracking that the double-click message may have started.
    b->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    Release(*b, 5, 5);
    EXPECT_EQ(doubles, 1);
    // AllowAllUp is needed here: without it SetDown(false) on a latched button is ignored (see
    // GroupsLatchOneButtonAtATime), and the button would stay latched.
    b->SetAllowAllUp(true);
    b->SetDown(false);
    b->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(doubles, 1);
}

// Three buttons 30 pixels apart share group 1. A fourth button in group 2 shows that latching is
// scoped to one group index.
TEST_F(SpeedButtons, GroupsLatchOneButtonAtATime) {
    std::vector<TVnSpeedButton*> b;
    for (int i = 0; i < 3; ++i) {
        b.push_back(new TVnSpeedButton(form.get()));
        b[i]->SetLeft(30 * i);
        b[i]->SetGroupIndex(1);
    }
    auto* other = new TVnSpeedButton(form.get());
    other->SetGroupIndex(2);
    other->SetDown(true);

    b[0]->SetDown(true);
    // Clicking b[1] latches it and unlatches b[0], which also drops back to bsUp.
    ClickAt(*b[1], 5, 5);
    EXPECT_FALSE(b[0]->Down());
    EXPECT_EQ(b[0]->ButtonState(), bsUp);
    EXPECT_TRUE(b[1]->Down());
    EXPECT_TRUE(other->Down()) << "another group is left alone";

    ClickAt(*b[1], 5, 5);
    EXPECT_TRUE(b[1]->Down()) << "without AllowAllUp the latched button stays down";
    // Without AllowAllUp, neither a click nor SetDown(false) releases the only latched button in
    // its group.
    b[1]->SetDown(false);
    EXPECT_TRUE(b[1]->Down());

    // AllowAllUp spreads through the group.
    b[2]->SetAllowAllUp(true);
    // The flag set on b[2] is copied to every button with the same group index and to no other
    // button.
    EXPECT_TRUE(b[0]->AllowAllUp());
    EXPECT_TRUE(b[1]->AllowAllUp());
    EXPECT_FALSE(other->AllowAllUp());
    // With AllowAllUp, clicking the latched b[1] releases it, so no button in the group is down.
    ClickAt(*b[1], 5, 5);
    for (auto* button : b) EXPECT_FALSE(button->Down());
}

// A 60-wide split button at 10,20 with a one-item menu. The arrow part opens the menu, and the
// face part fires OnClick.
TEST_F(SpeedButtons, SplitButtonPopsTheMenuFromItsArrowAndClicksFromItsFace) {
    auto* b = new TVnSpeedButton(form.get());
    b->SetBounds(10, 20, 60, 22);
    b->SetDropdownButton(true);
    auto* menu = new TPopupMenu(form.get());
    auto* item = new TMenuItem(form.get());
    item->SetCaption("Item");
    menu->Items()->Add(item);
    b->SetDropDownMenu(menu);

    std::vector<std::string> events;
    b->OnClick = [&](core::TObject*) { events.push_back("click"); };
    item->OnClick = [&](core::TObject*) { events.push_back("item"); };
    TButtonState stateWhileOpen = bsUp;
    menu->OnPopup = [&](core::TObject*) {
        events.push_back("popup");
        stateWhileOpen = b->ButtonState();
    };
    QPoint where;
    // Runs once the popup is shown. It records where the popup appeared, then triggers the first
    // action. That closes the menu and fires the item's OnClick.
    guitest::WhenModalShows([&](QWidget* popup) {
        where = popup->pos();
        qobject_cast<QMenu*>(popup)->actions().first()->trigger();
    });
    // A point 3 pixels right of (button width minus the horizontal scroll-bar metric). The test
    // treats this point as inside the arrow part.
    const int arrowX = 60 - GetSystemMetrics(SM_CXHSCROLL) + 3;
    ClickAt(*b, arrowX, 5);
    EXPECT_EQ(events, (std::vector<std::string>{"popup", "item"}));
    // The button shows as pressed while its menu is open and returns to up once the menu closes.
    // The button's own OnClick is not fired.
    EXPECT_EQ(stateWhileOpen, bsDown);
    EXPECT_EQ(b->ButtonState(), bsUp);
    EXPECT_EQ(menu->PopupComponent(), b);
    // The expected position is the screen point of the button's bottom-left corner.
    const TPoint under = b->ClientToScreen({0, b->Height()});
    EXPECT_EQ(where, QPoint(under.X, under.Y)) << "under the button's left edge";

    events.clear();
    ClickAt(*b, 5, 5);
    EXPECT_EQ(events, (std::vector<std::string>{"click"}));

    // Without DropdownButton the whole button clicks, then opens the menu.
    events.clear();
    b->SetDropdownButton(false);
    // Closes the popup without choosing, so only the button's own click and the popup event are
    // recorded.
    guitest::WhenModalShows([](QWidget* popup) { popup->close(); });
    ClickAt(*b, arrowX, 5);
    // The order matters: OnClick fires first, then the menu pops up.
    EXPECT_EQ(events, (std::vector<std::string>{"click", "popup"}));

    // Freeing the menu clears the reference; a split button without a menu
    // ignores its arrow part.
    core::TComponent::Free(menu);
    // Freeing the menu leaves no dangling reference in the button.
    EXPECT_EQ(b->DropDownMenu(), nullptr);
    b->SetDropdownButton(true);
    events.clear();
    ClickAt(*b, arrowX, 5);
    ClickAt(*b, 5, 5);
    // The arrow-part click produces nothing, and the face click still fires OnClick.
    EXPECT_EQ(events, (std::vector<std::string>{"click"}));
}

// OnMouseEnter and OnMouseLeave fire on every CM_MOUSEENTER and CM_MOUSELEAVE. Hot is set only
// when the button is enabled, no window holds the mouse capture, and DragMode is not dmAutomatic.
TEST_F(SpeedButtons, EnterAndLeaveFireEveryTimeAndSetHotOnlyWhenAllowed) {
    auto* b = new TVnSpeedButton(form.get());
    int enters = 0, leaves = 0;
    b->OnMouseEnter = [&](core::TObject* s) { enters += s == b; };
    b->OnMouseLeave = [&](core::TObject* s) { leaves += s == b; };
    b->Perform(CM_MOUSEENTER);
    EXPECT_TRUE(b->Hot());
    b->Perform(CM_MOUSELEAVE);
    EXPECT_FALSE(b->Hot());
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 1);

    b->SetEnabled(false);
    b->Perform(CM_MOUSEENTER);
    EXPECT_FALSE(b->Hot());
    b->Perform(CM_MOUSELEAVE);
    EXPECT_EQ(enters, 2);
    EXPECT_EQ(leaves, 2);
    b->SetEnabled(true);

    // While some window holds the capture the button does not light up.
    SetCapture(form->Handle());
    b->Perform(CM_MOUSEENTER);
    EXPECT_FALSE(b->Hot());
    ReleaseCapture();
    b->SetDragMode(dmAutomatic);
    b->Perform(CM_MOUSEENTER);
    EXPECT_FALSE(b->Hot());
    EXPECT_EQ(enters, 4);
}

// Uses real toolkit mouse input on the form. The button sits at 10,10, so form point 18,18 is
// button point 8,8, the same spot passed to ClientToScreen.
TEST_F(SpeedButtons, FlatButtonStaysHotAfterAClickWithTheCursorOverIt) {
    auto* b = new TVnSpeedButton(form.get());
    b->SetBounds(10, 10, 23, 22);
    b->SetFlat(true);
    ShowAndActivate();
    int enters = 0, leaves = 0, clicks = 0;
    b->OnMouseEnter = [&](core::TObject*) { ++enters; };
    b->OnMouseLeave = [&](core::TObject*) { ++leaves; };
    b->OnClick = [&](core::TObject*) { ++clicks; };
    // Start away from the button: the toolkit drops a move to the point the
    // pointer already stands on, which an earlier test may have left there.
    QTest::mouseMove(form->Widget(), QPoint(200, 150));
    const TPoint over = b->ClientToScreen({8, 8});
    // The system cursor is also moved over the button, so that a hot-state check after the click
    // finds the pointer still there.
    SetCursorPos(over.X, over.Y);
    QTest::mouseMove(form->Widget(), QPoint(18, 18));
    EXPECT_EQ(enters, 1);
    EXPECT_TRUE(b->Hot());
    // After the click the button is re-evaluated: a second OnMouseEnter fires with no OnMouseLeave
    // in between, and Hot stays set.
    QTest::mouseClick(form->Widget(), Qt::LeftButton, {}, QPoint(18, 18));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(b->Hot());
    EXPECT_EQ(enters, 2) << "re-evaluated after the click";
    EXPECT_EQ(leaves, 0);

    // The same form point 200,150 is used for the cursor position and the toolkit move, so both
    // agree that the pointer has left.
    const TPoint away = form->ClientToScreen({200, 150});
    SetCursorPos(away.X, away.Y);
    QTest::mouseMove(form->Widget(), QPoint(200, 150));
    EXPECT_FALSE(b->Hot());
    EXPECT_EQ(leaves, 1);
}

// The & before O marks O as the accelerator. CM_DIALOGCHAR with AltMask returns 1 when the button
// handles the key and 0 otherwise.
TEST_F(SpeedButtons, AcceleratorClicksOrOpensTheMenu) {
    auto* b = new TVnSpeedButton(form.get());
    b->SetCaption("确定(&O)");
    int clicks = 0;
    b->OnClick = [&](core::TObject*) { ++clicks; };
    // While the form is hidden the accelerator is not handled.
    EXPECT_EQ(form->Perform(CM_DIALOGCHAR, 'O', AltMask), 0) << "not while the form is hidden";
    ShowAndActivate();
    EXPECT_EQ(form->Perform(CM_DIALOGCHAR, 'X', AltMask), 0);
    // Matching is case-insensitive: a lowercase o triggers the accelerator.
    EXPECT_EQ(form->Perform(CM_DIALOGCHAR, 'o', AltMask), 1);
    EXPECT_EQ(clicks, 1);
    // The same accelerator also works through a real Alt+O key press from the toolkit.
    QTest::keyClick(form->Widget(), Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(clicks, 2);
    b->SetEnabled(false);
    EXPECT_EQ(form->Perform(CM_DIALOGCHAR, 'O', AltMask), 0);
    b->SetEnabled(true);

    auto* menu = new TPopupMenu(form.get());
    auto* item = new TMenuItem(form.get());
    item->SetCaption("x");
    menu->Items()->Add(item);
    b->SetDropDownMenu(menu);
    bool popped = false;
    menu->OnPopup = [&](core::TObject*) { popped = true; };
    // The popup is closed as soon as it shows, so the modal menu loop returns and the test can
    // continue.
    guitest::WhenModalShows([](QWidget* popup) { popup->close(); });
    // With a drop-down menu set, the accelerator is still handled but only opens the menu; the
    // click count stays at 2.
    EXPECT_EQ(form->Perform(CM_DIALOGCHAR, 'O', AltMask), 1);
    EXPECT_TRUE(popped);
    EXPECT_EQ(clicks, 2) << "with a menu the accelerator only opens it";
}

TEST_F(SpeedButtons, ActionDrivesCaptionEnabledCheckedAndGivesItsImage) {
    // The picture is red with an olive 8 by 8 top-left quarter. Adding it with olive as the mask
    // colour makes that quarter transparent.
    auto* images = new TImageList(16, 16, form.get());
    auto picture = Filled(16, 16, clRed);
    picture->Canvas()->Brush()->SetColor(clOlive);
    picture->Canvas()->FillRect(Rect(0, 0, 8, 8));
    images->AddMasked(*picture, clOlive);
    auto* list = new TActionList(form.get());
    list->SetImages(images);
    auto* action = new TAction(form.get());
    action->SetActionList(list);
    action->SetCaption("保存(&S)");
    action->SetImageIndex(0);
    int executed = 0;
    action->OnExecute = [&](core::TObject*) { ++executed; };

    auto* b = new TVnSpeedButton(form.get());
    // GroupIndex lets Checked latch the button, and AllowAllUp lets SetChecked(false) unlatch it
    // again.
    b->SetGroupIndex(1);
    b->SetAllowAllUp(true);
    b->SetAction(action);
    EXPECT_EQ(b->Caption(), "保存(&S)");
    ASSERT_EQ(b->Glyph()->Width(), 16);
    ASSERT_EQ(b->Glyph()->Height(), 16);
    // Point 2,2 lies in the masked quarter, and 12,12 lies in the red area.
    EXPECT_EQ(b->Glyph()->PixelColor(2, 2), clFuchsia) << "masked pixels show the fuchsia background";
    EXPECT_EQ(b->Glyph()->PixelColor(12, 12), clRed);

    action->SetChecked(true);
    EXPECT_TRUE(b->Down());
    action->SetChecked(false);
    EXPECT_FALSE(b->Down());
    action->SetEnabled(false);
    EXPECT_FALSE(b->Enabled());
    action->SetEnabled(true);
    action->SetCaption("另存(&A)");
    EXPECT_EQ(b->Caption(), "另存(&A)");

    // Clicking a button linked to an action runs the action's OnExecute.
    ClickAt(*b, 5, 5);
    EXPECT_EQ(executed, 1);

    // A button with a glyph of its own keeps it.
    auto* withGlyph = new TVnSpeedButton(form.get());
    auto own = Filled(10, 10, clBlue);
    // The button's own glyph is assigned before the action is linked, and the action's image does
    // not replace it.
    withGlyph->SetGlyph(own.get());
    withGlyph->SetAction(action);
    EXPECT_EQ(withGlyph->Glyph()->Width(), 10);
    EXPECT_EQ(withGlyph->Glyph()->PixelColor(2, 2), clBlue);
}

// --- faces ---------------------------------------------------------------------------

TEST_F(SpeedButtons, StyleFacesShowTheFrameOfEachState) {
    // Draws the expected faces for frames 0 to 3 of the skin, on the same size and background the
    // buttons use.
    TBitmap skin;
    skin.LoadFromResourceName("XP_BLUE");
    std::vector<std::unique_ptr<TBitmap>> expected;
    for (int frame = 0; frame < 4; ++frame) {
        expected.push_back(Filled(40, 25, clLime));
        DrawStyleGlyph(*expected.back()->Canvas(), Rect(0, 0, 40, 25), skin, static_cast<std::uint16_t>(frame), -1);
    }
    // The four frames must differ from each other pairwise, so an exact match below identifies
    // exactly one frame.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) ASSERT_GT(DifferentPixels(*expected[i], *expected[j]), 0) << i << " vs " << j;

    struct Row {
        const char* name;
        std::function<void(TVnSpeedButton&)> setup;
        int frame;
    };
    // The expected mapping is: up, latched, flat and opaque use frame 0; pressed uses frame 1,
    // even while hot; disabled uses frame 2; hot uses frame 3, even when latched, or disabled
    // after entering.
    const std::vector<Row> rows = {
        {"up", [](TVnSpeedButton&) {}, 0},
        {"hot", [](TVnSpeedButton& b) { b.Perform(CM_MOUSEENTER); }, 3},
        {"pressed", [](TVnSpeedButton& b) { Press(b, 5, 5); }, 1},
        {"pressed while hot",
         [](TVnSpeedButton& b) {
             b.Perform(CM_MOUSEENTER);
             Press(b, 5, 5);
         },
         1},
        {"disabled", [](TVnSpeedButton& b) { b.SetEnabled(false); }, 2},
        {"disabled while still hot",
         [](TVnSpeedButton& b) {
             b.Perform(CM_MOUSEENTER);
             b.SetEnabled(false);
         },
         3},
        {"latched",
         [](TVnSpeedButton& b) {
             b.SetGroupIndex(1);
             b.SetDown(true);
         },
         0},
        {"latched and hot",
         [](TVnSpeedButton& b) {
             b.SetGroupIndex(1);
             b.SetDown(true);
             b.Perform(CM_MOUSEENTER);
         },
         3},
        {"flat and opaque change nothing",
         [](TVnSpeedButton& b) {
             b.SetFlat(true);
             b.SetTransparent(false);
         },
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* b = new TVnSpeedButton(form.get());
        // The bounds match the 40 by 25 expected bitmaps, because DifferentPixels returns -1 when
        // the sizes differ.
        b->SetBounds(0, 0, 40, 25);
        b->SetStyleKind(skBlue);
        row.setup(*b);
        EXPECT_EQ(DifferentPixels(*Painted(*b), *expected[static_cast<std::size_t>(row.frame)]), 0);
        core::TComponent::Free(b);
    }
}

TEST_F(SpeedButtons, StyleKindLoadsAssignsAndClearsTheStyleGlyph) {
    auto* b = new TVnSpeedButton(form.get());
    // Built-in kinds load their strip from resources and do not report the style glyph as stored.
    b->SetStyleKind(skBlue);
    EXPECT_EQ(b->StyleGlyph()->Width(), 90);
    EXPECT_EQ(b->StyleKind(), skBlue);
    EXPECT_FALSE(b->IsStyleGlyphStored());
    b->SetStyleKind(skDarkblack);
    EXPECT_EQ(b->StyleGlyph()->Width(), 275);

    TBitmap caption;
    caption.LoadFromResourceName("CAPTION_CLOSE");
    // Assigning a strip directly switches the kind to skCustom, and from then on the glyph reports
    // itself as stored.
    b->SetStyleGlyph(&caption);
    EXPECT_EQ(b->StyleKind(), skCustom);
    EXPECT_TRUE(b->IsStyleGlyphStored());
    EXPECT_EQ(b->StyleGlyph()->Width(), 100);

    // skNormal empties the style glyph, and the button paints the plain frame again.
    b->SetStyleKind(skNormal);
    EXPECT_TRUE(b->StyleGlyph()->Empty());
    EXPECT_EQ(b->StyleKind(), skNormal);
    // Back to the plain raised frame.
    auto face = Painted(*b);
    // On the default 23 by 22 button, the top-left corner is highlight and the bottom-right corner
    // 22,21 is shadow.
    EXPECT_EQ(face->PixelColor(0, 0), Sys(clBtnHighlight));
    EXPECT_EQ(face->PixelColor(22, 21), Sys(clBtnShadow));
}

// Each row sets up a fresh default-size 23 by 22 button, paints it on lime, and checks selected
// pixels. Lime means unpainted, since buttons are transparent unless the row changes that.
TEST_F(SpeedButtons, PlainFramesForEachStateOnPixels) {
    struct Row {
        const char* name;
        std::function<void(TVnSpeedButton&)> setup;
        std::vector<std::pair<TPoint, TColor>> pixels;
    };
    const TColor hi = Sys(clBtnHighlight), sh = Sys(clBtnShadow), fr = Sys(clWindowFrame);
    const std::vector<Row> rows = {
        {"raised",
         [](TVnSpeedButton&) {},
         {{{0, 0}, hi}, {{0, 20}, hi}, {{22, 0}, sh}, {{22, 21}, sh}, {{5, 5}, clLime}}},
        {"sunken while pressed",
         [](TVnSpeedButton& b) { Press(b, 5, 5); },
         {{{0, 0}, sh}, {{22, 21}, hi}, {{5, 5}, clLime}}},
        {"opaque fills with the colour",
         [](TVnSpeedButton& b) {
             b.SetTransparent(false);
             b.SetColor(clRed);
         },
         {{{0, 0}, hi}, {{5, 5}, clRed}}},
        {"flat", [](TVnSpeedButton& b) { b.SetFlat(true); }, {{{0, 0}, fr}, {{22, 21}, fr}, {{1, 1}, clLime}}},
        {"flat pressed draws a second ring",
         [](TVnSpeedButton& b) {
             b.SetFlat(true);
             Press(b, 5, 5);
         },
         {{{0, 0}, fr}, {{1, 1}, fr}, {{21, 20}, fr}, {{2, 2}, clLime}}},
        {"flat disabled",
         [](TVnSpeedButton& b) {
             b.SetFlat(true);
             b.SetEnabled(false);
         },
         {{{0, 0}, sh}, {{1, 1}, clLime}}},
        {"flat latched and hot shows no dither",
         [](TVnSpeedButton& b) {
             b.SetFlat(true);
             b.SetGroupIndex(1);
             b.SetDown(true);
             b.Perform(CM_MOUSEENTER);
         },
         {{{0, 0}, fr}, {{5, 5}, clLime}, {{6, 5}, clLime}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* b = new TVnSpeedButton(form.get());
        row.setup(*b);
        auto face = Painted(*b);
        for (const auto& [p, colour] : row.pixels)
            EXPECT_EQ(face->PixelColor(p.X, p.Y), colour) << "at " << p.X << "," << p.Y;
        core::TComponent::Free(b);
    }

    // Latched: sunken, with the face dithered in button face and highlight.
    auto* b = new TVnSpeedButton(form.get());
    b->SetGroupIndex(1);
    b->SetDown(true);
    auto face = Painted(*b);
    EXPECT_EQ(face->PixelColor(0, 0), sh);
    // The dither is a checkerboard. Pixels 5,5 and 6,5 hold button face and highlight in either
    // order, and 6,6 repeats the colour of 5,5.
    const TColor a = face->PixelColor(5, 5), c = face->PixelColor(6, 5);
    EXPECT_NE(a, c);
    EXPECT_TRUE((a == Sys(clBtnFace) && c == hi) || (a == hi && c == Sys(clBtnFace)));
    EXPECT_EQ(face->PixelColor(6, 6), a);
}

TEST_F(SpeedButtons, DropDownArrowsSitInTheArrowPartOrAtTheRightOfTheButton) {
    auto* b = new TVnSpeedButton(form.get());
    b->SetBounds(0, 0, 60, 22);
    b->SetDropdownButton(true);
    const TColor fr = Sys(clWindowFrame);
    // Arrow part 44..59 (16 wide, narrower than the metric): x = (16 - 8) / 2 + 44 + 1, y = (22 - 4) / 2.
    auto face = Painted(*b);
    // Traced from the formula above: x = 4 + 44 + 1 = 49 and y = 9. The top row runs from 49 to 55
    // and narrows to the tip at 52,12, with lime at 48,9 and at 52,13 below the tip.
    EXPECT_EQ(face->PixelColor(49, 9), fr);
    EXPECT_EQ(face->PixelColor(55, 9), fr);
    EXPECT_EQ(face->PixelColor(52, 12), fr);
    EXPECT_EQ(face->PixelColor(52, 13), clLime);
    EXPECT_EQ(face->PixelColor(48, 9), clLime);
    EXPECT_EQ(face->PixelColor(44, 5), Sys(clBtnHighlight)) << "the arrow part has its own frame";
    EXPECT_EQ(face->PixelColor(42, 5), Sys(clBtnShadow)) << "the face part ends before it";

    // Pressed: one pixel right and down.
    Press(*b, 5, 5);
    face = Painted(*b);
    EXPECT_EQ(face->PixelColor(50, 10), fr);
    EXPECT_EQ(face->PixelColor(49, 9), clLime);
    // Releasing at 40,40, outside the button, ends tracking without firing a click.
    Release(*b, 40, 40);

    // Disabled: grey, with a white copy one pixel right and down.
    b->SetEnabled(false);
    face = Painted(*b);
    EXPECT_EQ(face->PixelColor(49, 9), clGray);
    // The white copy of the top row's right end, 55,9, appears one pixel right and down at 56,10.
    EXPECT_EQ(face->PixelColor(56, 10), clWhite);

    // A menu on the whole button: the arrow at the right, x = 60 - 17 + 3.
    b->SetEnabled(true);
    b->SetDropdownButton(false);
    // The menu lives on the stack with no owner. The button's reference is cleared at the end of
    // the test, before the menu goes out of scope.
    TPopupMenu menu(nullptr);
    b->SetDropDownMenu(&menu);
    face = Painted(*b);
    // The arrow now starts at x 46 with its tip at 49,12, the same shape as before but shifted
    // left.
    EXPECT_EQ(face->PixelColor(46, 9), fr);
    EXPECT_EQ(face->PixelColor(52, 9), fr);
    EXPECT_EQ(face->PixelColor(49, 12), fr);
    b->SetDropDownMenu(nullptr);
}

TEST_F(SpeedButtons, CaptionWithoutGlyphFollowsTheAlignment) {
    auto* b = new TVnSpeedButton(form.get());
    b->SetBounds(0, 0, 120, 22);
    b->SetCaption("WWW");
    b->Font()->SetColor(clBlack);
    // Paints on white and returns the first column from 1 to 118 that has ink in rows 2 to 19.
    // Rows outside that range are skipped so the frame is not counted. Returns -1 when no ink is
    // found.
    auto leftmostInk = [&] {
        auto face = Painted(*b, clWhite);
        for (int x = 1; x < 119; ++x)
            for (int y = 2; y < 20; ++y)
                if (face->PixelColor(x, y) != clWhite) return x;
        return -1;
    };
    b->SetAlignment(taLeftJustify);
    const int left = leftmostInk();
    b->SetAlignment(taCenter);
    const int centre = leftmostInk();
    b->SetAlignment(taRightJustify);
    const int right = leftmostInk();
    EXPECT_GE(left, 4);
    EXPECT_LE(left, 6) << "4 pixels in from the side";
    // The gaps of more than 20 pixels keep the test from depending on exact text metrics, which
    // vary with the font.
    EXPECT_GT(centre, left + 20);
    EXPECT_GT(right, centre + 20);
    // Right-to-left alignment mirrors a left-justified caption.
    b->SetAlignment(taLeftJustify);
    b->SetBiDiMode(bdRightToLeft);
    // With right-to-left reading, a left-justified caption lands exactly where the right-justified
    // one did.
    EXPECT_EQ(leftmostInk(), right);
}

TEST_F(SpeedButtons, LoadingAndEnablingBuildTheGlyphImageAhead) {
    auto* b = new TVnSpeedButton(form.get());
    auto glyph = Filled(16, 16, clNavy);
    b->SetGlyph(glyph.get());
    // Setting a glyph does not build the image list; it is built on first use.
    EXPECT_EQ(b->ButtonGlyph()->GlyphList(), nullptr) << "images are built on first use";
    // Calling Loaded builds the normal image ahead of painting.
    b->Loaded();
    ASSERT_NE(b->ButtonGlyph()->GlyphList(), nullptr);
    EXPECT_EQ(b->ButtonGlyph()->GlyphList()->UsedCount(), 1);
    // Disabling adds the disabled image, so the list now holds 2 images.
    b->SetEnabled(false);
    EXPECT_EQ(b->ButtonGlyph()->GlyphList()->UsedCount(), 2) << "the disabled image is ready";
    b->Perform(CM_SYSCOLORCHANGE);
    EXPECT_EQ(b->ButtonGlyph()->GlyphList()->UsedCount(), 2) << "images already built stay";
    // A new glyph strip drops the images.
    auto other = Filled(16, 16, clMaroon);
    // A new strip discards the built images, and the list returns to nullptr until it is next
    // needed.
    b->SetGlyph(other.get());
    EXPECT_EQ(b->ButtonGlyph()->GlyphList(), nullptr);
}
