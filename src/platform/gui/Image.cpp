/*
 * TImage shows a TPicture that it owns on its parent's surface. Each change to the picture arrives
 * through the picture's OnChange in PictureChanged, which copies the control's transparency onto
 * the picture, resizes the control when AutoSize is set and repaints. Paint stretches the picture
 * into the rectangle chosen by DestRect, using the control's own canvas. Canvas instead returns
 * the picture's canvas, first giving an empty picture the control's size. The properties are
 * registered when the program loads.
 */
#include "platform/gui/Image.h"

#include "platform/gui/Canvas.h"
#include "platform/gui/Picture.h"

namespace gui {

// Default size is 105x105.
TImage::TImage(core::TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
    picture_->OnChange = [this](core::TObject*) { PictureChanged(); };
    SetBounds(0, 0, 105, 105);
}

// picture_ is destroyed after this body runs, so the callback is cleared first; otherwise a change
// notified during its teardown would reach this TImage.
TImage::~TImage() { picture_->OnChange = nullptr; }

// An empty picture has no canvas surface to draw on, so it is first sized to the control.
TCanvas* TImage::Canvas() {
    if (picture_->Empty()) picture_->SetSize(Width(), Height());
    return picture_->Canvas();
}

void TImage::SetStretch(bool value) {
    if (value == stretch_) return;
    stretch_ = value;
    Invalidate();
}

void TImage::SetCenter(bool value) {
    if (value == center_) return;
    center_ = value;
    Invalidate();
}

void TImage::SetTransparent(bool value) {
    if (value == transparent_) return;
    transparent_ = value;
    picture_->SetTransparent(value);
}

// Turning AutoSize on resizes the control to the picture at once.
void TImage::SetAutoSize(bool value) {
    if (value == autoSize_) return;
    autoSize_ = value;
    PictureChanged();
}

void TImage::PictureChanged() {
    if (picture_->Transparent() != transparent_) picture_->SetTransparent(transparent_);
    // The control is resized only for a non-empty picture, and it keeps its Left and Top.
    if (autoSize_ && !picture_->Empty()) SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
    Invalidate();
}

// With Center, a 40-pixel-wide picture in a 105-wide control starts at (105 - 40) / 2 = 32. A
// picture larger than the control gets a negative offset and is clipped on both sides.
TRect TImage::DestRect() const {
    if (stretch_) return ClientRect();
    const int w = picture_->Width(), h = picture_->Height();
    if (center_) return Bounds((Width() - w) / 2, (Height() - h) / 2, w, h);
    return Bounds(0, 0, w, h);
}

void TImage::Paint() {
    if (picture_->Empty()) return;
    // Uses the control's canvas from the base class, not TImage::Canvas, which is the picture's
    // canvas.
    TGraphicControl::Canvas()->StretchDraw(DestRect(), *picture_);
}

}  // namespace gui

#include "platform/core/TypInfo.h"

namespace gui {

namespace {

const bool registered = core::RegisterClass<TImage>("TImage", "TGraphicControl", [](auto& c) {
    c.Property("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize).Default(false);
    c.Property("Center", &TImage::Center, &TImage::SetCenter).Default(false);
    // Picture has a getter only; it returns the owned picture by reference.
    c.Property("Picture", [](TImage& image) -> TPicture& { return *image.Picture(); });
    c.Property("Stretch", &TImage::Stretch, &TImage::SetStretch).Default(false);
    c.Property("Transparent", &TImage::Transparent, &TImage::SetTransparent).Default(false);
});

}  // namespace

}  // namespace gui
