// TBitmap's pixels in a toolkit image: the image itself, its size, the
// canvas on it, conversions between monochrome and colour, single pixels,
// decoding and encoding bitmap files, and assignment. The bitmap's properties,
// its loading and saving paths and its stored form are in Graphics.cpp.
#include "platform/gui/Graphics.h"

#include <QImage>

#include <stdexcept>

#include "platform/gui/BmpFile.h"
#include "platform/gui/Bridge.h"
#include "platform/gui/Canvas.h"

namespace gui {

namespace {

// Opaque ARGB values; the conversions below force each pixel's alpha to 0xFF before comparing it
// with these.
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Maps a decoded bit count to a pixel format. Any other depth, such as 2, gives pfCustom, which
// SaveToBytes writes back as 24 bits.
TPixelFormat FormatOfDepth(int bits) {
    switch (bits) {
    case 1:
        return pf1bit;
    case 4:
        return pf4bit;
    case 8:
        return pf8bit;
    case 16:
        return pf16bit;
    case 24:
        return pf24bit;
    case 32:
        return pf32bit;
    default:
        return pfCustom;
    }
}

}  // namespace

// image_ starts as a null QImage, so Empty is true and Width and Height are 0 until SetSize,
// SetImage, LoadFromBytes or Assign gives it pixels.
TBitmap::TBitmap() : image_(std::make_unique<QImage>()) {}

bool TBitmap::Empty() const { return image_->isNull(); }
int TBitmap::Width() const { return image_->width(); }
int TBitmap::Height() const { return image_->height(); }

// Flushes the canvas first so that pending drawing is in the image before it is read. PixelColor,
// SaveToBytes and Assign (on the source bitmap) all read through here.
const QImage& TBitmap::Image() const {
    if (canvas_) canvas_->Flush();
    return *image_;
}

// image_ is only ever assigned, never reset, so the pointer given to the canvas stays the same.
// Each method that replaces the pixels detaches the canvas first and calls this afterwards.
void TBitmap::AttachCanvas() {
    if (!canvas_) return;
    if (image_->isNull())
        canvas_->Detach();
    else
        canvas_->Attach(image_.get(), {}, std::nullopt, monochrome_);
}

// The canvas is created on first use and forwards its changes to Changed. It is attached again
// when it points at another image or its monochrome flag differs from monochrome_.
TCanvas* TBitmap::Canvas() {
    if (!canvas_) {
        canvas_ = std::make_unique<TCanvas>();
        canvas_->OnChange = [this](core::TObject*) { Changed(); };
    }
    if (!image_->isNull() && (canvas_->Image() != image_.get() || canvas_->Monochrome() != monochrome_)) AttachCanvas();
    return canvas_.get();
}

// Negative sizes clamp to 0, and either size being 0 gives a null image. Otherwise the old
// top-left block is kept and the rest is white. For example, 10x10 resized to 20x5 keeps columns
// 0..9 of rows 0..4. Each scan line is copied as 32-bit words, which holds because every path that
// fills image_ leaves it in Format_RGB32.
void TBitmap::SetSize(int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == Width() && height == Height()) return;
    if (canvas_) canvas_->Detach();
    if (width == 0 || height == 0) {
        *image_ = QImage();
    } else {
        QImage next(width, height, QImage::Format_RGB32);
        next.fill(kWhite);
        const QImage& old = *image_;
        for (int y = 0; y < std::min(height, old.height()); ++y) {
            const auto* src = reinterpret_cast<const std::uint32_t*>(old.constScanLine(y));
            auto* dst = reinterpret_cast<std::uint32_t*>(next.scanLine(y));
            std::copy(src, src + std::min(width, old.width()), dst);
        }
        *image_ = std::move(next);
    }
    AttachCanvas();
    Changed();
}

// Converting to RGB32 keeps the 32-bit scan-line reads valid. The pixels no longer come from a
// file, so the monochrome flag, the format and the palette are reset; handleType_ is left as it
// was.
void TBitmap::SetImage(const QImage& image) {
    if (canvas_) canvas_->Detach();
    *image_ = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32);
    monochrome_ = false;
    pixelFormat_ = pfDevice;
    palette_.clear();
    AttachCanvas();
    Changed();
}

// A pixel equal to the key (the canvas background colour, or white when there is no canvas)
// becomes white, and every other pixel becomes black. With no canvas, a red pixel becomes black.
void TBitmap::ConvertToMonochrome() {
    const std::uint32_t key = canvas_ ? ToPixel(canvas_->BkColor()) : kWhite;
    for (int y = 0; y < image_->height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image_->scanLine(y));
        for (int x = 0; x < image_->width(); ++x) line[x] = (line[x] | 0xFF000000u) == key ? kWhite : kBlack;
    }
}

// The reverse mapping: white pixels take the canvas background colour and all others take its text
// colour. With no canvas the defaults are black and white, which leaves a black-and-white image as
// it is.
void TBitmap::ConvertToColour() {
    const std::uint32_t zero = canvas_ ? ToPixel(canvas_->TextColor()) : kBlack;
    const std::uint32_t one = canvas_ ? ToPixel(canvas_->BkColor()) : kWhite;
    for (int y = 0; y < image_->height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image_->scanLine(y));
        for (int x = 0; x < image_->width(); ++x) line[x] = (line[x] | 0xFF000000u) == kWhite ? one : zero;
    }
}

// Returns clNone for coordinates outside the image, which the image list uses to mark pixels that
// fall beyond a bitmap.
TColor TBitmap::PixelColor(int x, int y) const {
    const QImage& img = Image();
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return clNone;
    return FromPixel(reinterpret_cast<const std::uint32_t*>(img.constScanLine(y))[x]);
}

// Decoding happens before anything is touched, so an invalid file raises EInvalidGraphic and
// leaves the bitmap unchanged. Decoded pixels are row-major, one word per pixel, and get an opaque
// alpha.
void TBitmap::LoadFromBytes(const std::uint8_t* data, std::size_t size, const std::string& what) {
    bmp::Image decoded;
    std::string problem;
    if (!bmp::Decode(data, size, decoded, problem))
        throw EInvalidGraphic("Bitmap image is not valid: " + what + " (" + problem + ")");
    if (canvas_) canvas_->Detach();
    QImage next(decoded.width, decoded.height, QImage::Format_RGB32);
    for (int y = 0; y < decoded.height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(next.scanLine(y));
        const std::uint32_t* src =
            decoded.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(decoded.width);
        for (int x = 0; x < decoded.width; ++x) line[x] = 0xFF000000u | src[x];
    }
    *image_ = std::move(next);
    palette_.clear();
    for (std::uint32_t c : decoded.palette) palette_.push_back(FromPixel(c));
    // A 1-bit image is monochrome when its two colours are black and white.
    monochrome_ = decoded.bitCount == 1 && decoded.palette.size() == 2 &&
        ((decoded.palette[0] == 0 && decoded.palette[1] == 0xFFFFFF) ||
         (decoded.palette[0] == 0xFFFFFF && decoded.palette[1] == 0));
    pixelFormat_ = FormatOfDepth(decoded.bitCount);
    handleType_ = bmDIB;
    AttachCanvas();
    Changed();
}

// pf16bit, pf24bit, pfDevice and pfCustom are all written as 24 bits. Alpha is stripped from each
// pixel, and the palette is sent only for depths of 8 bits or less. Only invalid_argument from the
// encoder becomes EInvalidGraphic.
std::vector<std::uint8_t> TBitmap::SaveToBytes() const {
    if (Empty()) throw EInvalidGraphic("Cannot save an empty bitmap");
    bmp::Image out;
    out.width = Width();
    out.height = Height();
    switch (pixelFormat_) {
    case pf1bit:
        out.bitCount = 1;
        break;
    case pf4bit:
        out.bitCount = 4;
        break;
    case pf8bit:
        out.bitCount = 8;
        break;
    case pf32bit:
        out.bitCount = 32;
        break;
    default:
        out.bitCount = 24;
        break;
    }
    const QImage& img = Image();
    out.pixels.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y));
        for (int x = 0; x < out.width; ++x) out.pixels.push_back(line[x] & 0x00FFFFFF);
    }
    if (out.bitCount <= 8)
        for (TColor c : palette_) out.palette.push_back(ToPixel(c) & 0x00FFFFFF);
    try {
        return bmp::Encode(out);
    } catch (const std::invalid_argument& e) {
        throw EInvalidGraphic(std::string("Cannot save the bitmap: ") + e.what());
    }
}

// A null source empties the bitmap but keeps its transparency settings and handle type. Assigning
// a bitmap to itself does nothing. A bitmap source copies its flushed image together with all of
// its settings, while a picture source goes through SetImage. Any other source goes to the base
// class.
void TBitmap::Assign(const core::TPersistent* source) {
    if (source == nullptr) {
        if (canvas_) canvas_->Detach();
        *image_ = QImage();
        monochrome_ = false;
        pixelFormat_ = pfDevice;
        palette_.clear();
        Changed();
        return;
    }
    if (source == this) return;
    if (const auto* b = dynamic_cast<const TBitmap*>(source)) {
        if (canvas_) canvas_->Detach();
        *image_ = b->Image();
        monochrome_ = b->monochrome_;
        pixelFormat_ = b->pixelFormat_;
        handleType_ = b->handleType_;
        transparent_ = b->transparent_;
        transparentMode_ = b->transparentMode_;
        transparentColor_ = b->transparentColor_;
        palette_ = b->palette_;
        AttachCanvas();
        Changed();
        return;
    }
    if (const auto* p = dynamic_cast<const TPicture*>(source)) {
        SetImage(p->Image());
        return;
    }
    core::TPersistent::Assign(source);
}

}  // namespace gui
