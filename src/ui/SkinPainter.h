// The skin painter: draws a button face from a skin bitmap.
//
// A skin bitmap is a horizontal strip of five equal frames, one per visual
// state: 0 normal, 1 pressed, 2 disabled, 3 hot, 4 spare. A frame is fitted
// to any rectangle by nine-slice scaling (corners unscaled, edges stretched
// along their length, the centre both ways) and copied with the frame's
// top-left colour transparent, so cut corners show the background.
#pragma once

#include <cstdint>

#include "platform/gui/Canvas.h"
#include "platform/gui/Graphics.h"

namespace ui {

//! The corner size used when DrawStyleGlyph is given a negative one.
inline constexpr int DefaultSkinCorner = 8;

//! Draws frame index of glyph into rect on canvas, with corner x corner
//! pieces unscaled (a negative corner means DefaultSkinCorner). Leaves the
//! canvas's brush style bsClear when it draws; draws nothing and leaves the
//! canvas alone when a corner cannot be copied (an empty glyph). Errors
//! are swallowed: a face that cannot be drawn must not break a paint.
void DrawStyleGlyph(gui::TCanvas& canvas, const gui::TRect& rect, gui::TBitmap& glyph, std::uint16_t index, int corner);

}  // namespace ui
