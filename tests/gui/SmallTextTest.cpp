// Small Chinese text is drawn crisp: at the user interface's 12 pixels
// every stroke pixel has the text's own colour (no pale grey edges), so
// white caption text on the orange bar and black labels on the button face
// keep their full contrast. Larger text stays smoothed.
#include <gtest/gtest.h>

#include <QImage>

#include <set>

#include "platform/gui/Bridge.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Colors.h"
#include "platform/gui/Font.h"

using namespace gui;

namespace {

struct TextCase {
    const char* what;
    const char* face;
    int height;  // the platform's negative character height
    TColor text;
    TColor background;
    const char* sample;
    bool crisp;
};

//! Draws the sample and returns the image (text at 2,2 on the background).
QImage Draw(const TextCase& c) {
    TCanvas probe;
    probe.Font()->SetName(c.face);
    probe.Font()->SetHeight(c.height);
    const TSize extent = probe.TextExtent(c.sample);
    QImage image(extent.cx + 4, extent.cy + 4, QImage::Format_RGB32);
    image.fill(ToQColor(c.background));
    TCanvas canvas;
    canvas.Attach(&image, {});
    canvas.Font()->SetName(c.face);
    canvas.Font()->SetHeight(c.height);
    canvas.Font()->SetColor(c.text);
    canvas.Brush()->SetStyle(bsClear);
    canvas.TextOut(2, 2, c.sample);
    canvas.Detach();
    return image;
}

TEST(SmallText, StrokesTakeTheTextColourAtUserInterfaceSizes) {
    const TColor captionOrange = RGB(219, 109, 0);
    const TextCase cases[] = {
        {"caption", "宋体", -12, clWhite, captionOrange, "更改sa密码", true},
        {"label", "宋体", -12, clWindowText, clBtnFace, "旧sa密码：", true},
        {"button", "宋体", -12, clWindowText, clBtnFace, "确定(O)", true},
        {"message", "宋体", -12, clWindowText, clWhite, "更改sa密码成功。", true},
        {"hei face", "黑体", -12, clWindowText, clBtnFace, "新sa密码：", true},
        {"largest crisp", "宋体", -kLargestCrispPixelSize, clWindowText, clWhite, "更改sa密码", true},
        {"large text", "宋体", -24, clWindowText, clWhite, "更改sa密码", false},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = Draw(c);
        const QRgb text = ToQColor(c.text).rgb(), background = ToQColor(c.background).rgb();
        int textPixels = 0;
        std::set<QRgb> between;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y) | 0xFF000000u;
                if (p == text)
                    ++textPixels;
                else if (p != background)
                    between.insert(p);
            }
        if (c.crisp) {
            // Six to eight characters of a dozen strokes each.
            EXPECT_GT(textPixels, 60) << "few pixels reach the text colour";
            EXPECT_TRUE(between.empty()) << between.size() << " colours between text and background, e.g. #" << std::hex
                                         << (*between.begin() & 0xFFFFFF);
        } else {
            EXPECT_GT(between.size(), 3u) << "large text is not smoothed";
        }
    }
}

}  // namespace
