/*
 * Maps the platform's cursor, capture and hit-test functions onto the Qt toolkit and this layer's
 * controls. GetCapture asks the layer's capture control first and falls back to the toolkit's
 * mouse grabber. SetCapture records the control found for a window and returns the holder before
 * it. FindDragTarget narrows the windowed control from FindWindowControl down to a graphic child
 * under the point.
 */
#include "platform/gui/Mouse.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include "platform/gui/Bridge.h"
#include "platform/gui/Control.h"
#include "platform/gui/WinControl.h"

namespace gui {

TPoint GetCursorPos() {
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

void SetCursorPos(int x, int y) { QCursor::setPos(x, y); }

HWND GetCapture() {
    TControl* capture = GetCaptureControl();
    if (capture != nullptr) {
        auto* win = dynamic_cast<TWinControl*>(capture);
        // A graphic control has no window of its own, so its parent's window answers for it.
        if (win == nullptr) win = capture->Parent();
        if (win != nullptr && win->HandleAllocated()) return win->Handle();
    }
    // A press the toolkit is tracking grabs the mouse as well.
    if (QApplication::instance() != nullptr) {
        if (TWinControl* grabber = ControlOfWidget(QWidget::mouseGrabber())) return grabber->Handle();
    }
    return nullptr;
}

HWND SetCapture(HWND window) {
    HWND previous = GetCapture();
    SetCaptureControl(FindControl(window));
    return previous;
}

TWinControl* FindWindowControl(TPoint screenPos) {
    if (QApplication::instance() == nullptr) return nullptr;
    // Walks up from the widget under the point to the first one that belongs to a control of this
    // layer.
    for (QWidget* w = QApplication::widgetAt(screenPos.X, screenPos.Y); w != nullptr; w = w->parentWidget())
        if (TWinControl* control = ControlOfWidget(w)) return control;
    return nullptr;
}

TControl* FindDragTarget(TPoint screenPos, bool allowDisabled) {
    TWinControl* window = FindWindowControl(screenPos);
    if (window == nullptr) return nullptr;
    // ControlAtPos takes client coordinates, so the screen point is converted first.
    if (TControl* child = window->ControlAtPos(window->ScreenToClient(screenPos), allowDisabled)) return child;
    return window;
}

}  // namespace gui
