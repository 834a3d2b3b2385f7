#include "platform/gui/Canvas.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "platform/gui/Bridge.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Raster.h"

namespace gui {

// --- TBrush, TPen ------------------------------------------------------------

void TBrush::SetColor(TColor color) {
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
    if (bitmap != nullptr) style_ = bsSolid;
    if (OnChange) OnChange(this);
}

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

namespace {

int QtTextFlags(unsigned format) {
    int flags = 0;
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    // Vertical placement applies to single lines only, as on the platform.
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
        flags |= Qt::AlignVCenter;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if (format & DT_SINGLELINE) flags |= Qt::TextSingleLine;
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) flags |= Qt::TextWordWrap;
    if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
    if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    if (format & DT_NOCLIP) flags |= Qt::TextDontClip;
    return flags;
}

}  // namespace

TCanvas::TCanvas() {
    // The conversion colours follow the brush and the font, as when the
    // platform selects them into the device context.
    brush_.OnChange = [this](core::TObject*) {
        if (brush_.Style() == bsSolid) bkColor_ = ColorToRGB(brush_.Color());
    };
    font_.OnChange = [this](core::TObject*) { textColor_ = ColorToRGB(font_.Color()); };
    textColor_ = ColorToRGB(font_.Color());
    bkColor_ = ColorToRGB(brush_.Color());
}

TCanvas::~TCanvas() {
    EndPainter();
    brush_.OnChange = nullptr;
    font_.OnChange = nullptr;
}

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
    if (!monochrome_) return c & 0x00FFFFFF;
    // The nearer of black and white.
    const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    const int toBlack = r * r + g * g + b * b;
    const int toWhite = (255 - r) * (255 - r) + (255 - g) * (255 - g) + (255 - b) * (255 - b);
    return toWhite <= toBlack ? clWhite : clBlack;
}

QFont TCanvas::SurfaceFont() const {
    QFont f = ToQFont(font_);
    if (monochrome_) f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

std::uint32_t* TCanvas::PixelAddress(int x, int y) {
    if (image_ == nullptr || image_->isNull()) return nullptr;
    if (clip_ && !clip_->Contains({x, y})) return nullptr;
    const int ix = x + origin_.X, iy = y + origin_.Y;
    if (ix < 0 || iy < 0 || ix >= image_->width() || iy >= image_->height()) return nullptr;
    EndPainter();
    return reinterpret_cast<std::uint32_t*>(image_->scanLine(iy)) + ix;
}

std::uint32_t TCanvas::BrushPixel(int x, int y) const {
    TBitmap* pattern = brush_.Bitmap();
    if (pattern != nullptr && !pattern->Empty()) {
        // The pattern is aligned to the surface, not to the shape drawn.
        const int w = pattern->Width(), h = pattern->Height();
        const int px = ((x + origin_.X) % w + w) % w, py = ((y + origin_.Y) % h + h) % h;
        TColor c = pattern->PixelColor(px, py);
        if (pattern->Monochrome()) c = c == clBlack ? textColor_ : bkColor_;
        return ToPixel(SurfaceColor(c)) & 0x00FFFFFF;
    }
    return ToPixel(SurfaceColor(brush_.Color())) & 0x00FFFFFF;
}

void TCanvas::FillSolidSpan(int y, int x0, int x1, std::uint32_t rgb) {
    if (image_ == nullptr || x1 <= x0) return;
    if (clip_) {
        if (y < clip_->Top || y >= clip_->Bottom) return;
        x0 = std::max(x0, clip_->Left);
        x1 = std::min(x1, clip_->Right);
    }
    const int iy = y + origin_.Y;
    if (iy < 0 || iy >= image_->height()) return;
    const int ix0 = std::max(0, x0 + origin_.X), ix1 = std::min(image_->width(), x1 + origin_.X);
    if (ix1 <= ix0) return;
    EndPainter();
    auto* line = reinterpret_cast<std::uint32_t*>(image_->scanLine(iy));
    std::fill(line + ix0, line + ix1, 0xFF000000u | rgb);
}

void TCanvas::FillSpan(int y, int x0, int x1) {
    if (brush_.Style() == bsClear) return;
    TBitmap* pattern = brush_.Bitmap();
    if (pattern == nullptr || pattern->Empty()) {
        FillSolidSpan(y, x0, x1, BrushPixel(0, 0));
        return;
    }
    for (int x = x0; x < x1; ++x)
        if (std::uint32_t* p = PixelAddress(x, y)) *p = 0xFF000000u | BrushPixel(x, y);
}

void TCanvas::EndPainter() {
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
}

QPainter* TCanvas::Painter() {
    if (image_ == nullptr || image_->isNull()) return nullptr;
    if (!painter_) {
        painter_ = std::make_unique<QPainter>(image_);
        painter_->translate(origin_.X, origin_.Y);
        if (clip_) painter_->setClipRect(ToQRect(*clip_));
    }
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    return painter_.get();
}

void TCanvas::Changed() {
    if (OnChange) OnChange(this);
}

void TCanvas::ApplyPen(QPainter& p) {
    if (pen_.Style() == psClear) {
        p.setPen(Qt::NoPen);
        return;
    }
    QPen pen(ToQColor(SurfaceColor(pen_.Color())));
    pen.setWidth(std::max(1, pen_.Width()));
    switch (pen_.Style()) {
    case psDash:
        pen.setStyle(Qt::DashLine);
        break;
    case psDot:
        pen.setStyle(Qt::DotLine);
        break;
    case psDashDot:
        pen.setStyle(Qt::DashDotLine);
        break;
    case psDashDotDot:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    default:
        pen.setStyle(Qt::SolidLine);
        break;
    }
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
}

void TCanvas::FillRect(const TRect& rect) {
    if (image_ == nullptr || brush_.Style() == bsClear || rect.IsEmpty()) return;
    for (int y = rect.Top; y < rect.Bottom; ++y) FillSpan(y, rect.Left, rect.Right);
    Changed();
}

void TCanvas::FrameRect(const TRect& rect) {
    if (image_ == nullptr || rect.IsEmpty()) return;
    const std::uint32_t c = ToPixel(SurfaceColor(brush_.Color())) & 0x00FFFFFF;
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
    for (int y = top; y < bottom; ++y) FillSpan(y, left, right);
    if (pen_.Style() != psClear) {
        const std::uint32_t c = ToPixel(SurfaceColor(pen_.Color())) & 0x00FFFFFF;
        const int w = std::max(1, pen_.Width());
        for (int y = top; y < bottom; ++y) {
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
    if (brush_.Style() != bsClear && n >= 3) {
        int minY = points[0].Y, maxY = points[0].Y;
        for (const TPoint& p : points) {
            minY = std::min(minY, p.Y);
            maxY = std::max(maxY, p.Y);
        }
        // A pixel belongs to the inside when its centre does, edges included
        // (even-odd rule).
        std::vector<double> xs;
        for (int y = minY; y < maxY; ++y) {
            const double cy = y + 0.5;
            xs.clear();
            for (std::size_t i = 0; i < n; ++i) {
                const TPoint a = points[i], b = points[(i + 1) % n];
                if ((a.Y <= cy) == (b.Y <= cy)) continue;
                xs.push_back(a.X + (cy - a.Y) * (b.X - a.X) / static_cast<double>(b.Y - a.Y));
            }
            std::sort(xs.begin(), xs.end());
            for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
                const int x0 = static_cast<int>(std::ceil(xs[i] - 0.5));
                const int x1 = static_cast<int>(std::floor(xs[i + 1] - 0.5)) + 1;
                FillSpan(y, x0, x1);
            }
        }
    }
    if (pen_.Style() != psClear) {
        const std::uint32_t c = ToPixel(SurfaceColor(pen_.Color())) & 0x00FFFFFF;
        for (std::size_t i = 0; i < n; ++i) {
            const TPoint a = points[i], b = points[(i + 1) % n];
            const int dx = b.X - a.X, dy = b.Y - a.Y;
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

void TCanvas::MoveTo(int x, int y) { penPos_ = {x, y}; }

void TCanvas::LineTo(int x, int y) {
    QPainter* p = Painter();
    const TPoint from = penPos_;
    penPos_ = {x, y};
    if (p == nullptr || pen_.Style() == psClear) return;
    ApplyPen(*p);
    // The platform leaves the end point out: draw to the pixel before it.
    const int dx = x - from.X, dy = y - from.Y;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    if (steps == 0) return;
    const double ex = x - static_cast<double>(dx) / steps;
    const double ey = y - static_cast<double>(dy) / steps;
    if (pen_.Width() <= 1 && pen_.Style() == psSolid) {
        for (int i = 0; i < steps; ++i) {
            const int px = from.X + static_cast<int>(std::lround(static_cast<double>(dx) * i / steps));
            const int py = from.Y + static_cast<int>(std::lround(static_cast<double>(dy) * i / steps));
            p->fillRect(QRect(px, py, 1, 1), ToQColor(SurfaceColor(pen_.Color())));
        }
    } else {
        p->drawLine(QPointF(from.X, from.Y), QPointF(ex, ey));
    }
    Changed();
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    QPainter* p = Painter();
    if (p == nullptr) return;
    const QFont f = SurfaceFont();
    const QFontMetrics m(f);
    const QString s = ToQString(text);
    const int w = m.horizontalAdvance(s);
    if (brush_.Style() != bsClear) p->fillRect(QRect(x, y, w, m.height()), ToQColor(SurfaceColor(brush_.Color())));
    p->setFont(f);
    p->setPen(ToQColor(SurfaceColor(font_.Color())));
    p->drawText(QPoint(x, y + m.ascent()), s);
    penPos_ = {x + w, y};
    Changed();
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const std::string& text) {
    QPainter* p = Painter();
    if (p == nullptr) return;
    p->save();
    p->setClipRect(ToQRect(rect), Qt::IntersectClip);
    const QFont f = SurfaceFont();
    const QFontMetrics m(f);
    if (brush_.Style() != bsClear) p->fillRect(ToQRect(rect), ToQColor(SurfaceColor(brush_.Color())));
    p->setFont(f);
    p->setPen(ToQColor(SurfaceColor(font_.Color())));
    p->drawText(QPoint(x, y + m.ascent()), ToQString(text));
    p->restore();
    Changed();
}

TSize TCanvas::TextExtent(const std::string& text) {
    const QFontMetrics m(ToQFont(font_));
    return {m.horizontalAdvance(ToQString(text)), m.height()};
}

int TCanvas::TextWidth(const std::string& text) { return TextExtent(text).cx; }
int TCanvas::TextHeight(const std::string& text) { return TextExtent(text).cy; }

int TCanvas::DrawText(const std::string& text, TRect& rect, unsigned format) {
    const QFont f = SurfaceFont();
    const QFontMetrics m(f);
    const QString s = ToQString(text);
    const int flags = QtTextFlags(format);
    if (format & DT_CALCRECT) {
        const int width = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE) ? std::max(1, rect.Width()) : 1 << 20;
        QRect bound =
            m.boundingRect(QRect(0, 0, width, 1 << 20),
                           flags & ~(Qt::AlignHCenter | Qt::AlignRight | Qt::AlignVCenter | Qt::AlignBottom), s);
        const int h = s.isEmpty() ? m.height() : bound.height();
        rect.Right = rect.Left + bound.width();
        rect.Bottom = rect.Top + h;
        return h;
    }
    QPainter* p = Painter();
    const QRect bound = m.boundingRect(ToQRect(rect), flags, s);
    if (p == nullptr) return bound.height();
    p->setFont(f);
    p->setPen(ToQColor(SurfaceColor(font_.Color())));
    int mnemonic = -1;
    if ((flags & Qt::TextShowMnemonic) && !(flags & Qt::TextWordWrap)) {
        // A single line: draw the accelerator's underline ourselves, inside
        // the text cell as the platform does (the toolkit puts it below the
        // baseline, which a tight Chinese face leaves outside the cell).
        QString plain;
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s[i] == u'&' && i + 1 < s.size()) {
                ++i;
                if (s[i] != u'&' && mnemonic < 0) mnemonic = static_cast<int>(plain.size());
            }
            plain += s[i];
        }
        if (mnemonic >= 0) {
            const int plainFlags = flags & ~Qt::TextShowMnemonic;
            p->drawText(ToQRect(rect), plainFlags, plain);
            const QRect line = m.boundingRect(ToQRect(rect), plainFlags, plain);
            const int x = line.left() + m.horizontalAdvance(plain.left(mnemonic));
            const int w = m.horizontalAdvance(plain.mid(mnemonic, 1));
            const int y = std::min(line.top() + m.ascent() + m.underlinePos(), line.top() + m.height() - 1);
            p->fillRect(QRect(x, y, w, std::max(1, m.lineWidth())), ToQColor(SurfaceColor(font_.Color())));
        }
    }
    if (mnemonic < 0) p->drawText(ToQRect(rect), flags, s);
    Changed();
    return bound.height();
}

void TCanvas::CopyRect(const TRect& destRect, TCanvas& source, const TRect& sourceRect) {
    StretchBlt(Handle(), destRect.Left, destRect.Top, destRect.Width(), destRect.Height(), source.Handle(),
               sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height(), copyMode_);
}

void TCanvas::BrushCopy(const TRect& destRect, TBitmap& source, const TRect& sourceRect, TColor color) {
    if (image_ == nullptr || source.Empty() || destRect.IsEmpty() || sourceRect.IsEmpty()) return;
    const std::uint32_t key = ToPixel(color) & 0x00FFFFFF;
    const int dw = destRect.Width(), dh = destRect.Height();
    const int sw = sourceRect.Width(), sh = sourceRect.Height();
    const bool clear = brush_.Style() == bsClear;
    for (int j = 0; j < dh; ++j) {
        const int sy = sourceRect.Top + static_cast<int>(static_cast<long long>(j) * sh / dh);
        if (sy < 0 || sy >= source.Height()) continue;
        for (int i = 0; i < dw; ++i) {
            const int sx = sourceRect.Left + static_cast<int>(static_cast<long long>(i) * sw / dw);
            if (sx < 0 || sx >= source.Width()) continue;
            const std::uint32_t s = ToPixel(source.PixelColor(sx, sy)) & 0x00FFFFFF;
            const int x = destRect.Left + i, y = destRect.Top + j;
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
    StretchDraw(Bounds(x, y, bitmap.Width(), bitmap.Height()), bitmap);
}

void TCanvas::StretchDraw(const TRect& rect, TBitmap& bitmap) {
    if (image_ == nullptr || bitmap.Empty() || rect.IsEmpty()) return;
    if (bitmap.Transparent()) {
        const TBrushStyle saved = brush_.Style();
        brush_.SetStyle(bsClear);
        BrushCopy(rect, bitmap, Rect(0, 0, bitmap.Width(), bitmap.Height()), bitmap.TransparentColor());
        brush_.SetStyle(saved);
        return;
    }
    // A monochrome bitmap shows black on white, whatever the canvas colours.
    const TColor text = textColor_, bk = bkColor_;
    if (bitmap.Monochrome()) {
        textColor_ = clBlack;
        bkColor_ = clWhite;
    }
    StretchBlt(Handle(), rect.Left, rect.Top, rect.Width(), rect.Height(), bitmap.Canvas()->Handle(), 0, 0,
               bitmap.Width(), bitmap.Height(), copyMode_);
    textColor_ = text;
    bkColor_ = bk;
}

void TCanvas::Draw(int x, int y, const TPicture& picture) {
    QPainter* p = Painter();
    if (p == nullptr || picture.Empty()) return;
    p->drawImage(QPoint(x, y), picture.DisplayImage());
    Changed();
}

void TCanvas::Draw(int x, int y, const TIcon& icon) {
    QPainter* p = Painter();
    if (p == nullptr || icon.Empty()) return;
    p->drawImage(QPoint(x, y), icon.Image());
    Changed();
}

void TCanvas::StretchDraw(const TRect& rect, const TPicture& picture) {
    QPainter* p = Painter();
    if (p == nullptr || picture.Empty() || rect.IsEmpty()) return;
    p->drawImage(ToQRect(rect), picture.DisplayImage());
    Changed();
}

void TCanvas::StretchDraw(const TRect& rect, const TIcon& icon) {
    QPainter* p = Painter();
    if (p == nullptr || icon.Empty() || rect.IsEmpty()) return;
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    p->drawImage(ToQRect(rect), icon.Image());
    Changed();
}

TColor TCanvas::Pixel(int x, int y) const {
    if (image_ == nullptr) return clNone;
    if (clip_ && !clip_->Contains({x, y})) return clNone;
    const int ix = x + origin_.X, iy = y + origin_.Y;
    if (!image_->valid(ix, iy)) return clNone;
    return FromQColor(image_->pixelColor(ix, iy));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    if (image_ == nullptr) return;
    if (clip_ && !clip_->Contains({x, y})) return;
    const int ix = x + origin_.X, iy = y + origin_.Y;
    if (!image_->valid(ix, iy)) return;
    EndPainter();
    image_->setPixelColor(ix, iy, ToQColor(SurfaceColor(color)));
    Changed();
}

TRect TCanvas::ClipRect() const {
    if (image_ == nullptr) return {};
    TRect all = Bounds(-origin_.X, -origin_.Y, image_->width(), image_->height());
    if (!clip_) return all;
    return Rect(std::max(all.Left, clip_->Left), std::max(all.Top, clip_->Top), std::min(all.Right, clip_->Right),
                std::min(all.Bottom, clip_->Bottom));
}

}  // namespace gui
