// TScreen's measures from the toolkit's primary screen: its size, work area
// and the taskbar's place. The forms list and the system metrics are in
// Screen.cpp.
#include "platform/gui/Screen.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/gui/Bridge.h"

namespace gui {

namespace {
// The application instance is checked first, so with no application the toolkit is never asked.
// The measures then fall back to 0, an empty rectangle or false.
QScreen* Primary() { return QGuiApplication::instance() != nullptr ? QGuiApplication::primaryScreen() : nullptr; }
}  // namespace

int TScreen::Width() const {
    QScreen* s = Primary();
    return s != nullptr ? s->geometry().width() : 0;
}

int TScreen::Height() const {
    QScreen* s = Primary();
    return s != nullptr ? s->geometry().height() : 0;
}

TRect TScreen::WorkAreaRect() const {
    QScreen* s = Primary();
    return s != nullptr ? FromQRect(s->availableGeometry()) : TRect{};
}

// QRect's right and bottom are inclusive, hence the +1 for the exclusive edges of Rect. Example:
// screen 0..1919 × 0..1079 with work area bottom 1039 gives Rect(0, 1040, 1920, 1080).
bool TScreen::TaskbarRect(TRect& rect) const {
    QScreen* s = Primary();
    if (s == nullptr) return false;
    const QRect all = s->geometry();
    const QRect work = s->availableGeometry();
    if (work == all) return false;
    // The work area spans the full width, so a strip can only be at the top or the bottom.
    if (work.left() == all.left() && work.right() == all.right()) {
        if (work.top() > all.top() && work.bottom() == all.bottom())
            rect = Rect(all.left(), all.top(), all.right() + 1, work.top());
        else if (work.top() == all.top() && work.bottom() < all.bottom())
            rect = Rect(all.left(), work.bottom() + 1, all.right() + 1, all.bottom() + 1);
        else
            return false;
        return true;
    }
    // The work area spans the full height, so a strip can only be at the left or the right.
    if (work.top() == all.top() && work.bottom() == all.bottom()) {
        if (work.left() > all.left() && work.right() == all.right())
            rect = Rect(all.left(), all.top(), work.left(), all.bottom() + 1);
        else if (work.left() == all.left() && work.right() < all.right())
            rect = Rect(work.right() + 1, all.top(), all.right() + 1, all.bottom() + 1);
        else
            return false;
        return true;
    }
    // A work area shrunk on more than one edge is not a single strip.
    return false;
}

}  // namespace gui
