/*
 * Draws panels. Frame3D paints rings of one-pixel lines inside a rectangle and shrinks it, and
 * Paint stacks the outer bevel, the border and the inner bevel that way before it fills the rest
 * and draws the caption. AdjustClientRect insets the client area by the same widths, so aligned
 * children sit inside the frame. Each bevel or border setter realigns and repaints.
 */
#include "platform/gui/Panel.h"

#include "platform/gui/Canvas.h"

namespace gui {

// Each pass draws one ring and shrinks rect by one pixel on every side, stopping early once rect
// is empty; rect (0,0,10,10) with width 2 ends as (2,2,8,8). The brush colour and style are put
// back afterwards.
void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int width) {
    TBrush* brush = canvas.Brush();
    const TColor saved = brush->Color();
    const TBrushStyle savedStyle = brush->Style();
    brush->SetStyle(bsSolid);
    for (int i = 0; i < width && !rect.IsEmpty(); ++i) {
        brush->SetColor(topColor);
        // The top edge stops one pixel short of the right and the left edge one short of the
        // bottom, so the bottom colour owns the top-right and bottom-left corners.
        canvas.FillRect(Rect(rect.Left, rect.Top, rect.Right - 1, rect.Top + 1));
        canvas.FillRect(Rect(rect.Left, rect.Top, rect.Left + 1, rect.Bottom - 1));
        brush->SetColor(bottomColor);
        canvas.FillRect(Rect(rect.Right - 1, rect.Top, rect.Right, rect.Bottom));
        canvas.FillRect(Rect(rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom));
        rect = Rect(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1);
    }
    brush->SetColor(saved);
    brush->SetStyle(savedStyle);
}

TCustomPanel::TCustomPanel(core::TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 41);
    SetColor(clBtnFace);
}

void TCustomPanel::SetBevelOuter(TBevelCut value) {
    if (value == bevelOuter_) return;
    bevelOuter_ = value;
    BevelsChanged();
}

void TCustomPanel::SetBevelInner(TBevelCut value) {
    if (value == bevelInner_) return;
    bevelInner_ = value;
    BevelsChanged();
}

void TCustomPanel::SetBevelWidth(int value) {
    if (value == bevelWidth_) return;
    bevelWidth_ = value;
    BevelsChanged();
}

void TCustomPanel::SetBorderWidth(int value) {
    if (value == borderWidth_) return;
    borderWidth_ = value;
    BevelsChanged();
}

void TCustomPanel::SetAlignment(TAlignment value) {
    if (value == alignment_) return;
    alignment_ = value;
    Invalidate();
}

void TCustomPanel::BevelsChanged() {
    // Realign runs first so children move into the new inset area before the repaint.
    Realign();
    Invalidate();
}

TRect TCustomPanel::AdjustClientRect() const {
    TRect r = ClientRect();
    int inset = borderWidth_;
    // Any cut but bvNone takes bevelWidth_, bvSpace included; with border 2 and two bevels of
    // width 1 the inset is 4, so a 185 by 41 client area gives (4,4,181,37).
    if (bevelOuter_ != bvNone) inset += bevelWidth_;
    if (bevelInner_ != bvNone) inset += bevelWidth_;
    return Rect(r.Left + inset, r.Top + inset, r.Right - inset, r.Bottom - inset);
}

void TCustomPanel::Paint() {
    TCanvas& canvas = *Canvas();
    TRect rect = ClientRect();
    auto bevel = [&](TBevelCut cut) {
        if (cut == bvNone) return;
        // bvSpace draws both edges in the panel's own colour, so it takes the room of a bevel but
        // shows none.
        const TColor top = cut == bvLowered ? clBtnShadow : cut == bvRaised ? clBtnHighlight : Color();
        const TColor bottom = cut == bvLowered ? clBtnHighlight : cut == bvRaised ? clBtnShadow : Color();
        Frame3D(canvas, rect, top, bottom, bevelWidth_);
    };
    bevel(bevelOuter_);
    Frame3D(canvas, rect, Color(), Color(), borderWidth_);
    bevel(bevelInner_);
    canvas.Brush()->SetColor(Color());
    canvas.FillRect(rect);
    if (!Caption().empty()) {
        // bsClear keeps the text from painting a background over the fill. With neither DT_CENTER
        // nor DT_RIGHT the text is left-aligned, and DT_VCENTER centres its single line
        // vertically.
        canvas.Brush()->SetStyle(bsClear);
        canvas.Font()->Assign(*Font());
        unsigned format = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS;
        if (alignment_ == taCenter) format |= DT_CENTER;
        if (alignment_ == taRightJustify) format |= DT_RIGHT;
        canvas.DrawText(Caption(), rect, format);
    }
    TCustomControl::Paint();
}

}  // namespace gui

#include "platform/core/TypInfo.h"

namespace gui {

namespace {

const bool bevelNames = core::RegisterEnum<TBevelCut>("TBevelCut", {"bvNone", "bvLowered", "bvRaised", "bvSpace"});

// A panel has a colour of its own (clBtnFace) until told to follow its parent.
const bool registered = core::RegisterClass<TCustomPanel>("TCustomPanel", "TCustomControl", [](auto& c) {
    // These defaults match the member initialisers in Panel.h.
    c.Property("Alignment", &TCustomPanel::Alignment, &TCustomPanel::SetAlignment).Default(taCenter);
    c.Property("BevelInner", &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner).Default(bvNone);
    c.Property("BevelOuter", &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter).Default(bvRaised);
    c.Property("BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth).Default(1);
    c.Property("BorderWidth", &TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth).Default(0);
    c.Property(
        "Caption", [](TCustomPanel& panel) { return panel.Caption(); },
        [](TCustomPanel& panel, const std::string& value) { panel.SetCaption(value); });
    c.Property("ParentColor", &TCustomPanel::ParentColor, &TCustomPanel::SetParentColor).Default(false);
});
const bool panelRegistered = core::RegisterClass<TPanel>("TPanel", "TCustomPanel", [](auto&) {});

}  // namespace

}  // namespace gui
