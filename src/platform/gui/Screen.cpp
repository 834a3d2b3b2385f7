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

QScreen* Primary() {
    return QGuiApplication::instance() != nullptr ? QGuiApplication::primaryScreen() : nullptr;
}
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
