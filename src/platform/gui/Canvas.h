// TCanvas: drawing on pixel storage with the platform's pen, brush and font.
//
// A canvas draws onto an image it is attached to, with an origin (so a
// graphic control draws in its own coordinates on its parent's image) and a
// clip rectangle. A control paints into an image that is then shown, so
// everything drawn can be checked pixel by pixel without a display.
//
// The canvas is also the device context of the block transfers (Raster.h):
// Handle() is the HDC, and it carries the two colours the platform's
// monochrome rules use. The background colour follows the brush colour and
// the text colour the font colour, each time they change; SetBkColor and
// SetTextColor override them until the next change. On a monochrome surface
// (a monochrome TBitmap) every colour drawn becomes the nearer of black and
// white, and text is drawn without anti-aliasing.
#pragma once

#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/gui/Colors.h"
#include "platform/gui/Font.h"
#include "platform/gui/Types.h"

class QFont;
class QImage;
class QPainter;

namespace gui {

class TPicture;
class TIcon;
class TBitmap;
class TCanvas;

//! The device context of the block transfers: the canvas itself.
using HDC = TCanvas*;

//! bsSolid fills with the colour, or with Bitmap as an 8 x 8 (or any size)
//! pattern when one is set; bsClear fills nothing.
enum TBrushStyle { bsSolid, bsClear };
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };

class TBrush : public core::TPersistent {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle style);
    //! The pattern bitmap (not owned; the caller keeps it alive while set).
    //! Setting one makes the style bsSolid; a monochrome pattern is drawn in
    //! the canvas's text colour (0 bits) and background colour (1 bits).
    TBitmap* Bitmap() const { return bitmap_; }
    void SetBitmap(TBitmap* bitmap);
    void Assign(const core::TPersistent* source) override;
    using core::TPersistent::Assign;
    core::TNotifyEvent OnChange;

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
    TBitmap* bitmap_ = nullptr;
};

class TPen : public core::TPersistent {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Width() const { return width_; }
    void SetWidth(int width);
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle style);
    void Assign(const core::TPersistent* source) override;
    using core::TPersistent::Assign;
    core::TNotifyEvent OnChange;

private:
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
};

// DrawText format flags (the ones this layer draws).
inline constexpr unsigned DT_LEFT = 0x0000;
inline constexpr unsigned DT_CENTER = 0x0001;
inline constexpr unsigned DT_RIGHT = 0x0002;
inline constexpr unsigned DT_VCENTER = 0x0004;
inline constexpr unsigned DT_BOTTOM = 0x0008;
inline constexpr unsigned DT_WORDBREAK = 0x0010;
inline constexpr unsigned DT_SINGLELINE = 0x0020;
inline constexpr unsigned DT_EXPANDTABS = 0x0040;
inline constexpr unsigned DT_NOCLIP = 0x0100;
inline constexpr unsigned DT_CALCRECT = 0x0400;
inline constexpr unsigned DT_NOPREFIX = 0x0800;

//! Raster operation codes of CopyMode and the block transfers.
using TCopyMode = std::uint32_t;
inline constexpr TCopyMode cmBlackness = 0x00000042;
inline constexpr TCopyMode cmDstInvert = 0x00550009;
inline constexpr TCopyMode cmMergeCopy = 0x00C000CA;
inline constexpr TCopyMode cmMergePaint = 0x00BB0226;
inline constexpr TCopyMode cmNotSrcCopy = 0x00330008;
inline constexpr TCopyMode cmNotSrcErase = 0x001100A6;
inline constexpr TCopyMode cmPatCopy = 0x00F00021;
inline constexpr TCopyMode cmPatInvert = 0x005A0049;
inline constexpr TCopyMode cmPatPaint = 0x00FB0A09;
inline constexpr TCopyMode cmSrcAnd = 0x008800C6;
inline constexpr TCopyMode cmSrcCopy = 0x00CC0020;
inline constexpr TCopyMode cmSrcErase = 0x00440328;
inline constexpr TCopyMode cmSrcInvert = 0x00660046;
inline constexpr TCopyMode cmSrcPaint = 0x00EE0086;
inline constexpr TCopyMode cmWhiteness = 0x00FF0062;

class TCanvas : public core::TPersistent {
public:
    TCanvas();
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TFont* Font() { return &font_; }
    TBrush* Brush() { return &brush_; }
    TPen* Pen() { return &pen_; }

    //! Fills rect with the brush (its colour or pattern); nothing for bsClear.
    void FillRect(const TRect& rect);
    //! A 1-pixel border inside rect in the brush colour.
    void FrameRect(const TRect& rect);
    //! A closed polygon: inside filled with the brush, edges (vertices
    //! included) drawn with a 1-pixel pen.
    void Polygon(const std::vector<TPoint>& points);
    //! Outline with the pen, inside filled with the brush (Right/Bottom exclusive).
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void MoveTo(int x, int y);
    //! Line from the pen position to (x, y), the end point not drawn.
    void LineTo(int x, int y);
    TPoint PenPos() const { return penPos_; }

    //! Text with its top-left corner at (x, y); the background is filled with
    //! the brush unless the brush style is bsClear.
    void TextOut(int x, int y, const std::string& text);
    //! TextOut clipped to rect.
    void TextRect(const TRect& rect, int x, int y, const std::string& text);
    int TextWidth(const std::string& text);
    int TextHeight(const std::string& text);
    TSize TextExtent(const std::string& text);
    //! Draws text in rect by the DT_* flags above ('&' marks an accelerator
    //! unless DT_NOPREFIX); with DT_CALCRECT only measures, widening or
    //! lowering rect. Returns the height of the text.
    int DrawText(const std::string& text, TRect& rect, unsigned format);

    //! Copies source's sourceRect onto destRect (stretched when the sizes
    //! differ) with CopyMode, by the monochrome rules of StretchBlt.
    void CopyRect(const TRect& destRect, TCanvas& source, const TRect& sourceRect);
    TCopyMode CopyMode() const { return copyMode_; }
    void SetCopyMode(TCopyMode mode) { copyMode_ = mode; }
    //! Copies sourceRect of source onto destRect, the pixels of color
    //! replaced by this canvas's brush: left as they are with a clear
    //! brush, painted with the brush colour or pattern with a solid one.
    void BrushCopy(const TRect& destRect, TBitmap& source, const TRect& sourceRect, TColor color);

    //! Draws the bitmap with its top-left corner at (x, y); a Transparent
    //! bitmap leaves its transparent colour out.
    void Draw(int x, int y, TBitmap& bitmap);
    void StretchDraw(const TRect& rect, TBitmap& bitmap);
    void Draw(int x, int y, const TPicture& picture);
    void Draw(int x, int y, const TIcon& icon);
    void StretchDraw(const TRect& rect, const TPicture& picture);
    void StretchDraw(const TRect& rect, const TIcon& icon);

    //! The colour of one pixel (clNone outside the surface or the clip).
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    //! The clip rectangle in canvas coordinates.
    TRect ClipRect() const;
    bool HandleAllocated() const { return image_ != nullptr; }
    //! The device context for the block transfers (valid while attached).
    HDC Handle() { return this; }

    //! The colours of the monochrome conversions (0x00BBGGRR, resolved).
    TColor BkColor() const { return bkColor_; }
    TColor TextColor() const { return textColor_; }
    void SetBkColor(TColor color) { bkColor_ = ColorToRGB(color); }
    void SetTextColor(TColor color) { textColor_ = ColorToRGB(color); }
    //! True when attached to a monochrome surface.
    bool Monochrome() const { return monochrome_; }
    //! How a colour lands on this surface: resolved, and on a monochrome
    //! surface the nearer of black and white.
    TColor SurfaceColor(TColor color) const;

    // --- the drawing surface (the platform layer attaches it) -------------
    //! Draws from now on into image, (0,0) at origin, clipped to clip
    //! (canvas coordinates) when given.
    void Attach(QImage* image, TPoint origin = {}, std::optional<TRect> clip = std::nullopt, bool monochrome = false);
    void Detach();
    //! Finishes pending drawing so that another canvas can draw on the same image.
    void Flush() { EndPainter(); }
    QImage* Image() const { return image_; }
    TPoint Origin() const { return origin_; }
    //! A painter on the surface set up with origin and clip; nullptr when detached.
    QPainter* Painter();
    //! The image pixel for canvas point (x, y), or nullptr when it lies
    //! outside the surface or the clip (ends pending drawing first).
    std::uint32_t* PixelAddress(int x, int y);
    //! The brush's fill at canvas point (x, y) as 0x00RRGGBB (QImage order).
    std::uint32_t BrushPixel(int x, int y) const;
    //! Reports a change made through PixelAddress.
    void NotifyChanged() { Changed(); }

    core::TNotifyEvent OnChange;

private:
    void Changed();
    void EndPainter();
    void ApplyPen(QPainter& p);
    QFont SurfaceFont() const;
    //! Fills the span [x0, x1) of row y (canvas coordinates) with the brush.
    void FillSpan(int y, int x0, int x1);
    void FillSolidSpan(int y, int x0, int x1, std::uint32_t rgb);

    TFont font_;
    TBrush brush_;
    TPen pen_;
    TPoint penPos_;
    TCopyMode copyMode_ = cmSrcCopy;
    TColor bkColor_ = clWhite;
    TColor textColor_ = clBlack;
    bool monochrome_ = false;
    QImage* image_ = nullptr;
    TPoint origin_;
    std::optional<TRect> clip_;
    std::unique_ptr<QPainter> painter_;
};

}  // namespace gui
