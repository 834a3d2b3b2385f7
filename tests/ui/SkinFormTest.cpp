// The skinned form: the frame it builds around a designed form, its colours
// when active and inactive (pixel by pixel), the caption buttons acting on the
// window, maximising to the work area, dragging by the caption, the system
// menu on the caption bar, and the messages the caption follows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWhatsThis>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../gui/GuiTestSupport.h"
#include "platform/core/Exceptions.h"
#include "platform/gui/Button.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Screen.h"
#include "platform/gui/SystemMenu.h"
#include "ui/SkinForm.h"
#include "ui/VnButtons.h"

using namespace gui;
using namespace ui;

namespace {

// The colour the caption bar and the three borders take while the form is active. The frame,
// activation and caption-icon tests compare pixels against it.
const TColor kActive = 0x00006DDB;  // red 219, green 109, blue 0

// With no arguments, Make() builds this design: a single frame with system menu and minimise icons
// on button face. Each test case changes only the fields it is about.
struct Design {
    TFormBorderStyle style = bsSingle;
    TBorderIcons icons = {biSystemMenu, biMinimize};
    TColor color = clBtnFace;
};

// A form designed the way a stored form is: frame, client size, colour, and
// designed controls (an edit, a button, and three panels that differ in
// colour and bevels). It records the system commands it receives.
class TDesignedForm : public TSkinForm {
public:
    // Only the design is set here; the frame around it is built by TSkinForm. The client size of
    // 273 x 145 is the area the skin must wrap. The three panels differ only in bevel and colour,
    // so the colour test can tell which of them follow the form's colour.
    TDesignedForm(core::TComponent* owner, const Design& design) : TSkinForm(owner) {
        SetBorderStyle(design.style);
        SetBorderIcons(design.icons);
        SetCaption("皮肤窗口");
        SetClientWidth(273);
        SetClientHeight(145);
        SetColor(design.color);
        Font()->SetName("宋体");
        Font()->SetHeight(-12);
        edit = Add<TEdit>(91, 20, 145, 20);
        button = Add<TButton>(108, 108, 75, 25);
        flatPanel = Add<TPanel>(5, 5, 20, 20);
        flatPanel->SetBevelOuter(bvNone);
        flatPanel->SetColor(design.color);
        bevelPanel = Add<TPanel>(5, 30, 20, 20);
        bevelPanel->SetColor(design.color);
        otherPanel = Add<TPanel>(5, 55, 20, 20);
        otherPanel->SetBevelOuter(bvNone);
        otherPanel->SetColor(clYellow);
        edit->SetTabOrder(0);
        button->SetTabOrder(1);
    }

    // The wParam is recorded before the base class sees the message. A command the skin then
    // ignores or reinterprets still shows up, so tests can compare the exact sequence that
    // arrived.
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_SYSCOMMAND) sysCommands.push_back(message.WParam);
        TSkinForm::WndProc(message);
    }
    // Counts the calls and keeps the base behaviour, so the help test can check that a click
    // reaches this virtual exactly once.
    void CaptionHelp() override {
        ++helpCalls;
        TSkinForm::CaptionHelp();
    }

    TEdit* edit = nullptr;
    TButton* button = nullptr;
    TPanel* flatPanel = nullptr;
    TPanel* bevelPanel = nullptr;
    TPanel* otherPanel = nullptr;
    // Every WM_SYSCOMMAND wParam in arrival order, since the form was built. A test that needs a
    // clean record makes a new form.
    std::vector<WPARAM> sysCommands;
    // Number of CaptionHelp calls since the form was built.
    int helpCalls = 0;

private:
    // The control is owned by the form, so it is freed with the form, and parented to it as a
    // designed control would be. The frame test then expects the skin to have moved it into the
    // content panel with its bounds unchanged.
    template <typename T>
    T* Add(int left, int top, int width, int height) {
        T* control = new T(this);
        control->SetParent(this);
        control->SetBounds(left, top, width, height);
        return control;
    }
};

// Holds at most one designed form and one plain second window. Tests that loop over cases call
// Make for each case, so every case gets a fresh form.
struct SkinFormTest : ::testing::Test {
    // Replaces the form held from an earlier case, so within a loop only the newest form stays
    // alive.
    TDesignedForm& Make(const Design& design = {}) {
        form.reset(NewForm<TDesignedForm>(nullptr, design));
        return *form;
    }
    // Activation is waited for rather than assumed. If the form never becomes active, the
    // assertion records a failure and returns from this helper.
    void ShowAndActivate() {
        form->Show();
        QApplication::setActiveWindow(form->Widget());
        ASSERT_TRUE(guitest::WaitFor([&] { return form->Active(); }));
    }
    // The designed form is dropped before the second window, whatever state a test left them in.
    void TearDown() override {
        form.reset();
        other.reset();
    }
    core::ComponentPtr<TDesignedForm> form;
    core::ComponentPtr<TForm> other;
};

//! The window as the toolkit draws it, children included.
QImage Shot(TWinControl& control) {
    // Pending events are run first, so the grab reflects repaints and layout changes that the last
    // action queued.
    QApplication::processEvents();
    return control.Widget()->grab().toImage();
}

// The alpha channel is dropped and the channels are repacked with RGB. The result can then be
// compared directly with TColor constants such as kActive.
TColor At(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

//! Pixels of rect in image that differ from colour.
int Differing(const QImage& image, const TRect& rect, TColor colour) {
    // The rectangle is half-open: rows Top to Bottom - 1 and columns Left to Right - 1 are
    // counted.
    int n = 0;
    for (int y = rect.Top; y < rect.Bottom; ++y)
        for (int x = rect.Left; x < rect.Right; ++x) n += At(image, x, y) != colour;
    return n;
}

// Keeps the order of CaptionButtons, which runs from the close button leftwards. The first entry
// is therefore the rightmost visible button.
std::vector<TVnSpeedButton*> VisibleButtons(const TSkinForm& f) {
    std::vector<TVnSpeedButton*> visible;
    for (TVnSpeedButton* b : f.CaptionButtons())
        if (b->Visible()) visible.push_back(b);
    return visible;
}

//! The centre of a caption button in caption bar coordinates.
QPoint Centre(const TControl& c) { return QPoint(c.Left() + c.Width() / 2, c.Top() + c.Height() / 2); }

// Caption buttons are positioned in the bar's coordinates, so the click goes to the bar's widget
// at the button's centre. Processing events afterwards lets the resulting system command run
// before the test checks it.
void ClickOn(TSkinForm& f, const TControl& c, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(f.CaptionBar()->Widget(), button, {}, Centre(c));
    QApplication::processEvents();
}

// Sizes are compared first, so bitmaps of different sizes never reach the pixel loop. The first
// differing pixel ends the comparison.
bool SameBitmap(TBitmap& a, TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.PixelColor(x, y) != b.PixelColor(x, y)) return false;
    return true;
}

// The expected glyph is loaded fresh from the named resource and compared pixel by pixel with the
// glyph the button currently shows.
bool GlyphIs(TVnSpeedButton& button, const char* resource) {
    TBitmap expected;
    expected.LoadFromResourceName(resource);
    return SameBitmap(*button.StyleGlyph(), expected);
}

// --- the frame ---------------------------------------------------------------------------

TEST_F(SkinFormTest, WrapsTheDesignedClientAreaInCaptionBarAndBorders) {
    TDesignedForm& f = Make();
    // The skin draws its own frame, so the window itself has none. The designed style survives
    // only in DesignBorderStyle.
    EXPECT_EQ(f.BorderStyle(), bsNone);
    EXPECT_EQ(f.DesignBorderStyle(), bsSingle);
    EXPECT_TRUE(f.FirstActivation());
    // 279 = 273 designed client width + 3 for the left border + 3 for the right border.
    EXPECT_EQ(f.Width(), 279);
    // 176 = 28 caption bar + 145 designed client height + 3 bottom border.
    EXPECT_EQ(f.Height(), 176);
    EXPECT_EQ(f.ClientRect(), Rect(0, 0, 279, 176));

    struct Part {
        const char* what;
        TControl* control;
        TWinControl* parent;
        core::TComponent* owner;
        TRect bounds;
        TAlign align;
    };
    // Frame panel: starts below the 28-pixel bar and is 145 + 3 = 148 high. Bottom border: sits at
    // y 145 inside it. Right border: starts at 279 - 3 = 276. Content panel: spans 3 to 276,
    // exactly the designed 273. The content panel is owned by the form but parented to the frame
    // panel.
    const Part parts[] = {
        {"caption bar", f.CaptionBar(), &f, &f, Bounds(0, 0, 279, 28), alTop},
        {"frame panel", f.FramePanel(), &f, &f, Bounds(0, 28, 279, 148), alClient},
        {"bottom border", f.BottomBorder(), f.FramePanel(), f.FramePanel(), Bounds(0, 145, 279, 3), alBottom},
        {"left border", f.LeftBorder(), f.FramePanel(), f.FramePanel(), Bounds(0, 0, 3, 145), alLeft},
        {"right border", f.RightBorder(), f.FramePanel(), f.FramePanel(), Bounds(276, 0, 3, 145), alRight},
        {"content panel", f.ContentPanel(), f.FramePanel(), &f, Bounds(3, 0, 273, 145), alClient},
        {"caption icon", f.CaptionIcon(), f.CaptionBar(), f.CaptionBar(), Bounds(4, 4, 20, 20), alNone},
    };
    for (const Part& p : parts) {
        SCOPED_TRACE(p.what);
        ASSERT_NE(p.control, nullptr);
        EXPECT_EQ(p.control->Parent(), p.parent);
        EXPECT_EQ(p.control->Owner(), p.owner);
        EXPECT_EQ(p.control->BoundsRect(), p.bounds);
        EXPECT_EQ(p.control->Align(), p.align);
        // Only windowed parts have a tab stop. None of them may take focus away from the designed
        // controls' tab order.
        if (auto* win = dynamic_cast<TWinControl*>(p.control)) {
            EXPECT_FALSE(win->TabStop());
        }
    }
    // The borders are disabled panels in the active colour, so they paint the frame but never take
    // mouse input themselves.
    for (TPanel* border : {static_cast<TPanel*>(f.LeftBorder()), static_cast<TPanel*>(f.RightBorder()),
                           static_cast<TPanel*>(f.BottomBorder())}) {
        EXPECT_EQ(border->Color(), kActive);
        EXPECT_FALSE(border->Enabled());
    }
    EXPECT_EQ(f.CaptionBar()->Color(), kActive);

    // The caption text: the form's caption in its font, right of the icon,
    // centred in the bar's height.
    TCaptionLabel* label = f.CaptionLabel();
    EXPECT_EQ(label->Owner(), f.CaptionBar());
    EXPECT_EQ(label->Caption(), "皮肤窗口");
    // 26 = caption icon left 4 + its width 20 + a 2-pixel gap.
    EXPECT_EQ(label->Left(), 26);
    // Vertically centred in the 28-pixel bar with integer division. For example, a label 13 high
    // gets top (28 - 13) / 2 = 7.
    EXPECT_EQ(label->Top(), (28 - label->Height()) / 2);
    EXPECT_GT(label->Width(), 0);
    EXPECT_TRUE(label->Transparent());
    EXPECT_TRUE(label->AutoSize());
    EXPECT_EQ(label->Font()->Name(), "宋体");
    EXPECT_EQ(label->Font()->Size(), f.Font()->Size());

    // Designed controls keep their places, inside the content panel, and
    // their tab order.
    for (TControl* c : std::initializer_list<TControl*>{f.edit, f.button, f.flatPanel, f.bevelPanel, f.otherPanel})
        EXPECT_EQ(c->Parent(), f.ContentPanel()) << c->ClassName();
    // The same bounds the constructor gave, now relative to the content panel instead of the form.
    EXPECT_EQ(f.edit->BoundsRect(), Bounds(91, 20, 145, 20));
    EXPECT_EQ(f.button->BoundsRect(), Bounds(108, 108, 75, 25));
    EXPECT_EQ(f.edit->TabOrder(), 0);
    EXPECT_EQ(f.button->TabOrder(), 1);

    // Before the first activation all four buttons stand side by side from
    // the right, 20 x 20 at the top 4, in creation order.
    ASSERT_EQ(f.CaptionButtonCount(), 4);
    // Creation order, which is also right-to-left order on the bar.
    const std::vector<TVnSpeedButton*> expected = {f.CloseButton(), f.MaximizeButton(), f.MinimizeButton(),
                                                   f.HelpButton()};
    EXPECT_EQ(f.CaptionButtons(), expected);
    const char* hints[] = {"关闭", "最大化", "最小化", "帮助"};
    const char* glyphs[] = {"Caption_Close", "Caption_Max", "Caption_Min", "Caption_Help"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(hints[i]);
        TVnSpeedButton* b = expected[static_cast<std::size_t>(i)];
        EXPECT_EQ(b->Owner(), f.CaptionBar());
        // Close 254, maximise 234, minimise 214, help 194. The close button's right edge at 274
        // leaves a 5-pixel margin to the form's edge at 279.
        EXPECT_EQ(b->BoundsRect(), Bounds(254 - 20 * i, 4, 20, 20));
        // Top-right anchoring keeps the buttons against the right edge when the bar widens, as the
        // maximise test checks.
        EXPECT_TRUE(b->Anchors() == (TAnchors{akTop, akRight}));
        EXPECT_TRUE(b->Flat());
        EXPECT_TRUE(b->ShowHint());
        EXPECT_EQ(b->Hint(), hints[i]);
        EXPECT_TRUE(GlyphIs(*b, glyphs[i]));
    }
}

TEST_F(SkinFormTest, DesignedColourDecidesWhatTurnsWhite) {
    struct Case {
        const char* what;
        TColor designed;
        TColor form, flatPanel, bevelPanel, otherPanel;
    };
    // Only button face is replaced by white, on the form, its content panel and the flat panel.
    // Any other designed colour is left everywhere, and the yellow panel never changes.
    const Case cases[] = {
        // A flat panel of the form's colour follows the form to white; a
        // bevelled one, or one of another colour, keeps its own.
        {"button face", clBtnFace, clWhite, clWhite, clBtnFace, clYellow},
        {"any other colour", clAqua, clAqua, clAqua, clAqua, clYellow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Design design;
        design.color = c.designed;
        TDesignedForm& f = Make(design);
        EXPECT_EQ(f.Color(), c.form);
        EXPECT_EQ(f.ContentPanel()->Color(), c.form);
        EXPECT_EQ(f.flatPanel->Color(), c.flatPanel);
        EXPECT_EQ(f.bevelPanel->Color(), c.bevelPanel);
        EXPECT_EQ(f.otherPanel->Color(), c.otherPanel);
    }
}

TEST_F(SkinFormTest, FirstActivationShowsTheButtonsTheDesignAllows) {
    struct Case {
        const char* what;
        Design design;
        bool modal;
        std::vector<const char*> visible;  // hints, from the right
    };
    const TBorderIcons all = {biSystemMenu, biMinimize, biMaximize, biHelp};
    // Maximise and minimise appear only for a sizeable design. Modal display removes minimise.
    // Dialog, tool window and frameless designs show close alone, whatever icons are set.
    const std::vector<Case> cases = {
        {"single, minimise", {bsSingle, {biSystemMenu, biMinimize}, clBtnFace}, false, {"关闭", "最小化"}},
        {"sizeable, every icon", {bsSizeable, all, clBtnFace}, false, {"关闭", "最大化", "最小化", "帮助"}},
        {"sizeable shown modally",
         {bsSizeable, {biSystemMenu, biMinimize, biMaximize}, clBtnFace},
         true,
         {"关闭", "最大化"}},
        {"dialog", {bsDialog, all, clBtnFace}, false, {"关闭"}},
        {"tool window", {bsToolWindow, all, clBtnFace}, false, {"关闭"}},
        {"designed without a frame", {bsNone, all, clBtnFace}, false, {"关闭"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDesignedForm& f = Make(c.design);
        std::vector<std::string> seen;
        std::vector<int> lefts;
        auto record = [&] {
            for (TVnSpeedButton* b : VisibleButtons(f)) {
                seen.push_back(b->Hint());
                lefts.push_back(b->Left());
            }
        };
        // ShowModal does not return until the modal loop ends. The check therefore runs from a
        // zero-delay timer inside that loop, and setting the modal result then ends it.
        if (c.modal) {
            QTimer::singleShot(0, [&] {
                guitest::WaitFor([&] { return f.Active(); });
                record();
                f.SetModalResult(mrCancel);
            });
            f.ShowModal();
        } else {
            ShowAndActivate();
            record();
        }
        EXPECT_FALSE(f.FirstActivation());
        EXPECT_EQ(seen, std::vector<std::string>(c.visible.begin(), c.visible.end()));
        // Visible buttons are packed from the right again. In "single, minimise", minimise moves
        // from its 214 of before the first activation to 234.
        for (std::size_t i = 0; i < lefts.size(); ++i) EXPECT_EQ(lefts[i], 254 - 20 * static_cast<int>(i));
        // Later changes of the icons do not change the buttons.
        f.SetBorderIcons({});
        f.Perform(WM_ACTIVATE, WA_INACTIVE);
        f.Perform(WM_ACTIVATE, WA_ACTIVE);
        EXPECT_EQ(VisibleButtons(f).size(), c.visible.size());
    }
}

// --- colours ---------------------------------------------------------------------------------

TEST_F(SkinFormTest, CaptionAndBordersTakeTheActivationColours) {
    TDesignedForm& f = Make();
    ShowAndActivate();
    struct Probe {
        const char* what;
        int x, y;
    };
    // Points on the bar above the icon (y 2 < 4), inside the 3-pixel left and right borders, and
    // in the bottom border (174 of 176).
    const Probe frame[] = {
        {"caption bar", 150, 2}, {"left border", 1, 100}, {"right border", 277, 100}, {"bottom border", 140, 174}};
    struct Phase {
        const char* what;
        std::function<void()> act;
        TColor frame, text, fontColour;
    };
    // The phases run in order on the same form, each starting from the state the previous one
    // left. The mouse phase deactivates by message and expects WM_MOUSEACTIVATE alone to bring
    // back the active colours.
    const Phase phases[] = {
        {"active", [] {}, kActive, ColorToRGB(clWindow), clWindow},
        {"another window activated",
         [&] {
             // A second top-level window is used so that the designed form loses activation the
             // way it would to another application window.
             other.reset(NewForm<TForm>(nullptr));
             other->Show();
             QApplication::setActiveWindow(other->Widget());
             ASSERT_TRUE(guitest::WaitFor([&] { return !f.Active(); }));
         },
         ColorToRGB(clInactiveCaption), ColorToRGB(clInactiveCaptionText), clInactiveCaptionText},
        {"activated again",
         [&] {
             QApplication::setActiveWindow(f.Widget());
             ASSERT_TRUE(guitest::WaitFor([&] { return f.Active(); }));
         },
         kActive, ColorToRGB(clWindow), clWindow},
        {"mouse activation",
         [&] {
             f.Perform(WM_ACTIVATE, WA_INACTIVE);
             f.Perform(WM_MOUSEACTIVATE, 0, HTCLIENT);
         },
         kActive, ColorToRGB(clWindow), clWindow},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.what);
        phase.act();
        const QImage shot = Shot(f);
        for (const Probe& p : frame) EXPECT_EQ(At(shot, p.x, p.y), phase.frame) << p.what;
        // Form point (60, 90) is content-panel point (57, 62), clear of every designed control. It
        // shows the designed button face turned white.
        EXPECT_EQ(At(shot, 60, 90), ColorToRGB(clWhite)) << "content";
        // The caption text is drawn in the text colour: a good part of its
        // pixels lie nearer to it than to the bar's (the strokes are smoothed).
        const TRect text = f.CaptionLabel()->BoundsRect();
        const QImage bar = Shot(*f.CaptionBar());
        // Manhattan distance over the three channels, from 0 for equal colours up to 765.
        auto distance = [](TColor a, TColor b) {
            return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
                std::abs(GetBValue(a) - GetBValue(b));
        };
        // Counts the pixels of the label's rectangle, taken in bar coordinates, that lie nearer
        // the expected text colour than the frame colour.
        int textPixels = 0;
        for (int y = text.Top; y < text.Bottom; ++y)
            for (int x = text.Left; x < text.Right; ++x)
                textPixels += distance(At(bar, x, y), phase.text) < distance(At(bar, x, y), phase.frame);
        // More than 40 such pixels shows that text in the right colour was drawn, while allowing
        // for smoothed edges.
        EXPECT_GT(textPixels, 40);
        // The font keeps the system colour constant itself, unlike the pixels, which are compared
        // as converted RGB values.
        EXPECT_EQ(f.CaptionLabel()->Font()->Color(), phase.fontColour);
    }
}

// --- caption buttons ---------------------------------------------------------------------

TEST_F(SkinFormTest, CloseAndMinimizeButtonsActOnTheWindow) {
    struct Case {
        const char* what;
        // A pointer to the getter lets one loop drive both buttons, each on a fresh form.
        TVnSpeedButton* (TSkinForm::*button)() const;
        WPARAM command;
    };
    const Case cases[] = {
        {"close", &TSkinForm::CloseButton, SC_CLOSE},
        {"minimise", &TSkinForm::MinimizeButton, SC_MINIMIZE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDesignedForm& f = Make();
        bool closed = false;
        f.OnClose = [&](core::TObject*, TCloseAction&) { closed = true; };
        ShowAndActivate();
        ClickOn(f, *(f.*c.button)());
        EXPECT_EQ(f.sysCommands, std::vector<WPARAM>{c.command});
        // OnClose must fire for the close button only; minimising never runs it.
        EXPECT_EQ(closed, c.command == SC_CLOSE);
        if (c.command == SC_CLOSE) {
            EXPECT_FALSE(f.Widget()->isVisible());
        }
        if (c.command == SC_MINIMIZE) {
            EXPECT_EQ(f.WindowState(), wsMinimized);
            EXPECT_TRUE(f.Widget()->windowState() & Qt::WindowMinimized);
            // Minimising leaves the maximise button's hint alone; only maximising switches it to
            // restore.
            EXPECT_EQ(f.MaximizeButton()->Hint(), "最大化");
        }
    }
}

TEST_F(SkinFormTest, MaximizeButtonFillsTheWorkAreaAndRestores) {
    TDesignedForm& f = Make({bsSizeable, {biSystemMenu, biMinimize, biMaximize}, clBtnFace});
    // Moved away from the origin, so the restored bounds cannot be confused with the maximised 0,
    // 0.
    f.SetBounds(120, 90, f.Width(), f.Height());
    ShowAndActivate();
    const TRect normal = f.BoundsRect();
    ASSERT_TRUE(f.MaximizeButton()->Visible());

    ClickOn(f, *f.MaximizeButton());
    EXPECT_EQ(f.sysCommands, std::vector<WPARAM>{SC_MAXIMIZE});
    EXPECT_EQ(f.WindowState(), wsMaximized);
    // The work-area height, which leaves room for the desktop's panels. The next test shows that a
    // command the skin does not handle gives the full screen height instead.
    EXPECT_EQ(f.Height(), WorkAreaHeight());
    EXPECT_EQ(f.Width(), Screen->Width());
    EXPECT_EQ(f.Left(), 0);
    EXPECT_EQ(f.Top(), 0);
    EXPECT_EQ(f.Widget()->geometry(), QRect(0, 0, Screen->Width(), WorkAreaHeight()));
    EXPECT_EQ(f.MaximizeButton()->Hint(), "向下还原");
    EXPECT_TRUE(GlyphIs(*f.MaximizeButton(), "Caption_Restore"));
    // The buttons stay at the right edge of the wider bar, the content fills the rest.
    EXPECT_EQ(f.CloseButton()->Left(), Screen->Width() - 25);
    // The two 3-pixel side borders take the remaining 6 pixels.
    EXPECT_EQ(f.ContentPanel()->Width(), Screen->Width() - 6);
    EXPECT_EQ(GetWindowLong(f.Handle(), GWL_STYLE) & WS_MAXIMIZE, WS_MAXIMIZE);

    ClickOn(f, *f.MaximizeButton());
    // The same button now sends SC_RESTORE, because it acts according to the current state.
    EXPECT_EQ(f.sysCommands, (std::vector<WPARAM>{SC_MAXIMIZE, SC_RESTORE}));
    EXPECT_EQ(f.WindowState(), wsNormal);
    // Restoring returns the exact bounds saved before maximising, position included.
    EXPECT_EQ(f.BoundsRect(), normal);
    EXPECT_EQ(f.Widget()->geometry(), QRect(normal.Left, normal.Top, normal.Width(), normal.Height()));
    EXPECT_EQ(f.MaximizeButton()->Hint(), "最大化");
    EXPECT_TRUE(GlyphIs(*f.MaximizeButton(), "Caption_Max"));
    EXPECT_EQ(f.CloseButton()->Left(), 254);
}

TEST_F(SkinFormTest, OnlyExactCommandsUpdateTheMaximizeButton) {
    TDesignedForm& f = Make({bsSizeable, {biSystemMenu, biMinimize, biMaximize}, clBtnFace});
    ShowAndActivate();
    // The window system takes SC_MAXIMIZE | 2 for a maximise, but the skin
    // matches exact values only: the button and height stay as they were.
    f.Perform(WM_SYSCOMMAND, SC_MAXIMIZE | 2, 0);
    EXPECT_EQ(f.WindowState(), wsMaximized);
    EXPECT_EQ(f.MaximizeButton()->Hint(), "最大化");
    // The window system maximised over the whole screen height, not the work area, because the
    // skin left the command alone.
    EXPECT_EQ(f.Height(), Screen->Height());
    f.Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_EQ(f.MaximizeButton()->Hint(), "最大化");
    // Restored to the designed 176.
    EXPECT_EQ(f.Height(), 176);
}

TEST_F(SkinFormTest, HelpButtonCallsCaptionHelp) {
    TDesignedForm& f = Make({bsSizeable, {biSystemMenu, biHelp}, clBtnFace});
    ShowAndActivate();
    ASSERT_TRUE(f.HelpButton()->Visible());
    ClickOn(f, *f.HelpButton());
    // Ends any context-help mode the click started, so it does not linger into later steps.
    QWhatsThis::leaveWhatsThisMode();
    EXPECT_EQ(f.helpCalls, 1);
    EXPECT_EQ(f.sysCommands, std::vector<WPARAM>{SC_CONTEXTHELP});
}

// --- dragging ----------------------------------------------------------------------------

TEST_F(SkinFormTest, CaptionDragsTheWindow) {
    struct Case {
        const char* what;
        // A plain function pointer; the captureless lambdas below convert to it.
        TControl* (*target)(TSkinForm&);
        Qt::MouseButton button;
        bool moves;
    };
    auto bar = [](TSkinForm& f) -> TControl* { return f.CaptionBar(); };
    auto label = [](TSkinForm& f) -> TControl* { return f.CaptionLabel(); };
    auto icon = [](TSkinForm& f) -> TControl* { return f.CaptionIcon(); };
    // The bar drags only with the left button, the caption text with any button, and the icon
    // never.
    const Case cases[] = {
        {"caption bar, left button", bar, Qt::LeftButton, true},
        {"caption bar, right button", bar, Qt::RightButton, false},
        {"caption text, left button", label, Qt::LeftButton, true},
        {"caption text, right button", label, Qt::RightButton, true},
        {"caption text, middle button", label, Qt::MiddleButton, true},
        {"caption icon, left button", icon, Qt::LeftButton, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDesignedForm& f = Make();
        // A known start position, so the expected 240, 175 after the drag is 200 + 40, 150 + 25.
        f.SetBounds(200, 150, f.Width(), f.Height());
        ShowAndActivate();
        QWidget* barWidget = f.CaptionBar()->Widget();
        TControl* target = c.target(f);
        // A point of the target not covered by anything else on the bar.
        const QPoint at = target == f.CaptionBar() ? QPoint(180, 6) : QPoint(target->Left() + 3, target->Top() + 6);
        // The start point is kept in screen coordinates, because the bar moves during the drag.
        const QPoint start = barWidget->mapToGlobal(at);

        QTest::mousePress(barWidget, c.button, {}, at);
        // The window follows the mouse: the point under it stays at the same
        // place of the bar, so each event is given in the bar's coordinates
        // of the moment.
        for (const QPoint& step : {QPoint(10, 5), QPoint(40, 25)}) {
            // Each step is mapped back into the bar's current position, so the offset is always
            // taken from the original press point.
            QTest::mouseMove(barWidget, barWidget->mapFromGlobal(start + step));
            QApplication::processEvents();
        }
        QTest::mouseRelease(barWidget, c.button, {}, barWidget->mapFromGlobal(start + QPoint(40, 25)));
        QApplication::processEvents();

        // The move is expected as a single system command, sent once at the press, not one per
        // mouse step.
        const std::vector<WPARAM> move = {SC_MOVE | HTCAPTION};
        EXPECT_EQ(f.sysCommands, c.moves ? move : std::vector<WPARAM>{});
        EXPECT_EQ(f.BoundsRect(), c.moves ? Bounds(240, 175, 279, 176) : Bounds(200, 150, 279, 176));
        EXPECT_EQ(f.Widget()->pos(), QPoint(f.Left(), f.Top()));
        // The move has ended: the mouse no longer drags the window.
        QTest::mouseMove(barWidget, QPoint(5, 5));
        QApplication::processEvents();
        EXPECT_EQ(f.Left(), c.moves ? 240 : 200);
    }
}

// --- system menu -------------------------------------------------------------------------

TEST_F(SkinFormTest, RightClickOnTheCaptionBarPopsUpTheSystemMenu) {
    TDesignedForm& f = Make({bsSizeable, {biSystemMenu, biMinimize, biMaximize}, clBtnFace});
    // The switch is off by default; the next test checks both sides of it.
    f.SystemMenuOnRightClick = true;
    ShowAndActivate();
    // With false, the window's own system menu is returned, the one whose item states the popup
    // reflects.
    const HMENU menu = GetSystemMenu(f.Handle(), false);
    std::map<UINT, bool> enabledWhenShown;
    // Runs while the popup is open, because the item states are only meaningful at that moment. It
    // then chooses Minimize to end the popup.
    guitest::WhenModalShows([&](QWidget* popup) {
        for (UINT id : {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE})
            enabledWhenShown[id] = (GetMenuState(menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
        // Choose Minimize.
        for (QAction* action : qobject_cast<QMenu*>(popup)->actions())
            if (action->text().startsWith(QString::fromUtf8("最小化"))) action->trigger();
    });
    QTest::mouseClick(f.CaptionBar()->Widget(), Qt::RightButton, {}, QPoint(180, 6));
    // Waits until the callback has run; the map stays empty until then.
    ASSERT_TRUE(guitest::WaitFor([&] { return !enabledWhenShown.empty(); }));
    // The skinned window has no sizing frame and is not maximised.
    const std::map<UINT, bool> expected = {{SC_RESTORE, false}, {SC_MOVE, true},     {SC_SIZE, false},
                                           {SC_MINIMIZE, true}, {SC_MAXIMIZE, true}, {SC_CLOSE, true}};
    EXPECT_EQ(enabledWhenShown, expected);
    // The choice arrived as WM_COMMAND and was passed on as the system command.
    ASSERT_TRUE(guitest::WaitFor([&] { return f.WindowState() == wsMinimized; }));
    EXPECT_EQ(f.sysCommands, std::vector<WPARAM>{SC_MINIMIZE});
}

TEST_F(SkinFormTest, WithoutTheSwitchNoMenuAndNoForwarding) {
    TDesignedForm& f = Make({bsSizeable, {biSystemMenu, biMinimize, biMaximize}, clBtnFace});
    ShowAndActivate();
    QTest::mouseClick(f.CaptionBar()->Widget(), Qt::RightButton, {}, QPoint(180, 6));
    // Waits 300 ms for a popup that must not appear.
    EXPECT_FALSE(guitest::WaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 300));
    // WM_COMMAND carrying a system command id is ignored while the switch is off.
    f.Perform(WM_COMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(f.sysCommands.empty());
    EXPECT_EQ(f.WindowState(), wsNormal);

    // The switch is read when the message arrives, not when the click happened, so the same
    // message is now forwarded.
    f.SystemMenuOnRightClick = true;
    f.Perform(WM_COMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(f.sysCommands, std::vector<WPARAM>{SC_MINIMIZE});
    EXPECT_EQ(f.WindowState(), wsMinimized);
}

// --- the caption follows the form -------------------------------------------------------------

TEST_F(SkinFormTest, CaptionFollowsTextFontAndIcon) {
    TDesignedForm& f = Make();
    ShowAndActivate();

    f.SetCaption("新的标题");
    EXPECT_EQ(f.CaptionLabel()->Caption(), "新的标题");

    // Name and size are copied, colour and style are not.
    const TColor textColour = f.CaptionLabel()->Font()->Color();
    f.Font()->SetName("DejaVu Sans");
    f.Font()->SetSize(14);
    f.Font()->SetColor(clRed);
    f.Font()->SetStyle({fsBold});
    EXPECT_EQ(f.CaptionLabel()->Font()->Name(), "DejaVu Sans");
    EXPECT_EQ(f.CaptionLabel()->Font()->Size(), 14);
    EXPECT_EQ(f.CaptionLabel()->Font()->Color(), textColour);
    EXPECT_TRUE(f.CaptionLabel()->Font()->Style() == TFontStyles{});

    // A new icon is drawn into the caption icon, stretched over it; its
    // bottom-left colour is left out, so the bar shows there.
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(QColor(200, 0, 0));
    red.setPixelColor(0, 15, QColor(0, 0, 255));
    f.Icon()->SetImage(red);
    const QImage bar = Shot(*f.CaptionBar());
    // (14, 14) lies well inside the 20 x 20 icon at 4, 4, away from the corner.
    EXPECT_EQ(At(bar, 14, 14), RGB(200, 0, 0));
    // (4, 23) is the icon's bottom-left pixel, where the left-out corner colour lets the active
    // bar colour show.
    EXPECT_EQ(At(bar, 4, 23), kActive);
    // Stretching 16 to 20 pixels is a factor of 1.25, so the one corner pixel covers at most 2 x 2
    // = 4 target pixels.
    EXPECT_LE(Differing(bar, Bounds(4, 4, 20, 20), RGB(200, 0, 0)), 4);
    // Columns 3 and 24 lie just outside the icon, so the bar shows there.
    EXPECT_EQ(At(bar, 3, 14), kActive);
    EXPECT_EQ(At(bar, 24, 14), kActive);
}

// FindParentForm finds the form through two levels of parent panels. A panel with no parent chain
// up to a form raises EInvalidOperation.
TEST(SkinFormRoutines, FindParentFormNeedsAForm) {
    core::ComponentPtr<TForm> f(NewForm<TForm>(nullptr));
    // Owned by the form, so the panels are freed with it; the loose panel has its own holder.
    auto* panel = new TPanel(f.get());
    panel->SetParent(f.get());
    auto* inner = new TPanel(f.get());
    inner->SetParent(panel);
    EXPECT_EQ(FindParentForm(inner), f.get());
    EXPECT_EQ(FindParentForm(panel), f.get());
    core::ComponentPtr<TPanel> loose(new TPanel(nullptr));
    EXPECT_THROW(FindParentForm(loose.get()), core::EInvalidOperation);
}

TEST(SkinFormRoutines, DrawIconStretchedLeavesOutTheCornerColour) {
    // A 4 x 4 icon: a blue ring around green, the bottom-left pixel blue.
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255));
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x) image.setPixelColor(x, y, QColor(0, 255, 0));
    TIcon icon;
    icon.SetImage(image);
    struct Case {
        bool transparent;
        TColor ring;
    };
    // With transparency, the blue ring is left out and the red fill shows through. Without it, the
    // blue is drawn.
    for (const Case& c : {Case{true, clRed}, Case{false, RGB(0, 0, 255)}}) {
        SCOPED_TRACE(c.transparent);
        TBitmap target;
        // The target is twice the icon's size, so each icon pixel becomes a 2 x 2 block. The green
        // centre covers 2 to 5, which includes (3, 3) and (4, 4), and the ring covers the edges
        // (0, 0) and (7, 7).
        target.SetSize(8, 8);
        target.Canvas()->Brush()->SetColor(clRed);
        target.Canvas()->FillRect(Rect(0, 0, 8, 8));
        DrawIconStretched(*target.Canvas(), Rect(0, 0, 8, 8), icon, c.transparent);
        EXPECT_EQ(target.PixelColor(0, 0), c.ring);
        EXPECT_EQ(target.PixelColor(7, 7), c.ring);
        EXPECT_EQ(target.PixelColor(3, 3), RGB(0, 255, 0));
        EXPECT_EQ(target.PixelColor(4, 4), RGB(0, 255, 0));
    }
    TBitmap untouched;
    untouched.SetSize(2, 2);
    untouched.Canvas()->Brush()->SetColor(clRed);
    untouched.Canvas()->FillRect(Rect(0, 0, 2, 2));
    // An icon with no image draws nothing, so the red fill stays.
    DrawIconStretched(*untouched.Canvas(), Rect(0, 0, 2, 2), TIcon(), true);
    EXPECT_EQ(untouched.PixelColor(1, 1), clRed);
}

}  // namespace
