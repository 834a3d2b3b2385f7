// TPicture and TIcon: images held by controls (a picture of TImage, the icon
// of a form or of the application), loaded from named resources or files.
// Pixels live in a 32-bit image; a picture can be drawn on through Canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "platform/gui/Colors.h"

class QImage;

namespace gui {

class TCanvas;

class EInvalidGraphic : public core::Exception {
public:
    using Exception::Exception;
};

class TPicture : public core::TPersistent {
public:
    TPicture();
    ~TPicture() override;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    bool Empty() const;
    int Width() const;
    int Height() const;
    void Clear();
    //! A blank picture of that size (white), ready to be drawn on.
    void SetSize(int width, int height);

    //! Loads a bitmap resource (RT_BITMAP); EResNotFound when it is missing,
    //! EInvalidGraphic when its bytes are no image.
    void LoadFromResourceName(const std::string& name);
    void LoadFromFile(const std::string& fileName);
    void LoadFromBytes(const std::uint8_t* data, std::size_t size);

    void SetImage(const QImage& image);
    const QImage& Image() const;
    //! The image as drawn: with Transparent, the pixels of TransparentColor left out.
    QImage DisplayImage() const;

    //! The canvas of the picture; an empty picture gets no surface (SetSize first).
    TCanvas* Canvas();

    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    //! The colour left out when Transparent: the bottom-left pixel.
    TColor TransparentColor() const;

    void Assign(const core::TPersistent* source) override;
    using core::TPersistent::Assign;
    //! A stored form holds the picture as "Data": the class of its graphic
    //! (a short string, "TBitmap"), then that graphic's own data. Another
    //! class, or data cut off, raises EInvalidGraphic.
    void DefineProperties(core::TFiler& filer) override;

    //! Called after the pixels changed (drawing through Canvas does it).
    void Changed();
    core::TNotifyEvent OnChange;

private:
    std::unique_ptr<QImage> image_;
    std::unique_ptr<TCanvas> canvas_;
    bool transparent_ = false;
};

class TIcon : public core::TPersistent {
public:
    TIcon();
    ~TIcon() override;
    TIcon(const TIcon&) = delete;
    TIcon& operator=(const TIcon&) = delete;

    bool Empty() const;
    int Width() const;
    int Height() const;
    void Clear();
    //! Loads an icon resource (RT_ICON: an .ico or any image format).
    void LoadFromResourceName(const std::string& name);
    void LoadFromBytes(const std::uint8_t* data, std::size_t size);
    void SetImage(const QImage& image);
    const QImage& Image() const;

    void Assign(const core::TPersistent* source) override;
    using core::TPersistent::Assign;
    //! A stored form holds the image as "Data": its size, then a PNG.
    void DefineProperties(core::TFiler& filer) override;
    core::TNotifyEvent OnChange;

private:
    void Changed();
    std::unique_ptr<QImage> image_;
};

}  // namespace gui
