/*
 * Caches each button's per-state glyph images in shared image lists, one list per image size, so
 * buttons with glyphs of the same size share a list. On first use TVnButtonGlyph cuts a state's
 * image out of its strip bitmap, building a disabled look by recolouring or embossing, then stores
 * it in the list for that size and remembers the index for the state; any change of the bitmap or
 * of NumGlyphs discards these images. TVnGlyphList marks its used slots in a bit set and hands
 * freed slots out again. TVnGlyphCache drops a list once no slot in it is used, and a glyph
 * destructor deletes the global cache when it finds it empty. Draw lays the glyph and caption out
 * from margin and spacing, then draws them.
 */
#include "ui/VnGlyphList.h"

#include <algorithm>

#include "platform/gui/Raster.h"

namespace ui {

using namespace gui;

// Shared by all button glyphs; created by the first glyph that needs it.
TVnGlyphCache* GlyphCache = nullptr;

// --- TVnGlyphList --------------------------------------------------------------------

TVnGlyphList::TVnGlyphList(int width, int height) : TImageList(width, height) {}

TVnGlyphList::~TVnGlyphList() = default;

// Hands out the first free slot; when every slot up to the bit set's size is used, an empty image
// is appended and the bit set grows to cover it.
int TVnGlyphList::TakeFreeIndex() {
    int index = usedSlots_.OpenBit();
    if (index >= usedSlots_.Size()) {
        index = Add(nullptr, nullptr);
        usedSlots_.SetSize(index + 1);
    }
    usedSlots_.SetBits(index, true);
    return index;
}

// The image replaces whatever the slot held before, masked by maskColor.
int TVnGlyphList::StoreGlyph(TBitmap& image, TColor maskColor) {
    const int index = TakeFreeIndex();
    ReplaceMasked(index, image, maskColor);
    ++usedCount_;
    return index;
}

// Out-of-range or already free indexes are ignored, so a double release cannot lower usedCount_
// twice; the image stays in the list until its slot is reused.
void TVnGlyphList::ReleaseIndex(int index) {
    if (index < 0 || index >= usedSlots_.Size() || !usedSlots_.Bits(index)) return;
    --usedCount_;
    usedSlots_.SetBits(index, false);
}

// --- TVnGlyphCache -------------------------------------------------------------------

TVnGlyphCache::TVnGlyphCache() = default;
TVnGlyphCache::~TVnGlyphCache() = default;

// Returns a list whose images have this size, creating one when there is none.
TVnGlyphList* TVnGlyphCache::ListForSize(int width, int height) {
    for (auto it = glyphLists_.rbegin(); it != glyphLists_.rend(); ++it)
        if ((*it)->Width() == width && (*it)->Height() == height) return it->get();
    glyphLists_.push_back(std::make_unique<TVnGlyphList>(width, height));
    return glyphLists_.back().get();
}

// Only a list with no used slots is removed, and this destroys it; callers must drop their
// pointer.
void TVnGlyphCache::ReleaseList(TVnGlyphList* list) {
    if (list == nullptr || list->UsedCount() != 0) return;
    std::erase_if(glyphLists_, [list](const std::unique_ptr<TVnGlyphList>& l) { return l.get() == list; });
}

// --- TVnButtonGlyph ------------------------------------------------------------------

TVnButtonGlyph::TVnButtonGlyph() : bitmap_(std::make_unique<TBitmap>()) {
    // Routes bitmap changes to BitmapChanged, which discards the cached images and passes the
    // change on.
    bitmap_->OnChange = [this](core::TObject* sender) { BitmapChanged(sender); };
    if (GlyphCache == nullptr) GlyphCache = new TVnGlyphCache;
}

// The handler is cleared and the bitmap destroyed first, so destroying the bitmap cannot call back
// into a half-destroyed glyph.
TVnButtonGlyph::~TVnButtonGlyph() {
    bitmap_->OnChange = nullptr;
    bitmap_.reset();
    DiscardImages();
    if (GlyphCache != nullptr && GlyphCache->IsEmpty()) {
        delete GlyphCache;
        GlyphCache = nullptr;
    }
}

void TVnButtonGlyph::SetGlyph(TBitmap* value) { bitmap_->Assign(value); }

// Frees every state's slot, then lets the cache drop the list if that left it empty; glyphList_ is
// reset so the next image picks a list for the current size.
void TVnButtonGlyph::DiscardImages() {
    for (int& index : stateIndexes_) {
        if (index != -1 && glyphList_ != nullptr) glyphList_->ReleaseIndex(index);
        index = -1;
    }
    if (GlyphCache != nullptr) GlyphCache->ReleaseList(glyphList_);
    glyphList_ = nullptr;
}

// The transparent colour is read before the images go, because the next StateImageIndex uses it
// for the mask.
void TVnButtonGlyph::BitmapChanged(core::TObject* sender) {
    if (sender != bitmap_.get()) return;
    transparentColor_ = bitmap_->TransparentColor();
    DiscardImages();
    if (OnChange) OnChange(this);
}

// Zero or negative values are ignored, which keeps the division in StateImageIndex valid;
// BitmapChanged also fires OnChange.
void TVnButtonGlyph::SetNumGlyphs(int value) {
    if (value == numGlyphs_ || value <= 0) return;
    DiscardImages();
    numGlyphs_ = value;
    BitmapChanged(bitmap_.get());
}

// Returns the cached index or builds the image. Example: a 64 x 16 strip with 4 glyphs gives 16 x
// 16 images, image k taken from x = 16k to 16k + 16; a state whose number is not below NumGlyphs
// uses image 0.
int TVnButtonGlyph::StateImageIndex(TButtonState state) {
    // Pressed uses the up image unless the strip has at least 3 images.
    if (state == bsDown && numGlyphs_ < 3) state = bsUp;
    const auto slot = static_cast<std::size_t>(state);
    if (slot < stateIndexes_.size() && stateIndexes_[slot] != -1) return stateIndexes_[slot];
    // An empty bitmap has no image; -1 is returned and nothing is cached.
    if (bitmap_->Width() == 0 && bitmap_->Height() == 0) return -1;
    const int iw = bitmap_->Width() / numGlyphs_;
    const int ih = bitmap_->Height();
    if (glyphList_ == nullptr) {
        if (GlyphCache == nullptr) GlyphCache = new TVnGlyphCache;
        glyphList_ = GlyphCache->ListForSize(iw, ih);
    }
    auto t = std::make_unique<TBitmap>();
    t->SetSize(iw, ih);
    t->Canvas()->Brush()->SetColor(clBtnFace);
    t->SetPalette(bitmap_->Palette());
    const TRect target = Rect(0, 0, iw, ih);
    const int image = static_cast<int>(state) < numGlyphs_ ? static_cast<int>(state) : 0;
    const TRect source = Rect(image * iw, 0, (image + 1) * iw, ih);

    switch (state) {
    case bsUp:
    case bsDown:
    case bsExclusive:
        t->Canvas()->CopyRect(target, *bitmap_->Canvas(), source);
        stateIndexes_[slot] =
            glyphList_->StoreGlyph(*t, bitmap_->TransparentMode() == tmFixed ? transparentColor_ : clDefault);
        break;
    case bsDisabled: {
        auto m = std::make_unique<TBitmap>();
        auto d = std::make_unique<TBitmap>();
        d->Assign(bitmap_.get());
        d->SetHandleType(bmDDB);
        TCanvas& tc = *t->Canvas();
        // A strip with more than one image has its own disabled image, recoloured through three
        // masks.
        if (numGlyphs_ > 1) {
            // The strip has its own disabled image: recolour its white, grey
            // and transparent pixels to the button's highlight, shadow and face.
            tc.CopyRect(target, *d->Canvas(), source);
            m->SetMonochrome(true);
            m->SetSize(iw, ih);
            const std::pair<TColor, TColor> recolour[] = {
                {clWhite, clBtnHighlight}, {clGray, clBtnShadow}, {ColorToRGB(transparentColor_), clBtnFace}};
            for (const auto& [key, colour] : recolour) {
                d->Canvas()->Brush()->SetColor(key);
                // The mask marks the pixels of the key colour, and the blit below paints the brush
                // colour there while leaving the other pixels as they are.
                m->Canvas()->CopyRect(target, *d->Canvas(), source);
                tc.Brush()->SetColor(colour);
                SetTextColor(tc.Handle(), clBlack);
                SetBkColor(tc.Handle(), clWhite);
                BitBlt(tc.Handle(), 0, 0, iw, ih, m->Canvas()->Handle(), 0, 0, ROP_DSPDxax);
            }
        } else {
            // Emboss: the glyph's marks in highlight one pixel down and
            // right, then in shadow on top, on the button face.
            m->Assign(bitmap_.get());
            m->SetHandleType(bmDDB);
            m->Canvas()->Brush()->SetColor(clBlack);
            // Keeps only the first image's width of the bitmap as the mask.
            m->SetWidth(iw);
            if (m->Monochrome()) {
                m->Canvas()->Font()->SetColor(clWhite);
                m->SetMonochrome(false);
                m->Canvas()->Brush()->SetColor(clWhite);
                m->SetMonochrome(true);
            }
            tc.Brush()->SetColor(clBtnFace);
            tc.FillRect(target);
            tc.Brush()->SetColor(clBtnHighlight);
            SetTextColor(tc.Handle(), clBlack);
            SetBkColor(tc.Handle(), clWhite);
            BitBlt(tc.Handle(), 1, 1, iw, ih, m->Canvas()->Handle(), 0, 0, ROP_DSPDxax);
            tc.Brush()->SetColor(clBtnShadow);
            SetTextColor(tc.Handle(), clBlack);
            SetBkColor(tc.Handle(), clWhite);
            BitBlt(tc.Handle(), 0, 0, iw, ih, m->Canvas()->Handle(), 0, 0, ROP_DSPDxax);
        }
        d.reset();
        m.reset();
        // Disabled images are stored with clDefault as mask colour.
        stateIndexes_[slot] = glyphList_->StoreGlyph(*t, clDefault);
        break;
    }
    }
    t.reset();
    const int index = stateIndexes_[slot];
    bitmap_->Dormant();
    return index;
}

// Transparent and latched glyphs are drawn masked, so the background or the latched pattern shows
// through; otherwise the masked parts take the button face colour.
void TVnButtonGlyph::DrawGlyphImage(TCanvas& canvas, TPoint position, TButtonState state, bool transparent) {
    if (bitmap_->Width() == 0 || bitmap_->Height() == 0) return;
    const int index = StateImageIndex(state);
    if (transparent || state == bsExclusive)
        ImageList_DrawEx(glyphList_->Handle(), index, canvas.Handle(), position.X, position.Y, 0, 0, clNone, clNone,
                         ILD_TRANSPARENT);
    else
        ImageList_DrawEx(glyphList_->Handle(), index, canvas.Handle(), position.X, position.Y, 0, 0,
                         ColorToRGB(clBtnFace), clNone, ILD_NORMAL);
}

// Draws the caption centred in textBounds; a disabled caption is embossed like the disabled glyph.
void TVnButtonGlyph::DrawCaptionText(TCanvas& canvas, const std::string& caption, TRect textBounds, TButtonState state,
                                     unsigned biDiFlags) {
    canvas.Brush()->SetStyle(bsClear);
    const unsigned format = biDiFlags | DT_CENTER | DT_VCENTER;
    if (state == bsDisabled) {
        // Embossed: highlight one pixel down and right, shadow on top.
        TRect r = Rect(textBounds.Left + 1, textBounds.Top + 1, textBounds.Right + 1, textBounds.Bottom + 1);
        canvas.Font()->SetColor(clBtnHighlight);
        canvas.DrawText(caption, r, format);
        r = textBounds;
        canvas.Font()->SetColor(clBtnShadow);
        canvas.DrawText(caption, r, format);
    } else {
        canvas.DrawText(caption, textBounds, format);
    }
}

// Used when there is no glyph: the caption is aligned within textBounds by alignment, tabs
// expanded, and a disabled caption is embossed.
void TVnButtonGlyph::DrawAlignedCaption(TCanvas& canvas, const std::string& caption, TRect textBounds,
                                        TButtonState state, unsigned biDiFlags, TAlignment alignment) {
    canvas.Brush()->SetStyle(bsClear);
    unsigned format = biDiFlags | DT_VCENTER | DT_EXPANDTABS;
    switch (alignment) {
    case taLeftJustify:
        format |= DT_LEFT;
        break;
    case taRightJustify:
        format |= DT_RIGHT;
        break;
    case taCenter:
        format |= DT_CENTER;
        break;
    }
    if (state == bsDisabled) {
        TRect r = Rect(textBounds.Left + 1, textBounds.Top + 1, textBounds.Right + 1, textBounds.Bottom + 1);
        canvas.Font()->SetColor(clBtnHighlight);
        canvas.DrawText(caption, r, format);
        r = textBounds;
        canvas.Font()->SetColor(clBtnShadow);
        canvas.DrawText(caption, r, format);
    } else {
        canvas.DrawText(caption, textBounds, format);
    }
}

// Example: client 75 x 22, glyph 16 x 16, text 30 x 13, margin -1, spacing 4, blGlyphLeft: margin
// = (75 - 50 + 1) / 2 = 13, glyph at (13, 3), text at (33, 5), both then moved by the client
// origin and offset.
void TVnButtonGlyph::LayoutGlyphAndText(TCanvas& canvas, const TRect& client, TPoint offset, const std::string& caption,
                                        TButtonLayout layout, int margin, int spacing, TPoint& glyphPos,
                                        TRect& textBounds, unsigned biDiFlags) {
    // A right-to-left caption mirrors the left and right layouts.
    if (biDiFlags & DT_RIGHT) {
        if (layout == blGlyphLeft)
            layout = blGlyphRight;
        else if (layout == blGlyphRight)
            layout = blGlyphLeft;
    }
    const TPoint clientSize{client.Width(), client.Height()};
    TPoint glyphSize;
    if (bitmap_) glyphSize = {bitmap_->Width() / numGlyphs_, bitmap_->Height()};
    TPoint textSize;
    if (!caption.empty()) {
        textBounds = Rect(0, 0, client.Width(), 0);
        // DT_CALCRECT only measures; the caption wraps within the client width.
        canvas.DrawText(caption, textBounds, DT_CALCRECT | biDiFlags);
        textSize = {textBounds.Right - textBounds.Left, textBounds.Bottom - textBounds.Top};
    } else {
        textBounds = Rect(0, 0, 0, 0);
    }
    const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    TPoint textPos;
    if (horizontal) {
        glyphPos.Y = (clientSize.Y - glyphSize.Y + 1) / 2;
        textPos.Y = (clientSize.Y - textSize.Y + 1) / 2;
    } else {
        glyphPos.X = (clientSize.X - glyphSize.X + 1) / 2;
        textPos.X = (clientSize.X - textSize.X + 1) / 2;
    }
    // Without a caption or without a glyph no gap is kept between them.
    if (textSize.X == 0 || glyphSize.X == 0) spacing = 0;
    auto along = [horizontal](TPoint p) { return horizontal ? p.X : p.Y; };
    if (margin == -1) {
        // Margin and spacing both -1 split the free length into three equal parts: before, between
        // and after.
        if (spacing == -1) {
            const int total = along(glyphSize) + along(textSize);
            margin = (along(clientSize) - total) / 3;
            spacing = margin;
        } else {
            const int total = along(glyphSize) + spacing + along(textSize);
            margin = (along(clientSize) - total + 1) / 2;
        }
    } else if (spacing == -1) {
        // With a fixed margin, spacing -1 puts half of what is left between glyph and caption.
        spacing = ((along(clientSize) - (margin + along(glyphSize))) - along(textSize)) / 2;
    }
    switch (layout) {
    case blGlyphLeft:
        glyphPos.X = margin;
        textPos.X = glyphPos.X + glyphSize.X + spacing;
        break;
    case blGlyphRight:
        glyphPos.X = clientSize.X - margin - glyphSize.X;
        textPos.X = glyphPos.X - spacing - textSize.X;
        break;
    case blGlyphTop:
        glyphPos.Y = margin;
        textPos.Y = glyphPos.Y + glyphSize.Y + spacing;
        break;
    case blGlyphBottom:
        glyphPos.Y = clientSize.Y - margin - glyphSize.Y;
        textPos.Y = glyphPos.Y - spacing - textSize.Y;
        break;
    }
    // Moves both results into the client rect and by offset, the one-pixel shift of a pressed
    // button.
    glyphPos.X += client.Left + offset.X;
    glyphPos.Y += client.Top + offset.Y;
    const int dx = textPos.X + client.Left + offset.X, dy = textPos.Y + client.Top + offset.Y;
    textBounds = Rect(textBounds.Left + dx, textBounds.Top + dy, textBounds.Right + dx, textBounds.Bottom + dy);
}

// Without a glyph bitmap the caption spans the client width minus 4 pixels at each side, with the
// button's alignment; otherwise glyph and caption go where the layout put them. Returns the
// caption bounds.
TRect TVnButtonGlyph::Draw(TCanvas& canvas, const TRect& client, TPoint offset, const std::string& caption,
                           TButtonLayout layout, int margin, int spacing, TButtonState state, bool transparent,
                           unsigned biDiFlags, TAlignment alignment) {
    TPoint glyphPos;
    TRect textBounds;
    LayoutGlyphAndText(canvas, client, offset, caption, layout, margin, spacing, glyphPos, textBounds, biDiFlags);
    if (bitmap_->Empty()) {
        textBounds.Left = client.Left + 4;
        textBounds.Right = client.Right - 4;
        DrawAlignedCaption(canvas, caption, textBounds, state, biDiFlags, alignment);
    } else {
        DrawGlyphImage(canvas, glyphPos, state, transparent);
        DrawCaptionText(canvas, caption, textBounds, state, biDiFlags);
    }
    return textBounds;
}

}  // namespace ui

#include "platform/core/TypInfo.h"

namespace ui {

namespace {

// Made by the glyph cache, never by a form: registered so that its images
// stream as an image list's do.
const bool registered = core::RegisterClass<TVnGlyphList>("TVnGlyphList", "TImageList", [](auto&) {});

}  // namespace

}  // namespace ui
