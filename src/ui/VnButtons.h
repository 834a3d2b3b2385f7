// Style speed buttons: windowless push buttons painted on their parent.
//
// TVnCustomSpeedButton holds the button's state machine: up, pressed while
// the left button is held (down), latched (exclusive) and disabled; hot
// while the mouse is over it; latching in groups of buttons sharing a
// GroupIndex under one parent; an optional drop-down menu, either for the
// whole button or for a separate arrow part on its right (DropdownButton);
// the caption's accelerator; an action, whose image becomes the glyph of a
// button that has none. The glyph and caption are laid out and drawn by
// TVnButtonGlyph (VnGlyphList.h).
//
// TVnSpeedButton paints its face from a five-frame skin bitmap (StyleKind
// picks one of the program's, or StyleGlyph is the caller's) through
// DrawStyleGlyph (SkinPainter.h): frame 0 up, 1 pressed, 2 disabled, 3 hot.
#pragma once

#include <memory>
#include <string>

#include "platform/gui/GraphicControl.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Types.h"
#include "ui/VnGlyphList.h"

namespace ui {

enum TVnStyleKind {
    skNormal = 0,
    skCustom = 1,
    skBlue = 2,
    skHomested = 3,
    skPlatinum = 4,
    skDarkred = 5,
    skDarkblack = 6,
    skVista = 7,
    skWin10 = 8,
};

//! The skin bitmap resource a built-in style kind loads ("" for skNormal and skCustom).
const char* StyleKindResourceName(TVnStyleKind kind);

class TVnCustomSpeedButton : public gui::TGraphicControl {
public:
    explicit TVnCustomSpeedButton(core::TComponent* owner);
    ~TVnCustomSpeedButton() override;

    const std::string& Comment() const { return comment_; }
    void SetComment(const std::string& value) { comment_ = value; }
    gui::TPopupMenu* DropDownMenu() const { return dropDownMenu_; }
    void SetDropDownMenu(gui::TPopupMenu* value);
    //! Split button: the rightmost SM_CXHSCROLL pixels are a separate arrow part.
    bool DropdownButton() const { return dropdownButton_; }
    void SetDropdownButton(bool value);
    //! Caption alignment of a button without a glyph.
    gui::TAlignment Alignment() const { return alignment_; }
    void SetAlignment(gui::TAlignment value);
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool value);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int value);
    bool Down() const { return down_; }
    //! Latches or releases; only a grouped button can be down, and the
    //! latched button of a group is released directly only with AllowAllUp.
    void SetDown(bool value);
    bool Flat() const { return flat_; }
    void SetFlat(bool value);
    gui::TBitmap* Glyph() { return glyph_->Glyph(); }
    void SetGlyph(gui::TBitmap* value);
    gui::TButtonLayout Layout() const { return layout_; }
    void SetLayout(gui::TButtonLayout value);
    int Margin() const { return margin_; }
    //! Values below -1 are ignored; -1 centres.
    void SetMargin(int value);
    gui::TNumGlyphs NumGlyphs() const { return glyph_->NumGlyphs(); }
    //! Values above 4 are taken as 4.
    void SetNumGlyphs(gui::TNumGlyphs value);
    int Spacing() const { return spacing_; }
    void SetSpacing(int value);
    //! True: the background is left as it is.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);

    gui::TButtonState ButtonState() const { return state_; }
    bool Hot() const { return hot_; }
    bool Tracking() const { return tracking_; }
    gui::TPoint ClickPoint() const { return clickPoint_; }
    //! The glyph object (layout and state images).
    TVnButtonGlyph* ButtonGlyph() const { return glyph_.get(); }

    void Click() override;
    //! Pops the drop-down menu up under the button's left edge, the button
    //! shown pressed until the menu closes.
    void ShowDropDown();
    //! The palette of the glyph bitmap.
    const std::vector<gui::TColor>& GetPalette() { return glyph_->Glyph()->Palette(); }

    void Loaded() override;
    void Notification(core::TComponent* component, core::TOperation operation) override;

protected:
    virtual void DoMouseEnter();
    virtual void DoMouseLeave();
    //! Background and frame of the face part in rect.
    virtual void DrawFace(gui::TButtonState state, gui::TRect& rect);
    virtual void GetButtonRect(gui::TButtonState state, gui::TRect& rect);
    virtual void DrawButtonFace(const gui::TRect& rect, gui::TButtonState state);
    virtual void GetArrowRect(gui::TButtonState state, gui::TRect& rect);
    virtual void DrawArrowFace(const gui::TRect& rect, gui::TButtonState state);
    virtual void BeforeDrawContent(gui::TButtonState state, const gui::TRect& rect);
    virtual void AfterDrawFaces(const gui::TRect& rect, gui::TButtonState state);
    virtual void DrawContent(const gui::TRect& rect, gui::TButtonState state);
    void DrawDropDownArrow(gui::TButtonState state, const gui::TRect& rect);

    void Paint() override;
    void MouseDown(gui::TMouseButton button, gui::TShiftState shift, int x, int y) override;
    void MouseMove(gui::TShiftState shift, int x, int y) override;
    void MouseUp(gui::TMouseButton button, gui::TShiftState shift, int x, int y) override;
    void ActionChange(core::TObject* sender, bool checkDefaults) override;
    std::unique_ptr<gui::TControlActionLink> CreateActionLink() override;

    void Dispatch(gui::TMessage& message) override;
    void CMEnabledChanged(gui::TMessage& message) override;
    void CMFontChanged(gui::TMessage& message) override;
    void CMTextChanged(gui::TMessage& message) override;
    void CMMouseEnter(gui::TMessage& message) override;
    void CMMouseLeave(gui::TMessage& message) override;

private:
    friend class TVnSpeedButtonActionLink;
    void RefreshState();
    void UpdateHot();
    void NotifyGroup();
    void CopyActionImage(gui::TCustomImageList& images, int index);
    void EnsureEnabledImage();
    bool Inside(int x, int y) const;

    // Message handlers of this class.
    void WMLButtonDblClk(gui::TMessage& message);
    void CMButtonPressed(gui::TMessage& message);
    void CMDialogChar(gui::TMessage& message);
    void CMSysColorChange(gui::TMessage& message);

    int groupIndex_ = 0;
    std::unique_ptr<TVnButtonGlyph> glyph_;
    bool down_ = false;
    //! The left button went down on the button and is still held.
    bool tracking_ = false;
    bool allowAllUp_ = false;
    gui::TButtonLayout layout_ = gui::blGlyphLeft;
    int spacing_ = 4;
    bool transparent_ = true;
    int margin_ = -1;
    bool flat_ = false;
    std::string comment_;
    gui::TPopupMenu* dropDownMenu_ = nullptr;
    gui::TAlignment alignment_ = gui::taCenter;
    bool dropdownButton_ = false;
    //! Where the mouse was last released inside the button.
    gui::TPoint clickPoint_;
    gui::TButtonState state_ = gui::bsUp;
    //! The mouse is over the button.
    bool hot_ = false;
};

class TVnSpeedButton : public TVnCustomSpeedButton {
public:
    explicit TVnSpeedButton(core::TComponent* owner);
    ~TVnSpeedButton() override;

    //! The face bitmap; assigning one makes the kind skCustom.
    gui::TBitmap* StyleGlyph() { return styleGlyph_.get(); }
    void SetStyleGlyph(gui::TBitmap* value);
    //! skCustom while StyleGlyph was assigned through SetStyleGlyph.
    TVnStyleKind StyleKind();
    //! Loads the kind's skin bitmap (EResNotFound when the program lacks
    //! it); skNormal clears StyleGlyph and goes back to the plain frame.
    void SetStyleKind(TVnStyleKind value);
    //! Whether StyleGlyph belongs in a form file.
    bool IsStyleGlyphStored() { return StyleKind() == skCustom; }

    //! The skin frame the face of state shows: 2 disabled, 1 down, else 0;
    //! 3 when hot and not down.
    int StyleFrame(gui::TButtonState state) const;

    //! A face read from a form without its kind is a custom one.
    void Loaded() override;

protected:
    void DrawFace(gui::TButtonState state, gui::TRect& rect) override;

private:
    std::unique_ptr<gui::TBitmap> styleGlyph_;
    TVnStyleKind styleKind_ = skNormal;
    bool customStyle_ = false;
};

}  // namespace ui
