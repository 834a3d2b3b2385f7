// TLabel: text on the parent's surface. '&' marks an accelerator (shown
// underlined; Alt+letter focuses FocusControl); AutoSize fits the bounds to
// the text.
#pragma once

#include <string>

#include "platform/gui/GraphicControl.h"

namespace gui {

class TWinControl;

class TCustomLabel : public TGraphicControl {
public:
    explicit TCustomLabel(core::TComponent* owner);
    ~TCustomLabel() override;

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool value);
    TWinControl* FocusControl() const { return focusControl_; }
    //! The control also takes the label's text as its accessible name.
    void SetFocusControl(TWinControl* control);

    void Notification(core::TComponent* component, core::TOperation operation) override;

protected:
    void Paint() override;
    void Dispatch(TMessage& message) override;
    void CMTextChanged(TMessage& message) override;
    void CMFontChanged(TMessage& message) override;
    //! Fits the bounds to the text when AutoSize.
    void AdjustBounds();

private:
    unsigned DrawFlags() const;
    //! The caption as announced (without accelerator marks when they show).
    std::string AccessibleText() const;
    //! FocusControl is announced by this label's text.
    void NameFocusControl();

    bool autoSize_ = true;
    bool transparent_ = false;
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
    bool wordWrap_ = false;
    bool showAccelChar_ = true;
    TWinControl* focusControl_ = nullptr;
    //! The accessible name this label gave focusControl_.
    std::string givenName_;
};

class TLabel : public TCustomLabel {
public:
    using TCustomLabel::TCustomLabel;
};

}  // namespace gui
