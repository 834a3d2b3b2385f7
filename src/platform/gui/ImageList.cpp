/*
 * TCustomImageList keeps each image as its own copy of width_ * height_ pixels, plus one mask byte
 * per pixel. MakeEntry cuts these from bitmaps, and Add and AddMasked split a wide strip into one
 * entry per full width. Drawing writes straight into the canvas surface and then notifies the
 * canvas once. The stored form is a count followed by two bitmap strips, one for pixels and one
 * for masks. Every change fires OnChange. The size must be set before images are added or read,
 * because any change of size empties the list.
 */
#include "platform/gui/ImageList.h"

#include <QImage>

#include <algorithm>

#include "platform/core/Exceptions.h"
#include "platform/gui/Bridge.h"
#include "platform/gui/Graphics.h"

namespace gui {

// The 16x16 size comes from the member initialisers.
TCustomImageList::TCustomImageList(core::TComponent* owner) : core::TComponent(owner) {}

// Both sizes are clamped to at least 1, so the divisions by width_ in Add and AddMasked never
// divide by zero.
TCustomImageList::TCustomImageList(int width, int height, core::TComponent* owner)
    : core::TComponent(owner), width_(std::max(1, width)), height_(std::max(1, height)) {}

TCustomImageList::~TCustomImageList() = default;

void TCustomImageList::Changed() {
    if (OnChange) OnChange(this);
}

// Entries are stored at the old size and cannot be reused, so any real change of size discards
// them all. Setting the same size keeps them and does not notify.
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

// Both vectors start at 0, so a null or empty image gives an opaque black entry. A pixel beyond
// the image, for example columns 10..15 of a 10-wide image in a 16-wide list, is masked. A pixel
// is also masked when it matches the mask colour or when the mask bitmap is white at the same
// coordinates.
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
        // clDefault takes the bottom-left pixel of the whole bitmap, not of the slice being cut.
        const TColor c = maskColor == clDefault ? image->PixelColor(0, image->Height() - 1) : maskColor;
        key = ToPixel(c) & 0x00FFFFFF;
    }
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const std::size_t k =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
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
        // With a 16-wide list, a 40-wide image gives 40 / 16 = 2 entries and drops its last 8
        // columns. A narrower image still gives one entry.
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
    // Only the leftmost list-width slice of the image is used.
    images_[static_cast<std::size_t>(index)] = MakeEntry(&image, 0, nullptr, maskColor, true);
    Changed();
}

void TCustomImageList::Delete(int index) {
    CheckIndex(index);
    // Later entries move down one index.
    images_.erase(images_.begin() + index);
    Changed();
}

void TCustomImageList::Clear() {
    images_.clear();
    Changed();
}

bool TCustomImageList::IsMasked(int index, int x, int y) const {
    CheckIndex(index);
    // Coordinates outside the list's size count as transparent.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return true;
    return images_[static_cast<std::size_t>(index)].mask[static_cast<std::size_t>(y * width_ + x)] != 0;
}

void TCustomImageList::GetBitmap(int index, TBitmap& bitmap) const {
    CheckIndex(index);
    // After resizing, every pixel is overwritten through SetPixel. Masked pixels take BkColor,
    // unless BkColor is clNone, in which case they keep their stored colour.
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

// dx and dy both 0 draw the full entry. Otherwise each is clamped to the list size, so dx = 0 with
// dy = 5 gives w = 0 and nothing is drawn. CLR_DEFAULT is replaced by BkColor. Masked pixels are
// filled only without ILD_TRANSPARENT and with a background that is not a "none" colour. Pixels
// without a surface address are skipped. The result is true even when nothing was drawn.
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
    // The pixels were written directly rather than through canvas drawing calls, so the canvas is
    // told of the change once here.
    canvas.NotifyChanged();
    return true;
}

void TCustomImageList::Draw(TCanvas& canvas, int x, int y, int index) {
    // The result is ignored, so a bad index draws nothing without raising.
    DrawEntry(canvas, index, x, y, 0, 0, CLR_NONE, ILD_TRANSPARENT);
}

// The foreground colour is unused. A null list or null device context gives false.
bool ImageList_DrawEx(HIMAGELIST list, int i, HDC dc, int x, int y, int dx, int dy, TColor background, TColor,
                      unsigned style) {
    if (list == nullptr || dc == nullptr) return false;
    return list->DrawEntry(*dc, i, x, y, dx, dy, background, style);
}

}  // namespace gui

#include "platform/core/Filer.h"
#include "platform/core/TypInfo.h"

namespace gui {

// Three 16x16 entries become 48x16 strips, with entry 1 in columns 16..31. In the mask strip white
// is transparent and black is opaque. With no entries both bitmaps stay empty but are still
// written, so the reader always finds two.
void TCustomImageList::WriteImages(core::TStream& stream) const {
    const int n = Count();
    const std::uint8_t count[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                   static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
    stream.WriteBuffer(count, 4);
    TBitmap pixels;
    TBitmap masks;
    if (n > 0) {
        QImage image(width_ * n, height_, QImage::Format_RGB32);
        QImage mask(width_ * n, height_, QImage::Format_RGB32);
        for (int i = 0; i < n; ++i) {
            const Entry& e = images_[static_cast<std::size_t>(i)];
            for (int y = 0; y < height_; ++y)
                for (int x = 0; x < width_; ++x) {
                    const std::size_t k =
                        static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
                    image.setPixel(i * width_ + x, y, 0xFF000000u | e.pixels[k]);
                    mask.setPixel(i * width_ + x, y, e.mask[k] != 0 ? 0xFFFFFFFFu : 0xFF000000u);
                }
        }
        pixels.SetImage(image);
        masks.SetImage(mask);
    }
    pixels.WriteData(stream);
    masks.WriteData(stream);
}

// The count is read unsigned into 64 bits, so no value turns negative, and the width check
// multiplies in 64 bits. Both strips are checked before images_ is cleared, so data that does not
// fit raises and leaves the list as it was. Each entry is cut from the pixel strip with no mask,
// and its mask is then rebuilt from white pixels in the mask strip.
void TCustomImageList::ReadImages(core::TStream& stream) {
    std::uint8_t b[4];
    if (stream.Size() - stream.Position() < 4) throw EInvalidGraphic("Image list data is cut off");
    stream.ReadBuffer(b, 4);
    const std::int64_t n =
        static_cast<std::int64_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                  static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
    TBitmap pixels;
    TBitmap masks;
    pixels.ReadData(stream);
    masks.ReadData(stream);
    const auto fits = [&](const TBitmap& bitmap) {
        return n == 0 ? bitmap.Empty()
                      : static_cast<std::int64_t>(bitmap.Width()) == n * width_ && bitmap.Height() == height_;
    };
    if (!fits(pixels) || !fits(masks))
        throw EInvalidGraphic("Image list data does not hold " + std::to_string(n) + " images of " +
                              std::to_string(width_) + " x " + std::to_string(height_));
    images_.clear();
    for (int i = 0; i < n; ++i) {
        Entry e = MakeEntry(&pixels, i * width_, nullptr, clNone, false);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                e.mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] =
                    masks.PixelColor(i * width_ + x, y) == clWhite ? 1 : 0;
        images_.push_back(std::move(e));
    }
    Changed();
}

// With no ancestor, the images are written only when there are any. With an ancestor, they are
// written when the size differs or when any entry differs; the four-iterator std::equal also
// catches a different count.
void TCustomImageList::DefineProperties(core::TFiler& filer) {
    const auto* ancestor = dynamic_cast<const TCustomImageList*>(filer.Ancestor());
    bool hasData = Count() > 0;
    if (ancestor != nullptr) {
        const auto same = [](const Entry& a, const Entry& b) { return a.pixels == b.pixels && a.mask == b.mask; };
        hasData = ancestor->width_ != width_ || ancestor->height_ != height_ ||
            !std::equal(images_.begin(), images_.end(), ancestor->images_.begin(), ancestor->images_.end(), same);
    }
    filer.DefineBinaryProperty(
        "Bitmap", [this](core::TStream& stream) { ReadImages(stream); },
        [this](core::TStream& stream) { WriteImages(stream); }, hasData);
}

namespace {

// The size comes before the images: changing it empties the list.
const bool registered = core::RegisterClass<TCustomImageList>("TCustomImageList", "TComponent", [](auto& c) {
    c.Property("BkColor", &TCustomImageList::BkColor, &TCustomImageList::SetBkColor)
        .Idents(ColorToIdent, IdentToColor)
        .Default(clNone);
    c.Property("Height", &TCustomImageList::Height, [](TCustomImageList& list, int value) {
         list.SetSize(list.Width(), value);
     }).Default(16);
    c.Property("Width", &TCustomImageList::Width, [](TCustomImageList& list, int value) {
         list.SetSize(value, list.Height());
     }).Default(16);
    c.Event("OnChange", &TCustomImageList::OnChange);
});
// TImageList adds no properties of its own.
const bool imageListRegistered = core::RegisterClass<TImageList>("TImageList", "TCustomImageList", [](auto&) {});

}  // namespace

}  // namespace gui
