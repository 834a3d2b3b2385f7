#include "platform/gui/BackgroundWork.h"

#include <atomic>
#include <exception>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include "platform/core/Exceptions.h"

namespace gui {

struct TBackgroundWork::State {
    std::atomic<bool> done{false};
    std::exception_ptr error;  //!< written before `done`, read after it
};

TBackgroundWork::~TBackgroundWork() { Wait(); }

bool TBackgroundWork::Running() const { return state_ && !state_->done.load(); }

void TBackgroundWork::Wait() {
    if (thread_.joinable()) thread_.join();
}

void TBackgroundWork::Run(std::function<void()> work, const std::function<bool()>& giveUp) {
    if (Running()) throw core::EInvalidOperation("Background work is still running");
    Wait();
    auto state = std::make_shared<State>();
    state_ = state;
    thread_ = std::thread([state, work = std::move(work)] {
        try {
            work();
        } catch (...) {  // a thread's edge: the failure is carried to the waiting caller
            state->error = std::current_exception();
        }
        state->done.store(true);
        // Wakes the waiting loop below. The application object outlives
        // every form, and a form's work is waited for when it is destroyed.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] {}, Qt::QueuedConnection);
    });
    while (!state->done.load()) {
        if (giveUp()) throw core::EAbort("Operation aborted");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    thread_.join();
    if (state->error) std::rethrow_exception(state->error);
}

}  // namespace gui
