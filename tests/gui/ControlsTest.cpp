// Controls: bounds and alignment, tab order and focus, accelerators,
// password fields, graphic controls painted and fed by their parent.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "GuiTestSupport.h"
#include "platform/core/Exceptions.h"
#include "platform/gui/Bridge.h"
#include "platform/gui/Button.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Form.h"
#include "platform/gui/Image.h"
#include "platform/gui/Label.h"
#include "platform/gui/Panel.h"
#include "platform/gui/Picture.h"

using namespace gui;

namespace {

// Each test gets a borderless form at (100, 100), 300x200, so its client size equals its outer
// size.
struct FormFixture : ::testing::Test {
    void SetUp() override {
        form.reset(NewForm<TForm>(nullptr));
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 300, 200);
    }
    core::ComponentPtr<TForm> form;

    // Activation arrives through the event loop, so the helper waits for Active(); an ASSERT
    // failure here returns from this helper only, not from the calling test.
    void ShowAndActivate() {
        form->Show();
        QApplication::setActiveWindow(form->Widget());
        ASSERT_TRUE(guitest::WaitFor([&] { return form->Active(); }));
    }
};

// The widget is rendered into an image so that tests can compare pixel colours.
QImage Grab(TWinControl& control) { return control.Widget()->grab().toImage(); }

using Layout = FormFixture;

TEST_F(Layout, AlignedPanelsShareTheClientAreaAndFollowResizes) {
    auto* top = new TPanel(form.get());
    top->SetParent(form.get());
    top->SetHeight(30);
    // Top takes the first 30 rows and bottom the last 20, left takes 40 columns of what lies
    // between, and client the rest: 260 wide, 200 - 30 - 20 = 150 high.
    top->SetAlign(alTop);
    auto* bottom = new TPanel(form.get());
    bottom->SetParent(form.get());
    bottom->SetHeight(20);
    bottom->SetAlign(alBottom);
    auto* left = new TPanel(form.get());
    left->SetParent(form.get());
    left->SetWidth(40);
    left->SetAlign(alLeft);
    auto* client = new TPanel(form.get());
    client->SetParent(form.get());
    client->SetAlign(alClient);

    EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, 300, 30));
    EXPECT_EQ(bottom->BoundsRect(), Bounds(0, 180, 300, 20));
    EXPECT_EQ(left->BoundsRect(), Bounds(0, 30, 40, 150));
    EXPECT_EQ(client->BoundsRect(), Bounds(40, 30, 260, 150));

    // At 400x300 the bottom panel starts at 300 - 20 = 280, and the client panel grows to 360x250.
    form->SetBounds(100, 100, 400, 300);
    EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, 400, 30));
    EXPECT_EQ(bottom->BoundsRect(), Bounds(0, 280, 400, 20));
    EXPECT_EQ(client->BoundsRect(), Bounds(40, 30, 360, 250));

    // Hiding an aligned control gives its room to the others.
    top->SetVisible(false);
    // The left panel now starts at row 0 and is 300 - 20 = 280 high.
    EXPECT_EQ(left->BoundsRect(), Bounds(0, 0, 40, 280));

    // The window itself follows the bounds.
    form->HandleNeeded();
    EXPECT_EQ(client->Widget()->geometry(), QRect(40, 0, 360, 280));
}

TEST_F(Layout, BevelsNarrowTheAlignedArea) {
    auto* frame = new TPanel(form.get());
    frame->SetParent(form.get());
    frame->SetBounds(10, 10, 100, 80);
    frame->SetBevelOuter(bvRaised);
    frame->SetBevelInner(bvLowered);
    frame->SetBevelWidth(2);
    auto* inside = new TPanel(form.get());
    inside->SetParent(frame);
    inside->SetAlign(alClient);
    // The outer and inner bevels, 2 wide each, take 4 pixels per side, leaving (4, 4)-(96, 76) of
    // the 100x80 frame for aligned children, while ClientWidth still reports 100.
    EXPECT_EQ(inside->BoundsRect(), Rect(4, 4, 96, 76));
    EXPECT_EQ(frame->ClientWidth(), 100);
}

TEST_F(Layout, AnchorsKeepDistancesWhenTheParentResizes) {
    struct Case {
        TAnchors anchors;
        TRect after;
    };
    // Parent grows from 300x200 to 340x260; the control starts at (20, 30, 50x40).
    const Case cases[] = {
        {{akLeft, akTop}, Bounds(20, 30, 50, 40)},
        {{akTop, akRight}, Bounds(60, 30, 50, 40)},
        {{akLeft, akTop, akRight}, Bounds(20, 30, 90, 40)},
        {{akLeft, akTop, akRight, akBottom}, Bounds(20, 30, 90, 100)},
        {{akRight, akBottom}, Bounds(60, 90, 50, 40)},
        {{}, Bounds(40, 60, 50, 40)},
    };
    // The parent grows by 40x60: a right anchor alone keeps the right gap and moves left to 60;
    // left with right stretches the width to 90; no anchors moves the control by half the growth,
    // to 40, 60.
    for (const Case& c : cases) {
        // The form is reset on each pass because the previous case left it at 340x260.
        form->SetBounds(0, 0, 300, 200);
        auto* control = new TPanel(form.get());
        control->SetParent(form.get());
        control->SetBounds(20, 30, 50, 40);
        control->SetAnchors(c.anchors);
        form->SetBounds(0, 0, 340, 260);
        EXPECT_EQ(control->BoundsRect(), c.after) << "anchors " << c.anchors.Bits();
        // Each case frees its control, so only one test control is on the form at a time.
        core::TComponent::Free(control);
    }
}

TEST_F(Layout, FormClientSizeExcludesTheFrameOfItsBorderStyle) {
    form->SetBorderStyle(bsSingle);
    // With bsSingle, a 273x145 client area gives a 279x170 outer size: the frame adds 6 across and
    // 25 down.
    form->SetClientWidth(273);
    form->SetClientHeight(145);
    EXPECT_EQ(form->ClientWidth(), 273);
    EXPECT_EQ(form->ClientHeight(), 145);
    EXPECT_EQ(form->Width(), 279);
    EXPECT_EQ(form->Height(), 170);
    form->HandleNeeded();
    // The widget takes the client size, not the outer size.
    EXPECT_EQ(form->Widget()->size(), QSize(273, 145));
    // Dropping the frame keeps the outer size: the client area grows.
    form->SetBorderStyle(bsNone);
    // The outer 279 is kept and all of it becomes client area.
    EXPECT_EQ(form->ClientWidth(), 279);
    EXPECT_EQ(form->Widget()->size(), QSize(279, 170));
}

using Focus = FormFixture;

TEST_F(Focus, TabMovesThroughTabStopsInTabOrderAcrossPanels) {
    auto* panel = new TPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(0, 100, 300, 100);
    auto* a = new TEdit(form.get());
    a->SetName("a");
    a->SetParent(form.get());
    auto* b = new TEdit(form.get());
    b->SetName("b");
    b->SetParent(panel);
    auto* c = new TButton(form.get());
    c->SetName("c");
    c->SetParent(form.get());
    auto* skipped = new TEdit(form.get());
    skipped->SetParent(form.get());
    skipped->SetTabStop(false);
    // Creation order panel, a, c, skipped; moving c first shifts the others.
    EXPECT_EQ(c->TabOrder(), 2);
    c->SetTabOrder(0);
    EXPECT_EQ(c->TabOrder(), 0);
    EXPECT_EQ(panel->TabOrder(), 1);
    EXPECT_EQ(a->TabOrder(), 2);
    EXPECT_EQ(b->TabOrder(), 0);  // first in its own parent

    std::vector<TWinControl*> order;
    // The list goes depth first, so the panel's child b follows the panel; it has five entries, so
    // the control without TabStop is still listed.
    form->GetTabOrderList(order);
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order[0], c);
    EXPECT_EQ(order[1], panel);
    EXPECT_EQ(order[2], b);
    EXPECT_EQ(order[3], a);

    ShowAndActivate();
    // The first tab stop gets the focus when the form activates.
    EXPECT_EQ(form->ActiveControl(), c);
    ASSERT_TRUE(guitest::WaitFor([&] { return c->Focused(); }));

    std::vector<std::string> visited;
    for (int i = 0; i < 4; ++i) {
        // From c, the Tab presses reach b, a, then pass over the control without TabStop and the
        // panel itself, and wrap round to c and b.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(form->ActiveControl()->Name());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"b", "a", "c", "b"}));
    // Shift+Tab from b goes back one stop, to c.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(form->ActiveControl(), c);
    EXPECT_TRUE(c->Focused());

    // A disabled or hidden control cannot take the focus.
    a->SetEnabled(false);
    EXPECT_FALSE(a->CanFocus());
    // Focusing a control that cannot take the focus throws; it is not silently ignored.
    EXPECT_THROW(a->SetFocus(), core::EInvalidOperation);
    b->SetFocus();
    EXPECT_TRUE(b->Focused());
    EXPECT_EQ(form->ActiveControl(), b);
}

using Accelerators = FormFixture;

TEST_F(Accelerators, AltLetterClicksTheButtonWhoseCaptionMarksIt) {
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    auto* ok = new TButton(form.get());
    ok->SetParent(form.get());
    ok->SetCaption("确定(&O)");
    auto* close = new TButton(form.get());
    close->SetParent(form.get());
    close->SetCaption("关闭(&C)");
    int okClicks = 0, closeClicks = 0;
    ok->OnClick = [&](core::TObject*) { ++okClicks; };
    close->OnClick = [&](core::TObject*) { ++closeClicks; };
    ShowAndActivate();
    edit->SetFocus();

    // Alt+O clicks the button marked O although the edit holds the focus.
    QTest::keyClick(edit->Widget(), Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(okClicks, 1);
    EXPECT_EQ(closeClicks, 0);
    QTest::keyClick(edit->Widget(), Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(closeClicks, 1);
    // Without Alt the letter is typed into the edit.
    QTest::keyClick(edit->Widget(), Qt::Key_O);
    EXPECT_EQ(okClicks, 1);
    // A typed letter arrives in the edit in lower case.
    EXPECT_EQ(edit->Text(), "o");
    // A disabled button does not answer its accelerator.
    ok->SetEnabled(false);
    QTest::keyClick(edit->Widget(), Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(okClicks, 1);

    // The letter is compared without case, and "&&" is a literal ampersand, so "a&&b" marks no
    // letter.
    EXPECT_TRUE(IsAccel('o', "确定(&O)"));
    EXPECT_TRUE(IsAccel('O', "&ok"));
    EXPECT_FALSE(IsAccel('b', "a&&b"));
    EXPECT_FALSE(IsAccel('o', "ok"));
}

TEST_F(Accelerators, LabelAcceleratorFocusesItsControlAndIsUnderlined) {
    auto* label = new TLabel(form.get());
    label->SetParent(form.get());
    label->SetBounds(10, 10, 80, 20);
    label->SetCaption("&Name");
    auto* first = new TEdit(form.get());
    first->SetParent(form.get());
    first->SetTop(40);
    auto* target = new TEdit(form.get());
    target->SetParent(form.get());
    target->SetTop(70);
    // The label's accelerator focuses this control, not the next one in tab order, and first lies
    // between them.
    label->SetFocusControl(target);
    ShowAndActivate();
    first->SetFocus();
    QTest::keyClick(first->Widget(), Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(target->Focused());

    // The marked letter is drawn underlined: the label paints more dark
    // pixels under the text than the same caption without the mark.
    auto darkBelowBaseline = [&](const std::string& caption) {
        label->SetCaption(caption);
        const QImage img = Grab(*form);
        int dark = 0;
        for (int y = 10 + label->Height() - 4; y < 10 + label->Height(); ++y)
            for (int x = 10; x < 10 + label->Width(); ++x)
                if (qGray(img.pixel(x, y)) < 100) ++dark;
        return dark;
    };
    EXPECT_GT(darkBelowBaseline("&Name"), darkBelowBaseline("Name"));
}

TEST_F(Accelerators, EnterClicksTheDefaultButtonAndEscapeTheCancelButton) {
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    auto* ok = new TButton(form.get());
    ok->SetParent(form.get());
    ok->SetDefault(true);
    auto* cancel = new TButton(form.get());
    cancel->SetParent(form.get());
    cancel->SetCancel(true);
    int okClicks = 0, cancelClicks = 0;
    ok->OnClick = [&](core::TObject*) { ++okClicks; };
    cancel->OnClick = [&](core::TObject*) { ++cancelClicks; };
    ShowAndActivate();
    edit->SetFocus();
    // Enter in an edit goes to the default button, and Escape goes to the cancel button.
    QTest::keyClick(edit->Widget(), Qt::Key_Return);
    EXPECT_EQ(okClicks, 1);
    QTest::keyClick(edit->Widget(), Qt::Key_Escape);
    EXPECT_EQ(cancelClicks, 1);
    // A focused button takes Enter for itself.
    cancel->SetFocus();
    QTest::keyClick(cancel->Widget(), Qt::Key_Return);
    EXPECT_EQ(cancelClicks, 2);
    EXPECT_EQ(okClicks, 1);
}

using Edits = FormFixture;

TEST_F(Edits, PasswordCharHidesWhatIsTypedButKeepsTheText) {
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(10, 10, 150, 22);
    std::vector<std::string> changes;
    // The handler records the text after each change, so the count and the last value can be
    // checked later.
    edit->OnChange = [&](core::TObject* sender) { changes.push_back(static_cast<TEdit*>(sender)->Text()); };
    ShowAndActivate();
    edit->SetFocus();
    // Six typed characters give six changes; the password-character changes below add none, as the
    // count checked later shows.
    QTest::keyClicks(edit->Widget(), "s3cret");
    EXPECT_EQ(edit->Text(), "s3cret");
    EXPECT_EQ(edit->DisplayText(), "s3cret");

    // Text keeps the real characters, and DisplayText shows one mask character for each of them.
    edit->SetPasswordChar(U'*');
    EXPECT_EQ(edit->Text(), "s3cret");
    EXPECT_EQ(edit->DisplayText(), "******");
    // The same picture as an unmasked field showing six stars (the focus,
    // with its text cursor, goes elsewhere for the comparison).
    auto* stars = new TEdit(form.get());
    stars->SetParent(form.get());
    stars->SetBounds(10, 40, 150, 22);
    stars->SetText("******");
    auto* elsewhere = new TButton(form.get());
    elsewhere->SetParent(form.get());
    elsewhere->SetTop(100);
    // The focus moves to the button so the edit draws no text cursor in the grab.
    elsewhere->SetFocus();
    const QImage masked = Grab(*edit);
    EXPECT_EQ(Grab(*stars), masked);
    edit->SetPasswordChar(0);
    EXPECT_NE(Grab(*edit), masked);
    edit->SetPasswordChar(U'*');

    // A multi-byte mask character is repeated six times in DisplayText.
    edit->SetPasswordChar(U'●');
    EXPECT_EQ(edit->DisplayText(), "●●●●●●");
    edit->SetPasswordChar(0);
    EXPECT_EQ(edit->DisplayText(), "s3cret");
    EXPECT_EQ(changes.back(), "s3cret");
    EXPECT_EQ(changes.size(), 6u);

    edit->SetText("x");
    EXPECT_EQ(changes.back(), "x");
    // The limit applies to typing: of "abcdef" only "abc" is kept.
    edit->SetMaxLength(3);
    edit->SetText("");
    edit->SetFocus();
    QTest::keyClicks(edit->Widget(), "abcdef");
    EXPECT_EQ(edit->Text(), "abc");
}

// What was typed is gone once wiped: not in the edit, not in its undo
// history, and no change is announced on the way.
TEST_F(Edits, WipeTextLeavesNothingToUndo) {
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(10, 10, 150, 22);
    edit->SetPasswordChar(U'*');
    ShowAndActivate();
    edit->SetFocus();
    QTest::keyClicks(edit->Widget(), "s3cret");
    // The handler is attached after typing, so only changes made by the wipe would be counted.
    int changes = 0;
    edit->OnChange = [&](core::TObject*) { ++changes; };
    edit->WipeText();
    EXPECT_EQ(edit->Text(), "");
    EXPECT_EQ(changes, 0);
    auto* line = qobject_cast<QLineEdit*>(edit->Widget());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "");
    // The undo history is empty, and Ctrl+Z, tried next, brings nothing back.
    EXPECT_FALSE(line->isUndoAvailable());
    QTest::keyClick(line, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(line->text(), "");
    EXPECT_EQ(edit->Text(), "");
}

TEST_F(Edits, DisabledTextStaysReadable) {
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(10, 10, 150, 22);
    edit->SetText("(不需要输入)");
    edit->SetEnabled(false);
    form->Show();
    const QImage img = Grab(*edit);
    // Darkest and lightest pixels inside the field differ strongly.
    int darkest = 255, lightest = 0;
    // A 3-pixel margin keeps the field's frame out of the measurement.
    for (int y = 3; y < img.height() - 3; ++y)
        for (int x = 3; x < img.width() - 3; ++x) {
            darkest = std::min(darkest, qGray(img.pixel(x, y)));
            lightest = std::max(lightest, qGray(img.pixel(x, y)));
        }
    // The text must contain a pixel darker than grey 130 and differ from the lightest pixel by
    // more than 100 grey levels.
    EXPECT_LT(darkest, 130);
    EXPECT_GT(lightest - darkest, 100);
    EXPECT_FALSE(edit->Widget()->isEnabled());
}

using GraphicControls = FormFixture;

TEST_F(GraphicControls, ParentPaintsThemInZOrderAndRoutesTheMouse) {
    form->SetColor(clWhite);
    auto* under = new TLabel(form.get());
    under->SetParent(form.get());
    under->SetAutoSize(false);
    under->SetBounds(10, 10, 40, 40);
    under->SetColor(clRed);
    auto* over = new TLabel(form.get());
    over->SetParent(form.get());
    over->SetAutoSize(false);
    over->SetBounds(30, 30, 40, 40);
    over->SetColor(clBlue);
    form->Show();
    QImage img = Grab(*form);
    // under covers 10 to 49 and over 30 to 69: (15, 15) is under only, the overlap at (40, 40)
    // shows over, which was created later, and (100, 100) shows the form.
    EXPECT_EQ(img.pixelColor(15, 15), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(40, 40), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(100, 100), QColor(255, 255, 255));

    std::vector<std::string> events;
    under->OnClick = [&](core::TObject*) { events.push_back("under click"); };
    over->OnClick = [&](core::TObject*) { events.push_back("over click"); };
    over->OnMouseDown = [&](core::TObject*, TMouseButton b, TShiftState, int x, int y) {
        events.push_back("over down " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    form->OnClick = [&](core::TObject*) { events.push_back("form click"); };
    // Clicks go to the control on top; OnMouseDown gets coordinates relative to the label, 35 -
    // 30, 36 - 30 = 5, 6, with 0 for the left button and 1 for the right, and the right button
    // fires no click.
    QTest::mouseClick(form->Widget(), Qt::LeftButton, {}, QPoint(35, 36));
    QTest::mouseClick(form->Widget(), Qt::LeftButton, {}, QPoint(12, 12));
    QTest::mouseClick(form->Widget(), Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseClick(form->Widget(), Qt::RightButton, {}, QPoint(35, 36));
    EXPECT_EQ(
        events,
        (std::vector<std::string>{"over down 0 5,6", "over click", "under click", "form click", "over down 1 5,6"}));

    // Bring the lower one to the front: it now covers the overlap.
    under->BringToFront();
    img = Grab(*form);
    EXPECT_EQ(img.pixelColor(40, 40), QColor(255, 0, 0));
    // A transparent label lets the parent show through.
    over->SetTransparent(true);
    // Sent to the back, over sits beneath under, but at (60, 60) nothing else covers it, so the
    // transparent label shows the white form.
    over->SendToBack();
    img = Grab(*form);
    EXPECT_EQ(img.pixelColor(60, 60), QColor(255, 255, 255));
}

TEST_F(GraphicControls, MouseEnterAndLeaveFollowThePointer) {
    auto* label = new TLabel(form.get());
    label->SetParent(form.get());
    label->SetAutoSize(false);
    label->SetBounds(10, 10, 40, 40);
    int enters = 0, leaves = 0;
    label->OnMouseEnter = [&](core::TObject*) { ++enters; };
    label->OnMouseLeave = [&](core::TObject*) { ++leaves; };
    form->Show();
    // The pointer starts outside the label, so the first move inside counts as one entry and the
    // second move inside adds none.
    QTest::mouseMove(form->Widget(), QPoint(100, 100));
    QTest::mouseMove(form->Widget(), QPoint(20, 20));
    QTest::mouseMove(form->Widget(), QPoint(25, 25));
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 0);
    QTest::mouseMove(form->Widget(), QPoint(100, 100));
    EXPECT_EQ(leaves, 1);
}

TEST_F(GraphicControls, LabelAutoSizeFitsTheCaption) {
    auto* label = new TLabel(form.get());
    label->SetParent(form.get());
    label->SetCaption("旧sa密码：");
    // A separate canvas with the label's font measures the caption as the label does.
    TCanvas measure;
    measure.Font()->Assign(*label->Font());
    EXPECT_EQ(label->Width(), measure.TextWidth("旧sa密码："));
    EXPECT_EQ(label->Height(), measure.TextHeight("旧sa密码："));
    const int w = label->Width();
    label->SetCaption("旧sa密码：旧");
    EXPECT_GT(label->Width(), w);
    // With AutoSize off, a shorter caption keeps the wider width.
    label->SetAutoSize(false);
    label->SetCaption("x");
    EXPECT_GT(label->Width(), w);
}

TEST_F(GraphicControls, ImageDrawsItsPictureStretchedCentredOrTransparent) {
    form->SetColor(clWhite);
    auto* image = new TImage(form.get());
    image->SetParent(form.get());
    image->SetBounds(10, 10, 8, 4);
    image->Picture()->LoadFromResourceName("test_checker");  // 4x2, names without case
    form->Show();
    QImage img = Grab(*form);
    // Unstretched, the 4x2 picture sits at the image's top-left, so x = 14 lies 4 pixels into the
    // image, past the picture.
    EXPECT_EQ(img.pixelColor(10, 10), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(11, 10), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(10, 11), QColor(255, 0, 255));
    EXPECT_EQ(img.pixelColor(14, 10), QColor(255, 255, 255));  // beyond the picture: the form

    // Stretched to 8x4, each picture pixel covers 2x2: (12, 11) maps to picture (1, 0), green, and
    // (17, 13) to picture (3, 1), black.
    image->SetStretch(true);
    img = Grab(*form);
    EXPECT_EQ(img.pixelColor(11, 11), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(12, 11), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(17, 13), QColor(0, 0, 0));

    image->SetStretch(false);
    // Centred, the picture is offset by (8 - 4) / 2 = 2 and (4 - 2) / 2 = 1, so its red corner
    // lands at (12, 11).
    image->SetCenter(true);
    img = Grab(*form);
    EXPECT_EQ(img.pixelColor(12, 11), QColor(255, 0, 0));

    // Transparent: the bottom-left colour (magenta) is left out.
    image->SetCenter(false);
    image->SetTransparent(true);
    img = Grab(*form);
    // The magenta pixel at picture (0, 1) is left out and shows the form's white, while the black
    // at (1, 1) is drawn.
    EXPECT_EQ(img.pixelColor(10, 11), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(11, 11), QColor(0, 0, 0));

    // Drawing on the image's canvas changes what it shows.
    image->Canvas()->SetPixel(3, 0, clNavy);
    img = Grab(*form);
    EXPECT_EQ(img.pixelColor(13, 10), QColor(0, 0, 128));
}

}  // namespace

namespace {

TEST_F(GraphicControls, PanelPaintsItsBevelsAndFollowsItsParentsColour) {
    form->SetColor(clWhite);
    auto* panel = new TPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(10, 10, 50, 30);
    form->Show();
    QImage img = Grab(*panel);
    // The default raised bevel puts the highlight at the top-left corner and the shadow at the
    // bottom-right (49, 29), with the face colour inside.
    EXPECT_EQ(img.pixelColor(0, 0), ToQColor(clBtnHighlight));
    EXPECT_EQ(img.pixelColor(49, 29), ToQColor(clBtnShadow));
    EXPECT_EQ(img.pixelColor(20, 15), ToQColor(clBtnFace));
    // A lowered bevel swaps the two, so the top-left corner takes the shadow.
    panel->SetBevelOuter(bvLowered);
    img = Grab(*panel);
    EXPECT_EQ(img.pixelColor(0, 0), ToQColor(clBtnShadow));
    // Without bevels and with ParentColor the panel is the form's colour,
    // now and after the form's colour changes.
    panel->SetBevelOuter(bvNone);
    // ParentColor copies the form's colour at once and follows its later changes.
    panel->SetParentColor(true);
    EXPECT_EQ(panel->Color(), clWhite);
    form->SetColor(clYellow);
    EXPECT_EQ(panel->Color(), clYellow);
    EXPECT_TRUE(panel->ParentColor());
    EXPECT_EQ(Grab(*panel).pixelColor(0, 0), QColor(255, 255, 0));
    // Giving the panel a colour of its own clears ParentColor.
    panel->SetColor(clRed);
    EXPECT_FALSE(panel->ParentColor());
}

}  // namespace
