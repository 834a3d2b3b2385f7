// TSkinForm: building the skin, the caption buttons and tearing it down.
// Activation, messages, dragging and the system menu: SkinFormMessages.cpp.
#include "ui/SkinForm.h"

#include "platform/gui/Application.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Picture.h"
#include "ui/VnButtons.h"

namespace ui {

using namespace gui;

// The four defaults are read only when a TSkinForm's members are initialised, so changing one
// affects forms constructed afterwards and not those already alive. The registered properties also
// compare against their current values to decide whether a form's value is stored.
TColor DefaultActiveCaptionColor = 0x00006DDB;
TColor DefaultInactiveCaptionColor = clInactiveCaption;
std::uint16_t DefaultSkinBorderWidth = 3;
std::uint16_t DefaultCaptionHeight = 28;

namespace {

// Hints shown on the caption buttons. The maximize button switches between the maximize and
// restore hints in UpdateMaximizeButton.
const char* const kHintClose = "关闭";
const char* const kHintMaximize = "最大化";
const char* const kHintRestore = "向下还原";
const char* const kHintMinimize = "最小化";
const char* const kHintHelp = "帮助";

//! A frame panel: no tab stop, no bevels.
template <typename Panel>
Panel* NewFramePanel(core::TComponent* owner, TWinControl* parent) {
    // The owner frees the panel and the parent decides where it is shown, so callers may pass
    // different ones, as the borders do with the frame panel.
    auto* panel = new Panel(owner);
    panel->SetParent(parent);
    panel->SetTabStop(false);
    panel->SetBevelInner(bvNone);
    panel->SetBevelOuter(bvNone);
    return panel;
}

}  // namespace

TCaptionLabel::TCaptionLabel(core::TComponent* owner) : TLabel(owner) {
    SetTransparent(true);
    // AutoSize makes the label's Height follow its font, which BuildSkin relies on when centring
    // it vertically in the caption bar.
    SetAutoSize(true);
    Font()->SetColor(clCaptionText);
}

TSkinForm::TSkinForm(core::TComponent* owner) : TForm(owner) {}

// The skin's parts go first; the inherited destruction frees the two panels
// and the designed components. Free runs BeforeDestruction before the
// destructors, a plain delete only the destructors: both come here first.
TSkinForm::~TSkinForm() { ReleaseSkin(); }

void TSkinForm::BeforeDestruction() {
    // ReleaseSkin nulls every pointer it frees, so the later call from the destructor finds
    // nothing left to free.
    ReleaseSkin();
    TForm::BeforeDestruction();
}

void TSkinForm::ReleaseSkin() {
    // The buttons, the icon and the label are owned by the caption bar, so they are freed and
    // forgotten before the bar; freeing the bar first would leave captionButtons_ pointing at
    // freed buttons. Going in reverse frees Help, Minimize, Maximize and then Close.
    for (auto it = captionButtons_.rbegin(); it != captionButtons_.rend(); ++it) core::TComponent::Free(*it);
    captionButtons_.clear();
    // These named pointers alias entries of the vector just freed, so they are only nulled.
    closeButton_ = maximizeButton_ = minimizeButton_ = helpButton_ = nullptr;
    core::FreeAndNil(captionIcon_);
    core::FreeAndNil(captionLabel_);
    core::FreeAndNil(captionBar_);
    core::FreeAndNil(leftBorder_);
    core::FreeAndNil(rightBorder_);
    core::FreeAndNil(bottomBorder_);
}

void TSkinForm::AfterConstruction() {
    // skinBuilt_ keeps a second call from building a second skin. The panel loop runs before
    // BuildSkin because BuildSkin may turn the form white, and only panels with ParentColor follow
    // that change. The comparison uses the form's colour as designed, before that change.
    if (!skinBuilt_) {
        skinBuilt_ = true;
        // A designed panel of the form's colour without bevels follows the
        // form's colour, so it turns white with the form below.
        for (int i = 0; i < ComponentCount(); ++i) {
            // Components that are not panels give null here and are skipped.
            auto* panel = dynamic_cast<TCustomPanel*>(Components(i));
            if (panel != nullptr && panel->Color() == Color() && panel->BevelInner() == bvNone &&
                panel->BevelOuter() == bvNone)
                panel->SetParentColor(true);
        }
        BuildSkin();
        // Saved before the style is forced to bsNone, so Activate can later tell which caption
        // buttons the design allowed.
        designBorderStyle_ = BorderStyle();
        if (BorderStyle() != bsNone) SetBorderStyle(bsNone);
    }
    TForm::AfterConstruction();
}

void TSkinForm::BuildSkin() {
    // The order of steps matters. The content panel is sized to the designed client area first,
    // the window size is computed from it, and it gets alClient only after that.
    TWinControl* active = ActiveControl();
    // Only the stock button-face colour is replaced; a form designed in any other colour keeps it.
    if (Color() == clBtnFace) SetColor(clWhite);

    contentPanel_ = new TPanel(this);
    contentPanel_->SetParent(this);
    contentPanel_->SetTabStop(false);
    // Sized while the form still has its system frame, so this is the designed client area that
    // the later SetHeight and SetWidth build on.
    contentPanel_->SetBounds(0, 0, ClientWidth(), ClientHeight());
    contentPanel_->SetBevelInner(bvNone);
    contentPanel_->SetBevelOuter(bvNone);
    contentPanel_->SetParentColor(true);

    // Moving a windowed control appends it to the panel's tab list, so the
    // designed tab order is put back afterwards.
    std::vector<TWinControl*> tabOrder;
    GetTabOrderList(tabOrder);
    // Only direct children of the form are kept. The new content panel is dropped, so the indices
    // count designed controls only.
    std::erase_if(tabOrder, [this](TWinControl* c) { return c->Parent() != this || c == contentPanel_; });
    // Counting down because each SetParent removes the control from this form's Controls list;
    // counting up would skip entries.
    for (int i = ControlCount() - 1; i >= 0; --i) {
        TControl* control = Controls(i);
        if (control != contentPanel_) control->SetParent(contentPanel_);
    }
    // The position in the filtered list becomes the tab order inside the content panel. Designed
    // controls A, B and C in that tab order get 0, 1 and 2 again.
    for (std::size_t i = 0; i < tabOrder.size(); ++i) tabOrder[i]->SetTabOrder(static_cast<int>(i));

    captionBar_ = NewFramePanel<TCaptionBar>(this, this);
    captionBar_->SetHeight(CaptionHeight);
    captionBar_->SetColor(ActiveCaptionColor);
    // alTop is set before the frame panel exists, so the frame panel's alClient later fills the
    // rest.
    captionBar_->SetAlign(alTop);
    // The event only handles right clicks for the system menu. Dragging with the left button comes
    // from TCaptionBar's own MouseDown.
    captionBar_->OnMouseDown = [this](core::TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
        CaptionMouseDown(sender, button, shift, x, y);
    };

    captionIcon_ = new TImage(captionBar_);
    captionIcon_->SetParent(captionBar_);
    // The icon square is 8 pixels shorter than the bar, 4 above and 4 below. With the default
    // height of 28 and border width of 3, it is 20 by 20 at (4, 4).
    const int iconSize = CaptionHeight - 8;
    captionIcon_->SetBounds(SkinBorderWidth + 1, 4, iconSize, iconSize);
    DrawIconStretched(*captionIcon_->Canvas(), captionIcon_->ClientRect(), ShownIcon(), true);
    captionIcon_->SetStretch(true);
    captionIcon_->SetTransparent(true);
    captionIcon_->OnMouseDown = captionBar_->OnMouseDown;

    captionLabel_ = new TCaptionLabel(captionBar_);
    captionLabel_->SetParent(captionBar_);
    captionLabel_->SetCaption(Caption());
    // Found by walking up from the caption bar, which gives this form. The label therefore starts
    // in the form's font name and size, and CMFontChanged keeps it in step.
    const TCustomForm* form = FindParentForm(captionBar_);
    captionLabel_->Font()->SetName(form->Font()->Name());
    captionLabel_->Font()->SetSize(form->Font()->Size());
    captionLabel_->SetLeft(captionIcon_->Left() + captionIcon_->Width() + 2);
    // Centres the label vertically: a label 16 high in a 28-high bar gets Top 6.
    captionLabel_->SetTop((captionBar_->Height() - captionLabel_->Height()) / 2);
    captionLabel_->OnMouseDown = captionBar_->OnMouseDown;

    // Creation order sets placement. ArrangeCaptionButtons puts the first button at the right edge
    // and each next one to its left, so Close is rightmost, then Maximize, Minimize and Help.
    closeButton_ = AddCaptionButton(kHintClose, [this](core::TObject* s) { CloseButtonClick(s); });
    closeButton_->StyleGlyph()->LoadFromResourceName("Caption_Close");
    maximizeButton_ = AddCaptionButton(kHintMaximize, [this](core::TObject* s) { MaximizeButtonClick(s); });
    // The maximize glyph and hint depend on WindowState, so UpdateMaximizeButton chooses them
    // instead of a fixed resource.
    UpdateMaximizeButton();
    minimizeButton_ = AddCaptionButton(kHintMinimize, [this](core::TObject* s) { MinimizeButtonClick(s); });
    minimizeButton_->StyleGlyph()->LoadFromResourceName("Caption_Min");
    helpButton_ = AddCaptionButton(kHintHelp, [this](core::TObject* s) { HelpButtonClick(s); });
    helpButton_->StyleGlyph()->LoadFromResourceName("Caption_Help");

    framePanel_ = NewFramePanel<TPanel>(this, this);
    framePanel_->SetHeight(CaptionHeight);
    framePanel_->SetParentColor(true);
    framePanel_->SetAlign(alClient);

    // The borders are owned by the frame panel rather than the form; ReleaseSkin frees them
    // itself.
    leftBorder_ = NewFramePanel<TLeftBorder>(framePanel_, framePanel_);
    rightBorder_ = NewFramePanel<TRightBorder>(framePanel_, framePanel_);
    bottomBorder_ = NewFramePanel<TBottomBorder>(framePanel_, framePanel_);
    for (TPanel* border :
         {static_cast<TPanel*>(leftBorder_), static_cast<TPanel*>(rightBorder_), static_cast<TPanel*>(bottomBorder_)}) {
        border->SetColor(ActiveCaptionColor);
        // Disabled, so the borders take no mouse or keyboard input.
        border->SetEnabled(false);
    }
    leftBorder_->SetWidth(SkinBorderWidth);
    leftBorder_->SetAlign(alLeft);
    rightBorder_->SetWidth(SkinBorderWidth);
    rightBorder_->SetAlign(alRight);
    bottomBorder_->SetHeight(SkinBorderWidth);
    bottomBorder_->SetAlign(alBottom);

    // Once the frame is gone this is the whole window, so the designed
    // client area keeps its size inside the skin.
    SetHeight(captionBar_->Height() + contentPanel_->Height() + SkinBorderWidth);
    // With a 300 by 200 designed client area and the default sizes, the window becomes 306 wide
    // and 28 + 200 + 3 = 231 high.
    SetWidth(2 * SkinBorderWidth + contentPanel_->Width());

    // Moved only now, after its size has fed the window size. alClient then makes it follow the
    // window inside the borders.
    contentPanel_->SetParent(framePanel_);
    contentPanel_->SetAlign(alClient);

    // Moving took the focus control off the form; a form not yet shown only
    // remembers it.
    if (active != nullptr) {
        if (Showing())
            SetActiveControl(active);
        else
            SetFocusedControl(active);
    }
}

TVnSpeedButton* TSkinForm::AddCaptionButton(const std::string& hint, core::TNotifyEvent onClick) {
    // The caption bar owns and parents each button. Top-right anchors keep the buttons at the
    // right edge when the bar widens.
    auto* button = new TVnSpeedButton(captionBar_);
    button->SetParent(captionBar_);
    button->SetAnchors({akTop, akRight});
    button->SetFlat(true);
    button->SetShowHint(true);
    button->SetHint(hint);
    button->SetTop(4);
    button->OnClick = std::move(onClick);
    captionButtons_.push_back(button);
    // Every call rearranges all buttons, so later visibility changes need another
    // ArrangeCaptionButtons call, as Activate makes.
    ArrangeCaptionButtons();
    return button;
}

void TSkinForm::ArrangeCaptionButtons() {
    const int size = CaptionHeight - 8;
    // Hidden buttons take no space, so the visible ones close up. With default sizes and a
    // 400-wide bar, each button is 20 wide: the first visible one is at x 375, then 355, 335 and
    // 315.
    int x = captionBar_->Width() - SkinBorderWidth - 2 - size;
    for (TVnSpeedButton* button : captionButtons_) {
        if (!button->Visible()) continue;
        button->SetBounds(x, button->Top(), size, size);
        x -= size;
    }
}

void TSkinForm::UpdateMaximizeButton() {
    // Called while the skin is built and after each minimize, maximize or restore command.
    const bool maximized = WindowState() == wsMaximized;
    maximizeButton_->StyleGlyph()->LoadFromResourceName(maximized ? "Caption_Restore" : "Caption_Max");
    maximizeButton_->SetHint(maximized ? kHintRestore : kHintMaximize);
    maximizeButton_->Invalidate();
}

// The buttons send system commands rather than acting directly, so they take the same path as the
// system menu, and WMSysCommand refreshes the maximize button.
void TSkinForm::CloseButtonClick(core::TObject*) { Perform(WM_SYSCOMMAND, SC_CLOSE, 0); }

void TSkinForm::MaximizeButtonClick(core::TObject*) {
    // A maximised window is restored; a window in any other state is maximised.
    Perform(WM_SYSCOMMAND, WindowState() == wsMaximized ? SC_RESTORE : SC_MAXIMIZE, 0);
}

void TSkinForm::MinimizeButtonClick(core::TObject*) { Perform(WM_SYSCOMMAND, SC_MINIMIZE, 0); }

// Goes through the virtual CaptionHelp so a descendant can replace the help action.
void TSkinForm::HelpButtonClick(core::TObject*) { CaptionHelp(); }

void TSkinForm::CaptionHelp() { Perform(WM_SYSCOMMAND, SC_CONTEXTHELP, 0); }

TIcon& TSkinForm::ShownIcon() {
    // The form's own icon is used if it has one, otherwise the application's. With no Application
    // object, the empty form icon is returned, which DrawIconStretched skips.
    if (!Icon()->Empty() || gui::Application == nullptr) return *Icon();
    return *gui::Application->Icon();
}

void TSkinForm::RepaintCaptionIcon() {
    // The black fill wipes the previous picture, so a new icon with transparent parts shows none
    // of the old one. Transparency is off during the repaint and back on afterwards.
    captionIcon_->SetTransparent(false);
    TCanvas& canvas = *captionIcon_->Canvas();
    canvas.Brush()->SetColor(clBlack);
    canvas.FillRect(captionIcon_->ClientRect());
    DrawIconStretched(canvas, captionIcon_->ClientRect(), ShownIcon(), true);
    captionIcon_->SetTransparent(true);
}

}  // namespace ui

#include "platform/core/TypInfo.h"

namespace ui {

namespace {

std::uint16_t SkinSize(int value, const char* name) {
    // Range check for the 16-bit members: -1 or 70000 raise EConvertError naming the property,
    // while 28 passes through unchanged.
    if (value < 0 || value > 0xFFFF)
        throw core::EConvertError(std::string(name) + " must be from 0 to 65535, not " + std::to_string(value));
    return static_cast<std::uint16_t>(value);
}

// Read before the skin is built (a form class reads its stored form in its
// constructor), so the frame is made with them. Each is stored when it
// differs from the unit-wide default the form started with.
const bool registered = core::RegisterClass<TSkinForm>("TSkinForm", "TForm", [](auto& c) {
    // The initialiser runs during static initialisation and registers these properties for
    // TSkinForm on top of TForm's; the bool only holds the result.
    c.Property(
         "ActiveCaptionColor", [](TSkinForm& form) { return form.ActiveCaptionColor; },
         [](TSkinForm& form, gui::TColor value) { form.ActiveCaptionColor = value; })
        .Idents(gui::ColorToIdent, gui::IdentToColor)
        .Stored([](TSkinForm& form) { return form.ActiveCaptionColor != DefaultActiveCaptionColor; });
    c.Property(
         "InactiveCaptionColor", [](TSkinForm& form) { return form.InactiveCaptionColor; },
         [](TSkinForm& form, gui::TColor value) { form.InactiveCaptionColor = value; })
        .Idents(gui::ColorToIdent, gui::IdentToColor)
        .Stored([](TSkinForm& form) { return form.InactiveCaptionColor != DefaultInactiveCaptionColor; });
    // Read and written as int, so an out-of-range stored value reaches SkinSize and fails there
    // instead of wrapping around.
    c.Property(
         "SkinBorderWidth", [](TSkinForm& form) -> int { return form.SkinBorderWidth; },
         [](TSkinForm& form, int value) { form.SkinBorderWidth = SkinSize(value, "SkinBorderWidth"); })
        .Stored([](TSkinForm& form) { return form.SkinBorderWidth != DefaultSkinBorderWidth; });
    c.Property(
         "CaptionHeight", [](TSkinForm& form) -> int { return form.CaptionHeight; },
         [](TSkinForm& form, int value) { form.CaptionHeight = SkinSize(value, "CaptionHeight"); })
        .Stored([](TSkinForm& form) { return form.CaptionHeight != DefaultCaptionHeight; });
    // The default matches the member initialiser, so only true is stored.
    c.Property(
         "SystemMenuOnRightClick", [](TSkinForm& form) { return form.SystemMenuOnRightClick; },
         [](TSkinForm& form, bool value) { form.SystemMenuOnRightClick = value; })
        .Default(false);
});

}  // namespace

}  // namespace ui
