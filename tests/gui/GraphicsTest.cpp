// Fonts, colours, named resources and the canvas.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QRawFont>

#include "platform/core/Exceptions.h"
#include "platform/gui/Bridge.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Colors.h"
#include "platform/gui/Font.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Resources.h"

using namespace gui;

namespace {

// For each of four face names, the resolved family must be a Song or Ming face, and it must cover
// every character of the texts below.
TEST(Fonts, ChineseFaceNamesResolveToAnInstalledFaceThatCoversTheUserInterface) {
    // Every text the password window and its messages show.
    const char* texts[] = {"更改sa密码",
                           "旧sa密码：",
                           "新sa密码：",
                           "确定(&O)",
                           "关闭(&C)",
                           "(不需要输入)",
                           "更改sa密码成功。",
                           "更改sa密码失败。",
                           "还原(&R)",
                           "移动(&M)",
                           "大小(&S)",
                           "最小化(&N)",
                           "最大化(&X)",
                           "向下还原",
                           "帮助",
                           "确定",
                           "取消",
                           "是",
                           "否"};
    for (const char* name : {"宋体", "SimSun", "新宋体", "NSimSun"}) {
        SCOPED_TRACE(name);
        TFont font;
        font.SetName(name);
        // A negative height gives the character height in pixels, so the resolved size must be 12,
        // as checked at the end of the loop.
        font.SetHeight(-12);
        const QFont qfont = ToQFont(font);
        const QString family = QFontInfo(qfont).family();
        EXPECT_TRUE(family.startsWith("AR PL UMing") || family.contains("Serif CJK") || family.contains("Song"))
            << family.toStdString() << " is not a Song/Ming face";
        const QRawFont raw = QRawFont::fromFont(qfont);
        ASSERT_TRUE(raw.isValid());
        // Each text is checked code point by code point through UCS-4, so characters outside the
        // basic plane are checked whole.
        for (const char* text : texts)
            for (char32_t ch : ToQString(text).toUcs4())
                EXPECT_TRUE(raw.supportsCharacter(ch))
                    << family.toStdString() << " lacks U+" << std::hex << static_cast<unsigned>(ch) << " of " << text;
        EXPECT_EQ(QFontInfo(qfont).pixelSize(), 12);
    }
}

TEST(Fonts, HeightAndSizeFollowThePlatformsConventions) {
    TFont font;
    EXPECT_EQ(font.Name(), "宋体");
    EXPECT_EQ(font.Height(), -12);
    // The numbers fit 72 points per 96 pixels: 12 px × 72 / 96 = 9 pt, and SetSize(12) gives 12 ×
    // 96 / 72 = 16, stored as -16.
    EXPECT_EQ(font.Size(), 9);
    font.SetSize(12);
    EXPECT_EQ(font.Height(), -16);
    int changes = 0;
    font.OnChange = [&](core::TObject*) { ++changes; };
    font.SetStyle({fsBold, fsUnderline});
    font.SetStyle({fsBold, fsUnderline});
    // Setting an identical style a second time fires no further OnChange.
    EXPECT_EQ(changes, 1);
    const QFont q = ToQFont(font);
    EXPECT_TRUE(q.bold());
    EXPECT_TRUE(q.underline());
    EXPECT_FALSE(q.italic());
    // A positive height is the whole cell: the characters come out smaller.
    font.SetHeight(16);
    // A positive 16 includes the internal leading, so the line and pixel size come out at or below
    // it.
    EXPECT_LE(QFontMetrics(ToQFont(font)).height(), 16);
    EXPECT_LT(ToQFont(font).pixelSize(), 17);
}

TEST(Colors, SystemColoursResolveThroughOnePalette) {
    EXPECT_EQ(clBtnFace, static_cast<TColor>(0x8000000F));
    EXPECT_EQ(clInactiveCaption, static_cast<TColor>(0x80000003));
    EXPECT_EQ(clInactiveCaptionText, static_cast<TColor>(0x80000013));
    EXPECT_EQ(clWindow, static_cast<TColor>(0x80000005));
    // System colours are resolved to RGB through ColorToRGB. Ordinary RGB values pass through
    // unchanged.
    EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ColorToRGB(clWindow), clWhite);
    EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
    EXPECT_EQ(ColorToRGB(0x00006DDB), 0x00006DDB);
    // RGB puts red in the lowest byte: 219 is 0xDB, 109 is 0x6D and blue 0 sits above them, giving
    // 0x00006DDB.
    EXPECT_EQ(RGB(219, 109, 0), 0x00006DDB);
    EXPECT_EQ(ToQColor(0x00006DDB), QColor(219, 109, 0));
    EXPECT_EQ(ToQColor(clGrayText), QColor(0x6D, 0x6D, 0x6D));
    EXPECT_TRUE(IsSystemColor(clHighlight));
    EXPECT_FALSE(IsSystemColor(clWhite));
    // clNone does not count as a system colour.
    EXPECT_FALSE(IsSystemColor(clNone));
}

TEST(Resources, FoundByNameWithoutRegardToCaseElseEResNotFound) {
    const ResourceBytes* bytes = FindResource("TEST_CHECKER", RT_BITMAP);
    ASSERT_NE(bytes, nullptr);
    // The data start with the bytes B and M, the bitmap file signature.
    EXPECT_EQ(bytes->data[0], 'B');
    EXPECT_EQ(bytes->data[1], 'M');
    // The lookup is keyed by type as well as name, so the same name under RT_ICON finds nothing.
    EXPECT_EQ(FindResource("Test_Checker", RT_ICON), nullptr);  // another type
    try {
        LoadResource("Caption_Close", RT_BITMAP);
        FAIL() << "no exception";
    } catch (const core::EResNotFound& e) {
        // The message names the resource exactly as it was asked for.
        EXPECT_STREQ(e.what(), "Resource Caption_Close not found");
    }
    TPicture picture;
    EXPECT_THROW(picture.LoadFromResourceName("missing"), core::EResNotFound);
    // A lowercase name finds the same bitmap, 4 by 2 pixels.
    picture.LoadFromResourceName("test_checker");
    EXPECT_EQ(picture.Width(), 4);
    EXPECT_EQ(picture.Height(), 2);
    EXPECT_EQ(picture.TransparentColor(), RGB(255, 0, 255));
    TIcon icon;
    icon.LoadFromResourceName("testicon");
    EXPECT_EQ(icon.Width(), 4);
    const std::uint8_t garbage[] = {1, 2, 3};
    // Three bytes are not any image format, so the load raises EInvalidGraphic.
    EXPECT_THROW(picture.LoadFromBytes(garbage, sizeof garbage), EInvalidGraphic);
}

TEST(Canvas, DrawsWithPenBrushAndFontOnItsSurface) {
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    TCanvas canvas;
    // The origin {5, 5} shifts every canvas coordinate, so canvas (0, 0) is image (5, 5).
    canvas.Attach(&image, {5, 5});
    canvas.Brush()->SetColor(clRed);
    // Right and bottom are exclusive: canvas x 0..3, y 0..2 maps to image x 5..8, y 5..7. So (8,
    // 7) is red and (9, 8) stays white.
    canvas.FillRect(Rect(0, 0, 4, 3));
    canvas.Pen()->SetColor(clBlue);
    canvas.Brush()->SetStyle(bsClear);
    // The outline spans canvas 10..14 by 0..4, which is image x 15..19, y 5..9. Under bsClear its
    // inside at (17, 7) stays white.
    canvas.Rectangle(10, 0, 15, 5);
    canvas.MoveTo(0, 10);
    // The end point is not drawn: canvas x 0..4 on row 10 becomes image x 5..9 on row 15.
    canvas.LineTo(5, 10);
    // Drawing reaches the image only after Flush.
    canvas.Flush();
    EXPECT_EQ(image.pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(8, 7), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(9, 8), QColor(255, 255, 255));  // Right/Bottom exclusive
    EXPECT_EQ(image.pixelColor(15, 5), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(19, 9), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(17, 7), QColor(255, 255, 255));  // bsClear: not filled
    EXPECT_EQ(image.pixelColor(9, 15), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(10, 15), QColor(255, 255, 255));  // the end point is left out
    EXPECT_EQ(canvas.Pixel(0, 0), clRed);
    // Canvas (1, 1) is image (6, 6).
    canvas.SetPixel(1, 1, clLime);
    EXPECT_EQ(image.pixelColor(6, 6), QColor(0, 255, 0));

    // Text: measured by the font, drawn in the font's colour, clipped.
    canvas.Font()->SetColor(clBlack);
    const TSize extent = canvas.TextExtent("更改");
    EXPECT_EQ(extent.cx, 24);
    // Two characters of 12 pixels each give an extent of 24 by 12.
    EXPECT_EQ(extent.cy, 12);
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(clYellow);
    // Text at canvas (0, 12) lands at image (5, 17). The loop below scans that 24 by 12 box, image
    // x 5..28 and y 17..28.
    canvas.TextOut(0, 12, "更改");
    canvas.Flush();
    int dark = 0;
    for (int y = 17; y < 29; ++y)
        for (int x = 5; x < 29; ++x)
            if (qGray(image.pixel(x, y)) < 128) ++dark;
    EXPECT_GT(dark, 10);
    // The box's last pixel shows the yellow brush background, which has no blue.
    EXPECT_EQ(image.pixelColor(5 + 23, 17 + 11).blue(), 0);  // background filled with the brush
    TRect calc = Rect(0, 0, 100, 0);
    // DT_CALCRECT measures without drawing and returns the height, 12. The ampersand is not drawn,
    // so the width equals that of the text without it.
    EXPECT_EQ(canvas.DrawText("确定(&O)", calc, DT_CALCRECT | DT_SINGLELINE), 12);
    EXPECT_EQ(calc.Right, canvas.TextWidth("确定(O)"));
    canvas.Detach();
    EXPECT_FALSE(canvas.HandleAllocated());
}

}  // namespace
