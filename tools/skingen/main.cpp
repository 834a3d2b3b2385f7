// skingen: draws the program's skin bitmaps, pixel by pixel, with the
// platform's own TBitmap, and writes them as .bmp files.
//
// Each bitmap is a strip of five frames (normal, pressed, disabled, hot,
// spare); the top-left pixel of a frame is its transparent colour, so every
// pixel of a design that should show the background is painted in it and
// no other pixel may use it. Frame corners of 8 x 8 are drawn unscaled and
// the middle is stretched, so the rims are uniform along their length and
// the faces change colour only from top to bottom.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gui/Canvas.h"
#include "platform/gui/Colors.h"
#include "platform/gui/Graphics.h"

using gui::RGB;
using gui::TColor;

namespace {

// Describes one output bitmap. frameWidth is the width of a single frame, and Render makes the
// bitmap five of them wide. drawFrame paints the frame with the given index starting at column x0.
// format is applied only after all drawing is done.
struct Skin {
    std::string name;
    int frameWidth;
    int height;
    gui::TPixelFormat format;
    std::function<void(gui::TCanvas&, int frame, int x0)> drawFrame;
};

// Blends each channel linearly from a (t = 0) to b (t = 1) and rounds it. For example, black and
// white at t = 0.5 give 127.5 per channel, which rounds to 128.
TColor Mix(TColor a, TColor b, double t) {
    auto ch = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return RGB(ch(gui::GetRValue(a), gui::GetRValue(b)), ch(gui::GetGValue(a), gui::GetGValue(b)),
               ch(gui::GetBValue(a), gui::GetBValue(b)));
}

// --- caption buttons: a ring with a symbol, 20 x 20, on a grey key -----------

constexpr TColor kCaptionKey = RGB(153, 153, 153);

// The symbol's pixels in a 20 x 20 frame.
using Symbol = std::function<bool(int x, int y)>;

// Draws two diagonals inside the box 6..13. The main one has x == y and the other has x + y == 19,
// running from (6,13) to (13,6). Each is 3 pixels thick (|offset| <= 1), but at columns 6 and 13
// the tolerance drops to 0, so the ends taper to one pixel.
bool CloseSymbol(int x, int y) {
    if (x < 6 || x > 13 || y < 6 || y > 13) return false;
    return std::abs(x - y) <= 1 - (x == 6 || x == 13 ? 1 : 0) ||
        std::abs(x + y - 19) <= 1 - (x == 6 || x == 13 ? 1 : 0);
}
// A bar two rows high at rows 12 and 13, spanning columns 6..13.
bool MinSymbol(int x, int y) { return x >= 6 && x <= 13 && (y == 12 || y == 13); }
// The outline of the box 6..13, with its top edge two rows thick (rows 6 and 7).
bool MaxSymbol(int x, int y) {
    if (x < 6 || x > 13 || y < 6 || y > 13) return false;
    return y <= 7 || y == 13 || x == 6 || x == 13;
}
// Two outlined boxes, each with a two-row top edge. The back box (8..14, 5..11) is drawn only
// outside the front box's area (5..11, 8..14), so the front box hides the overlap.
bool RestoreSymbol(int x, int y) {
    auto box = [x, y](int l, int t, int r, int b) {
        return x >= l && x <= r && y >= t && y <= b && (y <= t + 1 || y == b || x == l || x == r);
    };
    const bool front = x >= 5 && x <= 11 && y >= 8 && y <= 14;
    return box(5, 8, 11, 14) || (!front && box(8, 5, 14, 11));
}
// A pattern 6 pixels wide and 8 rows high in which '#' marks a symbol pixel. The offsets place it
// at columns 7..12 and rows 5..12.
bool HelpSymbol(int x, int y) {
    static const char* rows[] = {
        ".####.", "##..##", "....##", "...##.", "..##..", "..##..", "......", "..##..",
    };
    const int cx = x - 7, cy = y - 5;
    if (cx < 0 || cx >= 6 || cy < 0 || cy >= 8) return false;
    return rows[cy][cx] == '#';
}

// A ring 2 pixels wide just inside the 20 x 20 frame.
bool Ring(int x, int y) {
    // Measures from each pixel's centre to the frame's centre at (10,10). For example, pixel
    // (0,10) is about 9.51 away and falls in the ring, while the centre pixel is about 0.71 away
    // and does not.
    const double dx = x + 0.5 - 10.0, dy = y + 0.5 - 10.0;
    const double d = std::sqrt(dx * dx + dy * dy);
    return d <= 9.6 && d > 7.6;
}

// Frames 0 (normal) and 4 are white; 1, 2 and 3 use cyan, pale cyan and light cyan. Frame 4 draws
// the ring only. The symbol is tested after the ring, so it wins where the two overlap.
void DrawCaptionFrame(gui::TCanvas& c, int frame, int x0, const Symbol& symbol) {
    const TColor white = RGB(255, 255, 255);
    const TColor cyan = RGB(0, 214, 255);
    const TColor lightCyan = RGB(150, 235, 255);
    const TColor paleCyan = RGB(200, 240, 250);
    TColor ring = white, mark = white;
    bool drawSymbol = true;
    switch (frame) {
    case 1:
        ring = mark = cyan;
        break;
    case 2:
        ring = mark = paleCyan;
        break;
    case 3:
        ring = mark = lightCyan;
        break;
    case 4:
        drawSymbol = false;
        break;
    default:
        break;
    }
    // Every pixel of the 20 x 20 frame is written, so whatever is neither ring nor symbol gets the
    // key colour.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            TColor p = kCaptionKey;
            if (Ring(x, y)) p = ring;
            if (drawSymbol && symbol(x, y)) p = mark;
            c.SetPixel(x0 + x, y, p);
        }
}

// --- button styles: a rounded rim around a shaded face -------------------------

struct ButtonLook {
    // Painted wherever the signed distance is at most 0, i.e. outside the rounded rectangle.
    TColor key;
    // The first pixel inside the edge (0 < distance <= 1).
    TColor rim;
    TColor faceTop;
    TColor faceBottom;
    // Covers distances 1..3, replacing the outer edge of the face.
    TColor inner = gui::clNone;  // a 2-pixel ring just inside the rim (hot, focus)
    int radius = 4;
    // When set, the face blends top to middle over the upper half and middle to bottom over the
    // lower half.
    TColor faceMiddle = gui::clNone;  // a glass break in the middle of the face
};

// Classifies each pixel by its distance inward from the rounded rectangle's edge and picks key,
// rim, inner ring or face from that distance.
void DrawButtonFrame(gui::TCanvas& c, int x0, int w, int h, const ButtonLook& look) {
    const double r = look.radius;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Distance from the edge of the rounded rectangle (negative outside).
            const double ax = std::abs(x + 0.5 - w / 2.0) - (w / 2.0 - r);
            const double ay = std::abs(y + 0.5 - h / 2.0) - (h / 2.0 - r);
            const double inside = ax > 0 && ay > 0 ? r - std::hypot(ax, ay) : r - std::max(ax, ay);
            TColor p;
            if (inside <= 0)
                p = look.key;
            else if (inside <= 1.0)
                p = look.rim;
            else if (look.inner != gui::clNone && inside <= 3.0)
                p = look.inner;
            else if (look.faceMiddle != gui::clNone) {
                // Dividing by h - 1 makes the top row use exactly faceTop and the bottom row
                // exactly faceBottom.
                const double t = static_cast<double>(y) / (h - 1);
                p = t < 0.5 ? Mix(look.faceTop, look.faceMiddle, t * 2)
                            : Mix(look.faceMiddle, look.faceBottom, (t - 0.5) * 2);
            } else {
                p = Mix(look.faceTop, look.faceBottom, static_cast<double>(y) / (h - 1));
            }
            c.SetPixel(x0 + x, y, p);
        }
}

// The symbol is captured by value in the lambda. Every caption skin is 20 x 20 and 24-bit.
Skin CaptionSkin(const std::string& name, Symbol symbol) {
    return {name, 20, 20, gui::pf24bit,
            [symbol](gui::TCanvas& c, int frame, int x0) { DrawCaptionFrame(c, frame, x0, symbol); }};
}

// looks is indexed by frame number without a check, so it needs five entries: Render draws frames
// 0 to 4.
Skin ButtonSkin(const std::string& name, int fw, int h, gui::TPixelFormat format, std::vector<ButtonLook> looks) {
    return {name, fw, h, format, [looks, fw, h](gui::TCanvas& c, int frame, int x0) {
                DrawButtonFrame(c, x0, fw, h, looks[static_cast<std::size_t>(frame)]);
            }};
}

// Each name becomes the output file name <name>.bmp.
std::vector<Skin> Skins() {
    std::vector<Skin> skins;
    skins.push_back(CaptionSkin("CAPTION_CLOSE", CloseSymbol));
    skins.push_back(CaptionSkin("CAPTION_MAX", MaxSymbol));
    skins.push_back(CaptionSkin("CAPTION_RESTORE", RestoreSymbol));
    skins.push_back(CaptionSkin("CAPTION_MIN", MinSymbol));
    skins.push_back(CaptionSkin("CAPTION_HELP", HelpSymbol));

    // Blue: a light face in a dark blue rim; the disabled frame keys on white.
    const TColor blueKey = RGB(221, 215, 197);
    const TColor blueRim = RGB(0, 60, 116);
    // The third (disabled) look uses white as its key and a grey rim. The last two add an inner
    // ring.
    skins.push_back(ButtonSkin("XP_BLUE", 18, 21, gui::pf24bit,
                               {{blueKey, blueRim, RGB(255, 255, 254), RGB(226, 223, 214)},
                                {blueKey, blueRim, RGB(209, 204, 193), RGB(233, 231, 224)},
                                {RGB(255, 255, 255), RGB(201, 199, 186), RGB(245, 244, 234), RGB(245, 244, 234)},
                                {blueKey, blueRim, RGB(255, 255, 254), RGB(226, 223, 214), RGB(248, 179, 48)},
                                {blueKey, blueRim, RGB(255, 255, 254), RGB(226, 223, 214), RGB(152, 180, 235)}}));
    const TColor oliveKey = RGB(218, 198, 210);
    const TColor olive = RGB(55, 98, 6);
    skins.push_back(ButtonSkin("XP_HOMESTED", 18, 21, gui::pf8bit,
                               {{oliveKey, olive, RGB(253, 252, 240), RGB(222, 226, 196)},
                                {oliveKey, olive, RGB(200, 206, 168), RGB(230, 233, 212)},
                                {oliveKey, RGB(180, 184, 164), RGB(240, 240, 232), RGB(240, 240, 232)},
                                {oliveKey, olive, RGB(253, 252, 240), RGB(222, 226, 196), RGB(230, 152, 60)},
                                {oliveKey, olive, RGB(253, 252, 240), RGB(222, 226, 196), RGB(168, 190, 110)}}));
    const TColor magenta = RGB(255, 0, 255);
    const TColor steel = RGB(96, 100, 118);
    skins.push_back(ButtonSkin("XP_PLATINUM", 18, 21, gui::pf8bit,
                               {{magenta, steel, RGB(255, 255, 255), RGB(214, 216, 226)},
                                {magenta, steel, RGB(190, 192, 204), RGB(226, 228, 236)},
                                {magenta, RGB(176, 178, 186), RGB(238, 238, 242), RGB(238, 238, 242)},
                                {magenta, steel, RGB(255, 255, 255), RGB(214, 216, 226), RGB(250, 196, 70)},
                                {magenta, steel, RGB(255, 255, 255), RGB(214, 216, 226), RGB(160, 170, 210)}}));
    const TColor darkRed = RGB(128, 16, 16);
    skins.push_back(ButtonSkin("XP_DARKRED", 18, 21, gui::pf8bit,
                               {{magenta, darkRed, RGB(255, 240, 236), RGB(232, 196, 188)},
                                {magenta, darkRed, RGB(214, 164, 154), RGB(238, 210, 204)},
                                {magenta, RGB(190, 160, 156), RGB(242, 234, 232), RGB(242, 234, 232)},
                                {magenta, darkRed, RGB(255, 240, 236), RGB(232, 196, 188), RGB(230, 90, 40)},
                                {magenta, darkRed, RGB(255, 240, 236), RGB(232, 196, 188), RGB(196, 96, 96)}}));
    const TColor black = RGB(16, 16, 16);
    skins.push_back(ButtonSkin("XP_DARKBLACK", 55, 22, gui::pf8bit,
                               {{magenta, black, RGB(200, 200, 204), RGB(140, 140, 146)},
                                {magenta, black, RGB(120, 120, 126), RGB(170, 170, 176)},
                                {magenta, RGB(120, 120, 120), RGB(196, 196, 196), RGB(196, 196, 196)},
                                {magenta, black, RGB(200, 200, 204), RGB(140, 140, 146), RGB(240, 160, 40)},
                                {magenta, black, RGB(200, 200, 204), RGB(140, 140, 146), RGB(110, 150, 220)}}));
    // Glass: the face breaks in the middle; pure red is the key.
    const TColor red = RGB(255, 0, 0);
    // Glass looks use a radius of 3 and a three-stop face. Pure red is the key.
    auto glass = [red](TColor rim, TColor top, TColor middle, TColor bottom) {
        ButtonLook l{red, rim, top, bottom};
        l.radius = 3;
        l.faceMiddle = middle;
        return l;
    };
    skins.push_back(ButtonSkin("VISTABUTTON", 18, 21, gui::pf24bit,
                               {glass(RGB(112, 112, 112), RGB(242, 242, 242), RGB(232, 232, 232), RGB(207, 207, 207)),
                                glass(RGB(44, 98, 139), RGB(229, 244, 252), RGB(196, 229, 246), RGB(152, 209, 239)),
                                glass(RGB(173, 178, 181), RGB(244, 244, 244), RGB(244, 244, 244), RGB(244, 244, 244)),
                                glass(RGB(60, 127, 177), RGB(234, 246, 253), RGB(215, 239, 252), RGB(190, 230, 253)),
                                glass(RGB(51, 153, 255), RGB(242, 242, 242), RGB(232, 232, 232), RGB(207, 207, 207))}));
    // Flat: square corners but for the key pixels; white is the key.
    const TColor white = RGB(255, 255, 255);
    // Top and bottom are the same colour, so the face is flat. With radius 2, only the corner
    // pixel falls outside: (0,0) gives inside ≈ -0.12 (key), while (1,0) gives 0.42 (rim).
    auto flat = [white](TColor rim, TColor face, TColor inner = gui::clNone) {
        ButtonLook l{white, rim, face, face, inner};
        l.radius = 2;
        return l;
    };
    skins.push_back(
        ButtonSkin("WIN10BUTTON", 18, 21, gui::pf8bit,
                   {flat(RGB(173, 173, 173), RGB(225, 225, 225)), flat(RGB(0, 84, 153), RGB(204, 228, 247)),
                    flat(RGB(191, 191, 191), RGB(204, 204, 204)), flat(RGB(0, 120, 215), RGB(229, 241, 251)),
                    flat(RGB(0, 120, 215), RGB(225, 225, 225), RGB(0, 120, 215))}));
    return skins;
}

// Frame k is drawn at x = k * frameWidth in the bitmap's starting format and converted to
// skin.format only before saving. XP_DARKBLACK, for example, becomes 275 x 22.
std::vector<std::uint8_t> Render(const Skin& skin) {
    gui::TBitmap bitmap;
    bitmap.SetSize(skin.frameWidth * 5, skin.height);
    gui::TCanvas& canvas = *bitmap.Canvas();
    for (int frame = 0; frame < 5; ++frame) skin.drawFrame(canvas, frame, frame * skin.frameWidth);
    bitmap.SetPixelFormat(skin.format);
    return bitmap.SaveToBytes();
}

// A file that cannot be opened yields no bytes, which never equals a rendered bitmap, so --check
// counts it as a difference.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The directory is always the last argument. With --check, nothing is written and the exit code is
// 1 if any file differs. Otherwise, the first failed write ends the run with 1.
int main(int argc, char** argv) {
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: skingen [--check] <res directory>\n");
        return 2;
    }
    const std::string dir = argv[argc - 1];
    int differences = 0;
    for (const Skin& skin : Skins()) {
        const std::string path = dir + "/" + skin.name + ".bmp";
        const std::vector<std::uint8_t> bytes = Render(skin);
        if (check) {
            if (ReadFile(path) != bytes) {
                std::fprintf(stderr, "%s differs from what skingen draws\n", path.c_str());
                ++differences;
            }
            continue;
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // The stream state is tested after the write, so a failed open or a failed write is
        // reported the same way.
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return differences == 0 ? 0 : 1;
}
