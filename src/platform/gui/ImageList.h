// TCustomImageList / TImageList: a list of images of one size, each with a
// mask (the pixels that are transparent), drawn by index.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Colors.h"

namespace core {
class TStream;
}  // namespace core

namespace gui {

class TBitmap;
class TCustomImageList;

//! The image list's handle for the ImageList_* functions: the list itself.
using HIMAGELIST = TCustomImageList*;

inline constexpr TColor CLR_NONE = static_cast<TColor>(0xFFFFFFFF);
inline constexpr TColor CLR_DEFAULT = static_cast<TColor>(0xFF000000);

inline constexpr unsigned ILD_NORMAL = 0x0000;
inline constexpr unsigned ILD_TRANSPARENT = 0x0001;
inline constexpr unsigned ILD_MASK = 0x0010;
inline constexpr unsigned ILD_IMAGE = 0x0020;

class TCustomImageList : public core::TComponent {
public:
    explicit TCustomImageList(core::TComponent* owner);
    //! A list of images of width x height (the platform's CreateSize).
    TCustomImageList(int width, int height, core::TComponent* owner = nullptr);
    ~TCustomImageList() override;

    int Width() const { return width_; }
    int Height() const { return height_; }
    //! Changing the size empties the list.
    void SetSize(int width, int height);
    int Count() const { return static_cast<int>(images_.size()); }
    //! The colour drawn under masked pixels by ILD_NORMAL with CLR_DEFAULT; clNone: none.
    TColor BkColor() const { return bkColor_; }
    void SetBkColor(TColor color) { bkColor_ = color; }
    HIMAGELIST Handle() { return this; }

    //! Appends the image (the list's width of it, from the left; an image
    //! wider than the list adds one entry per full width) with mask, whose
    //! white pixels are transparent; a null image adds a blank entry.
    //! Returns the index of the first entry added.
    int Add(TBitmap* image, TBitmap* mask);
    //! As Add, the pixels of maskColor transparent; clDefault means the
    //! image's bottom-left pixel (the platform's automatic colour), clNone none.
    int AddMasked(TBitmap& image, TColor maskColor);
    //! Replaces entry index; EInvalidOperation for an index out of range.
    void ReplaceMasked(int index, TBitmap& image, TColor maskColor);
    void Delete(int index);
    void Clear();
    //! Copies entry index into bitmap (resized to the list's size); masked
    //! pixels come out in BkColor, or as stored when BkColor is clNone.
    void GetBitmap(int index, TBitmap& bitmap) const;
    //! Whether the pixel (x, y) of entry index is transparent.
    bool IsMasked(int index, int x, int y) const;

    //! Draws entry index with its top-left corner at (x, y), transparent.
    void Draw(TCanvas& canvas, int x, int y, int index);

    core::TNotifyEvent OnChange;

    //! A stored form holds the images as "Bitmap": their count (32-bit,
    //! little-endian), then the images side by side and their masks (white:
    //! transparent) side by side, each as a bitmap's form data. Data that
    //! does not fit the list's size raises EInvalidGraphic.
    void DefineProperties(core::TFiler& filer) override;

    // Used by ImageList_DrawEx.
    bool DrawEntry(TCanvas& canvas, int index, int x, int y, int dx, int dy, TColor background, unsigned style) const;

private:
    struct Entry {
        std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, width_ * height_
        std::vector<std::uint8_t> mask;  // 1 = transparent
    };
    Entry MakeEntry(TBitmap* image, int offsetX, TBitmap* mask, TColor maskColor, bool useMaskColor) const;
    void CheckIndex(int index) const;
    void Changed();
    void ReadImages(core::TStream& stream);
    void WriteImages(core::TStream& stream) const;

    int width_ = 16;
    int height_ = 16;
    TColor bkColor_ = clNone;
    std::vector<Entry> images_;
};

class TImageList : public TCustomImageList {
public:
    using TCustomImageList::TCustomImageList;
};

//! Draws entry i of list at (x, y) on dc; dx, dy limit the part drawn (0, 0:
//! all). ILD_TRANSPARENT leaves masked pixels alone; ILD_NORMAL paints them
//! in background (CLR_DEFAULT: the list's BkColor), or leaves them alone when
//! that is CLR_NONE or clNone. The blend colour (foreground) is not used by
//! the styles supported. False for a bad index or a canvas without surface.
bool ImageList_DrawEx(HIMAGELIST list, int i, HDC dc, int x, int y, int dx, int dy, TColor background,
                      TColor foreground, unsigned style);

}  // namespace gui
