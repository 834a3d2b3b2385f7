// TBrush, TPen and TCanvas's own rules: the conversion colours, which pixels
// fills, frames, rectangles and polygons cover, the brush's pattern, transfers
// through a colour key. Its toolkit side (the painter, text, lines, pictures and
// the image's pixel rows) is CanvasQt.cpp.
#include "platform/gui/Canvas.h"

// Only for the painter member, which the constructor must be able to destroy.
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "platform/gui/Bridge.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Raster.h"

namespace gui {

// --- TBrush, TPen ------------------------------------------------------------

void TBrush::SetColor(TColor color) {
    // Every setter here returns early on an unchanged value, so OnChange fires only on a real
    // change; in a canvas that handler recomputes the background colour, so repeating a SetColor
    // does not undo a SetBkColor.
    if (color == color_) return;
    color_ = color;
    if (OnChange) OnChange(this);
}

void TBrush::SetStyle(TBrushStyle style) {
    if (style == style_) return;
    style_ = style;
    if (OnChange) OnChange(this);
}

void TBrush::SetBitmap(TBitmap* bitmap) {
    if (bitmap == bitmap_) return;
    bitmap_ = bitmap;
    // Setting a pattern forces bsSolid without a separate notification, and the single OnChange
    // below covers both changes; clearing the pattern with nullptr leaves the style as it was.
    if (bitmap != nullptr) style_ = bsSolid;
    if (OnChange) OnChange(this);
}

// Copies all three fields, the pattern pointer included, and then notifies once; any other source
// type goes to the base Assign.
void TBrush::Assign(const core::TPersistent* source) {
    if (const auto* b = dynamic_cast<const TBrush*>(source)) {
        color_ = b->color_;
        style_ = b->style_;
        bitmap_ = b->bitmap_;
        if (OnChange) OnChange(this);
        return;
    }
    core::TPersistent::Assign(source);
}

void TPen::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    if (OnChange) OnChange(this);
}

void TPen::SetWidth(int width) {
    if (width == width_) return;
    width_ = width;
    if (OnChange) OnChange(this);
}

void TPen::SetStyle(TPenStyle style) {
    if (style == style_) return;
    style_ = style;
    if (OnChange) OnChange(this);
}

// As in TBrush::Assign, the fields are copied directly so OnChange fires once, not once per field.
void TPen::Assign(const core::TPersistent* source) {
    if (const auto* p = dynamic_cast<const TPen*>(source)) {
        color_ = p->color_;
        width_ = p->width_;
        style_ = p->style_;
        if (OnChange) OnChange(this);
        return;
    }
    core::TPersistent::Assign(source);
}

// --- TCanvas -------------------------------------------------------------------

TCanvas::TCanvas() {
    // The conversion colours follow the brush and the font, as when the
    // platform selects them into the device context.
    brush_.OnChange = [this](core::TObject*) {
        // Only a solid brush moves the background colour, and switching to bsClear keeps the last
        // one. Setting a pattern also lands here with the style bsSolid, so the background then
        // follows the brush colour too.
        if (brush_.Style() == bsSolid) bkColor_ = ColorToRGB(brush_.Color());
    };
    font_.OnChange = [this](core::TObject*) { textColor_ = ColorToRGB(font_.Color()); };
    // Seeded here because the handlers above run only on later changes.
    textColor_ = ColorToRGB(font_.Color());
    bkColor_ = ColorToRGB(brush_.Color());
}

// Any open painter was set up for the previous image, origin and clip, so it is ended before the
// new surface is stored; the next Painter() call builds a fresh one.
void TCanvas::Attach(QImage* image, TPoint origin, std::optional<TRect> clip, bool monochrome) {
    EndPainter();
    image_ = image;
    origin_ = origin;
    clip_ = clip;
    monochrome_ = monochrome;
}

void TCanvas::Detach() {
    EndPainter();
    image_ = nullptr;
    origin_ = {};
    clip_.reset();
    monochrome_ = false;
}

TColor TCanvas::SurfaceColor(TColor color) const {
    const TColor c = ColorToRGB(color);
    // A colour surface keeps the resolved colour with its top byte masked off.
    if (!monochrome_) return c & 0x00FFFFFF;
    // The nearer of black and white.
    const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    // Squared distances to black and to white, with ties going to white. Example: grey 128,128,128
    // gives 49152 to black and 48387 to white, so it becomes clWhite; 127,127,127 gives 48387 and
    // 49152, so it becomes clBlack.
    const int toBlack = r * r + g * g + b * b;
    const int toWhite = (255 - r) * (255 - r) + (255 - g) * (255 - g) + (255 - b) * (255 - b);
    return toWhite <= toBlack ? clWhite : clBlack;
}

std::uint32_t TCanvas::BrushPixel(int x, int y) const {
    TBitmap* pattern = brush_.Bitmap();
    if (pattern != nullptr && !pattern->Empty()) {
        // The pattern is aligned to the surface, not to the shape drawn.
        const int w = pattern->Width(), h = pattern->Height();
        // The double modulo keeps negative coordinates in range: with w = 8, origin 0 and x = -3
        // it gives (-3 % 8 + 8) % 8 = 5.
        const int px = ((x + origin_.X) % w + w) % w, py = ((y + origin_.Y) % h + h) % h;
        TColor c = pattern->PixelColor(px, py);
        // A monochrome pattern takes the canvas's text colour for black pixels and its background
        // colour for all others; SurfaceColor then maps the result onto the surface.
        if (pattern->Monochrome()) c = c == clBlack ? textColor_ : bkColor_;
        return ToPixel(SurfaceColor(c)) & 0x00FFFFFF;
    }
    // Without a pattern every point gets the same value, which is why FillSpan asks for it only
    // once, at (0, 0).
    return ToPixel(SurfaceColor(brush_.Color())) & 0x00FFFFFF;
}

void TCanvas::FillSpan(int y, int x0, int x1) {
    if (brush_.Style() == bsClear) return;
    TBitmap* pattern = brush_.Bitmap();
    // A plain colour fills the whole span with one row write.
    if (pattern == nullptr || pattern->Empty()) {
        FillSolidSpan(y, x0, x1, BrushPixel(0, 0));
        return;
    }
    // A pattern needs a value per pixel, so each pixel goes through PixelAddress, which applies
    // the clip and the surface bounds point by point and is written opaque.
    for (int x = x0; x < x1; ++x)
        if (std::uint32_t* p = PixelAddress(x, y)) *p = 0xFF000000u | BrushPixel(x, y);
}

void TCanvas::Changed() {
    if (OnChange) OnChange(this);
}

void TCanvas::FillRect(const TRect& rect) {
    // Rows run from Top to Bottom - 1 and columns from Left to Right - 1, so Right and Bottom are
    // exclusive; a rect with no area draws nothing and fires no OnChange.
    if (image_ == nullptr || brush_.Style() == bsClear || rect.IsEmpty()) return;
    for (int y = rect.Top; y < rect.Bottom; ++y) FillSpan(y, rect.Left, rect.Right);
    Changed();
}

void TCanvas::FrameRect(const TRect& rect) {
    if (image_ == nullptr || rect.IsEmpty()) return;
    // The frame always uses the brush's plain colour: the pattern is not read and the brush style
    // is not checked here.
    const std::uint32_t c = ToPixel(SurfaceColor(brush_.Color())) & 0x00FFFFFF;
    // Example: rect (0, 0, 4, 3) paints rows 0 and 2 across x 0..3, then x 0 and x 3 on every row;
    // the corners are written twice with the same value.
    FillSolidSpan(rect.Top, rect.Left, rect.Right, c);
    FillSolidSpan(rect.Bottom - 1, rect.Left, rect.Right, c);
    for (int y = rect.Top; y < rect.Bottom; ++y) {
        FillSolidSpan(y, rect.Left, rect.Left + 1, c);
        FillSolidSpan(y, rect.Right - 1, rect.Right, c);
    }
    Changed();
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
    if (image_ == nullptr || right <= left || bottom <= top) return;
    // The brush first fills the whole rectangle, border area included, and the pen is drawn over
    // it, so with a clear pen the fill reaches the edges.
    for (int y = top; y < bottom; ++y) FillSpan(y, left, right);
    if (pen_.Style() != psClear) {
        // Every pen style except psClear is drawn here as a solid band; the dash styles take
        // effect only on LineTo's painter path.
        const std::uint32_t c = ToPixel(SurfaceColor(pen_.Color())) & 0x00FFFFFF;
        const int w = std::max(1, pen_.Width());
        for (int y = top; y < bottom; ++y) {
            // Example with left 0, right 10, top 0, bottom 6 and width 2: rows 0, 1, 4 and 5 are
            // full, and rows 2 and 3 get x 0..1 and 8..9. The min and max keep the side bands
            // inside the rectangle when the width exceeds half of it.
            if (y < top + w || y >= bottom - w) {
                FillSolidSpan(y, left, right, c);
            } else {
                FillSolidSpan(y, left, std::min(right, left + w), c);
                FillSolidSpan(y, std::max(left, right - w), right, c);
            }
        }
    }
    Changed();
}

void TCanvas::Polygon(const std::vector<TPoint>& points) {
    if (image_ == nullptr || points.empty()) return;
    const std::size_t n = points.size();
    // Fewer than three points have no inside, so only the outline below is drawn: one point gives
    // a dot, two give a line.
    if (brush_.Style() != bsClear && n >= 3) {
        int minY = points[0].Y, maxY = points[0].Y;
        for (const TPoint& p : points) {
            minY = std::min(minY, p.Y);
            maxY = std::max(maxY, p.Y);
        }
        // A pixel belongs to the inside when its centre does, edges included
        // (even-odd rule).
        std::vector<double> xs;
        // Rows run from minY to maxY - 1, the rows whose centre y + 0.5 lies between the extreme
        // vertices.
        for (int y = minY; y < maxY; ++y) {
            const double cy = y + 0.5;
            xs.clear();
            for (std::size_t i = 0; i < n; ++i) {
                const TPoint a = points[i], b = points[(i + 1) % n];
                // Because cy is never an integer, an edge counts only when its ends lie on
                // opposite sides of it; horizontal edges drop out, which also keeps the division
                // below from dividing by zero.
                if ((a.Y <= cy) == (b.Y <= cy)) continue;
                xs.push_back(a.X + (cy - a.Y) * (b.X - a.X) / static_cast<double>(b.Y - a.Y));
            }
            // Sorted crossings pair up from left to right: inside between the first and the
            // second, outside up to the third, and so on.
            std::sort(xs.begin(), xs.end());
            for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
                // x0 is the first pixel whose centre x + 0.5 lies at or right of the left
                // crossing, and x1 is one past the last at or left of the right crossing. Example:
                // crossings 2.0 and 6.0 give x0 = ceil(1.5) = 2 and x1 = floor(5.5) + 1 = 6, so
                // pixels 2..5; a crossing at 2.5 gives x0 = 2, so the edge pixel is included.
                const int x0 = static_cast<int>(std::ceil(xs[i] - 0.5));
                const int x1 = static_cast<int>(std::floor(xs[i + 1] - 0.5)) + 1;
                FillSpan(y, x0, x1);
            }
        }
    }
    if (pen_.Style() != psClear) {
        // The outline ignores the pen width and every style other than psClear. Each edge,
        // including the closing one from the last point back to the first, is stepped one pixel at
        // a time.
        const std::uint32_t c = ToPixel(SurfaceColor(pen_.Color())) & 0x00FFFFFF;
        for (std::size_t i = 0; i < n; ++i) {
            const TPoint a = points[i], b = points[(i + 1) % n];
            const int dx = b.X - a.X, dy = b.Y - a.Y;
            // Steps follow the longer axis with both ends included, so every vertex is drawn; a
            // repeated point gives steps 0 and draws just that point.
            const int steps = std::max(std::abs(dx), std::abs(dy));
            for (int k = 0; k <= steps; ++k) {
                const int px =
                    steps == 0 ? a.X : a.X + static_cast<int>(std::lround(static_cast<double>(dx) * k / steps));
                const int py =
                    steps == 0 ? a.Y : a.Y + static_cast<int>(std::lround(static_cast<double>(dy) * k / steps));
                FillSolidSpan(py, px, px + 1, c);
            }
        }
    }
    Changed();
}

// Only moves the pen position: nothing is drawn and OnChange does not fire.
void TCanvas::MoveTo(int x, int y) { penPos_ = {x, y}; }

// Both measure through TextExtent, with the font's own metrics.
int TCanvas::TextWidth(const std::string& text) { return TextExtent(text).cx; }
int TCanvas::TextHeight(const std::string& text) { return TextExtent(text).cy; }

void TCanvas::CopyRect(const TRect& destRect, TCanvas& source, const TRect& sourceRect) {
    // This canvas is the destination device context; the source's rectangle is stretched onto
    // destRect with the current CopyMode.
    StretchBlt(Handle(), destRect.Left, destRect.Top, destRect.Width(), destRect.Height(), source.Handle(),
               sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height(), copyMode_);
}

void TCanvas::BrushCopy(const TRect& destRect, TBitmap& source, const TRect& sourceRect, TColor color) {
    // An empty source or an empty rectangle draws nothing and fires no OnChange.
    if (image_ == nullptr || source.Empty() || destRect.IsEmpty() || sourceRect.IsEmpty()) return;
    // The key is put in the same masked pixel form as the source pixels below, so only the colour
    // bytes decide a match.
    const std::uint32_t key = ToPixel(color) & 0x00FFFFFF;
    const int dw = destRect.Width(), dh = destRect.Height();
    const int sw = sourceRect.Width(), sh = sourceRect.Height();
    const bool clear = brush_.Style() == bsClear;
    for (int j = 0; j < dh; ++j) {
        // Nearest-neighbour mapping, computed in 64 bits so that j * sh cannot overflow. Example:
        // sh 4 and dh 8 give source rows 0, 0, 1, 1, 2, 2, 3, 3.
        const int sy = sourceRect.Top + static_cast<int>(static_cast<long long>(j) * sh / dh);
        // Source points outside the bitmap leave the destination pixel as it was.
        if (sy < 0 || sy >= source.Height()) continue;
        for (int i = 0; i < dw; ++i) {
            const int sx = sourceRect.Left + static_cast<int>(static_cast<long long>(i) * sw / dw);
            if (sx < 0 || sx >= source.Width()) continue;
            const std::uint32_t s = ToPixel(source.PixelColor(sx, sy)) & 0x00FFFFFF;
            const int x = destRect.Left + i, y = destRect.Top + j;
            // Key pixels are skipped with a clear brush and painted with the brush colour or
            // pattern otherwise; all other pixels pass through SurfaceColor, so a monochrome
            // canvas gets black or white.
            if (s == key) {
                if (clear) continue;
                if (std::uint32_t* d = PixelAddress(x, y)) *d = 0xFF000000u | BrushPixel(x, y);
            } else if (std::uint32_t* d = PixelAddress(x, y)) {
                *d = ToPixel(SurfaceColor(FromPixel(s)));
            }
        }
    }
    Changed();
}

void TCanvas::Draw(int x, int y, TBitmap& bitmap) {
    if (bitmap.Empty()) return;
    // Drawn 1:1 through StretchDraw, with a rectangle of the bitmap's own size.
    StretchDraw(Bounds(x, y, bitmap.Width(), bitmap.Height()), bitmap);
}

void TCanvas::StretchDraw(const TRect& rect, TBitmap& bitmap) {
    if (image_ == nullptr || bitmap.Empty() || rect.IsEmpty()) return;
    // A transparent bitmap goes through BrushCopy with the brush cleared, so its transparent
    // colour leaves the canvas untouched. Restoring the style fires OnChange when it actually
    // changes, and restoring bsSolid recomputes the background colour from the brush colour.
    if (bitmap.Transparent()) {
        const TBrushStyle saved = brush_.Style();
        brush_.SetStyle(bsClear);
        BrushCopy(rect, bitmap, Rect(0, 0, bitmap.Width(), bitmap.Height()), bitmap.TransparentColor());
        brush_.SetStyle(saved);
        return;
    }
    // A monochrome bitmap shows black on white, whatever the canvas colours.
    const TColor text = textColor_, bk = bkColor_;
    // The canvas's text and background colours drive the monochrome conversion of StretchBlt; they
    // are set to black and white for this call only and restored afterwards, so the caller's
    // colours survive.
    if (bitmap.Monochrome()) {
        textColor_ = clBlack;
        bkColor_ = clWhite;
    }
    StretchBlt(Handle(), rect.Left, rect.Top, rect.Width(), rect.Height(), bitmap.Canvas()->Handle(), 0, 0,
               bitmap.Width(), bitmap.Height(), copyMode_);
    textColor_ = text;
    bkColor_ = bk;
}

}  // namespace gui
