// TCustomForm and TForm: top-level windows.
//
// Construction protocol: a form class builds its controls in its
// constructor; whoever creates it then calls AfterConstruction (CreateForm
// and NewForm do), which fires OnCreate when OldCreateOrder is false. A
// descendant that must act once its derived contents exist overrides
// AfterConstruction and calls the inherited one last. With OldCreateOrder
// true the form fires OnCreate from AfterConstruction too (a C++ base
// constructor cannot reach the derived handler), before nothing else.
//
// Width and Height include a nominal window frame that depends on
// BorderStyle (bsNone: none; bsSingle/bsDialog: 3-pixel border and a 19-pixel
// caption; bsSizeable: 4-pixel border; tool windows: a 15-pixel caption), so
// ClientWidth/ClientHeight are the window's inside, as designed. The window
// system draws the real frame; the toolkit window is the client area.
//
// A borderless (bsNone) window has no frame for the window system to
// maximise, so the layer does it: maximised, it covers the whole screen and
// takes any bounds given to it (a skinned form shortens it to the work area);
// restored, it goes back to its normal bounds.
//
// Moving by command (SC_MOVE) uses the window system's own move; where there
// is none (no window manager, or a platform without one) the window follows
// the mouse itself until a button is released or Escape is pressed.
//
// Closing: Close (WM_CLOSE, SC_CLOSE, the window's close button, Alt+F4)
// asks OnCloseQuery, then OnClose with caHide (caFree for nothing here);
// closing the application's main form terminates the application.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gui/WinControl.h"

class QEventLoop;
class QObject;

namespace gui {

class TIcon;
struct HMENU__;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = core::Set<TBorderIcon>;
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormStateMember { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = core::Set<TFormStateMember>;
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };

using TCloseEvent = std::function<void(core::TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(core::TObject* sender, bool& canClose)>;

class TCustomForm : public TCustomControl {
public:
    explicit TCustomForm(core::TComponent* owner);
    ~TCustomForm() override;

    //! The second half of construction (see the file comment).
    virtual void AfterConstruction();

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons icons);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState state);
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style);
    TFormState FormState() const { return formState_; }
    TIcon* Icon() { return icon_.get(); }
    bool OldCreateOrder() const { return oldCreateOrder_; }
    void SetOldCreateOrder(bool value) { oldCreateOrder_ = value; }
    int PixelsPerInch() const { return DefaultPixelsPerInch; }
    //! The resolution and font text height the form was designed at, as its
    //! stored form gives them. The layer lays out at 96 pixels per inch and
    //! does not rescale, so these are kept for writing the form again.
    int DesignPixelsPerInch() const { return designPixelsPerInch_; }
    void SetDesignPixelsPerInch(int value) { designPixelsPerInch_ = value; }
    int TextHeight() const { return textHeight_; }
    void SetTextHeight(int value) { textHeight_ = value; }
    //! The window is the active one.
    bool Active() const { return active_; }

    TWinControl* ActiveControl() const { return activeControl_; }
    //! Makes control the one with the focus (now, when the form is showing).
    void SetActiveControl(TWinControl* control);
    //! Focuses control: EInvalidOperation when it cannot take the focus.
    void FocusControl(TWinControl* control);

    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result);

    void Show();
    void Hide() { SetVisible(false); }
    //! Shows the form modally and returns its ModalResult.
    TModalResult ShowModal();
    void Close();
    bool CloseQuery();
    //! Frees the form once the messages now queued have been handled.
    void Release();

    TRect ClientRect() const override;
    TPoint ClientOrigin() const override;
    bool Showing() const override;
    void WidgetGeometryChanged() override;

    //! The window's system menu (created on first use; see SystemMenu.h).
    HMENU__* SystemMenuObject(bool revert);

    // --- events ----------------------------------------------------------------
    core::TNotifyEvent OnCreate;
    core::TNotifyEvent OnDestroy;
    core::TNotifyEvent OnShow;
    core::TNotifyEvent OnHide;
    core::TNotifyEvent OnActivate;
    core::TNotifyEvent OnDeactivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    // --- used inside the platform layer -------------------------------------------------
    void SetFocusedControl(TWinControl* control);
    //! Lets every control on the form update its action (InitiateAction),
    //! and the action lists the form owns update theirs; the application
    //! calls it for each showing form whenever it goes idle.
    virtual void UpdateActions();
    void ControlRemoving(TControl* control);
    //! Shows the system menu at a screen position and performs the chosen command.
    void PopupSystemMenu(TPoint screenPos);

protected:
    virtual void DoCreate();
    virtual void DoDestroy();
    virtual void DoClose(TCloseAction& action);
    virtual void DoShow();
    virtual void DoHide();
    virtual void Activate();
    virtual void Deactivate();

    void Dispatch(TMessage& message) override;
    void DefaultHandler(TMessage& message) override;
    virtual void WMClose(TMessage& message);
    virtual void WMSysCommand(TMessage& message);
    virtual void WMActivate(TMessage& message);
    void CMVisibleChanged(TMessage& message) override;
    void CMDialogKey(TMessage& message) override;

    QWidget* CreateWidget(QWidget* parent) override;
    void InitializeWidget() override;
    void ApplyBounds() override;
    void ApplyText() override;
    void DestroyHandle() override;

private:
    void ApplyWindowFlags();
    void ApplyIcon();
    void ApplyPosition();
    void FrameMetrics(int& border, int& caption) const;
    void ShowWindow();
    void CloseModal();
    //! The window state decides the window's geometry (not the toolkit's).
    bool LayerPlaced() const;
    //! Follows the mouse until a button is released (no system move available).
    void StartSelfMove();
    void EndSelfMove();

    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_ = {biSystemMenu, biMinimize, biMaximize};
    TPosition position_ = poDesigned;
    TWindowState windowState_ = wsNormal;
    TFormStyle formStyle_ = fsNormal;
    TFormState formState_;
    std::unique_ptr<TIcon> icon_;
    bool oldCreateOrder_ = false;
    int designPixelsPerInch_ = DefaultPixelsPerInch;
    int textHeight_ = 0;
    bool active_ = false;
    bool positioned_ = false;
    bool created_ = false;
    bool syncingGeometry_ = false;
    TWinControl* activeControl_ = nullptr;
    TModalResult modalResult_ = mrNone;
    QEventLoop* modalLoop_ = nullptr;
    //! Bounds to restore a layer-maximised borderless window to.
    TRect normalBounds_;
    //! The mouse tracker of a move without the window system's help.
    QObject* selfMove_ = nullptr;
    std::shared_ptr<HMENU__> systemMenu_;
    unsigned serial_ = 0;
};

class TForm : public TCustomForm {
public:
    using TCustomForm::TCustomForm;
};

// The window style bits GetWindowLong(GWL_STYLE) reports for a form.
using LONG = std::int32_t;
inline constexpr int GWL_STYLE = -16;
inline constexpr LONG WS_POPUP = static_cast<LONG>(0x80000000u);
inline constexpr LONG WS_MINIMIZE = 0x20000000;
inline constexpr LONG WS_VISIBLE = 0x10000000;
inline constexpr LONG WS_DISABLED = 0x08000000;
inline constexpr LONG WS_MAXIMIZE = 0x01000000;
inline constexpr LONG WS_CAPTION = 0x00C00000;
inline constexpr LONG WS_SYSMENU = 0x00080000;
inline constexpr LONG WS_THICKFRAME = 0x00040000;
inline constexpr LONG WS_MINIMIZEBOX = 0x00020000;
inline constexpr LONG WS_MAXIMIZEBOX = 0x00010000;
//! GWL_STYLE of a form's window: the WS_* bits of its border style, border
//! icons, window state, visibility and enabled state. 0 for any other index
//! or a window that is not a form.
LONG GetWindowLong(HWND window, int index);

//! Creates a form of class T (constructor, then AfterConstruction).
template <typename T, typename... Args>
T* NewForm(Args&&... args) {
    T* form = new T(std::forward<Args>(args)...);
    // Freed only if its construction fails; otherwise the caller's.
    try {
        form->AfterConstruction();
    } catch (...) {
        core::TComponent::Free(form);
        throw;
    }
    return form;
}

}  // namespace gui
