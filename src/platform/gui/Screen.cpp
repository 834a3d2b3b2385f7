#include "platform/gui/Screen.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "platform/core/Exceptions.h"
#include "platform/gui/Bridge.h"
#include "platform/gui/Font.h"

namespace gui {

namespace {
TScreen g_screen;

QScreen* Primary() { return QGuiApplication::instance() != nullptr ? QGuiApplication::primaryScreen() : nullptr; }
}  // namespace

TScreen* Screen = &g_screen;

int TScreen::Width() const {
    QScreen* s = Primary();
    return s != nullptr ? s->geometry().width() : 0;
}

int TScreen::Height() const {
    QScreen* s = Primary();
    return s != nullptr ? s->geometry().height() : 0;
}

TRect TScreen::WorkAreaRect() const {
    QScreen* s = Primary();
    return s != nullptr ? FromQRect(s->availableGeometry()) : TRect{};
}

int TScreen::PixelsPerInch() const { return DefaultPixelsPerInch; }

bool TScreen::TaskbarRect(TRect& rect) const {
    QScreen* s = Primary();
    if (s == nullptr) return false;
    const QRect all = s->geometry();
    const QRect work = s->availableGeometry();
    if (work == all) return false;
    if (work.left() == all.left() && work.right() == all.right()) {
        if (work.top() > all.top() && work.bottom() == all.bottom())
            rect = Rect(all.left(), all.top(), all.right() + 1, work.top());
        else if (work.top() == all.top() && work.bottom() < all.bottom())
            rect = Rect(all.left(), work.bottom() + 1, all.right() + 1, all.bottom() + 1);
        else
            return false;
        return true;
    }
    if (work.top() == all.top() && work.bottom() == all.bottom()) {
        if (work.left() > all.left() && work.right() == all.right())
            rect = Rect(all.left(), all.top(), work.left(), all.bottom() + 1);
        else if (work.left() == all.left() && work.right() < all.right())
            rect = Rect(work.right() + 1, all.top(), all.right() + 1, all.bottom() + 1);
        else
            return false;
        return true;
    }
    return false;
}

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

void TScreen::AddForm(TCustomForm* form) {
    if (!HasForm(form)) forms_.push_back(form);
}

void TScreen::RemoveForm(TCustomForm* form) {
    std::erase(forms_, form);
    if (activeForm_ == form) activeForm_ = nullptr;
}

bool TScreen::HasForm(const TCustomForm* form) const {
    return std::find(forms_.begin(), forms_.end(), form) != forms_.end();
}

}  // namespace gui
