// TImage: shows a picture on its parent's surface, at the top-left corner,
// centred (Center) or stretched over the whole control (Stretch); with
// Transparent the picture's transparent colour (its bottom-left pixel) lets
// the parent show through.
#pragma once

#include <memory>

#include "platform/gui/GraphicControl.h"

namespace gui {

class TPicture;

class TImage : public TGraphicControl {
public:
    explicit TImage(core::TComponent* owner);
    ~TImage() override;

    TPicture* Picture() { return picture_.get(); }
    //! The picture's canvas; an empty picture first becomes a white image of
    //! the control's size.
    TCanvas* Canvas();

    bool Stretch() const { return stretch_; }
    void SetStretch(bool value);
    bool Center() const { return center_; }
    void SetCenter(bool value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);

protected:
    void Paint() override;

private:
    void PictureChanged();
    TRect DestRect() const;

    std::unique_ptr<TPicture> picture_;
    bool stretch_ = false;
    bool center_ = false;
    bool transparent_ = false;
    bool autoSize_ = false;
};

}  // namespace gui
