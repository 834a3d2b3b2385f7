/*
 * Translates Qt input into window messages along two paths. An application-wide event filter
 * handles every widget that ControlOfWidget maps to a TWinControl. ControlWidget overrides its own
 * mouse, paint, tooltip and focus-chain handlers and dispatches to its graphic children. Both
 * paths record the last global mouse position, and the filter records key modifiers, in file-level
 * state that LastMouseScreenPos and CurrentKeyShiftState read back. Mouse events on a
 * ControlWidget pass through the filter first for activation and position bookkeeping; the filter
 * then steps aside so RouteMouse delivers them.
 */
#include "platform/gui/Edge.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <optional>

#include "platform/gui/Canvas.h"
#include "platform/gui/Form.h"
#include "platform/gui/Messages.h"
#include "platform/gui/WinControl.h"

namespace gui {

namespace {

// Modifiers of the most recent key press or release the filter saw, so CurrentKeyShiftState
// reflects the last key event rather than the live keyboard.
Qt::KeyboardModifiers g_keyModifiers;
// Empty until the first mouse event arrives; LastMouseScreenPos falls back to QCursor::pos until
// then.
std::optional<QPoint> g_lastMouse;

// Picks the message for the button that changed. Any other button yields 0, which callers treat as
// "send nothing".
UINT ButtonMessage(Qt::MouseButton button, UINT left, UINT right, UINT middle) {
    switch (button) {
    case Qt::LeftButton:
        return left;
    case Qt::RightButton:
        return right;
    case Qt::MiddleButton:
        return middle;
    default:
        return 0;
    }
}

// MAKELPARAM casts each coordinate to a 16-bit word, so a negative local coordinate arrives as its
// two's-complement word.
LPARAM PointParam(QPoint p) { return MAKELPARAM(p.x(), p.y()); }

class EdgeFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true stops Qt from delivering the event to the widget, and widgets without a
    // control pass through untouched. consumed starts false, so the widget still receives the
    // event unless Handle finishes with true.
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(object);
        TWinControl* control = widget != nullptr ? ControlOfWidget(widget) : nullptr;
        if (control == nullptr) return false;
        bool consumed = false;
        SafeCall([&] { consumed = Handle(widget, control, event); });
        return consumed;
    }

private:
    static bool Handle(QWidget* widget, TWinControl* control, QEvent* event) {
        // A ControlWidget routes its own mouse events, so the filter must not translate them a
        // second time.
        const bool selfRouted = dynamic_cast<ControlWidget*>(widget) != nullptr;
        switch (event->type()) {
        case QEvent::Enter:
            control->Perform(CM_MOUSEENTER);
            return false;
        case QEvent::Leave:
            control->Perform(CM_MOUSELEAVE);
            return false;
        // Focus changes are reported but never consumed, so the widget still updates its own focus
        // state.
        case QEvent::FocusIn:
            control->FocusChanged(true);
            return false;
        case QEvent::FocusOut:
            control->FocusChanged(false);
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            // Recorded for every mouse event, including those on a ControlWidget, before any early
            // return.
            g_lastMouse = me->globalPosition().toPoint();
            if (event->type() == QEvent::MouseButtonPress) {
                // A press in an inactive window asks the form to activate as for a click in its
                // client area. HandleAllocated is checked first so Widget() is only used once the
                // form has a window.
                TCustomForm* form = control->ParentForm();
                if (form != nullptr && form->HandleAllocated() && !form->Widget()->isActiveWindow())
                    form->Perform(WM_MOUSEACTIVATE, 0, HTCLIENT);
            }
            if (selfRouted) return false;  // ControlWidget routes its own mouse input
            // Moves keep WM_MOUSEMOVE. A press of an unmapped button gives 0, so nothing is sent,
            // yet the event still reaches the widget.
            UINT msg = WM_MOUSEMOVE;
            if (event->type() == QEvent::MouseButtonPress)
                msg = ButtonMessage(me->button(), WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN);
            else if (event->type() == QEvent::MouseButtonRelease)
                msg = ButtonMessage(me->button(), WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP);
            else if (event->type() == QEvent::MouseButtonDblClick)
                msg = ButtonMessage(me->button(), WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK);
            // position() is widget-local, so the control receives client coordinates.
            if (msg != 0)
                control->Perform(msg, MouseKeys(me->buttons(), me->modifiers()), PointParam(me->position().toPoint()));
            // Mouse events are never consumed, so the native widget still handles the click
            // itself.
            return false;
        }
        case QEvent::KeyPress:
            return KeyPress(control, static_cast<QKeyEvent*>(event));
        case QEvent::KeyRelease: {
            auto* ke = static_cast<QKeyEvent*>(event);
            // Releases update the modifier state too, so releasing Shift clears ssShift for later
            // reads.
            g_keyModifiers = ke->modifiers();
            unsigned key = VirtualKey(ke->key());
            if (key == 0) return false;
            // A control signals that it handled the key by zeroing WParam in WndProc. A nonzero
            // WParam lets Qt pass the release on to the widget.
            TMessage m{WM_KEYUP, key, 0, 0};
            control->WndProc(m);
            return m.WParam == 0;
        }
        case QEvent::Resize:
        case QEvent::Move:
            // Only a top-level window's moves and resizes are reported back to its control; child
            // widgets are skipped.
            if (widget->isWindow()) control->WidgetGeometryChanged();
            return false;
        default:
            return false;
        }
    }

    // Runs in stages: the form's Alt shortcuts, then WM_KEYDOWN or WM_SYSKEYDOWN to the control,
    // then Enter and Escape as dialog keys, then WM_CHAR for printable text. Each stage that
    // reports handling consumes the event and skips the rest.
    static bool KeyPress(TWinControl* control, QKeyEvent* ke) {
        g_keyModifiers = ke->modifiers();
        // The keypad flag is dropped so that Alt with a keypad key still compares equal to
        // Qt::AltModifier alone.
        const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
        const unsigned vk = VirtualKey(ke->key());
        TCustomForm* form = control->ParentForm();
        // Requires Alt alone, so for example Alt+Shift+F4 skips this block.
        if (form != nullptr && mods == Qt::AltModifier) {
            if (vk == VK_SPACE) {
                form->Perform(WM_SYSCOMMAND, SC_KEYMENU, ' ');
                return true;
            }
            if (vk == VK_F4) {
                form->Perform(WM_SYSCOMMAND, SC_CLOSE, 0);
                return true;
            }
            // Alt+digit or Alt+letter is offered to the form as an accelerator. A nonzero result
            // consumes the key; zero lets it continue as WM_SYSKEYDOWN.
            if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
                if (form->Perform(CM_DIALOGCHAR, vk, AltMask) != 0) return true;
            }
        }
        if (vk != 0) {
            // Alt selects WM_SYSKEYDOWN with AltMask in LParam. Keys without a virtual-key code
            // skip straight to the dialog and character stages.
            TMessage m{(mods & Qt::AltModifier) ? WM_SYSKEYDOWN : WM_KEYDOWN, vk,
                       (mods & Qt::AltModifier) ? AltMask : 0, 0};
            control->WndProc(m);
            if (m.WParam == 0) return true;
        }
        // Enter and Escape reach the form only if the control left WParam nonzero, so a control
        // that handles them itself keeps them.
        if (form != nullptr && (vk == VK_RETURN || vk == VK_ESCAPE) &&
            !(mods & (Qt::AltModifier | Qt::ControlModifier))) {
            if (form->Perform(CM_DIALOGKEY, vk, 0) != 0) return true;
        }
        const QString text = ke->text();
        // Only the first character of the text is sent, as its code point. Ctrl or Alt
        // combinations produce no WM_CHAR.
        if (!text.isEmpty() && text.at(0).isPrint() && !(mods & (Qt::AltModifier | Qt::ControlModifier))) {
            TMessage m{WM_CHAR, static_cast<WPARAM>(text.toUcs4().value(0)), 0, 0};
            control->WndProc(m);
            if (m.WParam == 0) return true;
        }
        // Unhandled keys return false so Qt delivers them to the widget; for example, a typed
        // letter still enters a line edit.
        return false;
    }
};

// A single filter is shared by every window. It is created on first use and parented to the
// application object, which owns and deletes it.
EdgeFilter* Filter() {
    static EdgeFilter* filter = new EdgeFilter(QCoreApplication::instance());
    return filter;
}

}  // namespace

void InstallEdgeFilter(QWidget* widget) { widget->installEventFilter(Filter()); }

TPoint LastMouseScreenPos() {
    const QPoint p = g_lastMouse ? *g_lastMouse : QCursor::pos();
    return {p.x(), p.y()};
}

// Example: the left button held with Ctrl gives MK_LBUTTON | MK_CONTROL. Alt has no MK_ flag and
// is dropped.
WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    WPARAM keys = 0;
    if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
    if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
    return keys;
}

// Letters and digits map to their uppercase ASCII codes, e.g. Qt::Key_C gives 'C' (0x43). F-keys
// count up from 0x70, so Key_F5 gives 0x70 + 4 = 0x74. Backtab maps to VK_TAB, since the shift is
// carried in the modifiers.
unsigned VirtualKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<unsigned>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<unsigned>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<unsigned>(0x70 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    // Keys not listed return 0, which callers treat as having no virtual key.
    default:
        return 0;
    }
}

// Built from g_keyModifiers, so it reports the last key event and never the modifiers of a mouse
// event.
TShiftState CurrentKeyShiftState() {
    TShiftState s;
    if (g_keyModifiers & Qt::ShiftModifier) s += ssShift;
    if (g_keyModifiers & Qt::ControlModifier) s += ssCtrl;
    if (g_keyModifiers & Qt::AltModifier) s += ssAlt;
    return s;
}

// --- ControlWidget ----------------------------------------------------------------

ControlWidget::ControlWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
    // Mouse tracking delivers moves with no button held, which hover enter and leave for graphic
    // children depend on.
    setMouseTracking(true);
    // paintEvent fills every pixel itself, so Qt can skip erasing the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ControlWidget::ForgetChild(const TControl* child) {
    // Clearing hover_ stops leaveEvent or the next move from sending CM_MOUSELEAVE to a child that
    // is gone.
    if (hover_ == child) hover_ = nullptr;
}

void ControlWidget::paintEvent(QPaintEvent* event) {
    if (control == nullptr) return;
    // The whole widget-sized image is filled with the control's colour. Only the event rect is
    // passed to the canvas and copied to the screen.
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(ToQColor(control->Color()));
    TCanvas canvas;
    canvas.Attach(&image, {}, FromQRect(event->rect()));
    SafeCall([&] { control->PaintHandler(canvas); });
    // The canvas is detached before the image is drawn and before the image goes out of scope.
    canvas.Detach();
    QPainter painter(this);
    painter.drawImage(event->rect(), image, event->rect());
}

void ControlWidget::RouteMouse(UINT msg, QMouseEvent* event) {
    // The position is recorded even when nothing gets routed, as the filter does.
    g_lastMouse = event->globalPosition().toPoint();
    if (control == nullptr || msg == 0) return;
    SafeCall([&] {
        const QPoint p = event->position().toPoint();
        TControl* target = control;
        TControl* capture = GetCaptureControl();
        // A captured graphic child of this control keeps receiving input even after the pointer
        // leaves it; windowed controls are excluded. Otherwise the graphic child under the pointer
        // gets the input, and failing that the control itself.
        if (capture != nullptr && capture->Parent() == control && dynamic_cast<TWinControl*>(capture) == nullptr)
            target = capture;
        else if (TControl* child = control->ControlAtPos({p.x(), p.y()}, false))
            target = child;
        // Example: a pointer at (50, 30) over a child at Left 40, Top 20 reaches the child as (10,
        // 10).
        const QPoint local = target == control ? p : p - QPoint(target->Left(), target->Top());
        target->Perform(msg, MouseKeys(event->buttons(), event->modifiers()), PointParam(local));
    });
}

void ControlWidget::mousePressEvent(QMouseEvent* event) {
    RouteMouse(ButtonMessage(event->button(), WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN), event);
}

void ControlWidget::mouseReleaseEvent(QMouseEvent* event) {
    RouteMouse(ButtonMessage(event->button(), WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP), event);
}

void ControlWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    RouteMouse(ButtonMessage(event->button(), WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK), event);
}

void ControlWidget::mouseMoveEvent(QMouseEvent* event) {
    if (control == nullptr) return;
    SafeCall([&] {
        const QPoint p = event->position().toPoint();
        TControl* now = control->ControlAtPos({p.x(), p.y()}, false);
        if (now != hover_) {
            // hover_ is updated before any message is sent, and the old child gets its leave
            // before the new child gets its enter.
            TControl* old = hover_;
            hover_ = now;
            if (old != nullptr) old->Perform(CM_MOUSELEAVE);
            if (now != nullptr) now->Perform(CM_MOUSEENTER);
        }
    });
    RouteMouse(WM_MOUSEMOVE, event);
}

void ControlWidget::leaveEvent(QEvent* event) {
    if (hover_ != nullptr) {
        TControl* old = hover_;
        hover_ = nullptr;
        SafeCall([&] { old->Perform(CM_MOUSELEAVE); });
    }
    QWidget::leaveEvent(event);
}

bool ControlWidget::event(QEvent* event) {
    // The hint comes from the child under the pointer, else from the control. The tip stays up
    // while the pointer remains in area: the whole widget for the control, or the child's bounds
    // otherwise.
    if (event->type() == QEvent::ToolTip && control != nullptr) {
        auto* he = static_cast<QHelpEvent*>(event);
        const QPoint p = he->pos();
        TControl* target = control->ControlAtPos({p.x(), p.y()}, true);
        if (target == nullptr) target = control;
        if (target->ShowHint() && !target->Hint().empty()) {
            QRect area = target == control ? rect() : ToQRect(target->BoundsRect());
            QToolTip::showText(he->globalPos(), ToQString(target->Hint()), this, area);
        } else {
            // With no hint, any shown tip is hidden and the event is marked ignored. True is still
            // returned, so QWidget does not process the tooltip.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

// On a top-level form, Tab and Shift+Tab move focus through SelectNext from ActiveControl instead
// of Qt's focus chain. If nothing moved, it returns false.
bool ControlWidget::focusNextPrevChild(bool next) {
    auto* form = dynamic_cast<TCustomForm*>(control);
    if (form == nullptr || !isWindow()) return QWidget::focusNextPrevChild(next);
    bool moved = false;
    SafeCall([&] { moved = form->SelectNext(form->ActiveControl(), next, true); });
    return moved;
}

}  // namespace gui
