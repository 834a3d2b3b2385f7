// TGraphicControl: a control without a window of its own (labels, images,
// speed buttons). Its parent paints it, calling Paint with Canvas attached to
// the parent's image at the control's position, and feeds it the mouse
// messages that fall on it.
#pragma once

#include <memory>

#include "platform/gui/Control.h"

namespace gui {

class TCanvas;

class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(core::TComponent* owner);
    ~TGraphicControl() override;

    TCanvas* Canvas() { return canvas_.get(); }

    //! Paints the control with its canvas on target, which draws in the
    //! parent's coordinates (the parent calls this while painting).
    void PaintOn(TCanvas& parentCanvas);

protected:
    virtual void Paint();

private:
    std::unique_ptr<TCanvas> canvas_;
};

}  // namespace gui
