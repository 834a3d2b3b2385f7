// TBitmap: .bmp files of every depth, bad files, the monochrome conversions,
// transparency and change notification; TImageList with masks.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ImageList.h"

using namespace gui;

namespace {

// Pixels flattens the bitmap row by row, top row first, so two bitmaps compare as one vector; a
// 2x1 bitmap gives {left, right}.
std::vector<TColor> Pixels(TBitmap& b) {
    std::vector<TColor> out;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) out.push_back(b.PixelColor(x, y));
    return out;
}

// testing::TempDir() supplies the directory; with an empty name the path is the directory itself,
// which the error test uses to check that a directory is refused.
std::string TempPath(const std::string& name) { return testing::TempDir() + "/" + name; }

// The stream truncates any earlier file and writes the bytes raw, so an empty vector leaves an
// empty file on disk for the "empty" case.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each pixel format is saved to a file and loaded back, and the loaded copy must keep the format,
// the size and every pixel colour.
TEST(BitmapFiles, EveryDepthRoundTripsThroughAFile) {
    struct Case {
        TPixelFormat format;
        std::vector<TColor> colours;
    } cases[] = {
        {pf1bit, {clBlack, clWhite}},
        {pf4bit, {clRed, clLime, clBlue, clWhite, clOlive}},
        {pf8bit, {RGB(221, 215, 197), RGB(255, 0, 255), RGB(1, 2, 3), clWhite}},
        {pf24bit, {RGB(153, 153, 153), RGB(10, 20, 30), RGB(255, 254, 253)}},
        {pf32bit, {RGB(0, 109, 219), RGB(7, 8, 9)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        TBitmap b;
        b.SetSize(7, 3);  // odd width: rows are padded
        // Colours run diagonally by (x + y) modulo the case's colour count, so every listed colour
        // appears; for pf4bit with five colours, pixel (6, 2) takes index 8 % 5 = 3, white.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x)
                b.Canvas()->SetPixel(x, y, c.colours[static_cast<std::size_t>(x + y) % c.colours.size()]);
        // Pixels(b) is read after this conversion, so the final comparison checks the file round
        // trip and not the conversion's own colour fidelity.
        b.SetPixelFormat(c.format);
        const std::string path = TempPath("depth.bmp");
        b.SaveToFile(path);
        TBitmap back;
        back.LoadFromFile(path);
        EXPECT_EQ(back.PixelFormat(), c.format);
        EXPECT_EQ(back.Width(), 7);
        EXPECT_EQ(back.Height(), 3);
        EXPECT_EQ(Pixels(back), Pixels(b));
        // Only the 1-bit format reads back as monochrome.
        EXPECT_EQ(back.Monochrome(), c.format == pf1bit);
        if (c.format == pf4bit || c.format == pf8bit) {
            // For palette depths the loaded palette holds one entry per distinct colour drawn:
            // five for pf4bit, four for pf8bit.
            EXPECT_EQ(back.Palette().size(), c.colours.size());
        }
        std::remove(path.c_str());
    }
}

TEST(BitmapFiles, SixteenBitFieldsAndTopDownRowsAreRead) {
    // A 2 x 2 top-down 16-bit image with 5-6-5 masks: red, green / blue, white.
    std::vector<std::uint8_t> f = {'B', 'M', 0,    0,    0, 0, 0,    0,    0,    0,    66,   0,    0,    0,    40,
                                   0,   0,   0,    2,    0, 0, 0,    0xFE, 0xFF, 0xFF, 0xFF, 1,    0,    16,   0,
                                   3,   0,   0,    0,    8, 0, 0,    0,    0,    0,    0,    0,    0,    0,    0,
                                   0,   0,   0,    0,    0, 0, 0,    0,    0,    0x00, 0xF8, 0,    0,    0xE0, 0x07,
                                   0,   0,   0x1F, 0x00, 0, 0, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF};
    TBitmap b;
    b.LoadFromBytes(f.data(), f.size(), "fields.bmp");
    EXPECT_EQ(b.PixelFormat(), pf16bit);
    // Pixels lists the top row first, so this order matches the description above however the file
    // stores its rows.
    EXPECT_EQ(Pixels(b), (std::vector<TColor>{clRed, clLime, clBlue, clWhite}));

    // A mask that is not one run of bits is refused.
    f[55] = 0xA8;  // red 0xA800
    // A fresh bitmap, so the refusal is checked without the state left by the first load.
    TBitmap scattered;
    EXPECT_THROW(scattered.LoadFromBytes(f.data(), f.size(), "fields.bmp"), EInvalidGraphic);
}

// Every malformed input must raise EInvalidGraphic whose message contains the file path, and must
// leave the bitmap empty.
TEST(BitmapFiles, CorruptOrTruncatedFilesRaiseAnErrorNamingTheFile) {
    TBitmap good;
    good.SetSize(5, 4);
    good.SetPixelFormat(pf8bit);
    // A valid 5x4 8-bit file; each case below damages a copy of it.
    const std::vector<std::uint8_t> bytes = good.SaveToBytes();
    // corrupt copies the valid bytes and overwrites a single byte, so each case has exactly one
    // fault and the rest of the file stays well formed.
    auto corrupt = [&](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> b = bytes;
        b[at] = value;
        return b;
    };
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"truncated pixels", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 3)},
        {"truncated header", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 20)},
        {"truncated palette", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 56)},
        {"just the magic", {'B', 'M'}},
        {"bad header size", corrupt(14, 7)},
        {"bad depth", corrupt(28, 7)},
        {"run-length", corrupt(30, 1)},
        {"offset past the end", corrupt(11, 0x7F)},
        {"huge width", corrupt(21, 0x7F)},
        {"empty", {}},
    };
    for (const auto& [what, data] : cases) {
        SCOPED_TRACE(what);
        const std::string path = TempPath("bad-skin.bmp");
        WriteFile(path, data);
        TBitmap b;
        // An exception of any other type escapes the catch and fails the test; a load that throws
        // nothing is reported by ADD_FAILURE.
        try {
            b.LoadFromFile(path);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        // Even after a failed load the bitmap is empty, so no partly read image is left behind.
        EXPECT_TRUE(b.Empty());
        std::remove(path.c_str());
    }
    TBitmap b;
    // A missing file is an open error, distinct from the EInvalidGraphic raised for bad contents.
    EXPECT_THROW(b.LoadFromFile(TempPath("no-such-file.bmp")), core::EFOpenError);
    // A directory is refused by the platform's error, not a stream library's.
    EXPECT_THROW(b.LoadFromFile(TempPath("")), core::EFOpenError);
    // An unknown resource name raises EResNotFound rather than an open or graphic error.
    EXPECT_THROW(b.LoadFromResourceName("NO_SUCH_BITMAP"), core::EResNotFound);
}

// The bitmap must be written and read at the stream's current position, not from its start.
TEST(BitmapFiles, StreamPersistenceWritesAndReadsAtTheStreamPosition) {
    TBitmap source;
    source.SetSize(3, 2);
    source.Canvas()->SetPixel(0, 0, clRed);
    source.Canvas()->SetPixel(2, 1, clBlue);

    core::TMemoryStream stream;
    const char prefix[] = "head";
    // Four prefix bytes put the bitmap at offset 4, so a reader that seeked to zero on its own
    // would meet the prefix instead of the bitmap.
    stream.WriteBuffer(prefix, 4);
    static_cast<core::IStreamPersist&>(source).SaveToStream(stream);
    // ASSERT stops the test here if nothing was written, since the reads below would then mean
    // nothing.
    ASSERT_GT(stream.Size(), 4);

    // The position is set just past the prefix; LoadFromStream has to start reading from here.
    stream.Seek(4, core::soFromBeginning);
    TBitmap copy;
    static_cast<core::IStreamPersist&>(copy).LoadFromStream(stream);
    EXPECT_EQ(copy.Width(), 3);
    EXPECT_EQ(copy.Height(), 2);
    EXPECT_EQ(Pixels(copy), Pixels(source));

    // What is left of a stream that holds no bitmap is refused, not guessed at.
    stream.Seek(0, core::soFromBeginning);
    TBitmap refused;
    // The base exception type is expected, so any platform exception class satisfies the check.
    EXPECT_THROW(static_cast<core::IStreamPersist&>(refused).LoadFromStream(stream), core::Exception);
}

TEST(BitmapFiles, BitmapResourcesAreFoundByName) {
    TBitmap b;
    // The resource must be linked into the test binary; the controls test loads the same name as a
    // 4x2 picture.
    b.LoadFromResourceName("test_checker");
    EXPECT_FALSE(b.Empty());
}

// Going to monochrome, pixels of the brush colour become white and all others black; going back,
// black takes the font colour and white the brush colour.
TEST(Bitmap, MonochromeConversionsUseTheCanvasColours) {
    TBitmap b;
    b.SetSize(3, 1);
    b.Canvas()->SetPixel(0, 0, clRed);
    b.Canvas()->SetPixel(1, 0, clBlue);
    b.Canvas()->SetPixel(2, 0, clRed);
    b.Canvas()->Brush()->SetColor(clRed);  // the colour that becomes white
    b.SetMonochrome(true);
    EXPECT_EQ(b.PixelFormat(), pf1bit);
    // With a red brush, the row red, blue, red becomes white, black, white.
    EXPECT_EQ(Pixels(b), (std::vector<TColor>{clWhite, clBlack, clWhite}));
    b.Canvas()->Font()->SetColor(clMaroon);  // black becomes the text colour
    b.Canvas()->Brush()->SetColor(clLime);  // white the background colour
    b.SetMonochrome(false);
    // The font is maroon and the brush lime, so white, black, white comes back as lime, maroon,
    // lime.
    EXPECT_EQ(Pixels(b), (std::vector<TColor>{clLime, clMaroon, clLime}));
    // By default a round trip is lossless for black and white.
    TBitmap d;
    d.SetSize(2, 1);
    d.Canvas()->SetPixel(0, 0, clBlack);
    // With the canvas's default colours, black and white survive the trip to 1 bit and back; pixel
    // (1, 0) was never set and is white from SetSize.
    d.SetMonochrome(true);
    d.SetMonochrome(false);
    EXPECT_EQ(Pixels(d), (std::vector<TColor>{clBlack, clWhite}));
}

// OnChange fires once per SetSize and once per SetPixel, always with the bitmap as sender: 1 after
// sizing, 3 after the two pixels.
TEST(Bitmap, SizeTransparencyHandlesAndChangeEvents) {
    TBitmap b;
    int changes = 0;
    b.OnChange = [&](core::TObject* sender) {
        EXPECT_EQ(sender, &b);
        ++changes;
    };
    EXPECT_TRUE(b.Empty());
    // A new empty bitmap has no transparent colour of its own and reports clDefault.
    EXPECT_EQ(b.TransparentColor(), clDefault);
    b.SetSize(3, 2);
    EXPECT_EQ(changes, 1);
    b.Canvas()->SetPixel(0, 1, clTeal);
    b.Canvas()->SetPixel(2, 0, clNavy);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(b.TransparentMode(), tmAuto);
    EXPECT_EQ(b.TransparentColor(), clTeal);  // the bottom-left pixel
    // Setting a colour switches the mode to tmFixed; returning to tmAuto derives the colour from
    // the bottom-left pixel again.
    b.SetTransparentColor(clFuchsia);
    EXPECT_EQ(b.TransparentMode(), tmFixed);
    EXPECT_EQ(b.TransparentColor(), clFuchsia);
    b.SetTransparentMode(tmAuto);
    EXPECT_EQ(b.TransparentColor(), clTeal);
    // Resizing keeps what still fits; new pixels are white.
    b.SetWidth(2);
    b.SetHeight(3);
    EXPECT_EQ(Pixels(b), (std::vector<TColor>{clWhite, clWhite, clTeal, clWhite, clWhite, clWhite}));
    EXPECT_TRUE(b.HandleAllocated());
    // Dormant releases the handle but keeps the pixels, as the PixelColor read just after it
    // shows.
    b.Dormant();
    EXPECT_FALSE(b.HandleAllocated());
    EXPECT_EQ(b.PixelColor(0, 1), clTeal);
    // After the switch to bmDDB the format reads pfDevice, although pf8bit was set just before.
    b.SetPixelFormat(pf8bit);
    b.SetHandleType(bmDDB);
    EXPECT_EQ(b.PixelFormat(), pfDevice);
    EXPECT_EQ(b.HandleType(), bmDDB);
    // copy is made transparent first so the check below shows that Assign takes pixels and handle
    // type but resets Transparent.
    TBitmap copy;
    copy.SetTransparent(true);
    copy.Assign(&b);
    EXPECT_EQ(Pixels(copy), Pixels(b));
    EXPECT_EQ(copy.HandleType(), bmDDB);
    EXPECT_FALSE(copy.Transparent());
}

TEST(Bitmap, DrawLeavesOutTheTransparentColourOfATransparentBitmap) {
    TBitmap glyph;
    glyph.SetSize(2, 1);
    glyph.Canvas()->SetPixel(0, 0, clBlue);
    glyph.Canvas()->SetPixel(1, 0, clFuchsia);
    glyph.SetTransparentColor(clFuchsia);
    TBitmap target;
    target.SetSize(4, 1);
    target.Canvas()->Brush()->SetColor(clRed);
    target.Canvas()->FillRect(Rect(0, 0, 4, 1));
    // The first draw at x = 0 happens while Transparent is false and copies both pixels, fuchsia
    // included; the second, at x = 2, skips fuchsia, so red stays at (3, 0).
    target.Canvas()->Draw(0, 0, glyph);
    glyph.SetTransparent(true);
    target.Canvas()->Draw(2, 0, glyph);
    EXPECT_EQ(Pixels(target), (std::vector<TColor>{clBlue, clFuchsia, clBlue, clRed}));
    // Stretched over four pixels, each glyph pixel covers two: blue is written to 0 and 1, and the
    // fuchsia half is left out, so 2 keeps blue and 3 keeps red.
    target.Canvas()->StretchDraw(Rect(0, 0, 4, 1), glyph);
    EXPECT_EQ(Pixels(target), (std::vector<TColor>{clBlue, clBlue, clBlue, clRed}));
}

TEST(ImageList, MasksByColourAndDrawsTransparentOrOnABackground) {
    TImageList list(2, 1);
    TBitmap strip;
    strip.SetSize(4, 1);
    strip.Canvas()->SetPixel(0, 0, clBlue);
    strip.Canvas()->SetPixel(1, 0, clOlive);
    strip.Canvas()->SetPixel(2, 0, clOlive);
    strip.Canvas()->SetPixel(3, 0, clLime);
    // The 4-pixel strip is cut into 2-pixel images, and the result is the index of the first image
    // added; every olive pixel is masked.
    EXPECT_EQ(list.AddMasked(strip, clOlive), 0);  // two images of two pixels
    EXPECT_EQ(list.Count(), 2);
    // IsMasked takes image, x, y: image 0 is blue then olive, so only its x = 1 is masked, and
    // image 1 begins with olive.
    EXPECT_FALSE(list.IsMasked(0, 0, 0));
    EXPECT_TRUE(list.IsMasked(0, 1, 0));
    EXPECT_TRUE(list.IsMasked(1, 0, 0));
    // A null image and mask still take a slot, index 2, which ReplaceMasked fills below.
    EXPECT_EQ(list.Add(nullptr, nullptr), 2);
    // clDefault: the image's bottom-left pixel.
    TBitmap one;
    one.SetSize(2, 1);
    one.Canvas()->SetPixel(0, 0, clNavy);
    one.Canvas()->SetPixel(1, 0, clYellow);
    // In a one-row image the bottom-left pixel is (0, 0), navy, so navy is masked and yellow is
    // kept.
    list.ReplaceMasked(2, one, clDefault);
    EXPECT_TRUE(list.IsMasked(2, 0, 0));
    EXPECT_FALSE(list.IsMasked(2, 1, 0));
    // Only indices 0 to 2 exist, so replacing index 3 throws.
    EXPECT_THROW(list.ReplaceMasked(3, one, clDefault), core::EInvalidOperation);

    TBitmap target;
    target.SetSize(4, 1);
    target.Canvas()->Brush()->SetColor(clRed);
    target.Canvas()->FillRect(Rect(0, 0, 4, 1));
    // ILD_TRANSPARENT leaves the target under masked pixels alone (red stays at 1); ILD_NORMAL
    // with a background colour paints masked pixels in it (3 becomes button face).
    EXPECT_TRUE(
        ImageList_DrawEx(list.Handle(), 0, target.Canvas()->Handle(), 0, 0, 0, 0, clNone, clNone, ILD_TRANSPARENT));
    EXPECT_TRUE(ImageList_DrawEx(list.Handle(), 0, target.Canvas()->Handle(), 2, 0, 0, 0, ColorToRGB(clBtnFace), clNone,
                                 ILD_NORMAL));
    EXPECT_EQ(Pixels(target), (std::vector<TColor>{clBlue, clRed, clBlue, ColorToRGB(clBtnFace)}));
    // With CLR_NONE, the masked navy pixel of image 2 keeps the blue left at (0, 0) by the first
    // draw, and yellow is drawn at (1, 0).
    EXPECT_TRUE(
        ImageList_DrawEx(list.Handle(), 2, target.Canvas()->Handle(), 0, 0, 0, 0, CLR_NONE, clNone, ILD_NORMAL));
    EXPECT_EQ(target.PixelColor(0, 0), clBlue);
    EXPECT_EQ(target.PixelColor(1, 0), clYellow);
    // Index 9 is out of range, so the draw reports failure.
    EXPECT_FALSE(
        ImageList_DrawEx(list.Handle(), 9, target.Canvas()->Handle(), 0, 0, 0, 0, CLR_NONE, clNone, ILD_NORMAL));
}

}  // namespace
