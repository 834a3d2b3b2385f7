// TCanvas on a toolkit image: the painter and its pen, text and its
// measures, lines, pictures and icons, single pixels, and the image's own
// pixel rows. The brush, the pen and the canvas's pixel rules (fills, frames,
// polygons, transfers through a colour key) are in Canvas.cpp.
#include "platform/gui/Canvas.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "platform/gui/Bridge.h"
#include "platform/gui/Picture.h"

namespace gui {

namespace {

// Horizontally, DT_CENTER wins over DT_RIGHT and left is the fallback, so DT_CENTER | DT_RIGHT
// centres the text.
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
    // Word wrap applies only to multi-line text, so DT_SINGLELINE | DT_WORDBREAK stays on one
    // line.
    if (format & DT_SINGLELINE) flags |= Qt::TextSingleLine;
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) flags |= Qt::TextWordWrap;
    if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
    // Unless DT_NOPREFIX is given, '&' marks an accelerator.
    if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    if (format & DT_NOCLIP) flags |= Qt::TextDontClip;
    return flags;
}

}  // namespace

// Ends the painter and clears the brush and font handlers, which capture this canvas.
TCanvas::~TCanvas() {
    EndPainter();
    brush_.OnChange = nullptr;
    font_.OnChange = nullptr;
}

QFont TCanvas::SurfaceFont() const {
    QFont f = ToQFont(font_);
    // On a monochrome surface, glyphs drawn without anti-aliasing leave no grey pixels between
    // black and white.
    if (monochrome_) f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

std::uint32_t* TCanvas::PixelAddress(int x, int y) {
    if (image_ == nullptr || image_->isNull()) return nullptr;
    // The clip is tested in canvas coordinates, before the origin is added.
    if (clip_ && !clip_->Contains({x, y})) return nullptr;
    const int ix = x + origin_.X, iy = y + origin_.Y;
    if (ix < 0 || iy < 0 || ix >= image_->width() || iy >= image_->height()) return nullptr;
    // Ends any open painter so that its pending drawing is in the image before the caller writes
    // raw pixels; each row is read as 32-bit pixels.
    EndPainter();
    return reinterpret_cast<std::uint32_t*>(image_->scanLine(iy)) + ix;
}

void TCanvas::FillSolidSpan(int y, int x0, int x1, std::uint32_t rgb) {
    if (image_ == nullptr || x1 <= x0) return;
    // Clipping narrows the span instead of rejecting it, and the span is then clamped to the
    // image. Example: x0 -5, x1 10, origin x 2 and an image 8 wide give image columns 0..7.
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
    // Written opaque: the top byte is forced to 0xFF.
    std::fill(line + ix0, line + ix1, 0xFF000000u | rgb);
}

// Once the painter is ended and dropped, the next Painter() call starts a new one, set up with the
// surface, origin and clip current at that time.
void TCanvas::EndPainter() {
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
}

QPainter* TCanvas::Painter() {
    if (image_ == nullptr || image_->isNull()) return nullptr;
    // Created lazily and kept until EndPainter. The translation comes first, so the clip rectangle
    // is given in canvas coordinates.
    if (!painter_) {
        painter_ = std::make_unique<QPainter>(image_);
        painter_->translate(origin_.X, origin_.Y);
        if (clip_) painter_->setClipRect(ToQRect(*clip_));
    }
    // Set on every call: shapes stay aliased and pixel-exact while text is smoothed; on monochrome
    // surfaces SurfaceFont turns the smoothing off again.
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    return painter_.get();
}

void TCanvas::ApplyPen(QPainter& p) {
    if (pen_.Style() == psClear) {
        p.setPen(Qt::NoPen);
        return;
    }
    // The colour is mapped onto the surface and the width is at least 1; flat caps and miter joins
    // make a line end at its end point, not half a pen width beyond it.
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

void TCanvas::LineTo(int x, int y) {
    QPainter* p = Painter();
    const TPoint from = penPos_;
    // The pen position moves even when nothing is drawn, as with no surface or a clear pen.
    penPos_ = {x, y};
    if (p == nullptr || pen_.Style() == psClear) return;
    ApplyPen(*p);
    // The platform leaves the end point out: draw to the pixel before it.
    const int dx = x - from.X, dy = y - from.Y;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    if (steps == 0) return;
    // One step back from the end along the longer axis; the painter path below draws to this
    // point.
    const double ex = x - static_cast<double>(dx) / steps;
    const double ey = y - static_cast<double>(dy) / steps;
    // A thin solid line is plotted pixel by pixel with i from 0 to steps - 1, so the end point is
    // left out. Example: (0, 0) to (4, 2) plots (0, 0), (1, 1), (2, 1) and (3, 2).
    if (pen_.Width() <= 1 && pen_.Style() == psSolid) {
        for (int i = 0; i < steps; ++i) {
            const int px = from.X + static_cast<int>(std::lround(static_cast<double>(dx) * i / steps));
            const int py = from.Y + static_cast<int>(std::lround(static_cast<double>(dy) * i / steps));
            p->fillRect(QRect(px, py, 1, 1), ToQColor(SurfaceColor(pen_.Color())));
        }
    } else {
        // Wide or dashed lines are drawn by the painter up to the step before the end, (3, 1.5) in
        // the example above.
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
    // The background box is the text's advance wide and one font height tall. The baseline sits at
    // y + ascent, so (x, y) is the top-left corner, and the pen position moves to the end of the
    // text.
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
    // save and restore keep the extra clip to this call; the brush fills all of rect, not only the
    // text.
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
    // Measured with the font as set, not with the surface font.
    const QFontMetrics m(ToQFont(font_));
    return {m.horizontalAdvance(ToQString(text)), m.height()};
}

int TCanvas::DrawText(const std::string& text, TRect& rect, unsigned format) {
    const QFont f = SurfaceFont();
    const QFontMetrics m(f);
    const QString s = ToQString(text);
    const int flags = QtTextFlags(format);
    if (format & DT_CALCRECT) {
        // When only measuring, the width is practically unbounded unless word-break is on for
        // multi-line text, so nothing else wraps. The alignment flags are removed so that the
        // bound is measured from the top-left.
        const int width = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE) ? std::max(1, rect.Width()) : 1 << 20;
        QRect bound =
            m.boundingRect(QRect(0, 0, width, 1 << 20),
                           flags & ~(Qt::AlignHCenter | Qt::AlignRight | Qt::AlignVCenter | Qt::AlignBottom), s);
        // Empty text still measures one line. Example: a rect starting at (10, 20) with text 50 x
        // 16 becomes (10, 20, 60, 36), and 16 is returned.
        const int h = s.isEmpty() ? m.height() : bound.height();
        rect.Right = rect.Left + bound.width();
        rect.Bottom = rect.Top + h;
        return h;
    }
    QPainter* p = Painter();
    // The height is measured even while detached, and it is returned either way.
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
        // '&&' becomes a single '&', the first lone '&' marks the next character, and a trailing
        // '&' stays as text. Example: "Save &As" gives "Save As" with mnemonic 5; "A&&B" gives
        // "A&B" with no mnemonic, so the toolkit draws the original string below.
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
            // The underline goes under the marked character at the font's underline position,
            // clamped to the last row of the text cell, and is at least one pixel thick.
            const int y = std::min(line.top() + m.ascent() + m.underlinePos(), line.top() + m.height() - 1);
            p->fillRect(QRect(x, y, w, std::max(1, m.lineWidth())), ToQColor(SurfaceColor(font_.Color())));
        }
    }
    if (mnemonic < 0) p->drawText(ToQRect(rect), flags, s);
    Changed();
    return bound.height();
}

void TCanvas::Draw(int x, int y, const TPicture& picture) {
    QPainter* p = Painter();
    if (p == nullptr || picture.Empty()) return;
    // Pictures and icons are drawn in their own colours; SurfaceColor does not apply to them.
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
    // Icons are smoothed when stretched. The hint stays on this painter until EndPainter, because
    // Painter() resets only the anti-aliasing hints.
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    p->drawImage(ToQRect(rect), icon.Image());
    Changed();
}

TColor TCanvas::Pixel(int x, int y) const {
    if (image_ == nullptr) return clNone;
    if (clip_ && !clip_->Contains({x, y})) return clNone;
    const int ix = x + origin_.X, iy = y + origin_.Y;
    // A point outside the clip or the image gives clNone.
    if (!image_->valid(ix, iy)) return clNone;
    return FromQColor(image_->pixelColor(ix, iy));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    if (image_ == nullptr) return;
    if (clip_ && !clip_->Contains({x, y})) return;
    const int ix = x + origin_.X, iy = y + origin_.Y;
    if (!image_->valid(ix, iy)) return;
    // The open painter is ended first so that its drawing lands before this pixel.
    EndPainter();
    image_->setPixelColor(ix, iy, ToQColor(SurfaceColor(color)));
    Changed();
}

TRect TCanvas::ClipRect() const {
    if (image_ == nullptr) return {};
    // The image's extent in canvas coordinates, intersected with the clip. Example: origin (10, 5)
    // and a 100 x 50 image give (-10, -5, 90, 45).
    TRect all = Bounds(-origin_.X, -origin_.Y, image_->width(), image_->height());
    if (!clip_) return all;
    return Rect(std::max(all.Left, clip_->Left), std::max(all.Top, clip_->Top), std::min(all.Right, clip_->Right),
                std::min(all.Bottom, clip_->Bottom));
}

}  // namespace gui
