/*
 * Implements the block transfers and colour calls declared in Raster.h on canvases whose surfaces
 * are 32-bit images. BitBlt, StretchBlt and PatBlt all go through Transfer. Transfer takes the
 * raster operation from the code, decides whether source and pattern are read at all, and maps
 * each target pixel to one source pixel. It converts that pixel by the monochrome rules and
 * combines it with brush and target through ApplyRop3. The background and text colours set here
 * are the ones that monochrome conversion uses.
 */
#include "platform/gui/Raster.h"

#include <QImage>

#include "platform/gui/Bridge.h"

namespace gui {

namespace {

bool HasSurface(HDC dc) { return dc != nullptr && dc->HandleAllocated(); }

// Whether the operation reads the source / the pattern at all.
bool UsesSource(std::uint8_t rop) { return ((rop >> 2) ^ rop) & 0x33; }
// Compares each result bit for P = 1 with the matching bit for P = 0. For DSTINVERT 0x55: 0x55 >>
// 4 = 0x05, 0x05 ^ 0x55 = 0x50, & 0x0F = 0, so the brush is never read; UsesSource does the same
// with S at bit distance 2.
bool UsesPattern(std::uint8_t rop) { return ((rop >> 4) ^ rop) & 0x0F; }

// The source pixel as the target sees it (the monochrome rules).
std::uint32_t ConvertSource(std::uint32_t raw, const TCanvas& source, const TCanvas& dest) {
    // Alpha is dropped so that colour comparisons and the raster operation see only the 24 colour
    // bits.
    raw &= 0x00FFFFFF;
    if (source.Monochrome() == dest.Monochrome()) return raw;
    if (dest.Monochrome()) return raw == (ToPixel(source.BkColor()) & 0x00FFFFFF) ? 0x00FFFFFFu : 0u;
    return (raw == 0x00FFFFFF ? ToPixel(dest.BkColor()) : ToPixel(dest.TextColor())) & 0x00FFFFFF;
}

bool Transfer(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh, DWORD code) {
    // The operation index is the code's third byte, e.g. SRCCOPY 0x00CC0020 gives 0xCC.
    const auto rop = static_cast<std::uint8_t>((code >> 16) & 0xFF);
    const bool needSource = UsesSource(rop);
    // A source canvas is required only when the operation reads it, so pattern-only operations run
    // with a null source.
    if (!HasSurface(dest) || (needSource && !HasSurface(source))) return false;
    if (width < 0 || height < 0 || sw < 0 || sh < 0) return false;
    // An empty target or source area draws nothing and still counts as success, without a change
    // notification.
    if (width == 0 || height == 0) return true;
    if (needSource && (sw == 0 || sh == 0)) return true;
    const bool usePattern = UsesPattern(rop);
    // When source and target are the same surface, read from a copy.
    QImage snapshot;
    const QImage* src = nullptr;
    TPoint srcOrigin;
    if (needSource) {
        source->Flush();
        srcOrigin = source->Origin();
        // Reading from a copy when source and target share an image keeps overlapping transfers
        // from reading pixels this loop has already written.
        if (source->Image() == dest->Image()) {
            snapshot = source->Image()->copy();
            src = &snapshot;
        } else {
            src = source->Image();
        }
    }
    for (int j = 0; j < height; ++j) {
        // Stretch mapping in 64 bits to avoid overflow: height 4 and sh 2 give source rows sy+0,
        // sy+0, sy+1, sy+1.
        const int syy = needSource ? sy + static_cast<int>(static_cast<long long>(j) * sh / height) + srcOrigin.Y : 0;
        if (needSource && (syy < 0 || syy >= src->height())) continue;
        const auto* srcLine = needSource ? reinterpret_cast<const std::uint32_t*>(src->constScanLine(syy)) : nullptr;
        for (int i = 0; i < width; ++i) {
            std::uint32_t s = 0;
            if (needSource) {
                const int sxx = sx + static_cast<int>(static_cast<long long>(i) * sw / width) + srcOrigin.X;
                if (sxx < 0 || sxx >= src->width()) continue;
                s = ConvertSource(srcLine[sxx], *source, *dest);
            }
            std::uint32_t* d = dest->PixelAddress(x + i, y + j);
            // A null address means the pixel is outside the target's surface or clip, so it is
            // left alone.
            if (d == nullptr) continue;
            const std::uint32_t p = usePattern ? dest->BrushPixel(x + i, y + j) : 0;
            // 0xCC copies the converted source directly, giving the same result as ApplyRop3
            // without the loop.
            std::uint32_t r = rop == 0xCC ? s : ApplyRop3(rop, p, s, *d & 0x00FFFFFF);
            // A monochrome surface holds black and white only.
            if (dest->Monochrome()) r = ToPixel(dest->SurfaceColor(FromPixel(r))) & 0x00FFFFFF;
            *d = 0xFF000000u | r;
        }
    }
    dest->NotifyChanged();
    return true;
}

}  // namespace

// Builds the result as a union of minterms, one per set bit: SRCAND 0x88 sets bits 3 (~P·S·D) and
// 7 (P·S·D), which together give S & D. The final mask clears the high byte that the ~ operations
// set.
std::uint32_t ApplyRop3(std::uint8_t rop, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    std::uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(rop & (1u << i))) continue;
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r & 0x00FFFFFF;
}

bool BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
    return Transfer(dest, x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

bool StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, DWORD rop) {
    return Transfer(dest, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, rop);
}

bool PatBlt(HDC dest, int x, int y, int width, int height, DWORD rop) {
    // With no source, any operation that reads S fails here because Transfer finds no source
    // surface.
    return Transfer(dest, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

// Only a null canvas is rejected, so colours can be set on a canvas that has no surface yet.
TColor SetBkColor(HDC dc, TColor color) {
    if (dc == nullptr) return CLR_INVALID;
    const TColor old = dc->BkColor();
    dc->SetBkColor(color);
    return old;
}

TColor SetTextColor(HDC dc, TColor color) {
    if (dc == nullptr) return CLR_INVALID;
    const TColor old = dc->TextColor();
    dc->SetTextColor(color);
    return old;
}

TColor GetBkColor(HDC dc) { return dc == nullptr ? CLR_INVALID : dc->BkColor(); }
TColor GetTextColor(HDC dc) { return dc == nullptr ? CLR_INVALID : dc->TextColor(); }

TColor GetPixel(HDC dc, int x, int y) {
    if (!HasSurface(dc)) return CLR_INVALID;
    const TColor c = dc->Pixel(x, y);
    // The canvas reports positions off the surface or clip as clNone, which maps to CLR_INVALID
    // here.
    return c == clNone ? CLR_INVALID : c;
}

}  // namespace gui
