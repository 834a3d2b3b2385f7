// The skin bitmaps and DrawStyleGlyph, pixel by pixel.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Graphics.h"
#include "ui/SkinPainter.h"

using namespace gui;

namespace {

// Loads a skin by resource name. The tests load the same resources under different letter cases
// ("Caption_Close" and "CAPTION_CLOSE", "XP_Blue" and "XP_BLUE"), so they rely on the lookup
// ignoring case. An unknown name throws core::EResNotFound, as the test below checks.
std::unique_ptr<TBitmap> Skin(const std::string& name) {
    auto b = std::make_unique<TBitmap>();
    b->LoadFromResourceName(name);
    return b;
}

// Fills a w x h bitmap with one colour. After drawing, any pixel still equal to that colour is
// where the background showed through.
std::unique_ptr<TBitmap> Background(int w, int h, TColor colour) {
    auto b = std::make_unique<TBitmap>();
    b->SetSize(w, h);
    b->Canvas()->Brush()->SetColor(colour);
    b->Canvas()->FillRect(Rect(0, 0, w, h));
    return b;
}

TEST(SkinBitmaps, HaveTheSizesDepthsAndKeyColoursOfTheTable) {
    struct Row {
        const char* name;
        int width, height;
        TPixelFormat format;
        TColor key;
    } rows[] = {
        {"Caption_Close", 100, 20, pf24bit, RGB(153, 153, 153)},
        {"CAPTION_MAX", 100, 20, pf24bit, RGB(153, 153, 153)},
        {"caption_restore", 100, 20, pf24bit, RGB(153, 153, 153)},
        {"CAPTION_MIN", 100, 20, pf24bit, RGB(153, 153, 153)},
        {"CAPTION_HELP", 100, 20, pf24bit, RGB(153, 153, 153)},
        {"XP_Blue", 90, 21, pf24bit, RGB(221, 215, 197)},
        {"XP_Homested", 90, 21, pf8bit, RGB(218, 198, 210)},
        {"XP_Platinum", 90, 21, pf8bit, RGB(255, 0, 255)},
        {"XP_Darkred", 90, 21, pf8bit, RGB(255, 0, 255)},
        {"XP_Darkblack", 275, 22, pf8bit, RGB(255, 0, 255)},
        {"VistaButton", 90, 21, pf24bit, RGB(255, 0, 0)},
        {"Win10Button", 90, 21, pf8bit, RGB(255, 255, 255)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto b = Skin(r.name);
        EXPECT_EQ(b->Width(), r.width);
        EXPECT_EQ(b->Height(), r.height);
        EXPECT_EQ(b->PixelFormat(), r.format);
        EXPECT_EQ(b->PixelColor(0, 0), r.key);
        // Every frame draws something besides its key colour, and its key
        // colour shows the background somewhere (at least the corner).
        const int fw = b->Width() / 5;
        // Each skin is a strip of five equal frames, with frame width = Width / 5 by integer
        // division (100 -> 20, 90 -> 18, 275 -> 55). Each frame is judged against its own top-left
        // pixel, not the strip's.
        for (int frame = 0; frame < 5; ++frame) {
            const TColor key = b->PixelColor(frame * fw, 0);
            int keyed = 0;
            for (int y = 0; y < b->Height(); ++y)
                for (int x = 0; x < fw; ++x) keyed += b->PixelColor(frame * fw + x, y) == key;
            EXPECT_GT(keyed, 0);
            // Besides the corner, at least 40 pixels of each frame must differ from its key, so no
            // frame is almost blank.
            EXPECT_LT(keyed, fw * b->Height() - 40) << "frame " << frame;
        }
    }
    // The disabled blue frame keys on white.
    EXPECT_EQ(Skin("XP_BLUE")->PixelColor(2 * 18, 0), clWhite);
}

TEST(SkinBitmaps, AMissingNameRaisesResourceNotFoundNamingIt) {
    TBitmap b;
    try {
        b.LoadFromResourceName("XP_NOSUCHSTYLE");
        FAIL() << "no error";
    } catch (const core::EResNotFound& e) {
        // The error text must contain the requested name, so a failed load can be traced to its
        // resource.
        EXPECT_NE(std::string(e.what()).find("XP_NOSUCHSTYLE"), std::string::npos);
    }
}

// What a nine-slice copy of frame index into w x h gives at (x, y): the
// source pixel by the corner/edge/centre mapping, or the background where
// that pixel has the frame's top-left colour.
TColor Expected(TBitmap& glyph, int index, int w, int h, int c, int x, int y, TColor background) {
    // x0 is where frame `index` starts in the strip; with XP_BLUE (fw = 18), frame 3 starts at
    // column 54.
    const int fw = glyph.Width() / 5, gh = glyph.Height(), x0 = fw * index;
    // Corners keep their c pixels, far edges copy the last c source pixels, and the middle is
    // scaled by integer division; the middle needs target > 2c. For XP_BLUE at w = 75, c = 8: t =
    // 37 gives 8 + 29*2/59 = 8, t = 38 gives 8 + 60/59 = 9, and t = 70 gives 18 - 8 + 3 = 13.
    auto map = [c](int t, int target, int source) {
        if (t < c) return t;
        if (t >= target - c) return source - c + (t - (target - c));
        return c + (t - c) * (source - 2 * c) / (target - 2 * c);
    };
    // The key is read per frame, which is why frame 2 of XP_BLUE treats white as transparent while
    // the other frames do not.
    const TColor key = glyph.PixelColor(x0, 0);
    const TColor p = glyph.PixelColor(x0 + map(x, w, fw), map(y, h, gh));
    return p == key ? background : p;
}

// Cases with corner -1 or -5 expect corner 8, so these tests require a non-positive corner to fall
// back to 8.
TEST(DrawStyleGlyph, FitsAFrameByNineSlicesWithItsTopLeftColourTransparent) {
    const TColor background = RGB(1, 2, 3);
    struct Case {
        const char* skin;
        int frame, width, height, corner, expectCorner;
    } cases[] = {
        {"XP_BLUE", 3, 75, 25, -1, 8},  // 2 middle columns stretched to 59, 5 middle rows to 9
        {"XP_BLUE", 3, 75, 25, 8, 8},       {"XP_BLUE", 0, 40, 30, 4, 4},
        {"XP_BLUE", 2, 60, 21, -1, 8},  // white is transparent in this frame only
        {"XP_DARKBLACK", 1, 90, 30, -1, 8}, {"VISTABUTTON", 3, 23, 22, -1, 8},
        {"WIN10BUTTON", 0, 75, 25, -5, 8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.skin) + " frame " + std::to_string(k.frame) + " corner " + std::to_string(k.corner));
        auto glyph = Skin(k.skin);
        // The target is 6 x 4 larger, with r placed at (3, 2). The margin around r must stay
        // background, which shows DrawStyleGlyph paints nothing outside r.
        auto target = Background(k.width + 6, k.height + 4, background);
        const TRect r = Bounds(3, 2, k.width, k.height);
        ui::DrawStyleGlyph(*target->Canvas(), r, *glyph, static_cast<std::uint16_t>(k.frame), k.corner);
        int mismatches = 0, shown = 0;
        for (int y = 0; y < target->Height(); ++y)
            for (int x = 0; x < target->Width(); ++x) {
                const TColor want = r.Contains({x, y})
                    ? Expected(*glyph, k.frame, k.width, k.height, k.expectCorner, x - 3, y - 2, background)
                    : background;
                const TColor got = target->PixelColor(x, y);
                // Every mismatch is counted, but only the first three are reported, to keep
                // failure output short.
                if (got != want && ++mismatches <= 3)
                    ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << got << " != " << want;
                // Counts background pixels inside r; the cut corners must leave some.
                shown += r.Contains({x, y}) && got == background;
            }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(shown, 0);  // the cut corners let the background through
    }
    // The corner size matters: the 8 x 8 corner differs between corner 4 and 8.
    auto glyph = Skin("XP_BLUE");
    // Checks the top-left 8 x 8 with corners 4 and 8. Without a difference there, the corner-4
    // case would pass even if the corner were ignored.
    int differ = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            differ += Expected(*glyph, 0, 75, 25, 4, x, y, 0) != Expected(*glyph, 0, 75, 25, 8, x, y, 0);
    EXPECT_GT(differ, 0);
}

// A 20 x 20 caption frame into a 20 x 20 rect maps every t to itself. For example, with c = 8 the
// middle is 8 + (t - 8)*4/4 = t. So each source pixel must appear unchanged, except grey, which
// must show the bar.
TEST(DrawStyleGlyph, ACaptionFrameAtItsOwnSizeIsReproducedExactlyOnTheCaptionBar) {
    const TColor captionBar = 0x00006DDB;
    const TColor grey = RGB(153, 153, 153);
    for (const char* name : {"CAPTION_CLOSE", "CAPTION_MIN", "CAPTION_MAX", "CAPTION_RESTORE", "CAPTION_HELP"}) {
        auto glyph = Skin(name);
        for (std::uint16_t frame = 0; frame < 5; ++frame) {
            SCOPED_TRACE(std::string(name) + " frame " + std::to_string(frame));
            auto bar = Background(20, 20, captionBar);
            ui::DrawStyleGlyph(*bar->Canvas(), Rect(0, 0, 20, 20), *glyph, frame, -1);
            int greys = 0, marks = 0;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x) {
                    const TColor source = glyph->PixelColor(frame * 20 + x, y);
                    if (source == grey) {
                        ++greys;
                        EXPECT_EQ(bar->PixelColor(x, y), captionBar);
                    } else {
                        ++marks;
                        EXPECT_EQ(bar->PixelColor(x, y), source);
                    }
                }
            // These thresholds make sure every frame has both plenty of key and a visible mark, so
            // neither branch is tested vacuously.
            EXPECT_GT(greys, 100);
            EXPECT_GT(marks, 40);
        }
    }
}

// After a normal draw the brush is left bsClear.
TEST(DrawStyleGlyph, LeavesTheBrushClearOrTheCanvasUntouchedWhenACornerCannotBeCopied) {
    auto glyph = Skin("XP_BLUE");
    auto target = Background(30, 25, clRed);
    TCanvas& c = *target->Canvas();
    c.Brush()->SetStyle(bsSolid);
    ui::DrawStyleGlyph(c, Rect(0, 0, 30, 25), *glyph, 0, -1);
    EXPECT_EQ(c.Brush()->Style(), bsClear);

    // An empty glyph has no frame to copy. The brush is set to lime so that any fill would show;
    // the canvas must stay red and the brush must stay solid.
    TBitmap empty;
    auto untouched = Background(30, 25, clRed);
    untouched->Canvas()->Brush()->SetColor(clLime);
    ui::DrawStyleGlyph(*untouched->Canvas(), Rect(0, 0, 30, 25), empty, 0, -1);
    EXPECT_EQ(untouched->Canvas()->Brush()->Style(), bsSolid);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(untouched->PixelColor(x, y), clRed);
}

}  // namespace
