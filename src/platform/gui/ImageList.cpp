#include "platform/gui/ImageList.h"

#include <QImage>

#include "platform/core/Exceptions.h"
#include "platform/gui/Bridge.h"
#include "platform/gui/Graphics.h"

namespace gui {

TCustomImageList::TCustomImageList(core::TComponent* owner) : core::TComponent(owner) {}

TCustomImageList::TCustomImageList(int width, int height, core::TComponent* owner)
    : core::TComponent(owner), width_(std::max(1, width)), height_(std::max(1, height)) {}

TCustomImageList::~TCustomImageList() = default;

void TCustomImageList::Changed() {
    if (OnChange) OnChange(this);
}

void TCustomImageList::SetSize(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    images_.clear();
    Changed();
}

void TCustomImageList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw core::EInvalidOperation("Invalid image list index " + std::to_string(index));
}

TCustomImageList::Entry TCustomImageList::MakeEntry(TBitmap* image, int offsetX, TBitmap* mask, TColor maskColor,
                                                    bool useMaskColor) const {
    Entry e;
    const std::size_t n = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    e.pixels.assign(n, 0);
    e.mask.assign(n, 0);
    if (image == nullptr || image->Empty()) return e;
    std::uint32_t key = 0;
    bool keyed = false;
    if (useMaskColor && maskColor != clNone) {
        keyed = true;
        const TColor c = maskColor == clDefault ? image->PixelColor(0, image->Height() - 1) : maskColor;
        key = ToPixel(c) & 0x00FFFFFF;
    }
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const std::size_t k = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
            const TColor c = image->PixelColor(offsetX + x, y);
            if (c == clNone) {  // outside the image: transparent
                e.mask[k] = 1;
                continue;
            }
            e.pixels[k] = ToPixel(c) & 0x00FFFFFF;
            if (keyed && e.pixels[k] == key) e.mask[k] = 1;
            if (mask != nullptr && mask->PixelColor(offsetX + x, y) == clWhite) e.mask[k] = 1;
        }
    }
    return e;
}

int TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
    const int first = Count();
    if (image == nullptr || image->Empty()) {
        images_.push_back(MakeEntry(nullptr, 0, nullptr, clNone, false));
    } else {
        const int n = std::max(1, image->Width() / width_);
        for (int i = 0; i < n; ++i) images_.push_back(MakeEntry(image, i * width_, mask, clNone, false));
    }
    Changed();
    return first;
}

int TCustomImageList::AddMasked(TBitmap& image, TColor maskColor) {
    const int first = Count();
    const int n = std::max(1, image.Width() / width_);
    for (int i = 0; i < n; ++i) images_.push_back(MakeEntry(&image, i * width_, nullptr, maskColor, true));
    Changed();
    return first;
}

void TCustomImageList::ReplaceMasked(int index, TBitmap& image, TColor maskColor) {
    CheckIndex(index);
    images_[static_cast<std::size_t>(index)] = MakeEntry(&image, 0, nullptr, maskColor, true);
    Changed();
}

void TCustomImageList::Delete(int index) {
    CheckIndex(index);
    images_.erase(images_.begin() + index);
    Changed();
}

void TCustomImageList::Clear() {
    images_.clear();
    Changed();
}

bool TCustomImageList::IsMasked(int index, int x, int y) const {
    CheckIndex(index);
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return true;
    return images_[static_cast<std::size_t>(index)].mask[static_cast<std::size_t>(y * width_ + x)] != 0;
}

void TCustomImageList::GetBitmap(int index, TBitmap& bitmap) const {
    CheckIndex(index);
    bitmap.SetMonochrome(false);
    bitmap.SetSize(width_, height_);
    TCanvas* canvas = bitmap.Canvas();
    const Entry& e = images_[static_cast<std::size_t>(index)];
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const std::size_t k = static_cast<std::size_t>(y * width_ + x);
            const bool fill = e.mask[k] && bkColor_ != clNone;
            canvas->SetPixel(x, y, fill ? bkColor_ : FromPixel(e.pixels[k]));
        }
}

bool TCustomImageList::DrawEntry(TCanvas& canvas, int index, int x, int y, int dx, int dy, TColor background,
                                 unsigned style) const {
    if (index < 0 || index >= Count() || !canvas.HandleAllocated()) return false;
    const Entry& e = images_[static_cast<std::size_t>(index)];
    const int w = (dx == 0 && dy == 0) ? width_ : std::min(dx, width_);
    const int h = (dx == 0 && dy == 0) ? height_ : std::min(dy, height_);
    if (background == CLR_DEFAULT) background = bkColor_;
    const bool fillMasked = !(style & ILD_TRANSPARENT) && background != CLR_NONE && background != clNone;
    const std::uint32_t bk = fillMasked ? ToPixel(canvas.SurfaceColor(background)) : 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const std::size_t k = static_cast<std::size_t>(j * width_ + i);
            if (e.mask[k] && !fillMasked) continue;
            std::uint32_t* d = canvas.PixelAddress(x + i, y + j);
            if (d == nullptr) continue;
            *d = e.mask[k] ? bk : ToPixel(canvas.SurfaceColor(FromPixel(e.pixels[k])));
        }
    canvas.NotifyChanged();
    return true;
}

void TCustomImageList::Draw(TCanvas& canvas, int x, int y, int index) {
    DrawEntry(canvas, index, x, y, 0, 0, CLR_NONE, ILD_TRANSPARENT);
}

bool ImageList_DrawEx(HIMAGELIST list, int i, HDC dc, int x, int y, int dx, int dy, TColor background, TColor,
                      unsigned style) {
    if (list == nullptr || dc == nullptr) return false;
    return list->DrawEntry(*dc, i, x, y, dx, dy, background, style);
}

}  // namespace gui
