// TSkinForm: activation colours, the messages it follows, dragging by the
// caption, the system menu on the caption bar, and the helper routines.
#include <algorithm>
#include <memory>

#include "platform/core/Exceptions.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Screen.h"
#include "ui/SkinForm.h"
#include "ui/VnButtons.h"

namespace ui {

using namespace gui;

namespace {

//! Lets the window follow the mouse from a press on the caption: the
//! form's system move (SC_MOVE with HTCAPTION in the low bits).
void StartCaptionDrag(const TControl* control) {
    // The press gave the control the mouse capture. Releasing it lets the window's own move take
    // the mouse.
    ReleaseCapture();
    // Sent to the form holding the control, so dragging any caption part moves the whole window.
    FindParentForm(control)->Perform(WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

}  // namespace

void TCaptionBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // The inherited call runs OnMouseDown first. Only the left button drags, leaving right clicks
    // to the handler that may pop up the system menu.
    TPanel::MouseDown(button, shift, x, y);
    if (button == mbLeft) StartCaptionDrag(this);
}

void TCaptionLabel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TLabel::MouseDown(button, shift, x, y);
    // Any button drags from the label, the right one included.
    StartCaptionDrag(this);
}

// --- activation -------------------------------------------------------------------------

void TSkinForm::Activate() {
    TForm::Activate();
    // Activations before the skin exists skip this block and leave firstActivation_ set, so the
    // setup runs on the first activation that has a caption bar.
    if (firstActivation_ && captionBar_ != nullptr) {
        firstActivation_ = false;
        // The first activation decides which buttons the design allows.
        const bool framed = designBorderStyle_ == bsSingle || designBorderStyle_ == bsSizeable;
        const TBorderIcons icons = BorderIcons();
        maximizeButton_->SetVisible(icons.Contains(biMaximize) && framed);
        // A modal form also loses Minimize. A design other than bsSingle or bsSizeable hides all
        // three buttons, leaving only Close.
        minimizeButton_->SetVisible(icons.Contains(biMinimize) && framed && !FormState().Contains(fsModal));
        helpButton_->SetVisible(icons.Contains(biHelp) && framed);
        ArrangeCaptionButtons();
    }
    SetCaptionActive(true);
}

void TSkinForm::Deactivate() {
    TForm::Deactivate();
    SetCaptionActive(false);
}

void TSkinForm::SetCaptionActive(bool active) {
    // Without a handle the colours stay unchanged. Each part is checked for null because this can
    // run while the skin is only partly built.
    if (!HandleAllocated() || captionBar_ == nullptr) return;
    const TColor color = active ? ActiveCaptionColor : InactiveCaptionColor;
    for (TPanel* part : {static_cast<TPanel*>(captionBar_), static_cast<TPanel*>(leftBorder_),
                         static_cast<TPanel*>(rightBorder_), static_cast<TPanel*>(bottomBorder_)})
        if (part != nullptr) part->SetColor(color);
    if (captionLabel_ != nullptr) captionLabel_->Font()->SetColor(active ? clWindow : clInactiveCaptionText);
}

// --- messages ---------------------------------------------------------------------------

void TSkinForm::WndProc(TMessage& message) {
    // The form handles WM_COMMAND first. The WParam, which holds the chosen item's id, is then
    // sent again as a system command.
    TForm::WndProc(message);
    // Commands chosen from the popped-up system menu arrive as WM_COMMAND.
    if (message.Msg == WM_COMMAND && SystemMenuOnRightClick) Perform(WM_SYSCOMMAND, message.WParam, 0);
}

void TSkinForm::Dispatch(TMessage& message) {
    // Dispatch is inherited first, so Caption and the icon are already updated when WM_SETTEXT and
    // WM_SETICON reach the label and image.
    TForm::Dispatch(message);
    switch (message.Msg) {
    case WM_MOUSEACTIVATE:
        SetCaptionActive(true);
        break;
    case WM_MDIACTIVATE:
        if (FormStyle() == fsMDIChild)
            SetCaptionActive(HandleAllocated() && message.LParam == reinterpret_cast<LPARAM>(Handle()));
        break;
    case WM_SETTEXT:
        if (captionLabel_ != nullptr) captionLabel_->SetCaption(Caption());
        break;
    case WM_SETICON:
        if (captionIcon_ != nullptr) RepaintCaptionIcon();
        break;
    default:
        break;
    }
}

void TSkinForm::WMActivate(TMessage& message) {
    TForm::WMActivate(message);
    switch (LOWORD(message.WParam)) {
    case WA_INACTIVE:
        SetCaptionActive(false);
        break;
    case WA_ACTIVE:
        SetCaptionActive(true);
        break;
    default:
        break;  // WA_CLICKACTIVE: WM_MOUSEACTIVATE has done it
    }
}

void TSkinForm::CMFontChanged(TMessage& message) {
    TForm::CMFontChanged(message);
    if (captionLabel_ == nullptr) return;
    captionLabel_->Font()->SetName(Font()->Name());
    captionLabel_->Font()->SetSize(Font()->Size());
}

void TSkinForm::WMSysCommand(TMessage& message) {
    TForm::WMSysCommand(message);
    // Before BuildSkin has run there is no button to update.
    if (maximizeButton_ == nullptr) return;
    // Exact values only: a command with low bits set (a move or size by the
    // mouse, for instance) is not one of these.
    const WPARAM command = message.WParam;
    if (command == SC_MINIMIZE || command == SC_MAXIMIZE || command == SC_RESTORE) UpdateMaximizeButton();
    // The height is cut to the work area after a maximize. A 1080-high screen with a 40-high
    // taskbar and a 1-pixel border line gives 1080 − 40 + 2 = 1042.
    if (command == SC_MAXIMIZE) SetHeight(WorkAreaHeight());
}

// --- the caption's mouse and the system menu ---------------------------------------------

void TSkinForm::CaptionMouseDown(core::TObject* sender, TMouseButton button, TShiftState, int x, int y) {
    auto* window = dynamic_cast<TWinControl*>(sender);
    // x and y are relative to the sender, so adding its position turns them into form client
    // coordinates.
    if (!SystemMenuOnRightClick || window == nullptr || button != mbRight) return;
    PopupSystemMenu(window->Left() + x, window->Top() + y);
}

void TSkinForm::PopupSystemMenu(int x, int y) {
    // With false, the window's own menu is returned, so the enabling below also stays on it
    // afterwards.
    const HMENU menu = GetSystemMenu(Handle(), false);
    const LONG style = GetWindowLong(Handle(), GWL_STYLE);
    const bool maximized = (style & WS_MAXIMIZE) != 0;
    // MenuEnableFlags is indexed by a bool. A maximised window enables Restore and greys Move and
    // Maximize; Size also needs a thick frame.
    EnableMenuItem(menu, SC_RESTORE, MenuEnableFlags[maximized]);
    EnableMenuItem(menu, SC_MOVE, MenuEnableFlags[!maximized]);
    EnableMenuItem(menu, SC_SIZE, MenuEnableFlags[(style & WS_THICKFRAME) != 0 && !maximized]);
    EnableMenuItem(menu, SC_MINIMIZE,
                   MenuEnableFlags[(style & WS_MINIMIZE) == 0 && BorderIcons().Contains(biMinimize)]);
    EnableMenuItem(menu, SC_MAXIMIZE, MenuEnableFlags[!maximized && BorderIcons().Contains(biMaximize)]);
    // The menu is shown with no return-command flag and this window as owner, so the choice
    // arrives as WM_COMMAND, which WndProc turns into WM_SYSCOMMAND.
    const TPoint p = ClientToScreen({x, y});
    TrackPopupMenu(menu, 0, p.X, p.Y, 0, Handle(), nullptr);
}

// --- routines ----------------------------------------------------------------------------

TCustomForm* FindParentForm(const TControl* control) {
    // The search starts at the parent, so a form passed in is never returned for itself.
    for (TWinControl* parent = control->Parent(); parent != nullptr; parent = parent->Parent())
        if (auto* form = dynamic_cast<TForm*>(parent)) return form;
    throw core::EInvalidOperation("Control '" + control->Name() + "' lies on no form");
}

int WorkAreaHeight() {
    const int height = Screen->Height();
    TRect taskbar;
    // Without a taskbar rectangle, the whole screen height is used.
    if (!Screen->TaskbarRect(taskbar)) return height;
    return height - (taskbar.Bottom - taskbar.Top) + 2 * GetSystemMetrics(SM_CYBORDER);
}

void DrawIconStretched(TCanvas& canvas, const TRect& rect, const TIcon& icon, bool transparent) {
    if (icon.Empty()) return;
    // The icon is drawn at its own size onto a bitmap first; the bitmap's transparency settings
    // then apply during the stretch.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(icon.Width(), icon.Height());
    bitmap->Canvas()->Draw(0, 0, icon);
    if (transparent) {
        bitmap->SetTransparentMode(tmAuto);
        bitmap->SetTransparent(true);
    }
    canvas.StretchDraw(rect, *bitmap);
}

}  // namespace ui
