#include "platform/gui/Graphics.h"

#include <QImage>

#include <fstream>
#include <map>
#include <stdexcept>

#include "platform/core/Exceptions.h"
#include "platform/core/Filer.h"
#include "platform/core/FileContents.h"
#include "platform/gui/BmpFile.h"
#include "platform/gui/Bridge.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Resources.h"

namespace gui {

namespace {

//! Far beyond any bitmap the skins use; a bigger file is refused unread.
constexpr std::size_t kMaxBitmapFileSize = 256u * 1024u * 1024u;

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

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

TBitmap::TBitmap() : image_(std::make_unique<QImage>()) {}

TBitmap::~TBitmap() {
    if (canvas_) {
        canvas_->OnChange = nullptr;
        canvas_->Detach();
    }
}

bool TBitmap::Empty() const { return image_->isNull(); }
int TBitmap::Width() const { return image_->width(); }
int TBitmap::Height() const { return image_->height(); }

const QImage& TBitmap::Image() const {
    if (canvas_) canvas_->Flush();
    return *image_;
}

void TBitmap::Changed() {
    if (OnChange) OnChange(this);
}

void TBitmap::AttachCanvas() {
    if (!canvas_) return;
    if (image_->isNull())
        canvas_->Detach();
    else
        canvas_->Attach(image_.get(), {}, std::nullopt, monochrome_);
}

TCanvas* TBitmap::Canvas() {
    if (!canvas_) {
        canvas_ = std::make_unique<TCanvas>();
        canvas_->OnChange = [this](core::TObject*) { Changed(); };
    }
    if (!image_->isNull() && (canvas_->Image() != image_.get() || canvas_->Monochrome() != monochrome_)) AttachCanvas();
    return canvas_.get();
}

bool TBitmap::HandleAllocated() const { return canvas_ && canvas_->HandleAllocated(); }

void TBitmap::Dormant() {
    if (canvas_) canvas_->Detach();
}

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

void TBitmap::SetImage(const QImage& image) {
    if (canvas_) canvas_->Detach();
    *image_ = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32);
    monochrome_ = false;
    pixelFormat_ = pfDevice;
    palette_.clear();
    AttachCanvas();
    Changed();
}

void TBitmap::ConvertToMonochrome() {
    const std::uint32_t key = canvas_ ? ToPixel(canvas_->BkColor()) : kWhite;
    for (int y = 0; y < image_->height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image_->scanLine(y));
        for (int x = 0; x < image_->width(); ++x) line[x] = (line[x] | 0xFF000000u) == key ? kWhite : kBlack;
    }
}

void TBitmap::ConvertToColour() {
    const std::uint32_t zero = canvas_ ? ToPixel(canvas_->TextColor()) : kBlack;
    const std::uint32_t one = canvas_ ? ToPixel(canvas_->BkColor()) : kWhite;
    for (int y = 0; y < image_->height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image_->scanLine(y));
        for (int x = 0; x < image_->width(); ++x) line[x] = (line[x] | 0xFF000000u) == kWhite ? one : zero;
    }
}

void TBitmap::SetMonochrome(bool value) {
    if (value == monochrome_) return;
    if (canvas_) canvas_->Flush();
    if (value)
        ConvertToMonochrome();
    else
        ConvertToColour();
    monochrome_ = value;
    pixelFormat_ = value ? pf1bit : pfDevice;
    if (value)
        palette_ = {clBlack, clWhite};
    else
        palette_.clear();
    AttachCanvas();
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == pixelFormat_) return;
    if (format == pf1bit) {
        SetMonochrome(true);
        return;
    }
    if (monochrome_) SetMonochrome(false);
    pixelFormat_ = format;
    Changed();
}

void TBitmap::SetHandleType(TBitmapHandleType type) {
    if (type == handleType_) return;
    handleType_ = type;
    if (type == bmDDB && !monochrome_) pixelFormat_ = pfDevice;
    Changed();
}

void TBitmap::SetTransparent(bool value) {
    if (value == transparent_) return;
    transparent_ = value;
    Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode mode) {
    if (mode == transparentMode_) return;
    if (mode == tmFixed) {
        SetTransparentColor(TransparentColor());
        return;
    }
    transparentMode_ = tmAuto;
    transparentColor_ = clDefault;
    Changed();
}

TColor TBitmap::TransparentColor() const {
    if (transparentMode_ == tmFixed) return transparentColor_;
    if (Empty()) return clDefault;
    return PixelColor(0, Height() - 1);
}

void TBitmap::SetTransparentColor(TColor color) {
    if (color == clDefault) {
        SetTransparentMode(tmAuto);
        return;
    }
    if (transparentMode_ == tmFixed && color == transparentColor_) return;
    transparentMode_ = tmFixed;
    transparentColor_ = color;
    Changed();
}

void TBitmap::SetPalette(const std::vector<TColor>& palette) {
    palette_ = palette;
    Changed();
}

TColor TBitmap::PixelColor(int x, int y) const {
    const QImage& img = Image();
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return clNone;
    return FromPixel(reinterpret_cast<const std::uint32_t*>(img.constScanLine(y))[x]);
}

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

void TBitmap::LoadFromFile(const std::string& fileName) {
    // EFileReadError (an EFOpenError) says why the file cannot be read.
    const std::string bytes = core::ReadFileContents(fileName, kMaxBitmapFileSize);
    LoadFromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), fileName);
}

void TBitmap::LoadFromResourceName(const std::string& name) {
    const ResourceBytes bytes = LoadResource(name, RT_BITMAP);
    LoadFromBytes(bytes.data, bytes.size, name);
}

void TBitmap::LoadFromStream(core::TStream& stream) {
    const std::int64_t remaining = stream.Size() - stream.Position();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(remaining > 0 ? remaining : 0));
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    LoadFromBytes(bytes.data(), bytes.size(), "stream");
}

void TBitmap::SaveToStream(core::TStream& stream) {
    const std::vector<std::uint8_t> bytes = SaveToBytes();
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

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

void TBitmap::SaveToFile(const std::string& fileName) const {
    const std::vector<std::uint8_t> bytes = SaveToBytes();
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) throw core::EFCreateError("Cannot create file \"" + fileName + "\"");
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw core::EWriteError("Cannot write file \"" + fileName + "\"");
}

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

TBitmap* AllocPatternBitmap(TColor background, TColor foreground) {
    static std::map<std::pair<TColor, TColor>, std::unique_ptr<TBitmap>> cache;
    auto& slot = cache[{ColorToRGB(background), ColorToRGB(foreground)}];
    if (!slot) {
        slot = std::make_unique<TBitmap>();
        slot->SetSize(8, 8);
        TCanvas* canvas = slot->Canvas();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) canvas->SetPixel(x, y, (x + y) % 2 == 0 ? background : foreground);
        slot->Dormant();
    }
    return slot.get();
}

}  // namespace gui

namespace gui {

std::vector<std::uint8_t> ReadSizedData(core::TStream& stream, const char* what) {
    std::uint8_t b[4];
    if (stream.Size() - stream.Position() < 4) throw EInvalidGraphic(std::string(what) + " data is cut off");
    stream.ReadBuffer(b, 4);
    const std::uint32_t size = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    const std::int64_t left = stream.Size() - stream.Position();
    if (size > left)
        throw EInvalidGraphic(std::string(what) + " data is cut off: " + std::to_string(size) + " bytes announced, " +
                              std::to_string(left) + " left");
    std::vector<std::uint8_t> bytes(size);
    if (size > 0) stream.ReadBuffer(bytes.data(), size);
    return bytes;
}

void WriteSizedData(core::TStream& stream, const std::vector<std::uint8_t>& bytes) {
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                               static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
    stream.WriteBuffer(b, 4);
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TBitmap::ReadData(core::TStream& stream) {
    const std::vector<std::uint8_t> bytes = ReadSizedData(stream, "Bitmap");
    if (bytes.empty())
        Assign(nullptr);
    else
        LoadFromBytes(bytes.data(), bytes.size(), "form data");
}

void TBitmap::WriteData(core::TStream& stream) const {
    WriteSizedData(stream, Empty() ? std::vector<std::uint8_t>() : SaveToBytes());
}

void TBitmap::DefineProperties(core::TFiler& filer) {
    // Against an ancestor (an inherited form) only a different bitmap is stored.
    const auto* ancestor = dynamic_cast<const TBitmap*>(filer.Ancestor());
    bool hasData = !Empty();
    if (ancestor != nullptr)
        hasData = ancestor->Empty() != Empty() || (!Empty() && ancestor->SaveToBytes() != SaveToBytes());
    filer.DefineBinaryProperty(
        "Data", [this](core::TStream& stream) { ReadData(stream); },
        [this](core::TStream& stream) { WriteData(stream); }, hasData);
}

}  // namespace gui
