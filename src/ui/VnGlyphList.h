// Button glyphs: the images of a speed button's Glyph strip, one per
// button state, built on first use and kept in image lists shared by every
// button whose images have the same size.
//
// A glyph strip holds NumGlyphs images side by side, image i serving the
// state of ordinal i (up, disabled, down, exclusive); a state without its
// own image uses image 0, and the down state uses the up image when the
// strip has fewer than three. A missing disabled image is synthesised: a
// monochrome glyph comes out embossed (its black pixels in highlight one
// pixel right and down, in shadow on top), a colour glyph is picked bit by
// bit between those colours and the button face.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Bits.h"
#include "platform/core/Classes.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ImageList.h"
#include "platform/gui/Types.h"

namespace ui {

//! A shared image list that knows which of its slots are in use; a freed
//! slot is reused by the next image stored (slots are never removed).
class TVnGlyphList : public gui::TImageList {
public:
    TVnGlyphList(int width, int height);
    ~TVnGlyphList() override;

    //! Stores image in a free slot, masked by maskColor; returns the slot.
    int StoreGlyph(gui::TBitmap& image, gui::TColor maskColor);
    //! Marks the slot free; a slot not in use is ignored.
    void ReleaseIndex(int index);
    int UsedCount() const { return usedCount_; }

private:
    int TakeFreeIndex();

    core::TBits usedSlots_;
    int usedCount_ = 0;
};

//! One glyph list per image size.
class TVnGlyphCache {
public:
    TVnGlyphCache();
    ~TVnGlyphCache();
    TVnGlyphCache(const TVnGlyphCache&) = delete;
    TVnGlyphCache& operator=(const TVnGlyphCache&) = delete;

    //! The list of that image size, created when there is none.
    TVnGlyphList* ListForSize(int width, int height);
    //! Frees list when nothing uses it any more.
    void ReleaseList(TVnGlyphList* list);
    bool IsEmpty() const { return glyphLists_.empty(); }
    int Count() const { return static_cast<int>(glyphLists_.size()); }

private:
    std::vector<std::unique_ptr<TVnGlyphList>> glyphLists_;
};

//! The cache of all button glyphs: created by the first TVnButtonGlyph,
//! freed when a TVnButtonGlyph is destroyed while it holds no lists.
extern TVnGlyphCache* GlyphCache;

class TVnButtonGlyph : public core::TObject {
public:
    TVnButtonGlyph();
    ~TVnButtonGlyph() override;
    TVnButtonGlyph(const TVnButtonGlyph&) = delete;
    TVnButtonGlyph& operator=(const TVnButtonGlyph&) = delete;

    //! The glyph strip (owned); changing it discards the built images.
    gui::TBitmap* Glyph() { return bitmap_.get(); }
    void SetGlyph(gui::TBitmap* value);
    int NumGlyphs() const { return numGlyphs_; }
    //! Values below 1 are ignored.
    void SetNumGlyphs(int value);
    gui::TColor TransparentColor() const { return transparentColor_; }
    //! The shared list holding the built images; nullptr until one is built.
    TVnGlyphList* GlyphList() const { return glyphList_; }

    //! Releases the built images and the list.
    void DiscardImages();
    //! The slot of the state's image in GlyphList, building it on first
    //! use; -1 when the strip is empty.
    int StateImageIndex(gui::TButtonState state);

    void DrawGlyphImage(gui::TCanvas& canvas, gui::TPoint position, gui::TButtonState state, bool transparent);
    void DrawCaptionText(gui::TCanvas& canvas, const std::string& caption, gui::TRect textBounds,
                         gui::TButtonState state, unsigned biDiFlags);
    void DrawAlignedCaption(gui::TCanvas& canvas, const std::string& caption, gui::TRect textBounds,
                            gui::TButtonState state, unsigned biDiFlags, gui::TAlignment alignment);
    //! Places glyph and caption in client by layout, margin and spacing
    //! (-1: centred / spread evenly), shifted by offset.
    void LayoutGlyphAndText(gui::TCanvas& canvas, const gui::TRect& client, gui::TPoint offset,
                            const std::string& caption, gui::TButtonLayout layout, int margin, int spacing,
                            gui::TPoint& glyphPos, gui::TRect& textBounds, unsigned biDiFlags);
    //! Lays out and draws glyph and caption; returns the caption's rectangle.
    gui::TRect Draw(gui::TCanvas& canvas, const gui::TRect& client, gui::TPoint offset, const std::string& caption,
                    gui::TButtonLayout layout, int margin, int spacing, gui::TButtonState state, bool transparent,
                    unsigned biDiFlags, gui::TAlignment alignment);

    //! Fired after the glyph strip changed.
    core::TNotifyEvent OnChange;

private:
    void BitmapChanged(core::TObject* sender);

    std::unique_ptr<gui::TBitmap> bitmap_;
    TVnGlyphList* glyphList_ = nullptr;
    std::array<int, 4> stateIndexes_ = {-1, -1, -1, -1};
    gui::TColor transparentColor_ = gui::clOlive;
    int numGlyphs_ = 1;
};

}  // namespace ui
