// The cost of painting skinned faces, per paint: a 75 x 25 style button
// and a 20 x 20 caption button, each through DrawStyleGlyph (one temporary
// bitmap, nine block transfers and one masked copy per call); and the whole
// caption area of a skinned window (bar, icon, caption text, buttons)
// repainted through the window system.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/gui/Application.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Form.h"
#include "ui/SkinForm.h"
#include "ui/SkinPainter.h"

namespace {

double MicrosecondsPerPaint(const char* skin, int width, int height, std::uint16_t frame, int paints) {
    gui::TBitmap glyph;
    glyph.LoadFromResourceName(skin);
    gui::TBitmap surface;
    surface.SetSize(279, 176);
    gui::TCanvas& canvas = *surface.Canvas();
    const gui::TRect r = gui::Bounds(10, 10, width, height);
    for (int i = 0; i < paints / 10; ++i) ui::DrawStyleGlyph(canvas, r, glyph, frame, -1);  // warm up
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < paints; ++i) ui::DrawStyleGlyph(canvas, r, glyph, frame, -1);
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / paints;
}

double MicrosecondsPerCaptionRepaint(int paints) {
    core::ComponentPtr<ui::TSkinForm> form(gui::NewForm<ui::TSkinForm>(nullptr));
    form->SetBounds(0, 0, 279, 176);
    form->SetCaption("更改sa密码");
    form->Show();
    gui::Application->ProcessMessages();
    ui::TCaptionBar& bar = *form->CaptionBar();
    for (int i = 0; i < paints / 10; ++i) bar.Repaint();  // warm up
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < paints; ++i) bar.Repaint();
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / paints;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::TApplication app(argc, argv);
    const int paints = 20000;
    std::printf("%-34s %10s\n", "face", "us/paint");
    std::printf("%-34s %10.2f\n", "XP_BLUE frame 3, 75 x 25", MicrosecondsPerPaint("XP_BLUE", 75, 25, 3, paints));
    std::printf("%-34s %10.2f\n", "XP_DARKBLACK frame 0, 75 x 25",
                MicrosecondsPerPaint("XP_DARKBLACK", 75, 25, 0, paints));
    std::printf("%-34s %10.2f\n", "CAPTION_CLOSE frame 0, 20 x 20",
                MicrosecondsPerPaint("CAPTION_CLOSE", 20, 20, 0, paints));
    std::printf("%-34s %10.2f\n", "caption area of a 279 x 176 window", MicrosecondsPerCaptionRepaint(paints / 10));
    return 0;
}
