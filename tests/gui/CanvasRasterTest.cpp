// Block transfers, raster operations, the monochrome rules and the canvas
// primitives the skinned buttons draw with, checked pixel by pixel.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Canvas.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Raster.h"

using namespace gui;

namespace {

// A bitmap from rows of characters, each naming a colour.
std::unique_ptr<TBitmap> Art(const std::vector<std::string>& rows, const std::map<char, TColor>& colours,
                             bool monochrome = false) {
    // Width comes from the first row and height from the row count; a character with no colour
    // makes colours.at throw, and monochrome conversion happens after painting, with the canvas's
    // colours at that point.
    auto b = std::make_unique<TBitmap>();
    b->SetSize(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < b->Height(); ++y)
        for (int x = 0; x < b->Width(); ++x) b->Canvas()->SetPixel(x, y, colours.at(rows[y][x]));
    if (monochrome) b->SetMonochrome(true);
    return b;
}

// Colours missing from the map print as '?', so an unexpected colour shows up in a failure
// message.
std::vector<std::string> Dump(TBitmap& b, const std::map<TColor, char>& names) {
    std::vector<std::string> rows;
    for (int y = 0; y < b.Height(); ++y) {
        std::string row;
        for (int x = 0; x < b.Width(); ++x) {
            const auto it = names.find(b.PixelColor(x, y));
            row += it == names.end() ? '?' : it->second;
        }
        rows.push_back(row);
    }
    return rows;
}

// The bitmap is sized and then filled from the brush, so every pixel holds c.
std::unique_ptr<TBitmap> Filled(int w, int h, TColor c) {
    auto b = std::make_unique<TBitmap>();
    b->SetSize(w, h);
    b->Canvas()->Brush()->SetColor(c);
    b->Canvas()->FillRect(Rect(0, 0, w, h));
    return b;
}

TEST(RasterOperations, EvaluateTheTernaryFunctionBitByBit) {
    // In the middle byte, P, S and D are 00001111, 00110011 and 01010101, so that byte covers all
    // eight combinations of the three input bits.
    const std::uint32_t P = 0x0F0F0F, S = 0x3333FF, D = 0x5555AA;
    struct Case {
        DWORD rop;
        std::uint32_t expected;
    } cases[] = {
        {SRCCOPY, S},
        {PATCOPY, P},
        {SRCAND, S & D},
        {SRCPAINT, S | D},
        {SRCINVERT, S ^ D},
        {NOTSRCCOPY, ~S & 0xFFFFFF},
        {DSTINVERT, ~D & 0xFFFFFF},
        {BLACKNESS, 0},
        {WHITENESS, 0xFFFFFF},
        {MERGECOPY, P & S},
        {ROP_DSPDxax, (S & P) | (~S & D & 0xFFFFFF)},  // brush where S is 1, target elsewhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rop);
        // Only the operation byte, bits 16 to 23 of the raster code, is passed to ApplyRop3; the
        // tests then check its bitwise result.
        EXPECT_EQ(ApplyRop3(static_cast<std::uint8_t>(c.rop >> 16), P, S, D), c.expected);
    }
}

TEST(BitBlt, CopiesPixelsWithinTheSurfaceAndFailsWithoutOne) {
    auto src = Art({"rg", "bw"}, {{'r', clRed}, {'g', clLime}, {'b', clBlue}, {'w', clWhite}});
    auto dst = Filled(4, 3, clBlack);
    // The 2x2 source goes to (1, 1) in a 4x3 black target.
    EXPECT_TRUE(BitBlt(dst->Canvas()->Handle(), 1, 1, 2, 2, src->Canvas()->Handle(), 0, 0, SRCCOPY));
    const std::map<TColor, char> n{{clRed, 'r'}, {clLime, 'g'}, {clBlue, 'b'}, {clWhite, 'w'}, {clBlack, '.'}};
    EXPECT_EQ(Dump(*dst, n), (std::vector<std::string>{"....", ".rg.", ".bw."}));
    // Source pixels outside the source and target pixels outside the target are left alone.
    EXPECT_TRUE(BitBlt(dst->Canvas()->Handle(), 3, 0, 3, 3, src->Canvas()->Handle(), 1, 1, SRCCOPY));
    EXPECT_EQ(Dump(*dst, n), (std::vector<std::string>{"...w", ".rg.", ".bw."}));
    TBitmap empty;
    // A bitmap with no size has no surface, so BitBlt fails whether it is the source or the
    // target.
    EXPECT_FALSE(BitBlt(dst->Canvas()->Handle(), 0, 0, 2, 2, empty.Canvas()->Handle(), 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(empty.Canvas()->Handle(), 0, 0, 2, 2, src->Canvas()->Handle(), 0, 0, SRCCOPY));
    // PATCOPY needs no source.
    dst->Canvas()->Brush()->SetColor(clBlue);
    // A 1x3 column at x = 0 is filled from the blue brush and overwrites the black and blue pixels
    // already there.
    EXPECT_TRUE(PatBlt(dst->Canvas()->Handle(), 0, 0, 1, 3, PATCOPY));
    EXPECT_EQ(Dump(*dst, n), (std::vector<std::string>{"b..w", "brg.", "bbw."}));
}

TEST(BitBlt, DSPDxaxPaintsThePatternBrushWhereTheMaskIsWhite) {
    auto dst = Filled(4, 2, clRed);
    // The mask is converted to monochrome, white where the brush is to show.
    auto mask = Art({"ww..", "..w."}, {{'w', clWhite}, {'.', clBlack}}, true);
    ASSERT_TRUE(mask->Monochrome());
    TCanvas& c = *dst->Canvas();
    // The platform's dither: (x + y) even in the first colour.
    c.Brush()->SetBitmap(AllocPatternBitmap(clBlue, clYellow));
    // Black text and a white background map the mask's bits to exactly black and white, so S is
    // all ones or all zeros at each pixel.
    SetTextColor(c.Handle(), clBlack);
    SetBkColor(c.Handle(), clWhite);
    ASSERT_TRUE(BitBlt(c.Handle(), 0, 0, 4, 2, mask->Canvas()->Handle(), 0, 0, ROP_DSPDxax));
    const std::map<TColor, char> n{{clRed, 'r'}, {clBlue, 'b'}, {clYellow, 'y'}, {clBlack, 'k'}};
    // The mask is white at (0, 0), (1, 0) and (2, 1): (0, 0) has x + y even and gets blue, the
    // other two are odd and get yellow, and the rest keep red.
    EXPECT_EQ(Dump(*dst, n), (std::vector<std::string>{"byrr", "rryr"}));

    // The mask's black goes through the text colour: with yellow the red and
    // green bits come from the brush (blue: none) and blue from the target (red: none).
    auto dst2 = Filled(1, 1, clRed);
    auto black = Art({"."}, {{'.', clBlack}}, true);
    TCanvas& c2 = *dst2->Canvas();
    c2.Brush()->SetColor(clBlue);
    SetTextColor(c2.Handle(), clYellow);
    SetBkColor(c2.Handle(), clWhite);
    // Every bit comes out zero, so the pixel is black.
    ASSERT_TRUE(BitBlt(c2.Handle(), 0, 0, 1, 1, black->Canvas()->Handle(), 0, 0, ROP_DSPDxax));
    EXPECT_EQ(dst2->PixelColor(0, 0), clBlack);
}

TEST(BitBlt, ColourToMonochromeKeysOnTheSourceBackgroundAndBackThroughTheTargetColours) {
    auto colour = Art({"rwrg"}, {{'r', clRed}, {'w', clWhite}, {'g', clLime}});
    TBitmap mono;
    mono.SetMonochrome(true);
    mono.SetSize(4, 1);
    colour->Canvas()->Brush()->SetColor(clRed);  // the source's background colour
    // The pixels equal to the red background become white and the others black: r, w, r, g becomes
    // W, K, W, K.
    ASSERT_TRUE(BitBlt(mono.Canvas()->Handle(), 0, 0, 4, 1, colour->Canvas()->Handle(), 0, 0, SRCCOPY));
    const std::map<TColor, char> bw{{clWhite, 'W'}, {clBlack, 'K'}, {clNavy, 'n'}, {clLime, 'l'}};
    EXPECT_EQ(Dump(mono, bw), (std::vector<std::string>{"WKWK"}));

    auto target = Filled(4, 1, clRed);
    // Going back to colour, white bits take the target's background colour (lime) and black bits
    // its text colour (navy).
    SetTextColor(target->Canvas()->Handle(), clNavy);
    SetBkColor(target->Canvas()->Handle(), clLime);
    ASSERT_TRUE(BitBlt(target->Canvas()->Handle(), 0, 0, 4, 1, mono.Canvas()->Handle(), 0, 0, SRCCOPY));
    EXPECT_EQ(Dump(*target, bw), (std::vector<std::string>{"lnln"}));
}

TEST(BitBlt, ConversionColoursFollowBrushAndFontUntilSetDirectly) {
    TBitmap b;
    b.SetSize(1, 1);
    TCanvas& c = *b.Canvas();
    c.Brush()->SetColor(clBtnFace);
    c.Font()->SetColor(clMaroon);
    // The brush colour sets the handle's background and the font colour sets its text colour; a
    // system colour is stored in its RGB form.
    EXPECT_EQ(GetBkColor(c.Handle()), ColorToRGB(clBtnFace));
    EXPECT_EQ(GetTextColor(c.Handle()), clMaroon);
    // SetBkColor returns the previous colour; the direct setting holds only until the brush colour
    // changes again.
    EXPECT_EQ(SetBkColor(c.Handle(), clWhite), ColorToRGB(clBtnFace));
    EXPECT_EQ(GetBkColor(c.Handle()), clWhite);
    c.Brush()->SetColor(clTeal);
    EXPECT_EQ(GetBkColor(c.Handle()), clTeal);
}

TEST(StretchBlt, PicksTheSourcePixelByProportion) {
    auto src = Art({"rb"}, {{'r', clRed}, {'b', clBlue}});
    auto dst = Filled(5, 2, clBlack);
    // Target column x shows source column x * 2 / 5 rounded down: 0, 0, 0, 1, 1, giving r r r b b
    // on both rows.
    ASSERT_TRUE(StretchBlt(dst->Canvas()->Handle(), 0, 0, 5, 2, src->Canvas()->Handle(), 0, 0, 2, 1, SRCCOPY));
    const std::map<TColor, char> n{{clRed, 'r'}, {clBlue, 'b'}};
    EXPECT_EQ(Dump(*dst, n), (std::vector<std::string>{"rrrbb", "rrrbb"}));
    auto small = Filled(1, 1, clBlack);
    // Even a 1x1 bitmap has a drawing handle once sized.
    EXPECT_TRUE(small->Canvas()->Handle() != nullptr);
    // The source rectangle (1, 0)-(2, 1) is the single blue pixel.
    small->Canvas()->CopyRect(Rect(0, 0, 1, 1), *src->Canvas(), Rect(1, 0, 2, 1));
    EXPECT_EQ(small->PixelColor(0, 0), clBlue);
}

TEST(Canvas, BrushCopyLeavesOrPaintsTheKeyColour) {
    auto src = Art({"gkg", "kkg"}, {{'g', clGray}, {'k', clBlack}});
    const std::map<TColor, char> n{{clGray, 'g'}, {clBlack, 'k'}, {clRed, 'r'}, {clLime, 'l'}};
    auto dst = Filled(3, 2, clRed);
    dst->Canvas()->Brush()->SetStyle(bsClear);
    // With a clear brush, source pixels of the gray key leave the target as it was (red); the
    // other pixels are copied.
    dst->Canvas()->BrushCopy(Rect(0, 0, 3, 2), *src, Rect(0, 0, 3, 2), clGray);
    EXPECT_EQ(Dump(*dst, n), (std::vector<std::string>{"rkr", "kkr"}));
    auto solid = Filled(3, 2, clRed);
    solid->Canvas()->Brush()->SetColor(clLime);
    // With a solid lime brush, the gray key pixels are painted lime.
    solid->Canvas()->BrushCopy(Rect(0, 0, 3, 2), *src, Rect(0, 0, 3, 2), clGray);
    EXPECT_EQ(Dump(*solid, n), (std::vector<std::string>{"lkl", "kkl"}));
}

TEST(Canvas, PolygonRectangleAndFrameDrawExactPixels) {
    auto b = Filled(9, 6, clWhite);
    TCanvas& c = *b.get()->Canvas();
    c.Brush()->SetColor(clBlack);
    c.Pen()->SetColor(clBlack);
    // The drop-down arrow: a downward triangle 7 wide and 4 high.
    c.Polygon({{1, 1}, {7, 1}, {4, 4}});
    const std::map<TColor, char> n{{clWhite, '.'}, {clBlack, '#'}, {clRed, 'r'}, {clBlue, 'b'}};
    // The corners are inclusive: row 1 spans x 1 to 7, seven pixels, and each row below loses one
    // pixel per side down to (4, 4).
    EXPECT_EQ(Dump(*b, n),
              (std::vector<std::string>{".........", ".#######.", "..#####..", "...###...", "....#....", "........."}));
    auto r = Filled(5, 4, clWhite);
    r->Canvas()->Brush()->SetColor(clBlue);
    r->Canvas()->Pen()->SetColor(clRed);
    // The rectangle covers x 0 to 4 and y 0 to 3: the pen draws the outermost pixels and the brush
    // fills the inside.
    r->Canvas()->Rectangle(0, 0, 5, 4);
    EXPECT_EQ(Dump(*r, n), (std::vector<std::string>{"rrrrr", "rbbbr", "rbbbr", "rrrrr"}));
    r->Canvas()->Brush()->SetColor(clWhite);
    // FrameRect outlines columns 1 to 3 and rows 0 to 3 in the white brush without touching the
    // pen's border; the inner (2, 1) and (2, 2) keep blue.
    r->Canvas()->FrameRect(Rect(1, 0, 4, 4));
    EXPECT_EQ(Dump(*r, n), (std::vector<std::string>{"r...r", "r.b.r", "r.b.r", "r...r"}));
    // A clear brush fills nothing.
    r->Canvas()->Brush()->SetStyle(bsClear);
    r->Canvas()->FillRect(Rect(0, 0, 5, 4));
    EXPECT_EQ(r->PixelColor(2, 1), clBlue);
}

TEST(Canvas, PatternBrushIsAlignedToTheSurface) {
    auto b = Filled(4, 2, clWhite);
    // A bitmap brush leaves Style at bsSolid.
    b->Canvas()->Brush()->SetBitmap(AllocPatternBitmap(clBtnFace, clBtnHighlight));
    EXPECT_EQ(b->Canvas()->Brush()->Style(), bsSolid);
    // The dither follows surface coordinates, not the rectangle: (1, 0) is the rectangle's first
    // pixel, but x + y is odd, so it shows the highlight.
    b->Canvas()->FillRect(Rect(1, 0, 4, 2));
    const TColor face = ColorToRGB(clBtnFace), light = ColorToRGB(clBtnHighlight);
    EXPECT_EQ(b->PixelColor(1, 0), light);
    EXPECT_EQ(b->PixelColor(2, 0), face);
    EXPECT_EQ(b->PixelColor(1, 1), face);
    EXPECT_EQ(b->PixelColor(0, 0), clWhite);
    // The same colour pair gives equal results on repeated calls.
    EXPECT_EQ(AllocPatternBitmap(clBtnFace, clBtnHighlight), AllocPatternBitmap(clBtnFace, clBtnHighlight));
}

TEST(Canvas, MonochromeSurfaceDrawsOnlyBlackAndWhite) {
    TBitmap b;
    b.SetMonochrome(true);
    b.SetSize(3, 1);
    b.Canvas()->Brush()->SetColor(clYellow);
    // On a monochrome surface the yellow fill comes out white and the navy fill black; (2, 0) was
    // never filled and stays white.
    b.Canvas()->FillRect(Rect(0, 0, 1, 1));
    b.Canvas()->Brush()->SetColor(clNavy);
    b.Canvas()->FillRect(Rect(1, 0, 2, 1));
    EXPECT_EQ(b.PixelColor(0, 0), clWhite);
    EXPECT_EQ(b.PixelColor(1, 0), clBlack);
    EXPECT_EQ(b.PixelColor(2, 0), clWhite);
}

// The text's ink: the columns and rows holding pixels other than the background.
TRect Ink(TBitmap& b, TColor background) {
    // The rectangle starts inverted, so any pixel found pulls Left and Top in and pushes Right and
    // Bottom out; with no ink, Right stays below Left, which the tests check.
    TRect r{b.Width(), b.Height(), -1, -1};
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.PixelColor(x, y) != background) {
                r.Left = std::min(r.Left, x);
                r.Top = std::min(r.Top, y);
                r.Right = std::max(r.Right, x + 1);
                r.Bottom = std::max(r.Bottom, y + 1);
            }
    return r;
}

TEST(DrawText, CalcRectMeasuresWithoutThePrefixCharacter) {
    TBitmap b;
    b.SetSize(200, 40);
    TCanvas& c = *b.Canvas();
    // An empty rectangle at (10, 5): DT_CALCRECT keeps the top-left corner and sets the size.
    TRect r = Rect(10, 5, 10, 5);
    // The '&' marks the next letter and is not measured, so the size equals that of the caption
    // without it.
    const int h = c.DrawText("确定(&O)", r, DT_CALCRECT);
    EXPECT_EQ(r.Left, 10);
    EXPECT_EQ(r.Top, 5);
    EXPECT_EQ(r.Width(), c.TextWidth("确定(O)"));
    EXPECT_EQ(r.Height(), c.TextHeight("确定(O)"));
    EXPECT_EQ(h, r.Height());
    TRect noPrefix = Rect(0, 0, 0, 0);
    // With DT_NOPREFIX the ampersand is measured as an ordinary character.
    c.DrawText("a&b", noPrefix, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(noPrefix.Width(), c.TextWidth("a&b"));
    TRect tabs = Rect(0, 0, 0, 0);
    c.DrawText("a\tb", tabs, DT_CALCRECT | DT_EXPANDTABS);
    // An expanded tab is wider than one space.
    EXPECT_GT(tabs.Width(), c.TextWidth("ab") + c.TextWidth(" "));
}

TEST(DrawText, AlignmentAndVerticalCentrePlaceTheInk) {
    struct Case {
        unsigned format;
        const char* where;
    } cases[] = {{DT_LEFT | DT_SINGLELINE, "left"},
                 {DT_CENTER | DT_SINGLELINE | DT_VCENTER, "centre"},
                 {DT_RIGHT | DT_SINGLELINE | DT_BOTTOM, "right"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.where);
        auto b = Filled(120, 40, clWhite);
        TCanvas& c = *b->Canvas();
        // A clear brush paints no background, so only glyph pixels differ from white and Ink finds
        // exactly the text.
        c.Brush()->SetStyle(bsClear);
        TRect r = Rect(0, 0, 120, 40);
        c.DrawText("MMMM", r, k.format);
        const TRect ink = Ink(*b, clWhite);
        const int w = c.TextWidth("MMMM"), h = c.TextHeight("MMMM");
        ASSERT_GT(ink.Right, ink.Left);
        if (k.format & DT_CENTER) {
            // The centre of the ink may lie 2 pixels from the rectangle's horizontal centre and 3
            // from its vertical centre.
            EXPECT_NEAR((ink.Left + ink.Right) / 2.0, 60, 2);
            EXPECT_NEAR((ink.Top + ink.Bottom) / 2.0, 20, 3);
        } else if (k.format & DT_RIGHT) {
            // Against the right and bottom edges, the ink starts no earlier than a text cell
            // placed at (120 - w, 40 - h).
            EXPECT_GE(ink.Left, 120 - w);
            EXPECT_GE(ink.Top, 40 - h);
        } else {
            // At the origin the ink ends within the text cell, with one extra pixel allowed on the
            // right.
            EXPECT_LE(ink.Right, w + 1);
            EXPECT_LE(ink.Bottom, h);
        }
    }
}

TEST(DrawText, AcceleratorIsUnderlinedAndNoPrefixShowsTheAmpersand) {
    auto plain = Filled(80, 30, clWhite);
    auto marked = Filled(80, 30, clWhite);
    TRect r1 = Rect(0, 0, 80, 30), r2 = Rect(0, 0, 80, 30);
    plain->Canvas()->DrawText("OK", r1, DT_SINGLELINE);
    marked->Canvas()->DrawText("&OK", r2, DT_SINGLELINE);
    const TRect a = Ink(*plain, clWhite), b = Ink(*marked, clWhite);
    EXPECT_EQ(a.Left, b.Left);  // the '&' takes no room
    EXPECT_GT(b.Bottom, a.Bottom);  // the underline lies below the letters
    auto shown = Filled(80, 30, clWhite);
    TRect r3 = Rect(0, 0, 80, 30);
    shown->Canvas()->DrawText("&OK", r3, DT_SINGLELINE | DT_NOPREFIX);
    // Drawn as a character, the ampersand pushes the ink further right than the plain caption.
    EXPECT_GT(Ink(*shown, clWhite).Right, a.Right);
}

}  // namespace
