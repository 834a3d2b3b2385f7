/*
 * TCustomLabel paints its caption on the parent's surface and can size itself to that text.
 * AdjustBounds measures the text with DrawText and DT_CALCRECT on a scratch canvas, and Paint uses
 * the same flags from DrawFlags. A linked FocusControl receives focus when the label's accelerator
 * character is pressed, and takes the label's text as its accessible name unless other code has
 * already named it. A free notification clears the link when that control is destroyed. Setters
 * that change the text's size adjust the bounds; the others only repaint.
 */
#include "platform/gui/Label.h"

#include "platform/gui/Canvas.h"
#include "platform/gui/WinControl.h"

namespace gui {

// Labels start opaque, at 65x17.
TCustomLabel::TCustomLabel(core::TComponent* owner) : TGraphicControl(owner) {
    MutableControlStyle() += csOpaque;
    SetBounds(0, 0, 65, 17);
}

TCustomLabel::~TCustomLabel() {
    // Without this, the focus control would keep this destroyed label in its free-notification
    // list.
    if (focusControl_ != nullptr) focusControl_->RemoveFreeNotification(this);
}

void TCustomLabel::SetAutoSize(bool value) {
    if (value == autoSize_) return;
    autoSize_ = value;
    AdjustBounds();
}

void TCustomLabel::SetTransparent(bool value) {
    if (value == transparent_) return;
    transparent_ = value;
    // csOpaque is kept as the inverse of Transparent.
    if (value)
        MutableControlStyle() -= csOpaque;
    else
        MutableControlStyle() += csOpaque;
    Invalidate();
}

void TCustomLabel::SetAlignment(TAlignment value) {
    if (value == alignment_) return;
    alignment_ = value;
    Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout value) {
    if (value == layout_) return;
    layout_ = value;
    Invalidate();
}

void TCustomLabel::SetWordWrap(bool value) {
    if (value == wordWrap_) return;
    wordWrap_ = value;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool value) {
    if (value == showAccelChar_) return;
    showAccelChar_ = value;
    // The accessible text depends on whether '&' is stripped, so the control's name is refreshed.
    NameFocusControl();
    AdjustBounds();
    Invalidate();
}

// The old control's name is cleared only if it still holds the name this label gave it. givenName_
// is reset, so when the new control already has a non-empty name, NameFocusControl leaves that
// name alone.
void TCustomLabel::SetFocusControl(TWinControl* control) {
    if (control == focusControl_) return;
    if (focusControl_ != nullptr) {
        focusControl_->RemoveFreeNotification(this);
        if (focusControl_->AccessibleName() == givenName_) focusControl_->SetAccessibleName({});
    }
    focusControl_ = control;
    givenName_.clear();
    if (control != nullptr) control->FreeNotification(this);
    NameFocusControl();
}

std::string TCustomLabel::AccessibleText() const { return showAccelChar_ ? StripAccelChars(Caption()) : Caption(); }

void TCustomLabel::NameFocusControl() {
    // The field a label names is announced by the label's text, as a screen
    // reader expects of a labelled edit; a name the control was given by
    // other code stays.
    if (focusControl_ == nullptr) return;
    const std::string& current = focusControl_->AccessibleName();
    // A control that other code named "Amount" keeps that name, while a name equal to the label's
    // previous text is replaced.
    if (!current.empty() && current != givenName_) return;
    givenName_ = AccessibleText();
    focusControl_->SetAccessibleName(givenName_);
}

void TCustomLabel::Notification(core::TComponent* component, core::TOperation operation) {
    TGraphicControl::Notification(component, operation);
    // Drops the link when the focus control is destroyed, so it is never used after being freed.
    if (operation == core::opRemove && component == focusControl_) focusControl_ = nullptr;
}

unsigned TCustomLabel::DrawFlags() const {
    unsigned flags = DT_EXPANDTABS;
    if (wordWrap_) flags |= DT_WORDBREAK;
    if (alignment_ == taCenter) flags |= DT_CENTER;
    if (alignment_ == taRightJustify) flags |= DT_RIGHT;
    if (!showAccelChar_) flags |= DT_NOPREFIX;
    return flags;
}

// The text is measured at the current width and zero height. An empty caption, or a lone "&" that
// prefix handling would draw as nothing, gets a space so the label keeps one line of height. With
// right justification the right edge stays fixed: Left 10, Width 65 and a measured width of 40
// give x = 35, so the right edge stays at 75.
void TCustomLabel::AdjustBounds() {
    if (!autoSize_) return;
    TCanvas measure;
    measure.Font()->Assign(*Font());
    std::string text = Caption();
    if (text.empty() || (showAccelChar_ && text == "&")) text += ' ';
    TRect r = Rect(0, 0, Width(), 0);
    measure.DrawText(text, r, DrawFlags() | DT_CALCRECT);
    int x = Left();
    if (alignment_ == taRightJustify) x += Width() - r.Right;
    SetBounds(x, Top(), r.Right, r.Bottom);
}

void TCustomLabel::Paint() {
    TCanvas& canvas = *TGraphicControl::Canvas();
    const TRect client = ClientRect();
    if (!transparent_) {
        canvas.Brush()->SetColor(Color());
        canvas.Brush()->SetStyle(bsSolid);
        canvas.FillRect(client);
    }
    // The background was already filled when the label is opaque, so the text is drawn without a
    // background of its own.
    canvas.Brush()->SetStyle(bsClear);
    canvas.Font()->Assign(*Font());
    TRect r = client;
    const unsigned flags = DrawFlags();
    if (layout_ != tlTop) {
        TRect calc = client;
        const int h = canvas.DrawText(Caption().empty() ? " " : Caption(), calc, flags | DT_CALCRECT);
        // For a 17-pixel client and 13-pixel text, tlCenter moves the text down 2 pixels and
        // tlBottom moves it down 4.
        const int offset = layout_ == tlBottom ? client.Height() - h : (client.Height() - h) / 2;
        r.Top += offset;
    }
    if (!Enabled()) {
        // The platform's engraved look of disabled text.
        TRect shifted = Rect(r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1);
        // The highlight copy is drawn one pixel down and right, and the shadow copy is drawn over
        // it at the true position.
        canvas.Font()->SetColor(clBtnHighlight);
        canvas.DrawText(Caption(), shifted, flags);
        canvas.Font()->SetColor(clBtnShadow);
        canvas.DrawText(Caption(), r, flags);
    } else {
        canvas.DrawText(Caption(), r, flags);
    }
}

void TCustomLabel::Dispatch(TMessage& message) {
    // CM_DIALOGCHAR never reaches the base class. Result is set to 1 only when focus actually
    // moved to the linked control.
    if (message.Msg == CM_DIALOGCHAR) {
        if (focusControl_ != nullptr && Enabled() && showAccelChar_ &&
            IsAccel(static_cast<unsigned>(message.WParam), Caption()) && focusControl_->CanFocus()) {
            focusControl_->SetFocus();
            message.Result = 1;
        }
        return;
    }
    TGraphicControl::Dispatch(message);
}

void TCustomLabel::CMTextChanged(TMessage& message) {
    TGraphicControl::CMTextChanged(message);
    // A new caption can change both the label's size and the linked control's accessible name.
    AdjustBounds();
    NameFocusControl();
}

void TCustomLabel::CMFontChanged(TMessage& message) {
    TGraphicControl::CMFontChanged(message);
    AdjustBounds();
}

}  // namespace gui

#include "platform/core/TypInfo.h"

namespace gui {

namespace {

const bool alignmentNames =
    core::RegisterEnum<TAlignment>("TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"});
const bool layoutNames = core::RegisterEnum<TTextLayout>("TTextLayout", {"tlTop", "tlCenter", "tlBottom"});

const bool registered = core::RegisterClass<TCustomLabel>("TCustomLabel", "TGraphicControl", [](auto& c) {
    c.Property("Alignment", &TCustomLabel::Alignment, &TCustomLabel::SetAlignment).Default(taLeftJustify);
    // AutoSize is stored only when it is false.
    c.Property("AutoSize", &TCustomLabel::AutoSize, &TCustomLabel::SetAutoSize).Default(true);
    c.Property("Caption", &TCustomLabel::Caption, &TCustomLabel::SetCaption);
    c.Property("FocusControl", &TCustomLabel::FocusControl, &TCustomLabel::SetFocusControl);
    c.Property("Layout", &TCustomLabel::Layout, &TCustomLabel::SetLayout).Default(tlTop);
    c.Property("ShowAccelChar", &TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar).Default(true);
    c.Property("Transparent", &TCustomLabel::Transparent, &TCustomLabel::SetTransparent).Default(false);
    c.Property("WordWrap", &TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap).Default(false);
});
const bool labelRegistered = core::RegisterClass<TLabel>("TLabel", "TCustomLabel", [](auto&) {});

}  // namespace

}  // namespace gui
