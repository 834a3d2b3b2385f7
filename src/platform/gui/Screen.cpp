// TScreen: the one screen object, its list of forms and the active form, and
// the system metrics. The screen's measures from the toolkit are ScreenQt.cpp.
#include "platform/gui/Screen.h"

#include <algorithm>

#include "platform/core/Exceptions.h"
#include "platform/gui/Font.h"

namespace gui {

namespace {
// The single screen object lives here, and Screen points to it, so every user shares one forms
// list and one active form.
TScreen g_screen;

}  // namespace

TScreen* Screen = &g_screen;

// A fixed value; it is not asked of the toolkit.
int TScreen::PixelsPerInch() const { return DefaultPixelsPerInch; }

// Only the two screen-size metrics depend on the actual screen, and they are 0 without a window
// system. The others are fixed pixel sizes of frames, captions and scroll arrows.
int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
        return Screen->Width();
    case SM_CYSCREEN:
        return Screen->Height();
    case SM_CYCAPTION:
        return 19;
    case SM_CYSMCAPTION:
        return 15;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVSCROLL:
        return 17;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME:
        return 3;
    case SM_CXSIZEFRAME:
    case SM_CYSIZEFRAME:
        return 4;
    default:
        return 0;
    }
}

TCustomForm* TScreen::Forms(int index) const {
    if (index < 0 || index >= FormCount())
        throw core::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return forms_[static_cast<std::size_t>(index)];
}

// Duplicate adds are ignored, so each form appears at most once and keeps its first position.
void TScreen::AddForm(TCustomForm* form) {
    if (!HasForm(form)) forms_.push_back(form);
}

void TScreen::RemoveForm(TCustomForm* form) {
    std::erase(forms_, form);
    // Clearing the active form as well keeps ActiveForm from returning a form that is no longer
    // listed.
    if (activeForm_ == form) activeForm_ = nullptr;
}

bool TScreen::HasForm(const TCustomForm* form) const {
    return std::find(forms_.begin(), forms_.end(), form) != forms_.end();
}

}  // namespace gui
