// TCustomForm: the form's state (window state, modal result, closing,
// focus, its messages and actions); its window in the toolkit is FormWindow.cpp.
#include "platform/gui/Form.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWhatsThis>
#include <QWidget>
#include <QWindow>

#include "platform/core/ScopeGuard.h"
#include "platform/gui/Application.h"
#include "platform/gui/Edge.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Screen.h"
#include "platform/gui/SystemMenu.h"

namespace gui {

namespace {

// Counter that gives each form a distinct serial. Release finds its form by serial instead of
// holding a pointer, so a form destroyed before the queued call runs is simply not found.
unsigned g_formSerial = 0;

}  // namespace

TCustomForm::TCustomForm(core::TComponent* owner)
    : TCustomControl(owner), icon_(std::make_unique<TIcon>()), serial_(++g_formSerial) {
    // fsCreating stays set until AfterConstruction runs. Until then the form is hidden, with
    // 320x240 bounds, and is registered with Screen, which Release's lookup relies on.
    formState_ += fsCreating;
    InitVisible(false);
    SetColor(clBtnFace);
    SetParentFont(false);
    SetBounds(0, 0, 320, 240);
    icon_->OnChange = [this](core::TObject*) {
        // A new icon is pushed to the window through WM_SETICON, which DefaultHandler turns into
        // ApplyIcon, but only once a window exists.
        if (HandleAllocated()) Perform(WM_SETICON, 1, 0);
    };
    Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
    // created_ makes OnDestroy fire only for a form whose AfterConstruction ran, and never twice.
    if (created_) {
        created_ = false;
        DoDestroy();
    }
    // The icon outlives this destructor body, so its handler is cleared to stop a later change
    // from calling back into the form.
    icon_->OnChange = nullptr;
    EndSelfMove();
    if (modalLoop_ != nullptr) modalLoop_->quit();
    // After removal from Screen, a pending Release no longer finds this form.
    Screen->RemoveForm(this);
    if (Application != nullptr) Application->FormDestroying(this);
    DestroyHandle();
}

// This must run after the most-derived constructor (NewForm and CreateForm call it), so that
// OnCreate sees every control the descendants built.
void TCustomForm::AfterConstruction() {
    formState_ -= fsCreating;
    created_ = true;
    DoCreate();
}

void TCustomForm::DoCreate() {
    if (!OnCreate) return;
    // An exception from OnCreate goes to the application's handler instead of escaping, so
    // construction still completes.
    try {
        OnCreate(this);
    } catch (const std::exception& e) {
        core::AppServices().HandleException(e);
    }
}

void TCustomForm::DoDestroy() {
    if (!OnDestroy) return;
    // The handler's exceptions are caught because this runs from the destructor, which must not
    // throw.
    try {
        OnDestroy(this);
    } catch (const std::exception& e) {
        core::AppServices().HandleException(e);
    }
}

void TCustomForm::DoClose(TCloseAction& action) {
    if (OnClose) OnClose(this, action);
}

void TCustomForm::DoShow() {
    if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
    if (OnHide) OnHide(this);
}

void TCustomForm::Activate() {
    if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
    if (OnDeactivate) OnDeactivate(this);
}

// --- properties ------------------------------------------------------------------------

void TCustomForm::FrameMetrics(int& border, int& caption) const {
    // Border and caption sizes come from the system metrics for each frame kind. With the header's
    // 4-pixel sizeable border and 19-pixel caption, a 320x240 form has a 312x213 client area.
    switch (borderStyle_) {
    case bsNone:
        border = 0;
        caption = 0;
        break;
    case bsSingle:
    case bsDialog:
        border = GetSystemMetrics(SM_CXFIXEDFRAME);
        caption = GetSystemMetrics(SM_CYCAPTION);
        break;
    case bsSizeable:
        border = GetSystemMetrics(SM_CXSIZEFRAME);
        caption = GetSystemMetrics(SM_CYCAPTION);
        break;
    case bsToolWindow:
        border = GetSystemMetrics(SM_CXFIXEDFRAME);
        caption = GetSystemMetrics(SM_CYSMCAPTION);
        break;
    case bsSizeToolWin:
        border = GetSystemMetrics(SM_CXSIZEFRAME);
        caption = GetSystemMetrics(SM_CYSMCAPTION);
        break;
    }
}

TRect TCustomForm::ClientRect() const {
    int border = 0, caption = 0;
    FrameMetrics(border, caption);
    // The client area is clamped at zero, so a form smaller than its frame reports an empty area
    // instead of a negative one.
    return Rect(0, 0, std::max(0, Width() - 2 * border), std::max(0, Height() - caption - 2 * border));
}

void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
    if (style == borderStyle_) return;
    borderStyle_ = style;
    // A new frame changes the client area, so an existing window gets new flags and bounds, and
    // the children are realigned in the new area.
    if (HandleAllocated()) {
        ApplyWindowFlags();
        ApplyBounds();
    }
    Realign();
    Invalidate();
}

void TCustomForm::SetBorderIcons(TBorderIcons icons) {
    if (icons == borderIcons_) return;
    borderIcons_ = icons;
    if (HandleAllocated()) ApplyWindowFlags();
}

void TCustomForm::SetFormStyle(TFormStyle style) {
    if (style == formStyle_) return;
    formStyle_ = style;
    if (HandleAllocated()) ApplyWindowFlags();
}

void TCustomForm::SetWindowState(TWindowState state) {
    if (state == windowState_) return;
    const TWindowState old = windowState_;
    if (borderStyle_ == bsNone) {
        // The layer maximises a borderless window itself (see the file comment).
        if (state == wsMaximized && old == wsNormal) normalBounds_ = BoundsRect();
        windowState_ = state;
        if (state == wsMaximized) {
            SetBounds(0, 0, Screen->Width(), Screen->Height());
        } else if (state == wsNormal && old == wsMaximized && !normalBounds_.IsEmpty()) {
            SetBoundsRect(normalBounds_);
        }
        // A form with no widget, or a hidden one, only records the state.
        if (Widget() == nullptr || !Widget()->isVisible()) return;
        // Maximising and restoring a borderless form are done through its geometry, so the widget
        // only ever goes into or out of the minimised state.
        if (state == wsMinimized)
            Widget()->showMinimized();
        else if (Widget()->windowState() & Qt::WindowMinimized)
            Widget()->showNormal();
        return;
    }
    windowState_ = state;
    if (Widget() == nullptr || !Widget()->isVisible()) return;
    // A framed window leaves each state to the toolkit's window system.
    switch (state) {
    case wsMinimized:
        Widget()->showMinimized();
        break;
    case wsMaximized:
        Widget()->showMaximized();
        break;
    case wsNormal:
        Widget()->showNormal();
        break;
    }
}

bool TCustomForm::LayerPlaced() const {
    // True whenever the form's own bounds decide the window geometry: in the normal state, and for
    // a borderless form that the layer has maximised.
    return windowState_ == wsNormal || (windowState_ == wsMaximized && borderStyle_ == bsNone);
}

void TCustomForm::SetModalResult(TModalResult result) {
    modalResult_ = result;
    // Any result except mrNone wakes ShowModal's loop, which then runs CloseModal; the close can
    // still be refused, and the result then goes back to mrNone.
    if (result != mrNone && modalLoop_ != nullptr) modalLoop_->quit();
}

// --- the window ------------------------------------------------------------------------------

void TCustomForm::ApplyPosition() {
    // Runs only on the first show, so a form the user moved is not re-centred when shown again.
    if (positioned_) return;
    positioned_ = true;
    auto center = [this](const TRect& area) {
        // Centres the current size in area: a 320x240 form on a 1920x1080 screen goes to (800,
        // 420).
        SetBounds(area.Left + (area.Width() - Width()) / 2, area.Top + (area.Height() - Height()) / 2, Width(),
                  Height());
    };
    switch (position_) {
    case poScreenCenter:
    case poDesktopCenter:
        center(Bounds(0, 0, Screen->Width(), Screen->Height()));
        break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
        // The owner is used only for poOwnerFormCenter, and only if it is a form; otherwise the
        // main form is used. The screen is the fallback when that form is this one or is not
        // showing.
        TCustomForm* around = position_ == poOwnerFormCenter ? dynamic_cast<TCustomForm*>(Owner()) : nullptr;
        if (around == nullptr && Application != nullptr) around = Application->MainForm();
        if (around != nullptr && around != this && around->Showing())
            center(around->BoundsRect());
        else
            center(Bounds(0, 0, Screen->Width(), Screen->Height()));
        break;
    }
    default:
        break;
    }
}

void TCustomForm::CMVisibleChanged(TMessage&) {
    if (Visible()) {
        // fsShowing is set only while the show steps run; the scope guard clears it even if one of
        // them throws.
        formState_ += fsShowing;
        {
            const core::ScopeExit settle([&] { formState_ -= fsShowing; });
            // The window must exist before positioning, and positioning comes before OnShow, so
            // the handler sees the final bounds.
            HandleNeeded();
            ApplyPosition();
            DoShow();
            ShowWindow();
        }
        // fsVisible is set only when the window was shown without an exception.
        formState_ += fsVisible;
    } else {
        formState_ += fsShowing;
        {
            const core::ScopeExit settle([&] { formState_ -= fsShowing; });
            // OnHide runs while the widget is still on screen, and the widget is hidden
            // afterwards.
            DoHide();
        }
        formState_ -= fsVisible;
        if (Widget() != nullptr) Widget()->hide();
    }
}

TModalResult TCustomForm::ShowModal() {
    // A form that is already visible, disabled, already modal or an MDI child is refused.
    if (Visible() || !Enabled() || formState_.Contains(fsModal) || formStyle_ == fsMDIChild)
        throw core::EInvalidOperation("Cannot make a visible window modal");
    formState_ += fsModal;
    modalResult_ = mrNone;
    HandleNeeded();
    Widget()->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // Publishing the loop lets SetModalResult and the destructor quit it.
    modalLoop_ = &loop;
    {
        // This runs on every exit path, including exceptions, so the form is never left
        // hidden-but-modal or flagged fsModal.
        const core::ScopeExit finish([&] {
            modalLoop_ = nullptr;
            if (Widget() != nullptr) {
                Hide();
                Widget()->setWindowModality(Qt::NonModal);
            }
            formState_ -= fsModal;
        });
        Show();
        do {
            // If a result was already set (for example in OnShow), the loop is skipped and the
            // close is attempted right away.
            if (modalResult_ == mrNone) loop.exec();
            // A terminating application forces mrCancel, so a modal form cannot keep the loop
            // alive.
            if (Application != nullptr && Application->Terminated()) modalResult_ = mrCancel;
            // CloseModal may put mrNone back: if OnCloseQuery refuses, the result returns to
            // mrNone and the loop runs again.
            if (modalResult_ != mrNone) CloseModal();
        } while (modalResult_ == mrNone);
    }
    return modalResult_;
}

void TCustomForm::CloseModal() {
    try {
        // caNone stands until OnCloseQuery allows the close. OnClose then starts from caHide, and
        // caNone keeps the form open. caFree still returns the result but queues the form's
        // release.
        TCloseAction action = caNone;
        if (CloseQuery()) {
            action = caHide;
            DoClose(action);
        }
        if (action == caNone)
            modalResult_ = mrNone;
        else if (action == caFree)
            Release();
    } catch (const std::exception& e) {
        // A handler that throws keeps the modal form open, and the exception goes to the
        // application's handler.
        modalResult_ = mrNone;
        core::AppServices().HandleException(e);
    }
}

bool TCustomForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::Close() {
    // A modal form only gets mrCancel here; ShowModal's loop then runs the close query and
    // OnClose.
    if (formState_.Contains(fsModal)) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) return;
    // An MDI child defaults to being minimised, while other forms are hidden.
    TCloseAction action = formStyle_ == fsMDIChild ? caMinimize : caHide;
    DoClose(action);
    if (action == caNone) return;
    // Closing the main form terminates the application whatever action OnClose chose, unless that
    // action is caNone.
    if (Application != nullptr && Application->MainForm() == this)
        Application->Terminate();
    else if (action == caHide)
        Hide();
    else if (action == caMinimize)
        SetWindowState(wsMinimized);
    else
        Release();
}

// The free is queued behind the events now waiting. The lambda copies only the serial and looks
// the form up among Screen's forms, so it does nothing if the form is already gone.
void TCustomForm::Release() {
    const unsigned serial = serial_;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [serial] {
            for (int i = 0; i < Screen->FormCount(); ++i) {
                TCustomForm* form = Screen->Forms(i);
                if (form->serial_ == serial) {
                    core::TComponent::Free(form);
                    return;
                }
            }
        },
        Qt::QueuedConnection);
}

// --- focus -------------------------------------------------------------------------------------

void TCustomForm::SetActiveControl(TWinControl* control) {
    if (control == activeControl_) {
        // Setting the same control again only gives it focus back if the showing form lost it.
        if (control != nullptr && Showing() && control->HandleAllocated() && !control->Focused())
            control->Widget()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The control must be able to take focus and must sit on this form; otherwise
    // EInvalidOperation is thrown and activeControl_ stays as it was.
    if (control != nullptr && (!control->CanFocus() || control->ParentForm() != this))
        throw core::EInvalidOperation("Cannot focus a disabled or invisible window");
    activeControl_ = control;
    // A hidden form only records the control. Null clears it without moving the focus.
    if (control != nullptr && Showing()) {
        control->HandleNeeded();
        control->Widget()->setFocus(Qt::OtherFocusReason);
    }
}

void TCustomForm::FocusControl(TWinControl* control) {
    const bool wasActive = active_;
    SetActiveControl(control);
    // The window is raised only if it was not already active, after the control has been chosen.
    if (!wasActive && Showing()) Widget()->activateWindow();
}

void TCustomForm::SetFocusedControl(TWinControl* control) { activeControl_ = control; }

void TCustomForm::ControlRemoving(TControl* control) {
    // If the removed control is, or contains, the active control, the pointer is cleared so that
    // it never points into a removed subtree. Controls that are not windowed cannot hold focus and
    // are ignored.
    if (activeControl_ != nullptr) {
        auto* win = dynamic_cast<TWinControl*>(control);
        if (win != nullptr && (activeControl_ == win || win->ContainsControl(activeControl_))) activeControl_ = nullptr;
    }
}

// --- messages --------------------------------------------------------------------------------------

void TCustomForm::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_CLOSE:
        WMClose(message);
        break;
    case WM_SYSCOMMAND:
        WMSysCommand(message);
        break;
    case WM_ACTIVATE:
        WMActivate(message);
        break;
    default:
        TCustomControl::Dispatch(message);
        break;
    }
}

void TCustomForm::WMClose(TMessage&) { Close(); }

void TCustomForm::WMSysCommand(TMessage& message) { DefaultHandler(message); }

void TCustomForm::WMActivate(TMessage& message) {
    // A repeated activation or deactivation is ignored. On activation the form becomes Screen's
    // active form, and if no control was chosen, the first one FindNextControl finds gets the
    // focus.
    const bool active = LOWORD(message.WParam) != WA_INACTIVE;
    if (active == active_) return;
    active_ = active;
    if (active) {
        Screen->SetActiveForm(this);
        formState_ += fsActivated;
        if (activeControl_ == nullptr) activeControl_ = FindNextControl(nullptr, true, true, false);
        if (activeControl_ != nullptr && activeControl_->HandleAllocated() && !activeControl_->Focused())
            activeControl_->Widget()->setFocus(Qt::ActiveWindowFocusReason);
        Activate();
    } else {
        if (Screen->ActiveForm() == this) Screen->SetActiveForm(nullptr);
        Deactivate();
    }
}

void TCustomForm::CMDialogKey(TMessage& message) {
    // With Alt held, keys go to the base class. Tab without Ctrl moves the focus forward, or
    // backward with Shift. Arrow keys move among the active control's siblings, and are swallowed
    // even when there is no parent. Result 1 marks a key as handled.
    if (!CurrentKeyShiftState().Contains(ssAlt)) {
        switch (message.WParam) {
        case VK_TAB:
            if (!CurrentKeyShiftState().Contains(ssCtrl)) {
                SelectNext(activeControl_, !CurrentKeyShiftState().Contains(ssShift), true);
                message.Result = 1;
                return;
            }
            break;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            if (activeControl_ != nullptr && activeControl_->Parent() != nullptr) {
                activeControl_->Parent()->SelectNext(activeControl_,
                                                     message.WParam == VK_RIGHT || message.WParam == VK_DOWN, false);
                message.Result = 1;
            }
            return;
        default:
            break;
        }
    }
    TCustomControl::CMDialogKey(message);
}

void TCustomForm::DefaultHandler(TMessage& message) {
    switch (message.Msg) {
    case WM_SYSCOMMAND: {
        // The low four bits are masked off, so SC_MOVE | HTCAPTION, sent for a press on the
        // caption, still matches SC_MOVE.
        const UINT command = static_cast<UINT>(message.WParam) & 0xFFF0;
        QWidget* w = Widget();
        switch (command) {
        case SC_MINIMIZE:
            SetWindowState(wsMinimized);
            break;
        case SC_MAXIMIZE:
            SetWindowState(wsMaximized);
            break;
        case SC_RESTORE:
            SetWindowState(wsNormal);
            break;
        case SC_CLOSE: {
            // A greyed Close in the system menu disables closing by command.
            const UINT state = systemMenu_ ? GetMenuState(systemMenu_.get(), SC_CLOSE, MF_BYCOMMAND) : 0;
            if (state == 0xFFFFFFFFu || (state & (MF_GRAYED | MF_DISABLED)) == 0) Perform(WM_CLOSE);
            break;
        }
        case SC_MOVE:
            // If the window system cannot start a move, the form follows the mouse itself.
            if (w != nullptr && w->windowHandle() != nullptr && !w->windowHandle()->startSystemMove()) StartSelfMove();
            break;
        case SC_SIZE:
            if (w != nullptr && w->windowHandle() != nullptr)
                w->windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
            break;
        case SC_KEYMENU:
            if (w != nullptr) {
                // The keyboard's system menu opens at the frame's top-left corner.
                const QPoint p = w->frameGeometry().topLeft();
                PopupSystemMenu({p.x(), p.y()});
            }
            break;
        case SC_CONTEXTHELP:
            QWhatsThis::enterWhatsThisMode();
            break;
        default:
            break;
        }
        break;
    }
    case WM_NCLBUTTONDOWN:
        // A press on the caption becomes a move command.
        if (message.WParam == static_cast<WPARAM>(HTCAPTION))
            Perform(WM_SYSCOMMAND, SC_MOVE | HTCAPTION, message.LParam);
        break;
    case WM_SETICON:
        ApplyIcon();
        break;
    default:
        TCustomControl::DefaultHandler(message);
        break;
    }
}

HMENU__* TCustomForm::SystemMenuObject(bool revert) {
    // revert, or the first use, builds a fresh standard menu; dialogs get the dialog variant.
    if (revert || !systemMenu_) systemMenu_ = CreateStandardSystemMenu(borderStyle_ == bsDialog);
    return systemMenu_.get();
}

void TCustomForm::PopupSystemMenu(TPoint screenPos) {
    HMENU menu = GetSystemMenu(Handle(), false);
    // The states the window system gives the standard commands before it
    // shows the menu.
    const bool maximized = windowState_ == wsMaximized;
    const bool minimized = windowState_ == wsMinimized;
    const bool sizeable = borderStyle_ == bsSizeable || borderStyle_ == bsSizeToolWin;
    auto enable = [menu](UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    // The items are greyed to fit the current state: a maximised sizeable form gets Restore
    // enabled, while Move, Size and Maximize are greyed.
    enable(SC_RESTORE, maximized || minimized);
    enable(SC_MOVE, !maximized);
    enable(SC_SIZE, sizeable && !maximized && !minimized);
    enable(SC_MINIMIZE, !minimized && borderIcons_.Contains(biMinimize));
    enable(SC_MAXIMIZE, !maximized && borderIcons_.Contains(biMaximize));
    // TPM_RETURNCMD returns the chosen command instead of posting it; 0 means the menu was
    // dismissed, and any other command is performed as WM_SYSCOMMAND.
    const int command = TrackPopupMenu(menu, TPM_RETURNCMD, screenPos.X, screenPos.Y, 0, Handle(), nullptr);
    if (command != 0) Perform(WM_SYSCOMMAND, static_cast<WPARAM>(command), 0);
}

namespace {

void InitiateActions(TWinControl& parent) {
    // Walks depth first, so every control in nested windowed containers is reached, not only the
    // form's direct children.
    for (int i = 0; i < parent.ControlCount(); ++i) {
        TControl* c = parent.Controls(i);
        c->InitiateAction();
        if (auto* win = dynamic_cast<TWinControl*>(c)) InitiateActions(*win);
    }
}

}  // namespace

void TCustomForm::UpdateActions() {
    // A form being destroyed skips the update, because its controls and action lists may already
    // be going away.
    if (ComponentState().Contains(core::csDestroying)) return;
    InitiateAction();
    InitiateActions(*this);
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* list = dynamic_cast<TCustomActionList*>(Components(i))) list->UpdateActions();
}

}  // namespace gui

namespace gui {

LONG GetWindowLong(HWND window, int index) {
    auto* form = dynamic_cast<TCustomForm*>(FindControl(window));
    if (form == nullptr || index != GWL_STYLE) return 0;
    LONG style = 0;
    const TBorderIcons icons = form->BorderIcons();
    // The style comes from the form's properties, not from a real window. A bsDialog form with
    // every icon reports WS_CAPTION | WS_SYSMENU and no minimise or maximise boxes, since only
    // bsSingle and bsSizeable get them.
    switch (form->BorderStyle()) {
    case bsNone:
        style |= WS_POPUP;
        break;
    case bsSingle:
    case bsDialog:
    case bsToolWindow:
        style |= WS_CAPTION;
        break;
    case bsSizeable:
    case bsSizeToolWin:
        style |= WS_CAPTION | WS_THICKFRAME;
        break;
    }
    if (icons.Contains(biSystemMenu)) {
        style |= WS_SYSMENU;
        const bool boxes = form->BorderStyle() == bsSingle || form->BorderStyle() == bsSizeable;
        if (boxes && icons.Contains(biMinimize)) style |= WS_MINIMIZEBOX;
        if (boxes && icons.Contains(biMaximize)) style |= WS_MAXIMIZEBOX;
    }
    if (form->WindowState() == wsMaximized) style |= WS_MAXIMIZE;
    if (form->WindowState() == wsMinimized) style |= WS_MINIMIZE;
    if (form->Showing()) style |= WS_VISIBLE;
    if (!form->Enabled()) style |= WS_DISABLED;
    return style;
}

}  // namespace gui

#include "platform/core/TypInfo.h"

namespace gui {

namespace {

// Each name list must follow the order of its enumerators.
const bool borderStyleNames = core::RegisterEnum<TFormBorderStyle>(
    "TFormBorderStyle", {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"});
const bool borderIconNames =
    core::RegisterEnum<TBorderIcon>("TBorderIcon", {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"});
const bool positionNames =
    core::RegisterEnum<TPosition>("TPosition",
                                  {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
                                   "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"});
const bool windowStateNames =
    core::RegisterEnum<TWindowState>("TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"});
const bool formStyleNames =
    core::RegisterEnum<TFormStyle>("TFormStyle", {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"});

// A form stores its client size (the frame depends on BorderStyle, which is
// read first), not its window size; it has no parent to take a font from.
const bool registered = core::RegisterClass<TCustomForm>("TCustomForm", "TCustomControl", [](auto& c) {
    c.Property("Width", &TCustomForm::Width, &TCustomForm::SetWidth).Stored(false);
    c.Property("Height", &TCustomForm::Height, &TCustomForm::SetHeight).Stored(false);
    c.Property("ParentColor", &TCustomForm::ParentColor, &TCustomForm::SetParentColor).Stored(false);
    c.Property("ParentFont", &TCustomForm::ParentFont, &TCustomForm::SetParentFont).Stored(false);
    c.Property("Visible", &TCustomForm::Visible, &TCustomForm::SetVisible).Default(false);
    c.Property("BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons)
        .Default(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
    c.Property("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle).Default(bsSizeable);
    c.Property("Caption", &TCustomForm::Caption, &TCustomForm::SetCaption);
    c.Property("Icon", [](TCustomForm& form) -> TIcon& { return *form.Icon(); });
    c.Property("ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight).NoDefault();
    c.Property("ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth).NoDefault();
    c.Property("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle).Default(fsNormal);
    c.Property("OldCreateOrder", &TCustomForm::OldCreateOrder, &TCustomForm::SetOldCreateOrder).NoDefault();
    c.Property("Position", &TCustomForm::Position, &TCustomForm::SetPosition).Default(poDesigned);
    c.Property("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState).Default(wsNormal);
    c.Event("OnActivate", &TCustomForm::OnActivate);
    c.Event("OnClose", &TCustomForm::OnClose);
    c.Event("OnCloseQuery", &TCustomForm::OnCloseQuery);
    c.Event("OnCreate", &TCustomForm::OnCreate);
    c.Event("OnDeactivate", &TCustomForm::OnDeactivate);
    c.Event("OnDestroy", &TCustomForm::OnDestroy);
    c.Event("OnHide", &TCustomForm::OnHide);
    c.Event("OnShow", &TCustomForm::OnShow);
    c.Property("PixelsPerInch", &TCustomForm::DesignPixelsPerInch, &TCustomForm::SetDesignPixelsPerInch).NoDefault();
    c.Property("TextHeight", &TCustomForm::TextHeight, &TCustomForm::SetTextHeight).Default(0);
});
// TForm adds no properties of its own and streams with those of TCustomForm.
const bool formRegistered = core::RegisterClass<TForm>("TForm", "TCustomForm", [](auto&) {});

}  // namespace

}  // namespace gui
