// Block transfers on canvases, as the platform's BitBlt, StretchBlt and
// PatBlt: every pixel of the target becomes a Boolean function (the raster
// operation) of the pattern P (the target canvas's brush), the source S and
// the target D, bit by bit over the 24 colour bits.
//
// The monochrome rules apply where the two surfaces differ: a colour source
// copied to a monochrome target gives white where the source has the source
// canvas's background colour and black elsewhere; a monochrome source
// copied to a colour target gives the target's text colour for black and
// its background colour for white. A monochrome pattern brush is expanded
// the same way.
//
// A transfer fails (returns false) when a canvas it needs has no surface;
// pixels outside the target's surface or clip, or outside the source
// surface, are left alone. Stretching picks the source pixel
// floor(i * sourceSize / targetSize) for target offset i.
#pragma once

#include <cstdint>

#include "platform/gui/Canvas.h"

namespace gui {

using DWORD = std::uint32_t;

inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD SRCERASE = 0x00440328;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD NOTSRCERASE = 0x001100A6;
inline constexpr DWORD MERGECOPY = 0x00C000CA;
inline constexpr DWORD MERGEPAINT = 0x00BB0226;
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATPAINT = 0x00FB0A09;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;
//! DSPDxax: the brush where the source is white (1), the target elsewhere.
inline constexpr DWORD ROP_DSPDxax = 0x00E20746;

//! The raster operation's result for one pixel (0x00RRGGBB values): bit i of
//! the code's third byte is the result for P, S, D bits with i = P*4 + S*2 + D.
std::uint32_t ApplyRop3(std::uint8_t rop, std::uint32_t pattern, std::uint32_t source, std::uint32_t dest);

bool BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
bool StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, DWORD rop);
bool PatBlt(HDC dest, int x, int y, int width, int height, DWORD rop);

//! Set the canvas's conversion colours; return the previous one (CLR_INVALID without a canvas).
inline constexpr TColor CLR_INVALID = static_cast<TColor>(0xFFFFFFFF);
TColor SetBkColor(HDC dc, TColor color);
TColor SetTextColor(HDC dc, TColor color);
TColor GetBkColor(HDC dc);
TColor GetTextColor(HDC dc);
//! The pixel's colour, CLR_INVALID outside the surface or the clip.
TColor GetPixel(HDC dc, int x, int y);

}  // namespace gui
