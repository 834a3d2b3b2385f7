/*
 * Implements windowed controls on top of QWidget. Each TWinControl keeps its graphic and windowed
 * children in two z-ordered lists, plus a tab list of the windowed ones, and creates its widget
 * lazily in HandleNeeded: the parent's widget first, then its own, then those of all windowed
 * children. A handle is the control's own address, and a process-wide set of controls that
 * currently hold a widget lets FindControl turn stale handles into nullptr. Painting fills the
 * control's surface and then draws its graphic children on the same canvas. Layout runs through
 * Realign, which DisableAlign/EnableAlign can defer, and then AlignControls with anchors. Focus
 * moves along the flattened tab-order list, and Dispatch routes key and CM_ messages to
 * overridable handlers.
 */
#include "platform/gui/WinControl.h"

#include <QWidget>

#include <algorithm>
#include <unordered_set>

#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Edge.h"
#include "platform/gui/Form.h"
#include "platform/gui/GraphicControl.h"

namespace gui {

namespace {

// The controls that currently own a widget: HandleNeeded inserts and DestroyHandle erases, so
// membership means the handle is valid. It is a function-local static, so it exists before any
// control is constructed.
std::unordered_set<const TWinControl*>& LiveHandles() {
    static std::unordered_set<const TWinControl*> handles;
    return handles;
}

}  // namespace

// The handle is only dereferenced after the membership check. A control whose widget was destroyed
// or never made therefore yields nullptr.
TWinControl* FindControl(HWND handle) {
    auto* control = reinterpret_cast<TWinControl*>(handle);
    return LiveHandles().count(control) != 0 ? control : nullptr;
}

// Defaults for a container window: it accepts children, captures the mouse, gets click and
// double-click events, and has a caption.
TWinControl::TWinControl(core::TComponent* owner) : TControl(owner) {
    MutableControlStyle() = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
}

TWinControl::~TWinControl() {
    // Leave the parent while this is still known to be a windowed control.
    if (Parent() != nullptr) Parent()->RemoveControl(this);
    // Children go with their parent, owned by it or not, as on the platform.
    while (!graphicControls_.empty() || !winControls_.empty()) {
        // Windowed children go first, each taken from the back. RemoveControl runs before Free so
        // that the child's destructor finds no parent and does not call back into this control.
        TControl* child = !winControls_.empty() ? static_cast<TControl*>(winControls_.back()) : graphicControls_.back();
        RemoveControl(child);
        core::TComponent::Free(child);
    }
    // This runs after every child has been removed, and RemoveControl has already destroyed each
    // windowed child's widget.
    DestroyHandle();
}

// --- children ---------------------------------------------------------------------

int TWinControl::ControlCount() const { return static_cast<int>(graphicControls_.size() + winControls_.size()); }

// One index space covers both lists, graphic children first. For example, with 2 graphic and 3
// windowed children, index 3 maps to winControls_[1]. An index outside 0..ControlCount()-1 throws
// EListError.
TControl* TWinControl::Controls(int index) const {
    const int graphic = static_cast<int>(graphicControls_.size());
    if (index < 0 || index >= ControlCount())
        throw core::EListError("List index out of bounds (" + std::to_string(index) + ")");
    if (index < graphic) return graphicControls_[static_cast<std::size_t>(index)];
    return winControls_[static_cast<std::size_t>(index - graphic)];
}

// The walk starts at control itself, so a control contains itself, and the result is true for any
// descendant.
bool TWinControl::ContainsControl(const TControl* control) const {
    for (const TControl* c = control; c != nullptr; c = c->Parent())
        if (c == this) return true;
    return false;
}

// A new windowed child is appended to the tab list only if it is absent, so it takes the last tab
// position. Only the lists and parent_ change here; InsertControl does the widget and layout work.
void TWinControl::InsertChild(TControl* control) {
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        winControls_.push_back(win);
        if (std::find(tabList_.begin(), tabList_.end(), win) == tabList_.end()) tabList_.push_back(win);
    } else {
        graphicControls_.push_back(control);
    }
    control->parent_ = this;
}

void TWinControl::RemoveChild(TControl* control) {
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        std::erase(winControls_, win);
        std::erase(tabList_, win);
    } else {
        std::erase(graphicControls_, control);
        // A graphic child has no widget of its own, so the parent's ControlWidget is told to drop
        // it, when the widget is of that type.
        if (auto* w = dynamic_cast<ControlWidget*>(widget_)) w->ForgetChild(control);
    }
    control->parent_ = nullptr;
}

// The front of a list is the bottom of the z-order, because ControlAtPos searches from the back.
// lower() keeps the toolkit's stacking the same.
void TWinControl::SendChildToBack(TControl* control) {
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        std::erase(winControls_, win);
        winControls_.insert(winControls_.begin(), win);
        if (win->widget_ != nullptr) win->widget_->lower();
    } else {
        std::erase(graphicControls_, control);
        graphicControls_.insert(graphicControls_.begin(), control);
    }
    control->Invalidate();
}

void TWinControl::InsertControl(TControl* control) {
    // A null control, or one already on this parent, is ignored. An existing parent is left first,
    // and that also destroys a windowed child's widget.
    if (control == nullptr || control->parent_ == this) return;
    if (control->parent_ != nullptr) control->parent_->RemoveControl(control);
    InsertChild(control);
    // Parent-font and parent-colour children take this control's values before any widget is made
    // for them.
    if (control->ParentFont()) control->Perform(CM_PARENTFONTCHANGED);
    if (control->ParentColor()) control->Perform(CM_PARENTCOLORCHANGED);
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        // Three cases. If both have widgets, the child's widget is reparented. If only the child
        // has one, it is destroyed, and this control's HandleNeeded recreates it later. If only
        // this control has one, the child gets its widget now.
        if (win->widget_ != nullptr) {
            if (widget_ != nullptr) {
                win->widget_->setParent(widget_);
                win->ApplyBounds();
                win->widget_->setVisible(win->Visible());
            } else {
                win->DestroyHandle();
            }
        } else if (widget_ != nullptr) {
            win->HandleNeeded();
        }
        // The child now sits at the end of winControls_, the top, so its widget is raised to
        // match.
        if (widget_ != nullptr) win->widget_->raise();
    }
    Realign();
    control->Invalidate();
}

void TWinControl::RemoveControl(TControl* control) {
    if (control == nullptr || control->parent_ != this) return;
    // Invalidating while still parented repaints the area the child covered. Capture is released
    // and the form is told before the child is unlinked.
    control->Invalidate();
    if (GetCaptureControl() == control) ReleaseCapture();
    if (auto* form = ParentForm()) form->ControlRemoving(control);
    RemoveChild(control);
    if (auto* win = dynamic_cast<TWinControl*>(control)) win->DestroyHandle();
    Realign();
}

TControl* TWinControl::ControlAtPos(TPoint pos, bool allowDisabled, bool allowWinControls) const {
    // pos is in this control's client coordinates. CM_HITTEST gets the point relative to the child
    // and lets the child refuse the hit, for example for transparent parts.
    auto hit = [&](TControl* c) {
        if (!c->Visible() || (!c->Enabled() && !allowDisabled)) return false;
        if (!c->BoundsRect().Contains(pos)) return false;
        return c->Perform(CM_HITTEST, 0, MAKELPARAM(pos.X - c->Left(), pos.Y - c->Top())) != 0;
    };
    // Windowed children are searched before graphic ones, since windows sit above what the parent
    // paints. Reverse order tests the topmost first.
    if (allowWinControls)
        for (auto it = winControls_.rbegin(); it != winControls_.rend(); ++it)
            if (hit(*it)) return *it;
    for (auto it = graphicControls_.rbegin(); it != graphicControls_.rend(); ++it)
        if (hit(*it)) return *it;
    return nullptr;
}

void TWinControl::Broadcast(TMessage& message) {
    // Graphic children come before windowed ones. The first non-zero Result ends the loop, and
    // ControlCount is re-read each pass.
    for (int i = 0; i < ControlCount(); ++i) {
        Controls(i)->WndProc(message);
        if (message.Result != 0) return;
    }
}

// --- the window ---------------------------------------------------------------------

HWND TWinControl::Handle() {
    // The handle is this control's address, not the widget's. The widget is forced into existence
    // first so that FindControl accepts the handle.
    HandleNeeded();
    return reinterpret_cast<HWND>(this);
}

void TWinControl::HandleNeeded() {
    // creatingHandle_ blocks re-entry while the widget is being built.
    if (widget_ != nullptr || creatingHandle_) return;
    if (Parent() != nullptr) {
        // The parent's HandleNeeded creates its own children's widgets, including this one, hence
        // the second check.
        Parent()->HandleNeeded();
        if (widget_ != nullptr) return;
    }
    creatingHandle_ = true;
    // ScopeExit clears the flag even if creation throws. Children are made only after this widget
    // is initialised, and the widget focus chain is set last.
    const core::ScopeExit done([&] { creatingHandle_ = false; });
    widget_ = CreateWidget(Parent() != nullptr ? Parent()->widget_ : nullptr);
    if (auto* link = dynamic_cast<WidgetLink*>(widget_)) link->control = this;
    LiveHandles().insert(this);
    InstallEdgeFilter(widget_);
    InitializeWidget();
    for (TWinControl* child : winControls_) child->HandleNeeded();
    ApplyTabOrderToWidgets();
}

QWidget* TWinControl::CreateWidget(QWidget* parent) { return new ControlWidget(parent); }

void TWinControl::InitializeWidget() {
    ApplyBounds();
    widget_->setEnabled(Enabled());
    // Widgets take no focus by default. Visibility is set only for a child widget; a top-level
    // window is not shown here.
    widget_->setFocusPolicy(Qt::NoFocus);
    ApplyFontAndColor();
    ApplyText();
    ApplyAccessibleName();
    if (Parent() != nullptr) widget_->setVisible(Visible());
}

void TWinControl::DestroyHandle() {
    if (widget_ == nullptr) return;
    // Children are released first, so their entries leave LiveHandles before the parent's does.
    for (TWinControl* child : winControls_) child->DestroyHandle();
    LiveHandles().erase(this);
    QWidget* w = widget_;
    widget_ = nullptr;
    // Clearing the link stops later widget events from reaching this control.
    if (auto* link = dynamic_cast<WidgetLink*>(w)) link->control = nullptr;
    w->hide();
    // The window may be in the middle of delivering one of its own events.
    w->setParent(nullptr);
    w->deleteLater();
}

void TWinControl::ApplyBounds() {
    if (widget_ == nullptr) return;
    widget_->setGeometry(Left(), Top(), Width(), Height());
}

void TWinControl::ApplyFontAndColor() {
    if (widget_ == nullptr) return;
    // The font and the text colour come from Font, and the window colour from Color.
    widget_->setFont(ToQFont(*Font()));
    QPalette pal = widget_->palette();
    pal.setColor(QPalette::Window, ToQColor(Color()));
    pal.setColor(QPalette::WindowText, ToQColor(Font()->Color()));
    widget_->setPalette(pal);
}

void TWinControl::ApplyText() {}

void TWinControl::SetAccessibleName(const std::string& name) {
    if (name == accessibleName_) return;
    accessibleName_ = name;
    ApplyAccessibleName();
}

void TWinControl::ApplyAccessibleName() {
    if (widget_ == nullptr) return;
    // An empty AccessibleName falls back to DefaultAccessibleName.
    widget_->setAccessibleName(ToQString(accessibleName_.empty() ? DefaultAccessibleName() : accessibleName_));
}

void TWinControl::WidgetGeometryChanged() {}

bool TWinControl::Showing() const {
    // isVisible is true only when the widget and all its ancestors are shown, so without a widget
    // the control is never showing.
    if (widget_ != nullptr) return widget_->isVisible();
    return false;
}

void TWinControl::Invalidate() {
    if (widget_ != nullptr) widget_->update();
}

void TWinControl::Repaint() {
    if (widget_ != nullptr) widget_->repaint();
}

void TWinControl::Update() {
    // This repaints synchronously, but only the visible region, and does nothing for a hidden
    // window.
    if (widget_ != nullptr && widget_->isVisible()) widget_->repaint(widget_->visibleRegion());
}

void TWinControl::BoundsChanged(int oldWidth, int oldHeight) {
    ApplyBounds();
    // A move only repositions the widget; children are realigned only when the size changed.
    if (oldWidth != Width() || oldHeight != Height()) Realign();
}

// --- painting ---------------------------------------------------------------------------

void TWinControl::PaintHandler(TCanvas& canvas) {
    // The surface is painted and flushed before the graphic children, so they draw on top of it.
    PaintWindow(canvas);
    canvas.Flush();
    PaintControls(canvas);
}

void TWinControl::PaintWindow(TCanvas& canvas) {
    canvas.Brush()->SetColor(Color());
    canvas.Brush()->SetStyle(bsSolid);
    canvas.FillRect(ClientRect());
}

void TWinControl::PaintControls(TCanvas& canvas) {
    // A copy: a paint handler may change the list.
    const std::vector<TControl*> children = graphicControls_;
    for (TControl* c : children) {
        if (!c->Visible()) continue;
        if (auto* g = dynamic_cast<TGraphicControl*>(c)) g->PaintOn(canvas);
    }
}

// --- alignment ---------------------------------------------------------------------------

void TWinControl::DisableAlign() { ++alignLevel_; }

void TWinControl::EnableAlign() {
    // The counter nests, and only the last EnableAlign runs a pending Realign. Extra calls at zero
    // are ignored.
    if (alignLevel_ > 0 && --alignLevel_ == 0 && alignPending_) Realign();
}

void TWinControl::Realign() {
    // Nothing happens while the control is being destroyed. While alignment is disabled the
    // request is only recorded.
    if (ComponentState().Contains(core::csDestroying)) return;
    if (alignLevel_ > 0) {
        alignPending_ = true;
        return;
    }
    alignPending_ = false;
    TRect rect = AdjustClientRect();
    AlignControls(nullptr, rect);
}

void TWinControl::ApplyAnchors(const TRect& oldRect, const TRect& newRect) {
    // Anchors react to the size change only. For example, if the parent grows 100 wide, a control
    // anchored left and right widens by 100, one anchored right only moves 100, and one anchored
    // to neither side moves 50 so it stays centred. The vertical works the same way.
    const int dw = newRect.Width() - oldRect.Width();
    const int dh = newRect.Height() - oldRect.Height();
    if (dw == 0 && dh == 0) return;
    const TAnchors standard = {akLeft, akTop};
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        // Aligned children and those with the default left-top anchors keep their bounds here.
        if (c->Align() != alNone || c->Anchors() == standard) continue;
        int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
        const TAnchors a = c->Anchors();
        if (a.Contains(akRight)) {
            if (a.Contains(akLeft))
                w += dw;
            else
                l += dw;
        } else if (!a.Contains(akLeft)) {
            l += dw / 2;
        }
        if (a.Contains(akBottom)) {
            if (a.Contains(akTop))
                h += dh;
            else
                t += dh;
        } else if (!a.Contains(akTop)) {
            t += dh / 2;
        }
        c->UpdateBoundsFromParent(l, t, w, h);
    }
}

void TWinControl::AlignControls(TControl*, TRect& rect) {
    // The first call only records the rect. Later calls apply anchors from the previous rect's
    // size, before alignment carves up the new one.
    if (lastAlignValid_) ApplyAnchors(lastAlignRect_, rect);
    lastAlignRect_ = rect;
    lastAlignValid_ = true;

    auto collect = [&](TAlign align) {
        std::vector<TControl*> list;
        for (int i = 0; i < ControlCount(); ++i) {
            TControl* c = Controls(i);
            if (c->Align() == align && c->Visible()) list.push_back(c);
        }
        // alTop children are sorted by ascending Top. alBottom children are sorted by descending
        // bottom edge, so the lowest one is placed first at the bottom; alLeft and alRight work
        // the same way. stable_sort keeps list order for ties.
        auto key = [align](const TControl* c) {
            switch (align) {
            case alTop:
                return c->Top();
            case alBottom:
                return -(c->Top() + c->Height());
            case alLeft:
                return c->Left();
            case alRight:
                return -(c->Left() + c->Width());
            default:
                return 0;
            }
        };
        std::stable_sort(list.begin(), list.end(),
                         [&](const TControl* a, const TControl* b) { return key(a) < key(b); });
        return list;
    };
    // Each pass takes space from rect. For example, with rect (0,0,200,100), an alTop child 20
    // high goes to (0,0,200,20) and Top becomes 20. An alLeft child 50 wide then gets
    // (0,20,50,80), and an alClient child gets (50,20,150,80). Every alClient child receives the
    // same remainder.
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TControl* c : collect(align)) {
            const int w = c->Width(), h = c->Height();
            switch (align) {
            case alTop:
                c->UpdateBoundsFromParent(rect.Left, rect.Top, rect.Width(), h);
                rect.Top += h;
                break;
            case alBottom:
                rect.Bottom -= h;
                c->UpdateBoundsFromParent(rect.Left, rect.Bottom, rect.Width(), h);
                break;
            case alLeft:
                c->UpdateBoundsFromParent(rect.Left, rect.Top, w, rect.Height());
                rect.Left += w;
                break;
            case alRight:
                rect.Right -= w;
                c->UpdateBoundsFromParent(rect.Right, rect.Top, w, rect.Height());
                break;
            case alClient:
                c->UpdateBoundsFromParent(rect.Left, rect.Top, rect.Width(), rect.Height());
                break;
            default:
                break;
            }
        }
    }
}

// --- focus ----------------------------------------------------------------------------

int TWinControl::TabOrder() const {
    // The result is the position in the parent's tab list, or -1 when there is no parent or the
    // control is not in the list.
    if (Parent() == nullptr) return -1;
    const auto& list = Parent()->tabList_;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int order) {
    if (Parent() == nullptr) return;
    auto& list = Parent()->tabList_;
    const int current = TabOrder();
    if (current < 0) return;
    // The order is clamped to 0..size-1; with 3 entries, 7 becomes 2. The toolkit focus chain is
    // then rebuilt.
    if (order < 0) order = 0;
    if (order >= static_cast<int>(list.size())) order = static_cast<int>(list.size()) - 1;
    if (order == current) return;
    list.erase(list.begin() + current);
    list.insert(list.begin() + order, this);
    Parent()->ApplyTabOrderToWidgets();
}

void TWinControl::SetTabStop(bool value) {
    if (value == tabStop_) return;
    tabStop_ = value;
    // Widgets that take no focus keep NoFocus. StrongFocus accepts Tab, while ClickFocus does not.
    if (widget_ != nullptr && widget_->focusPolicy() != Qt::NoFocus)
        widget_->setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
    // Depth-first: each control is followed by all its descendants before its next sibling.
    for (TWinControl* c : tabList_) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

void TWinControl::ApplyTabOrderToWidgets() {
    // Keep the toolkit's own focus chain in the same order, for the focus
    // it moves by itself (a focused window being hidden, for example).
    TCustomForm* form = ParentForm();
    // Successive focusable widgets are linked in the form's flattened tab order. Nothing happens
    // without a form that has its widget.
    if (form == nullptr || form->widget_ == nullptr) return;
    std::vector<TWinControl*> order;
    form->GetTabOrderList(order);
    QWidget* previous = nullptr;
    for (TWinControl* c : order) {
        if (c->widget_ == nullptr || c->widget_->focusPolicy() == Qt::NoFocus) continue;
        if (previous != nullptr) QWidget::setTabOrder(previous, c->widget_);
        previous = c->widget_;
    }
}

bool TWinControl::CanFocus() const {
    const TCustomForm* form = ParentForm();
    if (form == nullptr) return false;
    // This control and each ancestor below the form must be visible and enabled. The form itself
    // is not checked.
    for (const TControl* c = this; c != form; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

void TWinControl::SetFocus() {
    TCustomForm* form = ParentForm();
    if (form == nullptr) throw core::EInvalidOperation("Control '" + Name() + "' has no parent window");
    form->FocusControl(this);
}

bool TWinControl::Focused() const { return widget_ != nullptr && widget_->hasFocus(); }

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) const {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) return nullptr;
    const int count = static_cast<int>(list.size());
    int start = -1;
    // If current appears more than once, the last occurrence is used.
    for (int i = 0; i < count; ++i)
        if (list[static_cast<std::size_t>(i)] == current) start = i;
    // An unknown current starts at count-1 going forward, so the first step wraps to 0, and at 0
    // going backward, so the first step is count-1.
    if (start < 0) start = goForward ? count - 1 : 0;
    int i = start;
    // Every entry is visited once, with start last. For example, with count 3 and current at 1
    // going forward, the order is 2, 0, 1.
    do {
        if (goForward) {
            if (++i == count) i = 0;
        } else {
            if (i == 0) i = count;
            --i;
        }
        TWinControl* c = list[static_cast<std::size_t>(i)];
        if (c->CanFocus() && (!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this)) return c;
    } while (i != start);
    return nullptr;
}

bool TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
    // Without tab-stop checking, only direct children of this control qualify.
    TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop);
    if (next == nullptr) return false;
    next->SetFocus();
    return true;
}

void TWinControl::FocusChanged(bool gained) {
    if (gained) {
        // The form records the new focused control before CM_ENTER reaches DoEnter and OnEnter.
        if (TCustomForm* form = ParentForm()) form->SetFocusedControl(this);
        Perform(CM_ENTER);
    } else {
        Perform(CM_EXIT);
    }
}

// --- messages ---------------------------------------------------------------------------

void TWinControl::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case CM_DIALOGCHAR:
        CMDialogChar(message);
        break;
    case CM_DIALOGKEY:
        CMDialogKey(message);
        break;
    case CM_ENTER:
        CMEnter(message);
        break;
    case CM_EXIT:
        CMExit(message);
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        WMKeyDown(message);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        WMKeyUp(message);
        break;
    case WM_CHAR:
        WMChar(message);
        break;
    default:
        TControl::Dispatch(message);
        break;
    }
}

void TWinControl::DefaultHandler(TMessage& message) { TControl::DefaultHandler(message); }

// The base stores the text, and the new text is then pushed to the widget.
void TWinControl::WMSetText(TMessage& message) {
    TControl::WMSetText(message);
    ApplyText();
}

void TWinControl::CMEnabledChanged(TMessage& message) {
    if (widget_ != nullptr) widget_->setEnabled(Enabled());
    TControl::CMEnabledChanged(message);
}

void TWinControl::CMVisibleChanged(TMessage&) {
    // The visibility of a top-level window is not mirrored here.
    if (widget_ != nullptr && Parent() != nullptr) widget_->setVisible(Visible());
}

void TWinControl::CMFontChanged(TMessage& message) {
    // The own window is updated first, then each child is told the parent font changed so that
    // ParentFont children follow.
    ApplyFontAndColor();
    TControl::CMFontChanged(message);
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->Perform(CM_PARENTFONTCHANGED);
}

void TWinControl::CMColorChanged(TMessage& message) {
    ApplyFontAndColor();
    TControl::CMColorChanged(message);
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->Perform(CM_PARENTCOLORCHANGED);
}

void TWinControl::CMDialogChar(TMessage& message) { Broadcast(message); }
void TWinControl::CMDialogKey(TMessage& message) { Broadcast(message); }
void TWinControl::CMEnter(TMessage&) { DoEnter(); }
void TWinControl::CMExit(TMessage&) { DoExit(); }

void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

void TWinControl::WMKeyDown(TMessage& message) {
    unsigned key = static_cast<unsigned>(message.WParam);
    // Handlers take the key by reference, and the possibly changed key is written back into the
    // message for later processing.
    KeyDown(key, CurrentKeyShiftState());
    message.WParam = key;
}

void TWinControl::WMKeyUp(TMessage& message) {
    unsigned key = static_cast<unsigned>(message.WParam);
    KeyUp(key, CurrentKeyShiftState());
    message.WParam = key;
}

void TWinControl::WMChar(TMessage& message) {
    char32_t key = static_cast<char32_t>(message.WParam);
    KeyPress(key);
    message.WParam = key;
}

void TWinControl::KeyDown(unsigned& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(unsigned& key, TShiftState shift) {
    if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char32_t& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

// --- TCustomControl ------------------------------------------------------------------------

TCustomControl::TCustomControl(core::TComponent* owner) : TWinControl(owner), canvas_(std::make_unique<TCanvas>()) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow(TCanvas& canvas) {
    // The base fills the surface with Color and is flushed before the control's own canvas is set
    // to default font, brush and pen. That canvas is then attached to the same image, origin and
    // clip.
    TWinControl::PaintWindow(canvas);
    canvas.Flush();
    canvas_->Font()->Assign(*Font());
    canvas_->Brush()->SetColor(Color());
    canvas_->Brush()->SetStyle(bsSolid);
    canvas_->Pen()->SetColor(clBlack);
    canvas_->Attach(canvas.Image(), canvas.Origin(), canvas.ClipRect());
    // The canvas is detached even if Paint throws.
    const core::ScopeExit detach([&] { canvas_->Detach(); });
    Paint();
}

void TCustomControl::Paint() {
    if (OnPaint) OnPaint(this);
}

}  // namespace gui

#include "platform/core/TypInfo.h"

namespace gui {

void TWinControl::GetChildren(const std::function<void(core::TComponent*)>& proc, core::TComponent* root) {
    // Only child controls owned by root are reported, then the base reports root's components.
    for (int i = 0; i < ControlCount(); ++i)
        if (TControl* control = Controls(i); control->Owner() == root) proc(control);
    core::TComponent::GetChildren(proc, root);
}

namespace {

// Registration runs during static initialisation. The stated defaults match a control without a
// parent (TabOrder -1) and the initial tabStop_ of false.
const bool registered = core::RegisterClass<TWinControl>("TWinControl", "TControl", [](auto& c) {
    c.Property("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Default(-1);
    c.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(false);
    c.Event("OnEnter", &TWinControl::OnEnter);
    c.Event("OnExit", &TWinControl::OnExit);
    c.Event("OnKeyDown", &TWinControl::OnKeyDown);
    c.Event("OnKeyPress", &TWinControl::OnKeyPress);
    c.Event("OnKeyUp", &TWinControl::OnKeyUp);
});

const bool customRegistered = core::RegisterClass<TCustomControl>(
    "TCustomControl", "TWinControl", [](auto& c) { c.Event("OnPaint", &TCustomControl::OnPaint); });

}  // namespace

}  // namespace gui
