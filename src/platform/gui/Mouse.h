// The mouse as the platform's window functions see it: the cursor position,
// the window that holds the mouse capture, and the control under a point.
#pragma once

#include "platform/gui/Types.h"

namespace gui {

class TControl;
class TWinControl;

//! The cursor position in screen coordinates.
TPoint GetCursorPos();
void SetCursorPos(int x, int y);

//! The window holding the mouse capture, or nullptr. A graphic control
//! that captured the mouse does it through its parent's window, as on the
//! platform, so that window is the answer.
HWND GetCapture();
//! Gives the capture to the window; returns the previous holder.
HWND SetCapture(HWND window);

//! The windowed control of this layer under the screen point, or nullptr.
TWinControl* FindWindowControl(TPoint screenPos);
//! The control under the screen point: the graphic child of the window
//! there when one lies under it (disabled ones only with allowDisabled),
//! else the window's control; nullptr over no window of this layer.
TControl* FindDragTarget(TPoint screenPos, bool allowDisabled);

}  // namespace gui
