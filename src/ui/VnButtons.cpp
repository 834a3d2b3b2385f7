/*
 * Implements windowless speed buttons that follow the left mouse button through up, pressed,
 * latched (exclusive) and disabled states. They latch in groups by broadcasting CM_BUTTONPRESSED
 * to their parent, and they can pop up a menu either from the whole button or from a separate
 * arrow part on the right. Paint runs a fixed sequence of virtual hooks (face, arrow face,
 * after-faces, before-content, content) so that a subclass can replace single steps;
 * TVnSpeedButton replaces DrawFace with a skin frame chosen from the state. Glyph and caption
 * drawing goes to the owned TVnButtonGlyph, whose OnChange invalidates the button. The end of the
 * file registers enum names and streamed properties, with Stored rules for Down and StyleGlyph.
 */
#include "ui/VnButtons.h"

#include "platform/gui/Canvas.h"
#include "platform/gui/ImageList.h"
#include "platform/gui/Mouse.h"
#include "platform/gui/Panel.h"
#include "platform/gui/Screen.h"
#include "platform/gui/WinControl.h"
#include "ui/SkinPainter.h"

namespace ui {

using namespace gui;

// Every kind not listed here falls to the default, including skNormal and skCustom, which have no
// resource.
const char* StyleKindResourceName(TVnStyleKind kind) {
    switch (kind) {
    case skBlue:
        return "XP_Blue";
    case skHomested:
        return "XP_Homested";
    case skPlatinum:
        return "XP_Platinum";
    case skDarkred:
        return "XP_Darkred";
    case skDarkblack:
        return "XP_Darkblack";
    case skVista:
        return "VistaButton";
    case skWin10:
        return "Win10Button";
    default:
        return "";
    }
}

// The link of a speed button: a checked action latches the button (which
// takes effect only in a group, like Down itself).
class TVnSpeedButtonActionLink : public TControlActionLink {
public:
    // Keeps the button with its own type so that checked and group changes reach its setters; a
    // checked action on an ungrouped button still leaves it up, because SetDown forces false
    // without a group.
    explicit TVnSpeedButtonActionLink(TVnCustomSpeedButton* button) : TControlActionLink(button), button_(button) {}
    void SetChecked(bool value) override { button_->SetDown(value); }
    void SetGroupIndex(int value) override { button_->SetGroupIndex(value); }

private:
    TVnCustomSpeedButton* button_;
};

// --- TVnCustomSpeedButton --------------------------------------------------------------

TVnCustomSpeedButton::TVnCustomSpeedButton(core::TComponent* owner)
    : TGraphicControl(owner), glyph_(std::make_unique<TVnButtonGlyph>()) {
    // Any glyph change, such as a new bitmap or a new NumGlyphs, repaints the button; the
    // destructor clears this handler before glyph_ goes, so the captured this is never used after
    // destruction.
    glyph_->OnChange = [this](core::TObject*) { Invalidate(); };
    // Default size 23 x 22 pixels.
    SetBounds(0, 0, 23, 22);
    SetControlStyle({csCaptureMouse, csDoubleClicks});
    InitColor(clBtnFace);
    // Only a windowed owner becomes the parent; with any other owner the button has no parent
    // until one is set, and NotifyGroup does nothing until then.
    if (auto* parent = dynamic_cast<TWinControl*>(owner)) SetParent(parent);
}

// Dropping the menu removes the free notification, so a menu that outlives the button never
// notifies a destroyed object.
TVnCustomSpeedButton::~TVnCustomSpeedButton() {
    SetDropDownMenu(nullptr);
    glyph_->OnChange = nullptr;
}

// --- properties ----------------------------------------------------------------------------

void TVnCustomSpeedButton::SetDropDownMenu(TPopupMenu* value) {
    // The FreeNotification pair lets Notification clear dropDownMenu_ when the menu is destroyed
    // first.
    if (value == dropDownMenu_) return;
    if (dropDownMenu_ != nullptr) dropDownMenu_->RemoveFreeNotification(this);
    dropDownMenu_ = value;
    if (value != nullptr) value->FreeNotification(this);
    Invalidate();
}

void TVnCustomSpeedButton::SetDropdownButton(bool value) {
    if (value == dropdownButton_) return;
    dropdownButton_ = value;
    Invalidate();
}

void TVnCustomSpeedButton::SetAlignment(TAlignment value) {
    if (value == alignment_) return;
    alignment_ = value;
    Invalidate();
}

// The broadcast makes every other button of the group copy this AllowAllUp value (see
// CMButtonPressed).
void TVnCustomSpeedButton::SetAllowAllUp(bool value) {
    if (value == allowAllUp_) return;
    allowAllUp_ = value;
    NotifyGroup();
}

// Joining a group broadcasts so that the group's AllowAllUp value is shared with this button.
void TVnCustomSpeedButton::SetGroupIndex(int value) {
    if (value == groupIndex_) return;
    groupIndex_ = value;
    NotifyGroup();
}

// Example: a grouped button that is down with AllowAllUp false ignores SetDown(false) and stays
// latched; it goes up only when another button of the group latches, because CMButtonPressed
// clears down_ directly and bypasses this guard.
void TVnCustomSpeedButton::SetDown(bool value) {
    if (groupIndex_ == 0) value = false;
    if (value == down_) return;
    // The latched button of a group goes up only when another one latches.
    if (down_ && !allowAllUp_) return;
    down_ = value;
    if (value) {
        // Coming from bsUp the face changes, so it is invalidated; from bsDown the caller repaints
        // (MouseUp does).
        if (state_ == bsUp) Invalidate();
        state_ = bsExclusive;
    } else {
        state_ = bsUp;
        // Repaint rather than Invalidate, so the released face shows at once.
        Repaint();
    }
    // Only latching notifies the group; releasing does not affect the other buttons.
    if (value) NotifyGroup();
}

void TVnCustomSpeedButton::SetFlat(bool value) {
    if (value == flat_) return;
    flat_ = value;
    Invalidate();
}

void TVnCustomSpeedButton::SetGlyph(TBitmap* value) {
    glyph_->SetGlyph(value);
    Invalidate();
}

void TVnCustomSpeedButton::SetLayout(TButtonLayout value) {
    if (value == layout_) return;
    layout_ = value;
    Invalidate();
}

void TVnCustomSpeedButton::SetMargin(int value) {
    // -1 asks LayoutGlyphAndText to centre the glyph and caption.
    if (value == margin_ || value < -1) return;
    margin_ = value;
    Invalidate();
}

void TVnCustomSpeedButton::SetNumGlyphs(TNumGlyphs value) {
    // Values above 4 become 4; TVnButtonGlyph itself ignores values of zero or below.
    if (value > 4) value = 4;
    if (value == glyph_->NumGlyphs()) return;
    glyph_->SetNumGlyphs(value);
    Invalidate();
}

void TVnCustomSpeedButton::SetSpacing(int value) {
    if (value == spacing_) return;
    spacing_ = value;
    Invalidate();
}

// A transparent button drops csOpaque, so the parent is painted behind it.
void TVnCustomSpeedButton::SetTransparent(bool value) {
    if (value == transparent_) return;
    transparent_ = value;
    TControlStyle style = ControlStyle();
    if (value)
        style -= csOpaque;
    else
        style += csOpaque;
    SetControlStyle(style);
    Invalidate();
}

// --- painting ----------------------------------------------------------------------------------

void TVnCustomSpeedButton::RefreshState() {
    // Runs at the start of every Paint. Disabling cancels any press in progress; re-enabling
    // restores bsExclusive only for a grouped button that is still down.
    if (!Enabled()) {
        state_ = bsDisabled;
        tracking_ = false;
    } else if (state_ == bsDisabled) {
        state_ = down_ && groupIndex_ != 0 ? bsExclusive : bsUp;
    }
}

// Order of the paint steps: main face, arrow (alone for a menu button, or in its own part for a
// split button), AfterDrawFaces over the whole client area, then content in the button part.
void TVnCustomSpeedButton::Paint() {
    RefreshState();
    Canvas()->Font()->Assign(*Font());
    TRect r;
    GetButtonRect(state_, r);
    DrawButtonFace(r, state_);
    // A plain button with a menu draws its arrow inside its own face.
    if (!dropdownButton_ && dropDownMenu_ != nullptr) DrawDropDownArrow(state_, r);
    if (dropdownButton_) {
        GetArrowRect(state_, r);
        DrawArrowFace(r, state_);
        DrawDropDownArrow(state_, r);
    }
    AfterDrawFaces(ClientRect(), state_);
    // The button rect is taken again because GetArrowRect overwrote r for a split button.
    GetButtonRect(state_, r);
    BeforeDrawContent(state_, r);
    DrawContent(r, state_);
}

// Fills with Color unless transparent, then draws a flat outline or a raised or sunken 3D frame; a
// flat pressed button gets a second outline one pixel in, and rect is shrunk by that pixel.
void TVnCustomSpeedButton::DrawFace(TButtonState state, TRect& rect) {
    TCanvas& canvas = *Canvas();
    if (transparent_) {
        canvas.Brush()->SetStyle(bsClear);
    } else {
        canvas.Brush()->SetStyle(bsSolid);
        canvas.Brush()->SetColor(Color());
        canvas.FillRect(rect);
    }
    if (flat_) {
        if (Enabled()) {
            canvas.Pen()->SetColor(clWindowFrame);
            canvas.Rectangle(rect);
            if (state == bsDown) {
                rect = Rect(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1);
                canvas.Rectangle(rect);
            }
        } else {
            canvas.Pen()->SetColor(clBtnShadow);
            canvas.Rectangle(rect);
        }
    } else if (state == bsUp || state == bsDisabled) {
        Frame3D(canvas, rect, clBtnHighlight, clBtnShadow, 1);
    } else {
        Frame3D(canvas, rect, clBtnShadow, clBtnHighlight, 1);
    }
    // A latched face is filled with a face/highlight pattern, except on a flat button under the
    // mouse.
    if (state == bsExclusive && !(flat_ && hot_)) {
        canvas.Brush()->SetBitmap(AllocPatternBitmap(clBtnFace, clBtnHighlight));
        canvas.Brush()->SetStyle(bsSolid);
        canvas.FillRect(rect);
        // The pattern belongs to the platform; do not leave it on the brush.
        canvas.Brush()->SetBitmap(nullptr);
    }
}

void TVnCustomSpeedButton::GetButtonRect(TButtonState, TRect& rect) {
    // Example: width 40 and SM_CXHSCROLL 17 give the button part 0..23 and, through GetArrowRect,
    // the arrow part 24..40.
    rect = dropdownButton_ ? Rect(0, 0, Width() - GetSystemMetrics(SM_CXHSCROLL), Height())
                           : Rect(0, 0, Width(), Height());
}

void TVnCustomSpeedButton::DrawButtonFace(const TRect& rect, TButtonState state) {
    // A copy, so the one-pixel inset DrawFace may apply does not reach the caller.
    TRect r = rect;
    DrawFace(state, r);
}

void TVnCustomSpeedButton::GetArrowRect(TButtonState, TRect& rect) {
    rect = Rect(Width() - GetSystemMetrics(SM_CXHSCROLL) + 1, 0, Width(), Height());
}

void TVnCustomSpeedButton::DrawArrowFace(const TRect& rect, TButtonState state) {
    TRect r = rect;
    DrawFace(state, r);
}

// Empty hook for subclasses, called just before DrawContent with the button part.
void TVnCustomSpeedButton::BeforeDrawContent(TButtonState, const TRect&) {}

// Empty hook for subclasses, called after all faces with the whole client rect.
void TVnCustomSpeedButton::AfterDrawFaces(const TRect&, TButtonState) {}

void TVnCustomSpeedButton::DrawContent(const TRect& rect, TButtonState state) {
    // Pressed and latched content is drawn one pixel down and right.
    const TPoint shift = state == bsDown || state == bsExclusive ? TPoint{1, 1} : TPoint{0, 0};
    glyph_->Draw(*Canvas(), rect, shift, Caption(), layout_, margin_, spacing_, state, transparent_,
                 DrawTextBiDiModeFlags(0), alignment_);
}

void TVnCustomSpeedButton::DrawDropDownArrow(TButtonState state, const TRect& rect) {
    const int m = GetSystemMetrics(SM_CXHSCROLL);
    const int w = rect.Width(), h = rect.Height();
    int x = 0, y = (h - 4) / 2;
    if (m < w)
        x = w > 2 * m ? rect.Right - m + 3 : rect.Right - ((rect.Right - m - 8) / 2) + 1;
    else
        x = (w - 8) / 2 + rect.Left + 1;
    if (state == bsDown || state == bsExclusive) {
        ++x;
        ++y;
    }
    TCanvas& canvas = *Canvas();
    canvas.Brush()->SetStyle(bsSolid);
    // A disabled arrow is a white triangle one pixel down and right, with a grey one drawn over
    // it.
    if (state == bsDisabled) {
        canvas.Brush()->SetColor(clWhite);
        canvas.Pen()->SetColor(clWhite);
        canvas.Polygon({{x + 1, y + 1}, {x + 7, y + 1}, {x + 4, y + 4}});
        canvas.Brush()->SetColor(clGray);
        canvas.Pen()->SetColor(clGray);
    } else {
        canvas.Brush()->SetColor(clWindowFrame);
        canvas.Pen()->SetColor(clWindowFrame);
    }
    canvas.Polygon({{x, y}, {x + 6, y}, {x + 3, y + 3}});
}

// --- mouse -------------------------------------------------------------------------------------

bool TVnCustomSpeedButton::Inside(int x, int y) const {
    // The row just below the button counts as inside, as it always has.
    return x >= 0 && x < ClientWidth() && y >= 0 && y <= ClientHeight();
}

// Only the left button of an enabled button starts a press; a latched button keeps its bsExclusive
// face while held.
void TVnCustomSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || !Enabled()) return;
    if (!down_) {
        state_ = bsDown;
        Invalidate();
    }
    tracking_ = true;
}

// While pressed the face follows the pointer: bsDown inside and bsUp outside, or bsExclusive both
// ways for a latched button; without a press a button not yet hot checks hot tracking again.
void TVnCustomSpeedButton::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (tracking_) {
        TButtonState next = down_ ? bsExclusive : bsUp;
        if (Inside(x, y)) next = down_ ? bsExclusive : bsDown;
        if (next != state_) {
            state_ = next;
            Invalidate();
        }
    } else if (!hot_) {
        UpdateHot();
    }
}

// An ungrouped button returns to up; a grouped one released inside toggles through SetDown, which
// cannot release a latched button without AllowAllUp; released outside, a latched one gets its
// exclusive face back.
void TVnCustomSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!tracking_) return;
    tracking_ = false;
    const bool inside = Inside(x, y);
    if (groupIndex_ == 0) {
        state_ = bsUp;
        hot_ = false;
        if (inside) Invalidate();
    } else if (inside) {
        SetDown(!down_);
        // SetDown(true) from bsDown does not invalidate, so the latched face is painted here.
        if (down_) Repaint();
    } else {
        if (down_) state_ = bsExclusive;
        Repaint();
    }
    // Click runs only for a release inside; clickPoint_ is stored first because Click uses it to
    // tell the button part from the arrow part.
    if (inside) {
        clickPoint_ = {x, y};
        Click();
    }
    UpdateHot();
}

// Without a menu only a release in the button part clicks; a split button shows the menu from its
// arrow part and clicks from the rest; a plain button with a menu clicks and then shows the menu.
void TVnCustomSpeedButton::Click() {
    TRect buttonRect;
    GetButtonRect(state_, buttonRect);
    if (dropDownMenu_ == nullptr) {
        // A release on the arrow part of a split button without a menu does nothing.
        if (buttonRect.Contains(clickPoint_)) TGraphicControl::Click();
    } else if (dropdownButton_) {
        TRect arrowRect;
        GetArrowRect(state_, arrowRect);
        if (arrowRect.Contains(clickPoint_))
            ShowDropDown();
        else
            TGraphicControl::Click();
    } else {
        TGraphicControl::Click();
        ShowDropDown();
    }
}

// Saves down_ and state_, shows the button pressed while Popup runs, then restores both.
void TVnCustomSpeedButton::ShowDropDown() {
    if (dropDownMenu_ == nullptr) return;
    const bool oldDown = down_;
    const TButtonState oldState = state_;
    SetDown(true);
    // Set directly because SetDown(true) leaves an ungrouped button up.
    state_ = bsDown;
    Repaint();
    const TPoint at = ClientToScreen({0, Height()});
    dropDownMenu_->SetPopupComponent(this);
    dropDownMenu_->Popup(at.X, at.Y);
    SetDown(oldDown);
    state_ = oldState;
    // Clears hot (unless tracking) and fires OnMouseLeave once the menu has closed.
    Perform(CM_MOUSELEAVE);
    Invalidate();
}

// --- hot tracking ----------------------------------------------------------------------------

void TVnCustomSpeedButton::UpdateHot() {
    // Only flat buttons track hot, as only their faces show it.
    if (!flat_ || !Enabled()) return;
    const bool over = FindDragTarget(GetCursorPos(), true) == this;
    // Start from the opposite so that the message handler makes the change
    // and fires the matching event.
    hot_ = !over;
    Perform(hot_ ? CM_MOUSELEAVE : CM_MOUSEENTER);
}

// The platform's handlers fire OnMouseEnter/OnMouseLeave themselves; here
// DoMouseEnter/DoMouseLeave do, once per message, so the base is not called.
void TVnCustomSpeedButton::CMMouseEnter(TMessage&) {
    // Hot is not taken during automatic drag mode or while another control has captured the mouse;
    // only a flat face is repainted, as other faces do not show hot.
    if (!hot_ && Enabled() && DragMode() != dmAutomatic && GetCapture() == nullptr) {
        hot_ = true;
        if (flat_) Repaint();
    }
    DoMouseEnter();
}

void TVnCustomSpeedButton::CMMouseLeave(TMessage&) {
    // Hot stays on while a press is in progress, so the pressed face stays whole while the pointer
    // leaves.
    if (hot_ && Enabled() && !tracking_) {
        hot_ = false;
        if (flat_) Invalidate();
    }
    DoMouseLeave();
}

void TVnCustomSpeedButton::DoMouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
}

void TVnCustomSpeedButton::DoMouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
}

// --- groups ----------------------------------------------------------------------------------

void TVnCustomSpeedButton::NotifyGroup() {
    // WParam carries the group index and LParam the sender; the parent's broadcast also reaches
    // the sender, and CMButtonPressed ignores it there.
    if (groupIndex_ == 0 || Parent() == nullptr) return;
    TMessage m{CM_BUTTONPRESSED, static_cast<WPARAM>(groupIndex_),
               reinterpret_cast<LPARAM>(static_cast<TControl*>(this)), 0};
    Parent()->Broadcast(m);
}

void TVnCustomSpeedButton::CMButtonPressed(TMessage& message) {
    // Only buttons of the sender's group react. When the sender has latched, a latched button here
    // goes up directly, and every button copies the sender's AllowAllUp so the whole group shares
    // one value.
    if (message.WParam != static_cast<WPARAM>(groupIndex_)) return;
    auto* sender = dynamic_cast<TVnCustomSpeedButton*>(reinterpret_cast<TControl*>(message.LParam));
    if (sender == nullptr || sender == this) return;
    if (sender->down_ && down_) {
        down_ = false;
        state_ = bsUp;
        Invalidate();
    }
    allowAllUp_ = sender->allowAllUp_;
}

// --- other messages ----------------------------------------------------------------------------

void TVnCustomSpeedButton::Dispatch(TMessage& message) {
    // Sends these four messages to the handlers of this class; all others go to the base.
    switch (message.Msg) {
    case WM_LBUTTONDBLCLK:
        WMLButtonDblClk(message);
        break;
    case CM_BUTTONPRESSED:
        CMButtonPressed(message);
        break;
    case CM_DIALOGCHAR:
        CMDialogChar(message);
        break;
    case CM_SYSCOLORCHANGE:
        CMSysColorChange(message);
        break;
    default:
        TGraphicControl::Dispatch(message);
        break;
    }
}

// The base handles the double click first; DblClick fires only on a latched button.
void TVnCustomSpeedButton::WMLButtonDblClk(TMessage& message) {
    TGraphicControl::Dispatch(message);
    if (down_) DblClick();
}

// A matching accelerator on a visible, enabled button whose parent is showing clicks it, or opens
// its menu when it has one; Result 1 marks the character as handled.
void TVnCustomSpeedButton::CMDialogChar(TMessage& message) {
    if (IsAccel(static_cast<unsigned>(message.WParam), Caption()) && Enabled() && Visible() && Parent() != nullptr &&
        Parent()->Showing()) {
        if (dropDownMenu_ == nullptr)
            Click();
        else
            ShowDropDown();
        message.Result = 1;
        return;
    }
    DefaultHandler(message);
}

// Builds and caches the glyph image for the enabled or disabled look.
void TVnCustomSpeedButton::EnsureEnabledImage() { glyph_->StateImageIndex(Enabled() ? bsUp : bsDisabled); }

void TVnCustomSpeedButton::CMEnabledChanged(TMessage&) {
    EnsureEnabledImage();
    UpdateHot();
    Repaint();
}

void TVnCustomSpeedButton::CMFontChanged(TMessage&) { Invalidate(); }

void TVnCustomSpeedButton::CMTextChanged(TMessage&) { Invalidate(); }

void TVnCustomSpeedButton::CMSysColorChange(TMessage&) {
    Invalidate();
    // Builds the image for the current state if it is not cached yet.
    glyph_->StateImageIndex(state_);
}

void TVnCustomSpeedButton::Loaded() {
    TGraphicControl::Loaded();
    EnsureEnabledImage();
}

void TVnCustomSpeedButton::Notification(core::TComponent* component, core::TOperation operation) {
    TGraphicControl::Notification(component, operation);
    // A destroyed menu is forgotten, so neither painting nor clicking uses it afterwards.
    if (operation == core::opRemove && component != nullptr && component == dropDownMenu_) {
        dropDownMenu_ = nullptr;
        Invalidate();
    }
}

// --- actions -----------------------------------------------------------------------------------

std::unique_ptr<TControlActionLink> TVnCustomSpeedButton::CreateActionLink() {
    return std::make_unique<TVnSpeedButtonActionLink>(this);
}

void TVnCustomSpeedButton::ActionChange(core::TObject* sender, bool checkDefaults) {
    TGraphicControl::ActionChange(sender, checkDefaults);
    auto* action = dynamic_cast<TCustomAction*>(sender);
    // An action's image fills the glyph only when the glyph is empty and the action belongs to an
    // action list with images and a valid index.
    if (action == nullptr || !Glyph()->Empty() || action->ActionList() == nullptr) return;
    TCustomImageList* images = action->Images();
    if (images == nullptr || action->ImageIndex() < 0 || action->ImageIndex() >= images->Count()) return;
    CopyActionImage(*images, action->ImageIndex());
}

// Sizes the glyph to the list's images and fills it with clFuchsia before drawing the image, so
// every pixel the image leaves uncovered is clFuchsia.
void TVnCustomSpeedButton::CopyActionImage(TCustomImageList& images, int index) {
    TBitmap* glyph = Glyph();
    glyph->SetSize(images.Width(), images.Height());
    TCanvas* canvas = glyph->Canvas();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clFuchsia);
    canvas->FillRect(Rect(0, 0, images.Width(), images.Height()));
    images.Draw(*canvas, 0, 0, index);
}

// --- TVnSpeedButton ----------------------------------------------------------------------------

TVnSpeedButton::TVnSpeedButton(core::TComponent* owner)
    : TVnCustomSpeedButton(owner), styleGlyph_(std::make_unique<TBitmap>()) {}

TVnSpeedButton::~TVnSpeedButton() = default;

// Any assignment, even of nothing, marks the face as custom.
void TVnSpeedButton::SetStyleGlyph(TBitmap* value) {
    styleGlyph_->Assign(value);
    customStyle_ = true;
    styleKind_ = skCustom;
    Invalidate();
}

// A custom face wins over the stored kind.
TVnStyleKind TVnSpeedButton::StyleKind() {
    if (customStyle_) styleKind_ = skCustom;
    return styleKind_;
}

// skNormal empties the face and a built-in kind loads its resource; skCustom keeps the current
// face and only changes the kind.
void TVnSpeedButton::SetStyleKind(TVnStyleKind value) {
    if (value == styleKind_) return;
    if (value == skNormal) {
        styleGlyph_->Assign(nullptr);
        customStyle_ = false;
    } else if (value != skCustom) {
        styleGlyph_->LoadFromResourceName(StyleKindResourceName(value));
        customStyle_ = false;
    }
    styleKind_ = value;
    Invalidate();
}

// Example: an enabled latched button that is not hot shows frame 0, and a pressed one shows frame
// 1; frame 4 is never chosen.
int TVnSpeedButton::StyleFrame(TButtonState state) const {
    int frame = !Enabled() ? 2 : (state == bsDown ? 1 : 0);
    // A disabled button still marked hot shows the hot frame too.
    if (state != bsDown && Hot()) frame = 3;
    return frame;
}

void TVnSpeedButton::DrawFace(TButtonState state, TRect& rect) {
    // Without a skin bitmap the plain frame of the base class is drawn.
    if (styleGlyph_->Width() > 0 && styleGlyph_->Height() > 0) {
        // -1 selects DefaultSkinCorner, so corners of 8 x 8 pixels stay unscaled.
        DrawStyleGlyph(*Canvas(), rect, *styleGlyph_, static_cast<std::uint16_t>(StyleFrame(state)), -1);
        return;
    }
    TVnCustomSpeedButton::DrawFace(state, rect);
}

}  // namespace ui

#include "platform/core/TypInfo.h"

namespace ui {

void TVnSpeedButton::Loaded() {
    TVnCustomSpeedButton::Loaded();
    // Only a custom face is stored, and skNormal has no face at all.
    if (styleKind_ == skNormal && !styleGlyph_->Empty()) customStyle_ = true;
}

namespace {

// These constants run the registrations during static initialisation; their values are not read.
const bool layoutNames = core::RegisterEnum<gui::TButtonLayout>(
    "TButtonLayout", {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"});
const bool styleKindNames = core::RegisterEnum<TVnStyleKind>(
    "TVnStyleKind",
    {"skNormal", "skCustom", "skBlue", "skHomested", "skPlatinum", "skDarkred", "skDarkblack", "skVista", "skWin10"});

// Registers the streamed properties of TVnCustomSpeedButton with their defaults; a value equal to
// its default is not written.
const bool registered =
    core::RegisterClass<TVnCustomSpeedButton>("TVnCustomSpeedButton", "TGraphicControl", [](auto& c) {
        using B = TVnCustomSpeedButton;
        c.Property("Comment", &B::Comment, &B::SetComment);
        c.Property("DropDownMenu", &B::DropDownMenu, &B::SetDropDownMenu);
        c.Property("DropdownButton", &B::DropdownButton, &B::SetDropdownButton).Default(false);
        c.Property("Alignment", &B::Alignment, &B::SetAlignment).Default(gui::taCenter);
        c.Property("AllowAllUp", &B::AllowAllUp, &B::SetAllowAllUp).Default(false);
        // Before Down: only a grouped button can be down.
        c.Property("GroupIndex", &B::GroupIndex, &B::SetGroupIndex).Default(0);
        // A button that left its group while down stays down until released,
        // but a form cannot say so: read back, Down needs a group. So Down is
        // stored only with a group, and a stored form reads back as written.
        c.Property("Down", &B::Down, &B::SetDown).Default(false).Stored([](B& button) {
            return button.Down() && button.GroupIndex() != 0;
        });
        c.Property(
            "Caption", [](B& button) { return button.Caption(); },
            [](B& button, const std::string& value) { button.SetCaption(value); });
        c.Property("Flat", &B::Flat, &B::SetFlat).Default(false);
        // Glyph has only a getter.
        c.Property("Glyph", [](B& button) { return button.Glyph(); });
        c.Property("Layout", &B::Layout, &B::SetLayout).Default(gui::blGlyphLeft);
        c.Property("Margin", &B::Margin, &B::SetMargin).Default(-1);
        c.Property("NumGlyphs", &B::NumGlyphs, &B::SetNumGlyphs).Default(1);
        c.Property("Spacing", &B::Spacing, &B::SetSpacing).Default(4);
        c.Property("Transparent", &B::Transparent, &B::SetTransparent).Default(true);
    });

// The face is stored only when it is a custom one; a built-in kind is
// stored by name and loads its face again.
const bool speedButtonRegistered =
    core::RegisterClass<TVnSpeedButton>("TVnSpeedButton", "TVnCustomSpeedButton", [](auto& c) {
        c.Property("StyleGlyph", [](TVnSpeedButton& button) {
             return button.StyleGlyph();
         }).Stored(&TVnSpeedButton::IsStyleGlyphStored);
        // skNormal is the default, so a button with only a custom face writes StyleGlyph without
        // StyleKind, and Loaded then marks it custom again.
        c.Property("StyleKind", &TVnSpeedButton::StyleKind, &TVnSpeedButton::SetStyleKind).Default(skNormal);
    });

}  // namespace

}  // namespace ui
