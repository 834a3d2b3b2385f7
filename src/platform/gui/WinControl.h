// TWinControl: a control with a window of its own, which can hold other
// controls and take the keyboard focus; TCustomControl adds a canvas and
// Paint.
//
// The window (a QWidget) is created when the handle is first needed
// (HandleNeeded, Handle) and with it the windows of all windowed children;
// a control placed on a parent that has its window gets its own at once.
// Graphic children have no window: this control paints them onto its own
// image after PaintWindow, in z-order, and routes mouse messages to the
// topmost one under the pointer. Alignment and anchors of the children are
// applied here (AlignControls), not by toolkit layouts.
#pragma once

#include <vector>

#include "platform/gui/Control.h"

class QWidget;

namespace gui {

class TCanvas;
class TGraphicControl;

using TKeyEvent = std::function<void(core::TObject* sender, unsigned& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(core::TObject* sender, char32_t& key)>;

class TWinControl : public TControl {
public:
    explicit TWinControl(core::TComponent* owner);
    ~TWinControl() override;

    // --- children --------------------------------------------------------------
    //! Graphic controls first, then windowed ones, each in z-order.
    int ControlCount() const;
    TControl* Controls(int index) const;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    bool ContainsControl(const TControl* control) const;
    //! The topmost visible child at pos (client coordinates); disabled ones
    //! only with allowDisabled, windowed ones only with allowWinControls.
    TControl* ControlAtPos(TPoint pos, bool allowDisabled, bool allowWinControls = false) const;
    //! Sends the message to every child until one answers non-zero.
    void Broadcast(TMessage& message);

    // --- the window --------------------------------------------------------------
    HWND Handle();
    bool HandleAllocated() const { return widget_ != nullptr; }
    void HandleNeeded();
    //! The window, when allocated (the platform layer and its tests use it).
    QWidget* Widget() const { return widget_; }

    //! The child controls the root owns, then (as the root) its components
    //! without a parent: what a stored form nests in this control.
    void GetChildren(const std::function<void(core::TComponent*)>& proc, core::TComponent* root) override;

    // --- focus ---------------------------------------------------------------------
    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool value);
    virtual bool CanFocus() const;
    virtual void SetFocus();
    bool Focused() const;

    // --- accessibility -------------------------------------------------------------
    //! The name a screen reader announces for the window ("" leaves it to
    //! the toolkit). A label sets it on its FocusControl.
    const std::string& AccessibleName() const { return accessibleName_; }
    void SetAccessibleName(const std::string& name);
    //! The next control after current in tab order (wrapping), or nullptr.
    TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent) const;
    //! Focuses the next control after current; true when one was found.
    bool SelectNext(TWinControl* current, bool goForward, bool checkTabStop);
    //! This control's windowed descendants in tab order.
    void GetTabOrderList(std::vector<TWinControl*>& list) const;

    // --- alignment -------------------------------------------------------------------
    void DisableAlign();
    void EnableAlign();
    void Realign();
    //! The area that aligned children share (the client rect less borders).
    virtual TRect AdjustClientRect() const { return ClientRect(); }

    void Invalidate() override;
    void Repaint() override;
    void Update() override;
    bool Showing() const override;

    core::TNotifyEvent OnEnter;
    core::TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

    // --- used by the edge between the toolkit and the layer -------------------
    //! Paints this control and its graphic children onto canvas (client coordinates).
    void PaintHandler(TCanvas& canvas);
    //! The window was resized or moved by the window system.
    virtual void WidgetGeometryChanged();
    //! The window got or lost the keyboard focus.
    void FocusChanged(bool gained);

protected:
    //! Makes the window; parent is the parent's window (nullptr for a top-level one).
    virtual QWidget* CreateWidget(QWidget* parent);
    //! Copies the control's properties into a fresh window.
    virtual void InitializeWidget();
    virtual void DestroyHandle();
    //! Places the window to the control's bounds.
    virtual void ApplyBounds();

    //! Paints the control's own surface; the base fills it with Color.
    virtual void PaintWindow(TCanvas& canvas);
    void PaintControls(TCanvas& canvas);

    //! Lays out the aligned and anchored children inside rect.
    virtual void AlignControls(TControl* control, TRect& rect);
    void BoundsChanged(int oldWidth, int oldHeight) override;

    virtual void KeyDown(unsigned& key, TShiftState shift);
    virtual void KeyUp(unsigned& key, TShiftState shift);
    virtual void KeyPress(char32_t& key);
    virtual void DoEnter();
    virtual void DoExit();

    void Dispatch(TMessage& message) override;
    void DefaultHandler(TMessage& message) override;
    void WMSetText(TMessage& message) override;
    void CMEnabledChanged(TMessage& message) override;
    void CMVisibleChanged(TMessage& message) override;
    void CMFontChanged(TMessage& message) override;
    void CMColorChanged(TMessage& message) override;
    virtual void CMDialogChar(TMessage& message);
    virtual void CMDialogKey(TMessage& message);
    virtual void CMEnter(TMessage& message);
    virtual void CMExit(TMessage& message);
    virtual void WMKeyDown(TMessage& message);
    virtual void WMKeyUp(TMessage& message);
    virtual void WMChar(TMessage& message);

    //! Applies font and colour to the window's palette.
    virtual void ApplyFontAndColor();
    //! Pushes the caption to the window (a form's title, a button's text).
    virtual void ApplyText();
    //! Pushes AccessibleName, or else what the control announces by default
    //! (DefaultAccessibleName), to the window.
    void ApplyAccessibleName();
    //! A button announces its caption; other controls nothing of their own.
    virtual std::string DefaultAccessibleName() const { return {}; }

    friend class TControl;

private:
    void InsertChild(TControl* control);
    void RemoveChild(TControl* control);
    void SendChildToBack(TControl* control);
    void ApplyAnchors(const TRect& oldRect, const TRect& newRect);
    void ApplyTabOrderToWidgets();

    std::vector<TControl*> graphicControls_;
    std::vector<TWinControl*> winControls_;
    std::vector<TWinControl*> tabList_;
    QWidget* widget_ = nullptr;
    std::string accessibleName_;
    bool tabStop_ = false;
    int alignLevel_ = 0;
    bool alignPending_ = false;
    bool creatingHandle_ = false;
    TRect lastAlignRect_;
    bool lastAlignValid_ = false;
};

//! A windowed control that paints itself through a canvas (panels, forms).
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(core::TComponent* owner);
    ~TCustomControl() override;

    //! The canvas; attached to the window's image while Paint runs.
    TCanvas* Canvas() { return canvas_.get(); }
    core::TNotifyEvent OnPaint;

protected:
    virtual void Paint();
    void PaintWindow(TCanvas& canvas) override;

private:
    std::unique_ptr<TCanvas> canvas_;
};

//! The windowed control a handle stands for, or nullptr for a stale handle.
TWinControl* FindControl(HWND handle);

}  // namespace gui
