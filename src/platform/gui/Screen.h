// TScreen: the screen the program runs on and the forms it shows.
#pragma once

#include <vector>

#include "platform/core/Classes.h"
#include "platform/gui/Types.h"

namespace gui {

class TCustomForm;

class TScreen : public core::TComponent {
public:
    TScreen() : core::TComponent(nullptr) {}

    //! Size of the primary screen in pixels (0 without a window system).
    int Width() const;
    int Height() const;
    //! The part of the screen that windows may use (without panels and taskbars).
    TRect WorkAreaRect() const;
    int WorkAreaWidth() const { return WorkAreaRect().Width(); }
    int WorkAreaHeight() const { return WorkAreaRect().Height(); }
    int PixelsPerInch() const;
    //! The strip of the screen that a panel or taskbar keeps for itself
    //! (the screen less the work area, when that is one strip along an edge);
    //! false when there is none.
    bool TaskbarRect(TRect& rect) const;

    int FormCount() const { return static_cast<int>(forms_.size()); }
    //! The forms in creation order; EListError when out of range.
    TCustomForm* Forms(int index) const;
    //! The form whose window is active, or nullptr.
    TCustomForm* ActiveForm() const { return activeForm_; }

    // Kept up to date by the forms.
    void AddForm(TCustomForm* form);
    void RemoveForm(TCustomForm* form);
    void SetActiveForm(TCustomForm* form) { activeForm_ = form; }
    bool HasForm(const TCustomForm* form) const;

private:
    std::vector<TCustomForm*> forms_;
    TCustomForm* activeForm_ = nullptr;
};

extern TScreen* Screen;

// System metrics of the frames this layer draws (see Form.h), of the screen,
// and of scroll-bar arrows (the width a split button's arrow part takes).
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXFIXEDFRAME = 7;
inline constexpr int SM_CYFIXEDFRAME = 8;
inline constexpr int SM_CXHSCROLL = 21;
inline constexpr int SM_CYVSCROLL = 20;
inline constexpr int SM_CYSMCAPTION = 51;
inline constexpr int SM_CXSIZEFRAME = 32;
inline constexpr int SM_CYSIZEFRAME = 33;
//! The metric's value in pixels; 0 for one this layer does not know.
int GetSystemMetrics(int index);

}  // namespace gui
