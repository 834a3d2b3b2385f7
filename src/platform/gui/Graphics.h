// TBitmap: pixel storage a canvas draws on, in 32-bit colour or monochrome
// (every pixel black or white), loaded from and saved to the .bmp format.
//
// Pixels are always held at 32 bits; PixelFormat records the depth the
// bitmap was loaded with or is saved at (a palette depth saves the
// bitmap's distinct colours, at most as many as the depth holds). The
// monochrome conversions follow the platform's rules, through the colours
// of the bitmap's canvas: colour to monochrome makes the pixels of the
// canvas background colour (its brush colour) white and all others black;
// monochrome to colour paints black pixels in the text colour (its font
// colour) and white ones in the background colour. HandleType and Dormant
// keep the platform's vocabulary: a device-dependent bitmap is stored the
// same way, and Dormant lets go of the drawing surface (the canvas is
// attached again on its next use); neither changes a pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Streams.h"
#include "platform/gui/Colors.h"
#include "platform/gui/Picture.h"

class QImage;

namespace gui {

class TCanvas;

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TTransparentMode { tmAuto, tmFixed };
enum TBitmapHandleType { bmDIB, bmDDB };

class TBitmap : public core::TPersistent, public core::IStreamPersist {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    bool Empty() const;
    int Width() const;
    int Height() const;
    //! Resizes, keeping the pixels that still fit; new pixels are white.
    void SetSize(int width, int height);
    void SetWidth(int width) { SetSize(width, Height()); }
    void SetHeight(int height) { SetSize(Width(), height); }

    //! The canvas drawing on the pixels; it has no surface while the bitmap is empty.
    TCanvas* Canvas();
    //! True while the canvas is attached to the pixels.
    bool HandleAllocated() const;
    //! Detaches the canvas, keeping the pixels.
    void Dormant();

    bool Monochrome() const { return monochrome_; }
    void SetMonochrome(bool value);
    TPixelFormat PixelFormat() const { return pixelFormat_; }
    //! pf1bit makes the bitmap monochrome; any other depth makes a monochrome
    //! bitmap colour. The pixels of a colour bitmap are not reduced.
    void SetPixelFormat(TPixelFormat format);
    TBitmapHandleType HandleType() const { return handleType_; }
    //! bmDDB gives a colour bitmap the device's depth (pfDevice).
    void SetHandleType(TBitmapHandleType type);

    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    TTransparentMode TransparentMode() const { return transparentMode_; }
    //! tmAuto forgets a fixed colour; tmFixed fixes the current one.
    void SetTransparentMode(TTransparentMode mode);
    //! The fixed colour (tmFixed), else the bottom-left pixel; clDefault when empty.
    TColor TransparentColor() const;
    //! A colour makes the mode tmFixed; clDefault makes it tmAuto.
    void SetTransparentColor(TColor color);

    //! The colour table of an indexed bitmap (empty for true colour).
    const std::vector<TColor>& Palette() const { return palette_; }
    void SetPalette(const std::vector<TColor>& palette);

    //! The pixel's colour; clNone outside the bitmap.
    TColor PixelColor(int x, int y) const;

    //! Raise EInvalidGraphic naming the file or resource when the bytes are
    //! not a valid .bmp (corrupt or truncated), EFOpenError when the file
    //! cannot be read, EResNotFound when there is no such resource.
    void LoadFromFile(const std::string& fileName);
    void LoadFromResourceName(const std::string& name);
    void LoadFromBytes(const std::uint8_t* data, std::size_t size, const std::string& what);
    //! Writes a .bmp at PixelFormat (pfDevice and deeper than 24 bits: 24).
    std::vector<std::uint8_t> SaveToBytes() const;
    void SaveToFile(const std::string& fileName) const;
    //! A .bmp from the stream's position to its end / written at its position,
    //! so layers below the window platform can carry bitmaps as bytes.
    void LoadFromStream(core::TStream& stream) override;
    void SaveToStream(core::TStream& stream) override;

    void Assign(const core::TPersistent* source) override;
    using core::TPersistent::Assign;

    //! A stored form holds the pixels as "Data" (see WriteData).
    void DefineProperties(core::TFiler& filer) override;
    //! The bitmap as form data: the size of a .bmp (32-bit, little-endian),
    //! then the .bmp; an empty bitmap is the size 0. ReadData raises
    //! EInvalidGraphic when the data is cut off or holds no bitmap.
    void ReadData(core::TStream& stream);
    void WriteData(core::TStream& stream) const;

    //! Fired after the pixels or the properties changed (drawing through the canvas included).
    core::TNotifyEvent OnChange;
    void Changed();

    // --- used inside the platform layer ---------------------------------------
    const QImage& Image() const;
    //! Takes the pixels (any format) as a colour bitmap.
    void SetImage(const QImage& image);

private:
    void AttachCanvas();
    void ConvertToMonochrome();
    void ConvertToColour();

    std::unique_ptr<QImage> image_;
    std::unique_ptr<TCanvas> canvas_;
    bool monochrome_ = false;
    TPixelFormat pixelFormat_ = pfDevice;
    TBitmapHandleType handleType_ = bmDIB;
    bool transparent_ = false;
    TTransparentMode transparentMode_ = tmAuto;
    TColor transparentColor_ = clDefault;
    std::vector<TColor> palette_;
};

//! An 8 x 8 dither of the two colours ((x + y) even: background), shared
//! and owned by the platform layer: the caller must not free it.
TBitmap* AllocPatternBitmap(TColor background, TColor foreground);

//! Graphic data in a stored form: its size (32-bit, little-endian), then
//! its bytes. ReadSizedData raises EInvalidGraphic, naming `what`, when
//! the size or the bytes are cut off.
std::vector<std::uint8_t> ReadSizedData(core::TStream& stream, const char* what);
void WriteSizedData(core::TStream& stream, const std::vector<std::uint8_t>& bytes);

}  // namespace gui
