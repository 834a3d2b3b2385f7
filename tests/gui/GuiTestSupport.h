// Helpers of the window platform's tests.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace guitest {

//! Runs the toolkit's events until cond holds or timeoutMs passes.
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 2000) {
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

//! Runs action from the event loop as soon as a modal widget (message box,
//! dialog) or popup menu is up, e.g. to press one of its buttons.
inline void WhenModalShows(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget* w = QApplication::activePopupWidget();
        if (w == nullptr) w = QApplication::activeModalWidget();
        if (w == nullptr || !w->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        action(w);
    });
    timer->start();
}

}  // namespace guitest
