#include "platform/gui/Bridge.h"

#include <QWidget>

#include <iostream>

#include "platform/core/AppServices.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/gui/Font.h"

namespace gui {

QString ToQString(std::string_view text) {
    const core::WideString wide = core::AnsiToWide(text);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string FromQString(const QString& text) {
    return core::WideToAnsi(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

QColor ToQColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }

QFont ToQFont(const TFont& font) {
    QFont f(ToQString(font.Name()));
    if (font.Height() < 0) {
        f.setPixelSize(-font.Height());
    } else if (font.Height() > 0) {
        // A cell height: scale the em so that ascent + descent fill the cell.
        f.setPixelSize(font.Height());
        const QFontMetricsF m(f);
        const double cell = m.ascent() + m.descent();
        if (cell > 0) f.setPixelSize(std::max(1, static_cast<int>(font.Height() * font.Height() / cell)));
    }
    f.setBold(font.Style().Contains(fsBold));
    f.setItalic(font.Style().Contains(fsItalic));
    f.setUnderline(font.Style().Contains(fsUnderline));
    f.setStrikeOut(font.Style().Contains(fsStrikeOut));
    // Small text is drawn without grey anti-aliasing: at 12 pixels the thin
    // strokes of a Song face otherwise never reach their colour (white on the
    // orange caption came out near 1.5:1, labels grey). Without it the face's
    // embedded bitmap strikes are used where it has them (11 to 16 pixels in
    // the Song face), else the hinted outline, every pixel in full colour.
    // The program decides this, whatever the desktop's font settings say.
    f.setStyleStrategy(f.pixelSize() <= kLargestCrispPixelSize ? QFont::NoAntialias : QFont::PreferAntialias);
    return f;
}

TWinControl* ControlOfWidget(const QWidget* widget) {
    const auto* link = dynamic_cast<const WidgetLink*>(widget);
    return link != nullptr ? link->control : nullptr;
}

// The last stop before the toolkit: whatever arrives is reported, and a
// handler that fails itself leaves its report on stderr rather than unwind
// into Qt.
void HandleEdgeException(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        try {
            core::AppServices().HandleException(e);
        } catch (...) {
            std::cerr << e.what() << '\n';
        }
    } catch (...) {
        core::Exception unknown("Unknown exception");
        core::AppServices().HandleException(unknown);
    }
}

}  // namespace gui
