// Private to the window platform: where Qt events become window messages.
//
// ControlWidget is the window of every control that paints itself (panels,
// forms): it paints the control and its graphic children into an image and
// routes mouse input to the graphic child under the pointer (or the one that
// captured the mouse). The edge filter, installed on every window of the
// layer, turns focus, hover, keyboard and mouse events of the other widgets
// (edits, buttons) into messages, and gives the form the keys a dialog
// handles: accelerators (Alt+letter), Alt+Space for the system menu, Alt+F4,
// Enter and Escape for the default and cancel buttons.
#pragma once

#include <QWidget>

#include "platform/gui/Bridge.h"
#include "platform/gui/Types.h"

class QMouseEvent;

namespace gui {

class TControl;

class ControlWidget : public QWidget, public WidgetLink {
public:
    explicit ControlWidget(QWidget* parent, Qt::WindowFlags flags = {});
    //! A graphic child goes away: drop references to it.
    void ForgetChild(const TControl* child);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void RouteMouse(UINT msg, QMouseEvent* event);
    TControl* hover_ = nullptr;
};

//! Connects a window of the layer to the edge filter.
void InstallEdgeFilter(QWidget* widget);

//! Screen position of the last mouse event the layer's windows received
//! (the cursor position when there was none yet): where a move by the mouse
//! starts, since not every platform reports the cursor itself.
TPoint LastMouseScreenPos();

//! MK_* state of a mouse event.
WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
//! The platform's virtual-key code of a Qt key (0 when it has none).
unsigned VirtualKey(int qtKey);
//! The shift state of the key event being handled.
TShiftState CurrentKeyShiftState();

}  // namespace gui
