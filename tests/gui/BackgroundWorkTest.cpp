// Work run beside the GUI thread: the thread's events go on meanwhile, what
// the work throws comes back to the caller, and giving up ends the wait at
// once while the work runs on to its end.
#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/core/Exceptions.h"
#include "platform/gui/BackgroundWork.h"

namespace {

using namespace std::chrono_literals;

//! Blocks the work until the test lets it go, as a server that does not answer.
struct Gate {
    std::atomic<bool> open{false};
    void Pass() const {
        while (!open.load()) std::this_thread::sleep_for(1ms);
    }
};

TEST(BackgroundWork, EventsGoOnUntilTheWorkEndsAndItsExceptionComesBack) {
    gui::TBackgroundWork work;
    Gate gate;
    int ticks = 0;
    bool runningSeenByTimer = false;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        runningSeenByTimer = runningSeenByTimer || work.Running();
        // The work ends only after this thread has handled events meanwhile.
        if (++ticks == 3) gate.open = true;
    });
    timer.start();

    EXPECT_THROW(work.Run(
                     [&] {
                         gate.Pass();
                         throw std::runtime_error("the server refused");
                     },
                     [] { return false; }),
                 std::runtime_error);
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(runningSeenByTimer);
    EXPECT_FALSE(work.Running());

    // A work that ends normally returns; the object takes the next one.
    int result = 0;
    work.Run([&] { result = 42; }, [] { return false; });
    EXPECT_EQ(result, 42);
}

TEST(BackgroundWork, GivingUpEndsTheWaitAndTheWorkRunsOnToItsEnd) {
    gui::TBackgroundWork work;
    Gate gate;
    std::atomic<bool> finished{false};
    bool giveUp = false;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] { giveUp = true; });
    timer.start();

    EXPECT_THROW(work.Run(
                     [&] {
                         gate.Pass();
                         finished = true;
                     },
                     [&] { return giveUp; }),
                 core::EAbort);
    EXPECT_TRUE(work.Running()) << "the work was left to run";
    EXPECT_FALSE(finished.load());
    EXPECT_THROW(work.Run([] {}, [] { return false; }), core::EInvalidOperation) << "one work at a time";

    gate.open = true;
    work.Wait();
    EXPECT_TRUE(finished.load());
    EXPECT_FALSE(work.Running());
}

}  // namespace
