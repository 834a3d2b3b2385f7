// TApplication: the application's own rules (whether there is a display, idle
// updates, the main form, exceptions and how they are shown); its toolkit side
// (the toolkit's application object, event loop and boxes) is ApplicationQt.cpp.
#include "platform/gui/Application.h"

#include <cstdlib>

#include "platform/core/ScopeGuard.h"
#include "platform/gui/Form.h"
#include "platform/gui/Screen.h"

namespace gui {

TApplication* Application = nullptr;

namespace {

bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

}  // namespace

std::string TApplication::DisplayProblem() {
    if (EnvSet("QT_QPA_PLATFORM") || EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY")) return {};
    return "无法打开窗口：没有可用的显示（DISPLAY、WAYLAND_DISPLAY 和 QT_QPA_PLATFORM 均未设置）";
}

void TApplication::Idle() {
    if (inIdle_ || Screen == nullptr) return;
    inIdle_ = true;
    const core::ScopeExit done([&] { inIdle_ = false; });
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* form = Screen->Forms(i);
        if (form->HandleAllocated() && form->Showing()) form->UpdateActions();
    }
}

void TApplication::SetTitle(const std::string& title) { title_ = title; }

void TApplication::FinishCreateForm(TCustomForm* form, const std::function<void()>& onFailure) {
    // Only a form that failed to construct is freed; a made one is kept below.
    try {
        form->AfterConstruction();
    } catch (...) {
        onFailure();
        core::TComponent::Free(form);
        throw;
    }
    if (mainForm_ == nullptr) {
        form->HandleNeeded();
        mainForm_ = form;
    }
}

TCustomForm* TApplication::CreateForm(const std::function<TCustomForm*(core::TComponent* owner)>& factory) {
    TCustomForm* form = factory(this);
    FinishCreateForm(form, [] {});
    return form;
}

void TApplication::HandleException(const std::exception& error) {
    if (dynamic_cast<const core::EAbort*>(&error) != nullptr) return;
    if (OnException) {
        OnException(this, error);
        return;
    }
    ShowException(error);
}

void TApplication::ShowException(const std::exception& error) {
    std::string message = error.what();
    if (!message.empty()) {
        const unsigned char last = static_cast<unsigned char>(message.back());
        if (last > '.' && last < 0x80) message += '.';
    }
    MessageBox(message, title_, core::MB_OK | core::MB_ICONSTOP);
}

void TApplication::FormDestroying(TCustomForm* form) {
    if (form == mainForm_) mainForm_ = nullptr;
}

}  // namespace gui
