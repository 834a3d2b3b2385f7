// TBitmap's properties (monochrome, pixel format, handle type, transparency,
// palette), its loading and saving paths, the pattern bitmaps and the stored
// form of bitmaps. The image and what works on its pixels is GraphicsQt.cpp.
#include "platform/gui/Graphics.h"

// Only for the image member, which the destructor destroys.
#include <QImage>

#include <fstream>
#include <map>

#include "platform/core/Exceptions.h"
#include "platform/core/Filer.h"
#include "platform/core/FileContents.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Resources.h"

namespace gui {

namespace {

//! Far beyond any bitmap the skins use; a bigger file is refused unread.
constexpr std::size_t kMaxBitmapFileSize = 256u * 1024u * 1024u;

}  // namespace

TBitmap::~TBitmap() {
    // The canvas's change handler is cleared first, so nothing the canvas does while it detaches
    // or is destroyed reaches this bitmap as it is torn down.
    if (canvas_) {
        canvas_->OnChange = nullptr;
        canvas_->Detach();
    }
}

void TBitmap::Changed() {
    if (OnChange) OnChange(this);
}

bool TBitmap::HandleAllocated() const { return canvas_ && canvas_->HandleAllocated(); }

void TBitmap::Dormant() {
    if (canvas_) canvas_->Detach();
}

void TBitmap::SetMonochrome(bool value) {
    if (value == monochrome_) return;
    // Drawing still pending on the canvas must be in the pixels before they are converted, or it
    // would be lost or left unconverted.
    if (canvas_) canvas_->Flush();
    if (value)
        ConvertToMonochrome();
    else
        ConvertToColour();
    monochrome_ = value;
    pixelFormat_ = value ? pf1bit : pfDevice;
    // A monochrome bitmap always carries the two-entry black and white table; going back to colour
    // drops the palette.
    if (value)
        palette_ = {clBlack, clWhite};
    else
        palette_.clear();
    // The canvas is attached again to the converted pixels before OnChange fires, so a handler
    // drawing through it sees the new image.
    AttachCanvas();
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == pixelFormat_) return;
    // SetMonochrome records pf1bit itself, so this path returns before the assignment below.
    if (format == pf1bit) {
        SetMonochrome(true);
        return;
    }
    // Leaving monochrome resets the format to pfDevice, which the requested format then
    // overwrites.
    if (monochrome_) SetMonochrome(false);
    pixelFormat_ = format;
    Changed();
}

void TBitmap::SetHandleType(TBitmapHandleType type) {
    if (type == handleType_) return;
    handleType_ = type;
    // A monochrome bitmap keeps pf1bit under bmDDB.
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
        // This fixes whatever colour tmAuto currently reports. On an empty bitmap that colour is
        // clDefault, and SetTransparentColor turns it back into tmAuto, so the mode stays tmAuto.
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
    // The bottom-left pixel: on a 16 x 16 bitmap this is (0,15).
    return PixelColor(0, Height() - 1);
}

void TBitmap::SetTransparentColor(TColor color) {
    if (color == clDefault) {
        SetTransparentMode(tmAuto);
        return;
    }
    // No OnChange fires when the same fixed colour is set again.
    if (transparentMode_ == tmFixed && color == transparentColor_) return;
    transparentMode_ = tmFixed;
    transparentColor_ = color;
    Changed();
}

void TBitmap::SetPalette(const std::vector<TColor>& palette) {
    palette_ = palette;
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
    // Everything from the position to the end is read. A stream at or past its end yields zero
    // bytes, which still go to LoadFromBytes.
    const std::int64_t remaining = stream.Size() - stream.Position();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(remaining > 0 ? remaining : 0));
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    LoadFromBytes(bytes.data(), bytes.size(), "stream");
}

void TBitmap::SaveToStream(core::TStream& stream) {
    const std::vector<std::uint8_t> bytes = SaveToBytes();
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TBitmap::SaveToFile(const std::string& fileName) const {
    const std::vector<std::uint8_t> bytes = SaveToBytes();
    // An existing file is truncated before writing, so a failed write can leave it partly written.
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) throw core::EFCreateError("Cannot create file \"" + fileName + "\"");
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw core::EWriteError("Cannot write file \"" + fileName + "\"");
}

TBitmap* AllocPatternBitmap(TColor background, TColor foreground) {
    static std::map<std::pair<TColor, TColor>, std::unique_ptr<TBitmap>> cache;
    // Keys are RGB values, so two TColor values that resolve to the same RGB share one bitmap.
    // Each bitmap lives in the static cache for the rest of the program.
    auto& slot = cache[{ColorToRGB(background), ColorToRGB(foreground)}];
    if (!slot) {
        slot = std::make_unique<TBitmap>();
        slot->SetSize(8, 8);
        TCanvas* canvas = slot->Canvas();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) canvas->SetPixel(x, y, (x + y) % 2 == 0 ? background : foreground);
        // The pattern keeps its pixels but releases the canvas surface until someone draws on it
        // again.
        slot->Dormant();
    }
    return slot.get();
}

}  // namespace gui

namespace gui {

std::vector<std::uint8_t> ReadSizedData(core::TStream& stream, const char* what) {
    std::uint8_t b[4];
    // The four size bytes are checked before reading, so a short stream raises EInvalidGraphic.
    if (stream.Size() - stream.Position() < 4) throw EInvalidGraphic(std::string(what) + " data is cut off");
    stream.ReadBuffer(b, 4);
    // Little-endian: the bytes 0x10 0x01 0x00 0x00 give 0x110, which is 272.
    const std::uint32_t size = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    const std::int64_t left = stream.Size() - stream.Position();
    // An announced size larger than the rest of the stream is refused before the vector is
    // allocated, so a corrupt size cannot request a huge buffer.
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
    // A size of 0 is how WriteData stores an empty bitmap, and reading it back empties this one.
    if (bytes.empty())
        Assign(nullptr);
    else
        LoadFromBytes(bytes.data(), bytes.size(), "form data");
}

void TBitmap::WriteData(core::TStream& stream) const {
    // An empty bitmap writes only the four zero size bytes.
    WriteSizedData(stream, Empty() ? std::vector<std::uint8_t>() : SaveToBytes());
}

void TBitmap::DefineProperties(core::TFiler& filer) {
    // Against an ancestor (an inherited form) only a different bitmap is stored.
    const auto* ancestor = dynamic_cast<const TBitmap*>(filer.Ancestor());
    bool hasData = !Empty();
    // Both bitmaps empty stores nothing. Otherwise data is stored when only one of them is empty,
    // or when their encoded .bmp bytes differ.
    if (ancestor != nullptr)
        hasData = ancestor->Empty() != Empty() || (!Empty() && ancestor->SaveToBytes() != SaveToBytes());
    filer.DefineBinaryProperty(
        "Data", [this](core::TStream& stream) { ReadData(stream); },
        [this](core::TStream& stream) { WriteData(stream); }, hasData);
}

}  // namespace gui
