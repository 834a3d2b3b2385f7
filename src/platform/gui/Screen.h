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

}  // namespace gui
