// Private to the window platform: the conversions between this layer's
// values and Qt's, and the guard that keeps exceptions out of Qt's event
// dispatch. Only .cpp files of src/platform/gui include this header.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/gui/Colors.h"
#include "platform/gui/Types.h"

class QWidget;

namespace gui {

class TFont;
class TWinControl;

//! AnsiString (system code page) to and from Qt's UTF-16 strings.
QString ToQString(std::string_view text);
std::string FromQString(const QString& text);

QColor ToQColor(TColor color);
//! A resolved colour as a pixel of a 32-bit image (0xFFRRGGBB) and back.
inline std::uint32_t ToPixel(TColor color) {
    const TColor c = ColorToRGB(color);
    return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
        (static_cast<std::uint32_t>(GetGValue(c)) << 8) | static_cast<std::uint32_t>(GetBValue(c));
}
inline TColor FromPixel(std::uint32_t pixel) {
    return RGB(static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
               static_cast<int>(pixel & 0xFF));
}
TColor FromQColor(const QColor& color);
//! Up to this pixel size (the embedded bitmap strikes of the Chinese faces)
//! text is drawn without anti-aliasing.
inline constexpr int kLargestCrispPixelSize = 16;
QFont ToQFont(const TFont& font);

inline QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }
inline TRect FromQRect(const QRect& r) { return Bounds(r.x(), r.y(), r.width(), r.height()); }

//! Every widget of the layer carries the control it stands for.
class WidgetLink {
public:
    virtual ~WidgetLink() = default;
    TWinControl* control = nullptr;
};

//! The control a widget stands for (nullptr for foreign widgets).
TWinControl* ControlOfWidget(const QWidget* widget);

//! Hands an exception that reached the edge to the application's handler.
void HandleEdgeException(std::exception_ptr error);

//! Runs code called from Qt's event dispatch: exceptions go to the
//! application's handler instead of unwinding through the toolkit.
template <typename F>
void SafeCall(F&& f) {
    try {
        f();
    } catch (...) {
        HandleEdgeException(std::current_exception());
    }
}

}  // namespace gui
