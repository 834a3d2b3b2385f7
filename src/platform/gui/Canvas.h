// TCanvas: drawing on pixel storage with the platform's pen, brush and font.
//
// A canvas draws onto an image it is attached to, with an origin (so a
// graphic control draws in its own coordinates on its parent's image) and a
// clip rectangle. A control paints into an image that is then shown, so
// everything drawn can be checked pixel by pixel without a display.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/Classes.h"
#include "platform/gui/Colors.h"
#include "platform/gui/Font.h"
#include "platform/gui/Types.h"

class QImage;
class QPainter;

namespace gui {

class TPicture;
class TIcon;

enum TBrushStyle { bsSolid, bsClear };
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };

class TBrush : public core::TPersistent {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle style);
    void Assign(const core::TPersistent* source) override;
    using core::TPersistent::Assign;
    core::TNotifyEvent OnChange;

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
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

class TCanvas : public core::TPersistent {
public:
    TCanvas();
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TFont* Font() { return &font_; }
    TBrush* Brush() { return &brush_; }
    TPen* Pen() { return &pen_; }

    void FillRect(const TRect& rect);
    void FrameRect(const TRect& rect);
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

    // --- the drawing surface (the platform layer attaches it) -------------
    //! Draws from now on into image, (0,0) at origin, clipped to clip
    //! (canvas coordinates) when given.
    void Attach(QImage* image, TPoint origin = {}, std::optional<TRect> clip = std::nullopt);
    void Detach();
    //! Finishes pending drawing so that another canvas can draw on the same image.
    void Flush() { EndPainter(); }
    QImage* Image() const { return image_; }
    TPoint Origin() const { return origin_; }
    //! A painter on the surface set up with origin and clip; nullptr when detached.
    QPainter* Painter();

    core::TNotifyEvent OnChange;

private:
    void Changed();
    void EndPainter();
    void ApplyPen(QPainter& p);

    TFont font_;
    TBrush brush_;
    TPen pen_;
    TPoint penPos_;
    QImage* image_ = nullptr;
    TPoint origin_;
    std::optional<TRect> clip_;
    std::unique_ptr<QPainter> painter_;
};

}  // namespace gui
