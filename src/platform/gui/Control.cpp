/*
 * Implements the base visible control: geometry, visibility, text, font and colour inheritance,
 * mouse handling, actions and popup menus. Setters change a field and then Perform a CM_
 * notification, which passes through WndProc and Dispatch to a virtual handler. Most handlers
 * invalidate the control's rectangle on the parent's widget. Raw mouse messages go through
 * WMMouse, which keeps the process-wide capture pointer and the csClicked state that turn a press
 * and release into Click. Parent changes go through the parent's InsertControl and RemoveControl,
 * and the class registers its stored properties with the core type registry.
 */
#include "platform/gui/Control.h"

#include <QWidget>

#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/Bridge.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Form.h"
#include "platform/gui/Menus.h"
#include "platform/gui/WinControl.h"

namespace gui {

namespace {
// This one capture holder is shared by every control. SetMouseCapture and SetCaptureControl write
// it, and a control's destructor clears it if it points at that control.
TControl* g_capture = nullptr;
}

TControl* GetCaptureControl() { return g_capture; }
void SetCaptureControl(TControl* control) { g_capture = control; }

// Each MK_ bit adds one member, so MK_SHIFT | MK_LBUTTON gives {ssShift, ssLeft}. No MK_ bit is
// mapped to ssAlt, so the result never contains it.
TShiftState KeysToShiftState(WPARAM keys) {
    TShiftState s;
    if (keys & MK_SHIFT) s += ssShift;
    if (keys & MK_CONTROL) s += ssCtrl;
    if (keys & MK_LBUTTON) s += ssLeft;
    if (keys & MK_RBUTTON) s += ssRight;
    if (keys & MK_MBUTTON) s += ssMiddle;
    return s;
}

// Only the first single '&' decides the answer, and later ones are ignored. A '&' in the last
// position never counts, because the loop stops one short of the end. Case folding covers ASCII A
// to Z only. For "Save && &Quit" and key 'q', the "&&" at string position 5 is skipped and the '&'
// at position 8 matches 'Q'.
bool IsAccel(unsigned key, const std::string& caption) {
    auto lower = [](unsigned c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;  // "&&" is a literal ampersand
            continue;
        }
        return lower(static_cast<unsigned char>(caption[i + 1])) == lower(key);
    }
    return false;
}

// Each '&' that is not last is dropped, and the following character is copied unconditionally. So
// "&File" gives "File" and "A&&B" gives "A&B", while a trailing '&' is kept.
std::string StripAccelChars(const std::string& caption) {
    std::string plain;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        plain += caption[i];
    }
    return plain;
}

// Any change to font_, whether set directly or assigned from the parent, runs FontChanged, which
// clears ParentFont and sends CM_FONTCHANGED.
TControl::TControl(core::TComponent* owner) : core::TComponent(owner) {
    font_.OnChange = [this](core::TObject*) { FontChanged(); };
}

// The action link goes first, and font_.OnChange is cleared before the members are destroyed, so
// no callback reaches this control while it is being torn down. The parent then drops it from its
// list.
TControl::~TControl() {
    actionLink_.reset();
    if (g_capture == this) g_capture = nullptr;
    font_.OnChange = nullptr;
    if (parent_ != nullptr) parent_->RemoveControl(this);
}

// parent_ is never assigned here; the parent's RemoveControl and InsertControl, from the friend
// class TWinControl, are what update it.
void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent == this) throw core::EInvalidOperation("A control cannot have itself as its parent");
    if (parent_ != nullptr) parent_->RemoveControl(this);
    if (parent != nullptr) parent->InsertControl(this);
}

// Negative sizes clamp to 0, so SetBounds(5, 5, -10, 20) stores width 0. Identical bounds return
// before any repaint, hook or event.
void TControl::SetBounds(int left, int top, int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    // Invalidates the old rectangle before the fields move, so the uncovered area repaints. This
    // is skipped while the parent is placing the control during its own alignment.
    if (parent_ == nullptr || !inAlign_) Invalidate();
    const int oldWidth = width_, oldHeight = height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    BoundsChanged(oldWidth, oldHeight);
    Invalidate();
    // During alignment inAlign_ is set, so the parent is not asked to realign again from inside
    // its own realign.
    if (!inAlign_) RequestAlign();
    // Resize and OnResize fire only for a change of size, not for a pure move.
    if (oldWidth != width_ || oldHeight != height_) Resize();
}

void TControl::UpdateBoundsFromParent(int left, int top, int width, int height) {
    inAlign_ = true;
    // The guard clears inAlign_ even if SetBounds throws, so a later SetBounds still requests
    // alignment.
    const core::ScopeExit done([&] { inAlign_ = false; });
    SetBounds(left, top, width, height);
}

void TControl::BoundsChanged(int, int) {}

// Keeps the non-client margin: a 104x84 control with a 100x80 client area, asked for 200x100,
// becomes 204x104.
void TControl::SetClientSize(int width, int height) {
    const TRect client = ClientRect();
    SetBounds(left_, top_, width_ - client.Width() + width, height_ - client.Height() + height);
}

// Adds this control's offset to the parent's client origin, recursively; a control without a
// parent returns its own Left and Top. For example, a child at (10, 20) in a parent whose client
// origin is (110, 70) gets (120, 90).
TPoint TControl::ClientOrigin() const {
    if (parent_ == nullptr) return {left_, top_};
    const TPoint p = parent_->ClientOrigin();
    return {p.X + left_, p.Y + top_};
}

TPoint TControl::ClientToScreen(TPoint p) const {
    const TPoint o = ClientOrigin();
    return {p.X + o.X, p.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint p) const {
    const TPoint o = ClientOrigin();
    return {p.X - o.X, p.Y - o.Y};
}

void TControl::SetAlign(TAlign align) {
    if (align == align_) return;
    const TAlign old = align_;
    align_ = align;
    // Anchors reset to left and top only when changing to or from alNone. Switching between two
    // aligned modes keeps them.
    if (old == alNone || align == alNone) anchors_ = {akLeft, akTop};
    RequestAlign();
}

void TControl::SetAnchors(TAnchors anchors) { anchors_ = anchors; }

void TControl::RequestAlign() {
    if (parent_ != nullptr) parent_->Realign();
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    Perform(CM_VISIBLECHANGED, visible ? 1 : 0);
    RequestAlign();
}

// A control without a parent never counts as showing here, whatever Visible says; descendants can
// override this virtual.
bool TControl::Showing() const {
    if (!visible_) return false;
    return parent_ != nullptr && parent_->Showing();
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Perform(CM_ENABLEDCHANGED);
}

void TControl::SetText(const std::string& text) {
    // Compares with the virtual Text(), so a descendant's own text source decides whether anything
    // is sent.
    if (text == Text()) return;
    // The string travels by address in LParam. It stays valid only because Perform is synchronous
    // and returns before text goes out of scope.
    Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&text));
    Perform(CM_TEXTCHANGED);
}

void TControl::FontChanged() {
    // Clearing ParentFont here makes any font edit count as the control's own, including one made
    // by CMParentFontChanged, until that handler sets the flag back.
    parentFont_ = false;
    Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool value) {
    if (value == parentFont_) return;
    parentFont_ = value;
    // Turning ParentFont on copies the parent's font at once; turning it off keeps the current
    // font.
    if (value && parent_ != nullptr) Perform(CM_PARENTFONTCHANGED);
}

void TControl::SetColor(TColor color) {
    // Setting the same colour still clears ParentColor. An explicit assignment therefore always
    // marks the colour as the control's own, which makes the Color property stored.
    if (color == color_) {
        parentColor_ = false;
        return;
    }
    color_ = color;
    parentColor_ = false;
    Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool value) {
    if (value == parentColor_) return;
    parentColor_ = value;
    if (value && parent_ != nullptr) Perform(CM_PARENTCOLORCHANGED);
}

bool TControl::MouseCapture() const { return g_capture == this; }

// Taking capture takes it from any other control. Releasing only clears it when this control holds
// it, so a late release cannot drop another control's capture.
void TControl::SetMouseCapture(bool value) {
    if (value)
        g_capture = this;
    else if (g_capture == this)
        g_capture = nullptr;
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Result starts at 0, which is what a message returns when no handler answers it.
    TMessage m{msg, wParam, lParam, 0};
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& message) { Dispatch(message); }

void TControl::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_SETTEXT:
        WMSetText(message);
        break;
    case WM_CONTEXTMENU:
        WMContextMenu(message);
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        WMMouse(message);
        break;
    case CM_TEXTCHANGED:
        CMTextChanged(message);
        break;
    case CM_ENABLEDCHANGED:
        CMEnabledChanged(message);
        break;
    case CM_VISIBLECHANGED:
        CMVisibleChanged(message);
        break;
    case CM_FONTCHANGED:
        CMFontChanged(message);
        break;
    case CM_COLORCHANGED:
        CMColorChanged(message);
        break;
    case CM_PARENTFONTCHANGED:
        CMParentFontChanged(message);
        break;
    case CM_PARENTCOLORCHANGED:
        CMParentColorChanged(message);
        break;
    case CM_MOUSEENTER:
        CMMouseEnter(message);
        break;
    case CM_MOUSELEAVE:
        CMMouseLeave(message);
        break;
    case CM_HITTEST:
        CMHitTest(message);
        break;
    default:
        // Unknown messages go to DefaultHandler, which does nothing in the base class, so
        // descendants can extend it.
        DefaultHandler(message);
        break;
    }
}

void TControl::DefaultHandler(TMessage&) {}

void TControl::WMSetText(TMessage& message) {
    // A null LParam leaves the text unchanged and Result at 0.
    if (message.LParam == 0) return;
    text_ = *reinterpret_cast<const std::string*>(message.LParam);
    message.Result = 1;
}

void TControl::WMMouse(TMessage& message) {
    const int x = GET_X_LPARAM(message.LParam);
    const int y = GET_Y_LPARAM(message.LParam);
    TShiftState shift = KeysToShiftState(message.WParam);
    auto down = [&](TMouseButton button, bool dbl) {
        if (controlStyle_.Contains(csCaptureMouse)) SetMouseCapture(true);
        // csClicked records a left press so that the matching release can decide whether to fire
        // Click.
        if (button == mbLeft && controlStyle_.Contains(csClickEvents)) controlState_ += csClicked;
        // Without csDoubleClicks the second press of a double click is a
        // plain press; OnDblClick belongs to controls with click events.
        if (dbl && controlStyle_.Contains(csDoubleClicks)) {
            if (controlStyle_.Contains(csClickEvents)) DblClick();
            shift += ssDouble;
        }
        MouseDown(button, shift, x, y);
    };
    auto up = [&](TMouseButton button) {
        // Capture is released on any button-up, even when a different button took it.
        if (controlStyle_.Contains(csCaptureMouse)) SetMouseCapture(false);
        if (button == mbLeft && controlState_.Contains(csClicked)) {
            controlState_ -= csClicked;
            // Click needs both the press flag and a release inside the client area. Pressing,
            // dragging off and releasing outside therefore cancels the click.
            if (ClientRect().Contains({x, y})) Click();
        }
        MouseUp(button, shift, x, y);
        if (button == mbRight) {
            const TPoint p = ClientToScreen({x, y});
            // A right release becomes WM_CONTEXTMENU, with the point converted to screen
            // coordinates, after MouseUp has run.
            Perform(WM_CONTEXTMENU, 0, MAKELPARAM(p.X, p.Y));
        }
    };
    switch (message.Msg) {
    case WM_MOUSEMOVE:
        MouseMove(shift, x, y);
        break;
    case WM_LBUTTONDOWN:
        down(mbLeft, false);
        break;
    case WM_LBUTTONDBLCLK:
        down(mbLeft, true);
        break;
    case WM_RBUTTONDOWN:
        down(mbRight, false);
        break;
    case WM_RBUTTONDBLCLK:
        down(mbRight, true);
        break;
    case WM_MBUTTONDOWN:
        down(mbMiddle, false);
        break;
    case WM_MBUTTONDBLCLK:
        down(mbMiddle, true);
        break;
    case WM_LBUTTONUP:
        up(mbLeft);
        break;
    case WM_RBUTTONUP:
        up(mbRight);
        break;
    case WM_MBUTTONUP:
        up(mbMiddle);
        break;
    default:
        break;
    }
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::Click() {
    if (OnClick)
        OnClick(this);
    else if (actionLink_ != nullptr)
        actionLink_->Execute();
}

TBasicAction* TControl::Action() const { return actionLink_ != nullptr ? actionLink_->Action() : nullptr; }

void TControl::SetAction(TBasicAction* value) {
    if (value == Action()) return;
    if (value == nullptr) {
        actionLink_.reset();
        return;
    }
    // The link is created once and kept while relinking. Later actions reuse it and its OnChange,
    // which copies all four properties unconditionally.
    if (actionLink_ == nullptr) {
        actionLink_ = CreateActionLink();
        actionLink_->OnChange = [this](core::TObject* sender) { ActionChange(sender, false); };
    }
    actionLink_->SetAction(value);
    // While the form is loading, checkDefaults is true and the action only overwrites properties
    // that are still at their defaults.
    ActionChange(value, ComponentState().Contains(core::csLoading));
    // Registers for the action's destruction so that Notification can unlink it.
    value->FreeNotification(this);
}

std::unique_ptr<TControlActionLink> TControl::CreateActionLink() { return std::make_unique<TControlActionLink>(this); }

TBiDiMode TControl::BiDiMode() const {
    // With ParentBiDiMode set, the lookup climbs the parent chain until it reaches a control with
    // its own mode or one without a parent.
    if (parentBiDiMode_ && parent_ != nullptr) return static_cast<const TControl*>(parent_)->BiDiMode();
    return biDiMode_;
}

void TControl::SetBiDiMode(TBiDiMode value) {
    // Any explicit set detaches the control from the parent's mode, even when the value is the
    // same.
    parentBiDiMode_ = false;
    if (value == biDiMode_) return;
    biDiMode_ = value;
    Invalidate();
}

void TControl::SetParentBiDiMode(bool value) {
    if (value == parentBiDiMode_) return;
    parentBiDiMode_ = value;
    Invalidate();
}

unsigned TControl::DrawTextBiDiModeFlags(unsigned flags) const {
    if (!UseRightToLeftAlignment()) return flags;
    // DT_LEFT is 0: only a format with neither DT_RIGHT nor DT_CENTER is left-aligned.
    if ((flags & (DT_CENTER | DT_RIGHT)) == 0) return flags | DT_RIGHT;
    if (flags & DT_RIGHT) return flags & ~DT_RIGHT;
    return flags;
}

void TControl::InitiateAction() {
    if (actionLink_ != nullptr) actionLink_->Update();
}

void TControl::ActionChange(core::TObject* sender, bool checkDefaults) {
    auto* action = dynamic_cast<TCustomAction*>(sender);
    if (action == nullptr) return;
    // With checkDefaults, an empty caption, enabled true, an empty hint and visible true count as
    // defaults and take the action's values; other values are kept.
    if (!checkDefaults || Caption().empty()) SetCaption(action->Caption());
    if (!checkDefaults || Enabled()) SetEnabled(action->Enabled());
    if (!checkDefaults || Hint().empty()) SetHint(action->Hint());
    if (!checkDefaults || Visible()) SetVisible(action->Visible());
}

void TControl::SetPopupMenu(TPopupMenu* value) {
    if (value == popupMenu_) return;
    // Drops the notification from the old menu before linking the new one, so only the current
    // menu can clear popupMenu_.
    if (popupMenu_ != nullptr) popupMenu_->RemoveFreeNotification(this);
    popupMenu_ = value;
    if (value != nullptr) value->FreeNotification(this);
}

void TControl::WMContextMenu(TMessage& message) {
    if (popupMenu_ != nullptr && popupMenu_->AutoPopup()) {
        popupMenu_->SetPopupComponent(this);
        popupMenu_->Popup(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam));
        message.Result = 1;
        return;
    }
    // Without an auto-popping menu, the message climbs through the parents until one shows a menu.
    // Result stays 0 when there is no parent.
    if (parent_ != nullptr) message.Result = parent_->Perform(WM_CONTEXTMENU, message.WParam, message.LParam);
}

void TControl::Notification(core::TComponent* component, core::TOperation operation) {
    core::TComponent::Notification(component, operation);
    // Clearing these pointers keeps a freed popup menu or action from being used later.
    if (operation == core::opRemove && component != nullptr && component == popupMenu_) popupMenu_ = nullptr;
    if (operation == core::opRemove && component != nullptr && component == Action()) SetAction(nullptr);
}

// The link's setters go through the control's public setters, so each change has the same effects
// as setting the property directly.
void TControlActionLink::SetCaption(const std::string& value) { control_->SetCaption(value); }
void TControlActionLink::SetEnabled(bool value) { control_->SetEnabled(value); }
void TControlActionLink::SetHint(const std::string& value) { control_->SetHint(value); }
void TControlActionLink::SetVisible(bool value) { control_->SetVisible(value); }

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TControl::Resize() {
    if (OnResize) OnResize(this);
}

void TControl::CMTextChanged(TMessage&) { Invalidate(); }
void TControl::CMEnabledChanged(TMessage&) { Invalidate(); }
void TControl::CMVisibleChanged(TMessage&) {
    // A graphic control leaves or joins its parent's surface.
    if (parent_ != nullptr && parent_->HandleAllocated()) parent_->Widget()->update(ToQRect(BoundsRect()));
}
void TControl::CMFontChanged(TMessage&) { Invalidate(); }
void TControl::CMColorChanged(TMessage&) { Invalidate(); }

void TControl::CMParentFontChanged(TMessage&) {
    // A control with its own font, or without a parent, ignores the parent's change.
    if (!parentFont_ || parent_ == nullptr) return;
    font_.Assign(*parent_->Font());
    parentFont_ = true;  // Assign went through FontChanged, which cleared it
}

void TControl::CMParentColorChanged(TMessage&) {
    if (!parentColor_ || parent_ == nullptr) return;
    SetColor(parent_->Color());
    // SetColor cleared the flag, so it is restored to keep following the parent.
    parentColor_ = true;
}

void TControl::CMMouseEnter(TMessage&) {
    if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::CMMouseLeave(TMessage&) {
    if (OnMouseLeave) OnMouseLeave(this);
}

// The whole rectangle answers as client area.
void TControl::CMHitTest(TMessage& message) { message.Result = HTCLIENT; }

void TControl::Invalidate() {
    // Queues a repaint of the control's bounds, in the parent's client coordinates, on the
    // parent's widget. Nothing happens without a parent handle or while the control is hidden.
    if (parent_ != nullptr && parent_->HandleAllocated() && visible_) parent_->Widget()->update(ToQRect(BoundsRect()));
}

void TControl::Repaint() {
    // Paints at once instead of queuing, under the same conditions as Invalidate.
    if (parent_ != nullptr && parent_->HandleAllocated() && visible_) parent_->Widget()->repaint(ToQRect(BoundsRect()));
}

void TControl::Update() {
    // Delegates to the parent's Update; a control without a parent does nothing.
    if (parent_ != nullptr) parent_->Update();
}

void TControl::BringToFront() {
    if (parent_ == nullptr) return;
    TWinControl* p = parent_;
    // Removing and reinserting the control moves it to wherever the parent's InsertChild puts a
    // new child.
    p->RemoveChild(this);
    p->InsertChild(this);
}

void TControl::SendToBack() {
    if (parent_ == nullptr) return;
    parent_->SendChildToBack(this);
}

TCustomForm* TControl::ParentForm() const {
    const TControl* c = this;
    while (c->parent_ != nullptr) c = c->parent_;
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

}  // namespace gui

#include "platform/core/TypInfo.h"
#include "platform/gui/Menus.h"

namespace gui {

core::TComponent* TControl::GetParentComponent() const { return Parent(); }

void TControl::SetParentComponent(core::TComponent* parent) {
    // Only a TWinControl becomes the parent while streaming; any other component is ignored.
    if (auto* control = dynamic_cast<TWinControl*>(parent)) SetParent(control);
}

namespace {

// The bool constants force these registrations to run during static initialisation of this unit.
const bool alignNames =
    core::RegisterEnum<TAlign>("TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"});
const bool anchorNames = core::RegisterEnum<TAnchorKind>("TAnchorKind", {"akLeft", "akTop", "akRight", "akBottom"});

// Left to Height are declared without a default. Color and Font are stored only when not inherited
// from the parent, and Color is written with the cl names from ColorToIdent and IdentToColor.
const bool registered = core::RegisterClass<TControl>("TControl", "TComponent", [](auto& c) {
    c.Property("Left", &TControl::Left, &TControl::SetLeft).NoDefault();
    c.Property("Top", &TControl::Top, &TControl::SetTop).NoDefault();
    c.Property("Width", &TControl::Width, &TControl::SetWidth).NoDefault();
    c.Property("Height", &TControl::Height, &TControl::SetHeight).NoDefault();
    c.Property("Align", &TControl::Align, &TControl::SetAlign).Default(alNone);
    c.Property("Anchors", &TControl::Anchors, &TControl::SetAnchors).Default(TAnchors{akLeft, akTop});
    // A colour or font taken from the parent is not the control's own.
    c.Property("Color", &TControl::Color, &TControl::SetColor)
        .Idents(ColorToIdent, IdentToColor)
        .Stored([](TControl& control) { return !control.ParentColor(); });
    c.Property("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);
    c.Property("Font", [](TControl& control) -> TFont& { return *control.Font(); }).Stored([](TControl& control) {
        return !control.ParentFont();
    });
    c.Property("Hint", &TControl::Hint, &TControl::SetHint);
    c.Property("ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(true);
    c.Property("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true);
    c.Property("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
    c.Property("ShowHint", &TControl::ShowHint, &TControl::SetShowHint).Default(false);
    c.Property("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);
    c.Event("OnClick", &TControl::OnClick);
    c.Event("OnDblClick", &TControl::OnDblClick);
    c.Event("OnMouseDown", &TControl::OnMouseDown);
    c.Event("OnMouseEnter", &TControl::OnMouseEnter);
    c.Event("OnMouseLeave", &TControl::OnMouseLeave);
    c.Event("OnMouseMove", &TControl::OnMouseMove);
    c.Event("OnMouseUp", &TControl::OnMouseUp);
    c.Event("OnResize", &TControl::OnResize);
});

}  // namespace

}  // namespace gui
