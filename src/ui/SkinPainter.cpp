/*
 * Paints one frame of a glyph strip that holds five equal frames side by side, filling rect
 * nine-slice fashion. The four corner squares of size corner are copied unscaled, and the edges
 * and centre are stretched. The result is drawn with the colour of its top-left pixel left out. A
 * negative corner takes DefaultSkinCorner.
 */
#include "ui/SkinPainter.h"

#include <memory>

#include "platform/core/Exceptions.h"
#include "platform/gui/Raster.h"

namespace ui {

void DrawStyleGlyph(gui::TCanvas& canvas, const gui::TRect& rect, gui::TBitmap& glyph, std::uint16_t index,
                    int corner) {
    using gui::BitBlt;
    using gui::SRCCOPY;
    using gui::StretchBlt;
    const int c = corner < 0 ? DefaultSkinCorner : corner;
    const int w = rect.Width(), h = rect.Height();
    // A 100 by 24 glyph gives 20-wide frames. Index 2 starts at x 40, and with corner 3 its
    // top-right square comes from x 57.
    const int fw = glyph.Width() / 5, gh = glyph.Height();
    const int x0 = fw * index;
    auto piece = std::make_unique<gui::TBitmap>();
    try {
        piece->SetSize(w, h);
        gui::HDC t = piece->Canvas()->Handle();
        gui::HDC g = glyph.Canvas()->Handle();
        const bool corners = BitBlt(t, 0, 0, c, c, g, x0, 0, SRCCOPY) &&
            BitBlt(t, 0, h - c, c, c, g, x0, gh - c, SRCCOPY) &&
            BitBlt(t, w - c, 0, c, c, g, x0 + fw - c, 0, SRCCOPY) &&
            BitBlt(t, w - c, h - c, c, c, g, x0 + fw - c, gh - c, SRCCOPY);
        // If any corner copy fails, nothing is painted.
        if (!corners) return;
        StretchBlt(t, c, c, w - 2 * c, h - 2 * c, g, x0 + c, c, fw - 2 * c, gh - 2 * c, SRCCOPY);
        StretchBlt(t, c, 0, w - 2 * c, c, g, x0 + c, 0, fw - 2 * c, c, SRCCOPY);
        StretchBlt(t, c, h - c, w - 2 * c, c, g, x0 + c, gh - c, fw - 2 * c, c, SRCCOPY);
        StretchBlt(t, 0, c, c, h - 2 * c, g, x0, c, c, gh - 2 * c, SRCCOPY);
        StretchBlt(t, w - c, c, c, h - 2 * c, g, x0 + fw - c, c, c, gh - 2 * c, SRCCOPY);
        canvas.Brush()->SetStyle(gui::bsClear);
        const gui::TColor key = piece->PixelColor(0, 0);
        canvas.BrushCopy(rect, *piece, gui::Rect(0, 0, w, h), key);
    } catch (const core::Exception&) {
        // A face that cannot be drawn leaves the background; painting goes on.
    }
}

}  // namespace ui
