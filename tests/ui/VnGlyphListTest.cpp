// Button glyphs: state images, the disabled-image recipes, the shared
// lists and the layout of glyph and caption.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Canvas.h"
#include "platform/gui/Graphics.h"
#include "ui/VnGlyphList.h"

using namespace gui;
using ui::TVnButtonGlyph;

namespace {

// The button colours resolved once to plain RGB, the form in which the pixels read back from a
// bitmap are compared below.
const TColor kFace = ColorToRGB(clBtnFace);
const TColor kLight = ColorToRGB(clBtnHighlight);
const TColor kShadow = ColorToRGB(clBtnShadow);

// The width comes from the first row, so rows must not be empty and each row needs at least that
// many colours; every pixel is then set one by one.
void Paint(TBitmap& b, const std::vector<std::vector<TColor>>& rows) {
    b.SetSize(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) b.Canvas()->SetPixel(x, y, rows[y][x]);
}

// The glyph's image for state, drawn transparently on red.
std::vector<std::vector<TColor>> Shown(TVnButtonGlyph& g, TButtonState state, bool transparent = true) {
    // One state image is the strip's width divided by the image count, e.g. a 6-wide strip of two
    // images gives 3-wide images read from x = 0.
    const int w = g.Glyph()->Width() / g.NumGlyphs(), h = g.Glyph()->Height();
    TBitmap target;
    target.SetSize(w, h);
    // The red ground marks every pixel the glyph does not paint, so a red pixel in the result
    // means transparent there.
    target.Canvas()->Brush()->SetColor(clRed);
    target.Canvas()->FillRect(Rect(0, 0, w, h));
    g.DrawGlyphImage(*target.Canvas(), {0, 0}, state, transparent);
    std::vector<std::vector<TColor>> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rows[static_cast<std::size_t>(y)].push_back(target.PixelColor(x, y));
    return rows;
}

// The raster operation of the recipes: the brush where the mask bit is 1, the target elsewhere.
TColor Pick(TColor mask, TColor brush, TColor target) { return (mask & brush) | (~mask & target & 0xFFFFFF); }

TEST(ButtonGlyph, AMonochromeGlyphIsEmbossedForTheDisabledState) {
    TVnButtonGlyph g;
    TBitmap mono;
    Paint(mono,
          {{clBlack, clWhite, clWhite, clWhite},
           {clWhite, clBlack, clWhite, clWhite},
           {clWhite, clWhite, clWhite, clWhite}});
    // Only a monochrome glyph gets the embossed recipe, so the flag is set before SetGlyph and
    // checked right after it.
    mono.SetMonochrome(true);
    g.SetGlyph(&mono);
    ASSERT_TRUE(g.Glyph()->Monochrome());
    // Shadow over the black pixels, highlight one pixel down and right; the
    // face around them is transparent.
    const TColor R = clRed;
    // The highlight of black (0,0) would land on (1,1), but that pixel is black itself and its
    // shadow wins, so only (2,2), below and right of black (1,1), shows the highlight.
    EXPECT_EQ(Shown(g, bsDisabled),
              (std::vector<std::vector<TColor>>{{kShadow, R, R, R}, {R, kShadow, R, R}, {R, R, kLight, R}}));
    // Without transparency the face is painted in clBtnFace.
    EXPECT_EQ(Shown(g, bsDisabled, false),
              (std::vector<std::vector<TColor>>{
                  {kShadow, kFace, kFace, kFace}, {kFace, kShadow, kFace, kFace}, {kFace, kFace, kLight, kFace}}));
}

TEST(ButtonGlyph, AColourGlyphIsPickedBitByBitForTheDisabledState) {
    TVnButtonGlyph g;
    const TColor odd = RGB(0x12, 0x34, 0x56);
    TBitmap colour;
    Paint(colour, {{clRed, clWhite}, {clBlack, odd}});
    g.SetGlyph(&colour);
    // Pixels with no neighbour up and to the left get only the shadow pass: the face, with the
    // shadow taken where the pixel's own colour bits are set.
    const TColor t00 = Pick(clRed, kShadow, kFace);
    const TColor t10 = Pick(clWhite, kShadow, kFace);
    // (1,1) first takes the highlight through the colour of (0,0), one pixel up and left (red),
    // then the shadow through its own colour over that result.
    const TColor t11 = Pick(odd, kShadow, Pick(clRed, kLight, kFace));
    // (0, 1) keeps the face, the bottom-left colour, and is transparent.
    EXPECT_EQ(Shown(g, bsDisabled), (std::vector<std::vector<TColor>>{{t00, t10}, {clRed, t11}}));
}

TEST(ButtonGlyph, AnOwnDisabledImageIsRecolouredToTheButtonColours) {
    TVnButtonGlyph g;
    TBitmap strip;  // image 0 | image 1 (disabled); olive, bottom-left, is transparent
    Paint(strip,
          {{clOlive, clBlue, clBlue, clWhite, clGray, clBlue}, {clOlive, clOlive, clOlive, clOlive, clOlive, clOlive}});
    g.SetGlyph(&strip);
    g.SetNumGlyphs(2);
    EXPECT_EQ(g.TransparentColor(), clOlive);
    // The disabled image is columns 3 to 5. White becomes the highlight and grey the shadow, blue
    // is kept, and the olive row is left transparent.
    EXPECT_EQ(Shown(g, bsDisabled),
              (std::vector<std::vector<TColor>>{{kLight, kShadow, clBlue}, {clRed, clRed, clRed}}));
    // The olive at (0,0) of the up image is transparent too, so every pixel of the transparent
    // colour is left out, not only the corner one.
    EXPECT_EQ(Shown(g, bsUp), (std::vector<std::vector<TColor>>{{clRed, clBlue, clBlue}, {clRed, clRed, clRed}}));
}

TEST(ButtonGlyph, StatesWithoutTheirOwnImageUseTheUpImage) {
    // The images in strip order. A strip of n images holds the first n of these.
    const std::vector<TColor> images = {clBlue, clLime, clNavy, clYellow};  // up, disabled, down, exclusive
    for (int n : {1, 2, 3, 4}) {
        SCOPED_TRACE(n);
        TBitmap strip;  // n one-pixel images over a teal row (teal: transparent)
        Paint(strip,
              {std::vector<TColor>(images.begin(), images.begin() + n),
               std::vector<TColor>(static_cast<std::size_t>(n), clTeal)});
        TVnButtonGlyph g;
        g.SetGlyph(&strip);
        g.SetNumGlyphs(n);
        EXPECT_EQ(Shown(g, bsUp)[0][0], clBlue);
        EXPECT_EQ(Shown(g, bsDown)[0][0], n >= 3 ? clNavy : clBlue);
        EXPECT_EQ(Shown(g, bsExclusive)[0][0], n >= 4 ? clYellow : clBlue);
        // With fewer than three images, bsDown has no image of its own and gets the very slot of
        // bsUp, not a copy of it.
        if (n < 3) {
            EXPECT_EQ(g.StateImageIndex(bsDown), g.StateImageIndex(bsUp));
        }
    }
}

TEST(GlyphCache, GlyphsOfOneSizeShareAListThatIsFreedWithTheLastOne) {
    // The shared cache exists only while some glyph object is alive, so the test needs none alive
    // when it starts.
    ASSERT_EQ(ui::GlyphCache, nullptr) << "another glyph object is alive";
    TBitmap sixteen;
    sixteen.SetSize(16, 16);
    auto a = std::make_unique<TVnButtonGlyph>();
    auto b = std::make_unique<TVnButtonGlyph>();
    ASSERT_NE(ui::GlyphCache, nullptr);
    a->SetGlyph(&sixteen);
    b->SetGlyph(&sixteen);
    // Setting the glyph makes no list yet. The first StateImageIndex call does.
    EXPECT_EQ(a->GlyphList(), nullptr);
    const int ia = a->StateImageIndex(bsUp);
    const int ib = b->StateImageIndex(bsUp);
    // b's disabled image takes a third slot: a's up image, b's up image and b's disabled image
    // make a used count of 3.
    b->StateImageIndex(bsDisabled);
    ASSERT_NE(a->GlyphList(), nullptr);
    EXPECT_EQ(a->GlyphList(), b->GlyphList());
    // Each object adds its own slot even for the same bitmap, so the two up images get different
    // indices.
    EXPECT_NE(ia, ib);
    ui::TVnGlyphList* list = a->GlyphList();
    EXPECT_EQ(list->UsedCount(), 3);
    EXPECT_EQ(ui::GlyphCache->Count(), 1);
    // A glyph of another size gets its own list.
    TBitmap other;
    other.SetSize(8, 8);
    auto c = std::make_unique<TVnButtonGlyph>();
    c->SetGlyph(&other);
    c->StateImageIndex(bsUp);
    EXPECT_NE(c->GlyphList(), list);
    EXPECT_EQ(ui::GlyphCache->Count(), 2);
    // c was the only user of the 8x8 list, so destroying it frees that list and the cache keeps
    // one.
    c.reset();
    EXPECT_EQ(ui::GlyphCache->Count(), 1);

    b.reset();
    EXPECT_EQ(list->UsedCount(), 1);  // only b's slots were released
    EXPECT_EQ(list->Count(), 3);  // slots stay; a freed one is reused
    auto d = std::make_unique<TVnButtonGlyph>();
    d->SetGlyph(&sixteen);
    // d's up image takes a slot that b released, namely ib, rather than adding a fourth.
    EXPECT_EQ(d->StateImageIndex(bsUp), ib);
    d.reset();
    a.reset();
    // Destroying the last glyph object frees the cache itself.
    EXPECT_EQ(ui::GlyphCache, nullptr);
    // A later glyph object creates the cache again.
    TVnButtonGlyph e;
    EXPECT_NE(ui::GlyphCache, nullptr);
}

// A 100x30 surface, a font of height -10 and a 16x16 glyph. The first test checks that the caption
// is 40 pixels wide before it relies on the numbers below.
class GlyphLayout : public testing::Test {
protected:
    void SetUp() override {
        surface.SetSize(100, 30);
        surface.Canvas()->Font()->SetHeight(-10);
        glyph.Glyph()->SetSize(16, 16);
    }
    TBitmap surface;
    TVnButtonGlyph glyph;
    const std::string caption = "更改密码";
};

TEST_F(GlyphLayout, MarginAndSpacingSpreadEvenlyAroundGlyphAndText) {
    ASSERT_EQ(surface.Canvas()->TextWidth(caption), 40) << "the example needs a 40-pixel caption";
    TPoint glyphPos;
    TRect text;
    // Margin and spacing of -1 mean spread evenly.
    glyph.LayoutGlyphAndText(*surface.Canvas(), Rect(0, 0, 100, 30), {0, 0}, caption, blGlyphLeft, -1, -1, glyphPos,
                             text, 0);
    EXPECT_EQ(glyphPos.X, 14);  // (100 - 56) / 3
    // Glyph and text take 16 + 40 = 56 pixels, leaving 44 in three gaps of 14. The text starts at
    // 14 + 16 + 14 = 44.
    EXPECT_EQ(text.Left, 44);
    EXPECT_EQ(text.Width(), 40);
    // Vertical centring rounds up: (30 - 16 + 1) / 2 = 7.
    EXPECT_EQ(glyphPos.Y, (30 - 16 + 1) / 2);
    EXPECT_EQ(text.Top, (30 - text.Height() + 1) / 2);

    // Right to left: the glyph goes to the right.
    glyph.LayoutGlyphAndText(*surface.Canvas(), Rect(0, 0, 100, 30), {0, 0}, caption, blGlyphLeft, -1, -1, glyphPos,
                             text, DT_RIGHT);
    // DT_RIGHT mirrors the row. The glyph sits 14 from the right edge at 70, and the text ends 14
    // before it, so it starts at 16.
    EXPECT_EQ(glyphPos.X, 100 - 14 - 16);
    EXPECT_EQ(text.Left, 70 - 14 - 40);

    // Given margin and spacing, shifted and offset by the client's corner.
    glyph.LayoutGlyphAndText(*surface.Canvas(), Rect(5, 0, 105, 30), {1, 1}, caption, blGlyphLeft, 3, 4, glyphPos, text,
                             0);
    // The rect's left 5, the client corner's 1 and the margin 3 add up, and the spacing 4 follows
    // the 16-pixel glyph.
    EXPECT_EQ(glyphPos.X, 5 + 1 + 3);
    EXPECT_EQ(text.Left, 5 + 1 + 3 + 16 + 4);
    // Margin given, spacing spread: (100 - (3 + 16) - 40) / 2.
    glyph.LayoutGlyphAndText(*surface.Canvas(), Rect(0, 0, 100, 30), {0, 0}, caption, blGlyphRight, 3, -1, glyphPos,
                             text, 0);
    // The margin of 3 from the right puts the glyph at 81. The spacing is (100 - 19 - 40) / 2 =
    // 20, so the text ends at 61 and starts at 21.
    EXPECT_EQ(glyphPos.X, 100 - 3 - 16);
    EXPECT_EQ(text.Left, 81 - 20 - 40);
}

TEST_F(GlyphLayout, AnEmptyCaptionCentresTheGlyph) {
    TPoint glyphPos;
    TRect text;
    // With no caption, the given spacing of 4 has no effect and the glyph is centred: (100 - 16) /
    // 2 = 42.
    glyph.LayoutGlyphAndText(*surface.Canvas(), Rect(0, 0, 100, 30), {0, 0}, "", blGlyphLeft, -1, 4, glyphPos, text, 0);
    EXPECT_EQ(glyphPos.X, 42);
    // For blGlyphTop both axes centre the glyph: Y = (100 - 16) / 2 = 42 and X = (30 - 16) / 2 =
    // 7.
    glyph.LayoutGlyphAndText(*surface.Canvas(), Rect(0, 0, 30, 100), {0, 0}, "", blGlyphTop, -1, -1, glyphPos, text, 0);
    EXPECT_EQ(glyphPos.Y, 42);  // spacing -1 became 0, so the glyph is centred
    EXPECT_EQ(glyphPos.X, 7);
}

TEST(ButtonGlyphDraw, WithoutAGlyphTheCaptionIsAlignedFourPixelsInAndNoListIsMade) {
    TBitmap surface;
    surface.SetSize(100, 24);
    surface.Canvas()->Brush()->SetColor(clWhite);
    surface.Canvas()->FillRect(Rect(0, 0, 100, 24));
    TVnButtonGlyph g;
    const TRect r =
        g.Draw(*surface.Canvas(), Rect(0, 0, 100, 24), {0, 0}, "MM", blGlyphLeft, -1, 4, bsUp, true, 0, taLeftJustify);
    // With no glyph, the text rect is inset 4 pixels on both sides of the 100-wide rect, from 4 to
    // 96.
    EXPECT_EQ(r.Left, 4);
    EXPECT_EQ(r.Right, 96);
    EXPECT_EQ(g.GlyphList(), nullptr);
    // Scans columns left to right for the first non-white pixel, allowing up to two pixels of side
    // bearing before the ink.
    int firstInk = -1;
    for (int x = 0; x < 100 && firstInk < 0; ++x)
        for (int y = 0; y < 24; ++y)
            if (surface.PixelColor(x, y) != clWhite) {
                firstInk = x;
                break;
            }
    EXPECT_GE(firstInk, 4);
    EXPECT_LE(firstInk, 6);
    // The test checks that Draw leaves the canvas brush style at bsClear.
    EXPECT_EQ(surface.Canvas()->Brush()->Style(), bsClear);
}

}  // namespace
