/*
 * Keeps the image of TPicture and TIcon as a QImage converted to premultiplied ARGB32 on every
 * load and SetImage, each of which ends in OnChange. A TPicture can lend a TCanvas attached to its
 * image; replacing or reading the image detaches that canvas first, so drawing in progress lands
 * in the image before it is swapped or read. DisplayImage turns a transparent picture's key colour
 * into clear pixels. In a stored form a picture writes a class name and TBitmap data, and an icon
 * writes sized PNG bytes.
 */
#include "platform/gui/Picture.h"

#include <QBuffer>
#include <QImage>

#include "platform/gui/Bridge.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Resources.h"

namespace gui {

namespace {

// A null pointer, a zero size or bytes the toolkit cannot decode all raise EInvalidGraphic, with
// what naming the source in the message.
QImage DecodeImage(const std::uint8_t* data, std::size_t size, const std::string& what) {
    QImage image;
    if (data == nullptr || size == 0 ||
        !image.loadFromData(reinterpret_cast<const uchar*>(data), static_cast<int>(size)))
        throw EInvalidGraphic("Invalid graphic: " + what);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

// --- TPicture --------------------------------------------------------------------

TPicture::TPicture() : image_(std::make_unique<QImage>()) {}
TPicture::~TPicture() = default;

bool TPicture::Empty() const { return image_->isNull(); }
int TPicture::Width() const { return image_->width(); }
int TPicture::Height() const { return image_->height(); }

void TPicture::Clear() {
    if (canvas_) canvas_->Detach();
    *image_ = QImage();
    Changed();
}

void TPicture::SetSize(int width, int height) {
    if (canvas_) canvas_->Detach();
    // Negative sizes clamp to 0, which leaves a null image, so Empty() is true afterwards;
    // otherwise the new image starts white.
    QImage blank(std::max(0, width), std::max(0, height), QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::white);
    *image_ = blank;
    Changed();
}

void TPicture::LoadFromResourceName(const std::string& name) {
    const ResourceBytes bytes = LoadResource(name, RT_BITMAP);
    SetImage(DecodeImage(bytes.data, bytes.size, name));
}

void TPicture::LoadFromFile(const std::string& fileName) {
    QImage image;
    if (!image.load(ToQString(fileName))) throw EInvalidGraphic("Invalid graphic: " + fileName);
    SetImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void TPicture::LoadFromBytes(const std::uint8_t* data, std::size_t size) { SetImage(DecodeImage(data, size, "data")); }

void TPicture::SetImage(const QImage& image) {
    if (canvas_) canvas_->Detach();
    *image_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Changed();
}

const QImage& TPicture::Image() const {
    if (canvas_) canvas_->Detach();  // flush pending drawing
    return *image_;
}

TCanvas* TPicture::Canvas() {
    // Made on first use; its OnChange is forwarded as the picture's own, with the picture as
    // sender.
    if (!canvas_) {
        canvas_ = std::make_unique<TCanvas>();
        canvas_->OnChange = [this](core::TObject*) {
            if (OnChange) OnChange(this);
        };
    }
    // An empty picture returns a canvas with no image attached, so SetSize or a load must come
    // first. After Clear or SetImage has detached it, the next call reattaches it.
    if (!image_->isNull() && canvas_->Image() != image_.get()) canvas_->Attach(image_.get());
    return canvas_.get();
}

void TPicture::SetTransparent(bool value) {
    if (value == transparent_) return;
    transparent_ = value;
    Changed();
}

TColor TPicture::TransparentColor() const {
    const QImage& img = Image();
    if (img.isNull()) return clNone;
    // The key colour is the bottom-left pixel; Image() is read so that pending canvas drawing
    // counts.
    return FromQColor(img.pixelColor(0, img.height() - 1));
}

QImage TPicture::DisplayImage() const {
    const QImage& img = Image();
    if (!transparent_ || img.isNull()) return img;
    // Converted out of premultiplied form so the RGB bits compared are the real colour, not scaled
    // by alpha.
    QImage out = img.convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked off the key and off each pixel, so a pixel matches on colour alone and
    // becomes 0, fully transparent, whatever its alpha was.
    const QRgb key = out.pixel(0, out.height() - 1) & 0x00FFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == key) line[x] = 0;
    }
    return out;
}

void TPicture::Assign(const core::TPersistent* source) {
    if (source == nullptr) {
        Clear();
        return;
    }
    // Another picture gives its image through Image(), which flushes that picture's canvas, and
    // its Transparent flag.
    if (const auto* p = dynamic_cast<const TPicture*>(source)) {
        if (canvas_) canvas_->Detach();
        *image_ = p->Image();
        transparent_ = p->transparent_;
        Changed();
        return;
    }
    // From an icon only the image is taken; this picture keeps its own Transparent flag.
    if (const auto* icon = dynamic_cast<const TIcon*>(source)) {
        SetImage(icon->Image());
        return;
    }
    core::TPersistent::Assign(source);
}

void TPicture::Changed() {
    if (OnChange) OnChange(this);
}

// --- TIcon -----------------------------------------------------------------------

TIcon::TIcon() : image_(std::make_unique<QImage>()) {}
TIcon::~TIcon() = default;

bool TIcon::Empty() const { return image_->isNull(); }
int TIcon::Width() const { return image_->width(); }
int TIcon::Height() const { return image_->height(); }

void TIcon::Clear() {
    *image_ = QImage();
    Changed();
}

void TIcon::LoadFromResourceName(const std::string& name) {
    const ResourceBytes bytes = LoadResource(name, RT_ICON);
    SetImage(DecodeImage(bytes.data, bytes.size, name));
}

void TIcon::LoadFromBytes(const std::uint8_t* data, std::size_t size) { SetImage(DecodeImage(data, size, "data")); }

void TIcon::SetImage(const QImage& image) {
    *image_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Changed();
}

const QImage& TIcon::Image() const { return *image_; }

void TIcon::Assign(const core::TPersistent* source) {
    if (source == nullptr) {
        Clear();
        return;
    }
    if (const auto* icon = dynamic_cast<const TIcon*>(source)) {
        *image_ = *icon->image_;
        Changed();
        return;
    }
    if (const auto* p = dynamic_cast<const TPicture*>(source)) {
        SetImage(p->Image());
        return;
    }
    core::TPersistent::Assign(source);
}

void TIcon::Changed() {
    if (OnChange) OnChange(this);
}

}  // namespace gui

#include "platform/core/Filer.h"
#include "platform/core/Strings.h"
#include "platform/gui/Graphics.h"

namespace gui {

namespace {

constexpr char kBitmapClass[] = "TBitmap";

// The data is one length byte, that many bytes of class name, then the bitmap's own data. Each
// read is checked against the bytes left, and only the TBitmap name, matched without regard to
// case, is accepted.
void ReadPictureData(TPicture& picture, core::TStream& stream) {
    std::uint8_t length = 0;
    if (stream.Size() - stream.Position() < 1) throw EInvalidGraphic("Picture data is empty");
    stream.ReadBuffer(&length, 1);
    if (stream.Size() - stream.Position() < length) throw EInvalidGraphic("Picture data is cut off in its class name");
    std::string className(length, '\0');
    if (length > 0) stream.ReadBuffer(className.data(), length);
    if (!core::SameText(className, kBitmapClass)) throw EInvalidGraphic("Unknown picture format " + className);
    TBitmap bitmap;
    bitmap.ReadData(stream);
    // An empty stored bitmap clears the picture, which matches how an empty picture is written.
    if (bitmap.Empty())
        picture.Clear();
    else
        picture.SetImage(bitmap.Image());
}

void WritePictureData(const TPicture& picture, core::TStream& stream) {
    // sizeof counts the terminating zero, so the length byte is 7 for TBitmap.
    const std::uint8_t length = sizeof kBitmapClass - 1;
    stream.WriteBuffer(&length, 1);
    stream.WriteBuffer(kBitmapClass, length);
    TBitmap bitmap;
    // An empty picture still writes an empty bitmap, which ReadPictureData turns back into Clear.
    if (!picture.Empty()) bitmap.SetImage(picture.Image());
    bitmap.WriteData(stream);
}

}  // namespace

// An icon in a stored form: its size, then the image as PNG, which keeps
// the alpha channel an icon's edges need.
void TIcon::DefineProperties(core::TFiler& filer) {
    const auto* ancestor = dynamic_cast<const TIcon*>(filer.Ancestor());
    // Against an ancestor the data is stored only when the image differs from the ancestor's; with
    // no ancestor, only when there is an image.
    const bool hasData = ancestor != nullptr ? ancestor->Image() != Image() : !Empty();
    filer.DefineBinaryProperty(
        "Data",
        [this](core::TStream& stream) {
            const std::vector<std::uint8_t> bytes = ReadSizedData(stream, "Icon");
            // Zero stored bytes stand for an empty icon, as the writer below produces for one.
            if (bytes.empty())
                Clear();
            else
                LoadFromBytes(bytes.data(), bytes.size());
        },
        [this](core::TStream& stream) {
            std::vector<std::uint8_t> bytes;
            if (!Empty()) {
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                if (!Image().save(&buffer, "PNG")) throw EInvalidGraphic("Cannot save the icon");
                bytes.assign(png.begin(), png.end());
            }
            WriteSizedData(stream, bytes);
        },
        hasData);
}

void TPicture::DefineProperties(core::TFiler& filer) {
    const auto* ancestor = dynamic_cast<const TPicture*>(filer.Ancestor());
    // Same rule as the icon's; the Transparent flag is not part of this Data.
    const bool hasData = ancestor != nullptr ? ancestor->Image() != Image() : !Empty();
    filer.DefineBinaryProperty(
        "Data", [this](core::TStream& stream) { ReadPictureData(*this, stream); },
        [this](core::TStream& stream) { WritePictureData(*this, stream); }, hasData);
}

}  // namespace gui
