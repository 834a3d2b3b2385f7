/*
 * Paints a control that has no window into its parent's image. PaintOn lends the control's own
 * canvas the parent's image, shifted to the control's position and clipped, for the length of one
 * Paint call. The class is registered under its name with TControl as its parent class.
 */
#include "platform/gui/GraphicControl.h"

#include <QImage>

#include "platform/core/ScopeGuard.h"
#include "platform/gui/Canvas.h"

namespace gui {

TGraphicControl::TGraphicControl(core::TComponent* owner) : TControl(owner), canvas_(std::make_unique<TCanvas>()) {}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::PaintOn(TCanvas& parentCanvas) {
    QImage* image = parentCanvas.Image();
    if (image == nullptr) return;
    const TPoint origin = parentCanvas.Origin();
    // The control's own coordinates, clipped to its bounds and to what the
    // parent is painting.
    const TRect parentClip = parentCanvas.ClipRect();
    // Example: a parent clip of (0,0,100,50) and a control at Left 80 with Width 40 give a clip
    // from x 0 to 20, which is the part of the control inside the parent's clip.
    TRect clip = Rect(std::max(0, parentClip.Left - Left()), std::max(0, parentClip.Top - Top()),
                      std::min(Width(), parentClip.Right - Left()), std::min(Height(), parentClip.Bottom - Top()));
    if (clip.IsEmpty()) return;
    // Drawing still pending on the parent canvas reaches the image before the control paints over
    // it.
    parentCanvas.Flush();
    canvas_->Font()->Assign(*Font());
    canvas_->Attach(image, {origin.X + Left(), origin.Y + Top()}, clip);
    // The guard detaches even when Paint throws, so the canvas never outlives its hold on the
    // parent's image.
    const core::ScopeExit detach([&] { canvas_->Detach(); });
    Paint();
}

void TGraphicControl::Paint() {}

}  // namespace gui

#include "platform/core/TypInfo.h"

namespace gui {

namespace {

const bool registered = core::RegisterClass<TGraphicControl>("TGraphicControl", "TControl", [](auto&) {});

}  // namespace

}  // namespace gui
