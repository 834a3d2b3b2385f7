// TControl: the root of every visible control.
//
// A control has bounds relative to its parent's client area, alignment and
// anchors that its parent applies (AlignControls), visibility, enabled state,
// a caption/text, a font and a colour that can follow the parent's, and the
// mouse events. Everything that happens to a control arrives as a window
// message through Perform -> WndProc -> Dispatch, which calls the handler
// for that message (a protected virtual named after it, e.g. CMTextChanged)
// or DefaultHandler; descendants override WndProc or a handler and call the
// inherited one, as on the platform.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/Classes.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/Colors.h"
#include "platform/gui/Font.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Types.h"

namespace gui {

class TWinControl;
class TCustomForm;
class TControlActionLink;
class TPopupMenu;

enum TDragMode { dmManual, dmAutomatic };
enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

enum TControlStyleMember {
    csAcceptsControls,
    csCaptureMouse,
    csClickEvents,
    csSetCaption,
    csOpaque,
    csDoubleClicks,
    csFixedWidth,
    csFixedHeight,
};
using TControlStyle = core::Set<TControlStyleMember>;

enum TControlStateMember { csLButtonDown, csClicked, csFocusing, csCreating, csAlignmentNeeded };
using TControlState = core::Set<TControlStateMember>;

using TMouseEvent = std::function<void(core::TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(core::TObject* sender, TShiftState shift, int x, int y)>;

class TControl : public core::TComponent {
public:
    explicit TControl(core::TComponent* owner);
    ~TControl() override;

    // --- parent and position ----------------------------------------------
    TWinControl* Parent() const { return parent_; }
    //! Moves the control into parent's control list (nullptr takes it out).
    virtual void SetParent(TWinControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    //! Moves and sizes the control; the parent then realigns its controls.
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
    void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }

    //! The client area in the control's own coordinates.
    virtual TRect ClientRect() const { return Rect(0, 0, width_, height_); }
    int ClientWidth() const { return ClientRect().Width(); }
    int ClientHeight() const { return ClientRect().Height(); }
    void SetClientWidth(int value) { SetClientSize(value, ClientHeight()); }
    void SetClientHeight(int value) { SetClientSize(ClientWidth(), value); }
    virtual void SetClientSize(int width, int height);
    //! Screen position of the client area's top-left corner.
    virtual TPoint ClientOrigin() const;
    TPoint ClientToScreen(TPoint p) const;
    TPoint ScreenToClient(TPoint p) const;

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors anchors);

    // --- state ---------------------------------------------------------------
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    //! Visible and every parent showing (a form: its window shown).
    virtual bool Showing() const;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    //! Caption and Text are the same string, as on the platform.
    const std::string& Caption() const { return text_; }
    void SetCaption(const std::string& text) { SetText(text); }
    virtual std::string Text() const { return text_; }
    //! Sends WM_SETTEXT, then CM_TEXTCHANGED when the text changed.
    void SetText(const std::string& text);

    TFont* Font() { return &font_; }
    const TFont* Font() const { return &font_; }
    void SetFont(const TFont& font) { font_.Assign(font); }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool value);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool value);

    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint) { hint_ = hint; }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value) { showHint_ = value; }

    TControlStyle ControlStyle() const { return controlStyle_; }
    void SetControlStyle(TControlStyle style) { controlStyle_ = style; }
    TControlState ControlState() const { return controlState_; }

    bool MouseCapture() const;
    void SetMouseCapture(bool value);

    // --- messages --------------------------------------------------------------
    //! Sends a message to the control and returns its result.
    LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    //! The control's window procedure; the base handles mouse bookkeeping and
    //! passes everything to Dispatch.
    virtual void WndProc(TMessage& message);
    //! Calls the handler of message.Msg, or DefaultHandler.
    virtual void Dispatch(TMessage& message);
    //! What happens to a message nobody handles; the base does nothing.
    virtual void DefaultHandler(TMessage& message);

    // --- painting --------------------------------------------------------------
    virtual void Invalidate();
    //! Paints now (when showing).
    virtual void Repaint();
    void Refresh() { Repaint(); }
    virtual void Update();

    void BringToFront();
    void SendToBack();

    //! The form the control lies on (its top-level parent form), or nullptr.
    TCustomForm* ParentForm() const;

    //! Performs the click: fires OnClick, or runs the action when there is
    //! no OnClick of the control's own.
    virtual void Click();

    // --- actions ---------------------------------------------------------------
    TBasicAction* Action() const;
    //! Links the control to the action (nullptr unlinks); the action's
    //! caption, enabled state, hint and visibility are copied in now and
    //! on every change.
    void SetAction(TBasicAction* value);
    //! Asks the linked action to update itself (OnUpdate).
    virtual void InitiateAction();

    //! With ParentBiDiMode (the default) the parent's mode.
    TBiDiMode BiDiMode() const;
    void SetBiDiMode(TBiDiMode value);
    bool ParentBiDiMode() const { return parentBiDiMode_; }
    void SetParentBiDiMode(bool value);
    //! Right-to-left alignment: the mode is bdRightToLeft.
    bool UseRightToLeftAlignment() const { return BiDiMode() == bdRightToLeft; }
    //! flags with DT_LEFT and DT_RIGHT exchanged under right-to-left alignment.
    unsigned DrawTextBiDiModeFlags(unsigned flags) const;

    //! The menu a right click pops up (not owned; cleared when it is freed).
    //! A control without one passes the right click to its parent's.
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* value);

    TDragMode DragMode() const { return dragMode_; }
    void SetDragMode(TDragMode value) { dragMode_ = value; }

    void Notification(core::TComponent* component, core::TOperation operation) override;

    // A stored form nests a control in its parent.
    bool HasParent() const override { return true; }
    core::TComponent* GetParentComponent() const override;
    void SetParentComponent(core::TComponent* parent) override;

    // --- events ------------------------------------------------------------------
    core::TNotifyEvent OnClick;
    core::TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    core::TNotifyEvent OnMouseEnter;
    core::TNotifyEvent OnMouseLeave;
    core::TNotifyEvent OnResize;

protected:
    //! The action changed (or was linked); with checkDefaults only the
    //! properties still at their defaults take the action's values.
    virtual void ActionChange(core::TObject* sender, bool checkDefaults);
    //! The link class of the control (a latching button maps Checked to Down).
    virtual std::unique_ptr<TControlActionLink> CreateActionLink();
    TControlActionLink* ActionLink() const { return actionLink_.get(); }

    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void DblClick();
    virtual void Resize();

    //! The parent realigns (after a change of bounds, alignment or visibility).
    virtual void RequestAlign();
    //! Bounds changed (called after the fields hold the new values).
    virtual void BoundsChanged(int oldWidth, int oldHeight);

    // Message handlers.
    virtual void WMSetText(TMessage& message);
    virtual void WMMouse(TMessage& message);
    //! Pops up PopupMenu (AutoPopup) at the screen point in LParam, or
    //! hands the message to the parent.
    virtual void WMContextMenu(TMessage& message);
    virtual void CMTextChanged(TMessage& message);
    virtual void CMEnabledChanged(TMessage& message);
    virtual void CMVisibleChanged(TMessage& message);
    virtual void CMFontChanged(TMessage& message);
    virtual void CMColorChanged(TMessage& message);
    virtual void CMParentFontChanged(TMessage& message);
    virtual void CMParentColorChanged(TMessage& message);
    virtual void CMMouseEnter(TMessage& message);
    virtual void CMMouseLeave(TMessage& message);
    virtual void CMHitTest(TMessage& message);

    TControlStyle& MutableControlStyle() { return controlStyle_; }
    //! Sets the initial visibility from a constructor, without messages.
    void InitVisible(bool visible) { visible_ = visible; }
    //! Sets the initial colour from a constructor, without messages.
    void InitColor(TColor color) { color_ = color; }
    TControlState& MutableControlState() { return controlState_; }

    //! Called by the parent when it realigns: places the control without
    //! asking for another alignment.
    void UpdateBoundsFromParent(int left, int top, int width, int height);

    friend class TWinControl;

    std::string text_;

private:
    void FontChanged();

    TWinControl* parent_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    TAlign align_ = alNone;
    TAnchors anchors_ = {akLeft, akTop};
    bool visible_ = true;
    bool enabled_ = true;
    TFont font_;
    bool parentFont_ = true;
    TColor color_ = clWindow;
    bool parentColor_ = true;
    std::string hint_;
    bool showHint_ = false;
    TControlStyle controlStyle_ = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    TControlState controlState_;
    bool inAlign_ = false;
    TDragMode dragMode_ = dmManual;
    TPopupMenu* popupMenu_ = nullptr;
    TBiDiMode biDiMode_ = bdLeftToRight;
    bool parentBiDiMode_ = true;
    std::unique_ptr<TControlActionLink> actionLink_;
};

//! Copies an action's properties into its control.
class TControlActionLink : public TBasicActionLink {
public:
    explicit TControlActionLink(TControl* client) : TBasicActionLink(client), control_(client) {}
    void SetCaption(const std::string& value) override;
    void SetEnabled(bool value) override;
    void SetHint(const std::string& value) override;
    void SetVisible(bool value) override;

protected:
    TControl* Control() const { return control_; }

private:
    TControl* control_;
};

//! Mouse key state of a message (MK_*) as the platform's shift state.
TShiftState KeysToShiftState(WPARAM keys);

//! True when caption marks key (a letter or digit, any case) as its
//! accelerator: the character after a single '&' ("&&" is a literal '&').
bool IsAccel(unsigned key, const std::string& caption);
//! The caption as read aloud: single '&' marks dropped, "&&" as '&'.
std::string StripAccelChars(const std::string& caption);

//! The control that has captured the mouse (gets every mouse message until
//! released), or nullptr.
TControl* GetCaptureControl();
void SetCaptureControl(TControl* control);
//! Releases the mouse capture, as the platform's ReleaseCapture.
inline void ReleaseCapture() { SetCaptureControl(nullptr); }

}  // namespace gui
