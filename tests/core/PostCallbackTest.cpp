// Callbacks posted to the application services from any thread run on the
// thread that processes messages, in the order each thread posted them, and
// only when messages are processed.
#include "platform/core/AppServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Two workers each post 200 callbacks that record w * kEach + i and the running thread, so the
// value alone tells which worker posted it and in what order.
template <class Services>
void PostFromTwoWorkers(Services& services) {
    constexpr int kEach = 200;
    std::vector<int> ran;  // touched only by the callbacks, so only by this thread
    std::vector<std::thread::id> threads;
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w)
        workers.emplace_back([&services, &ran, &threads, w] {
            for (int i = 0; i < kEach; ++i)
                services.PostCallback([&ran, &threads, w, i] {
                    ran.push_back(w * kEach + i);
                    threads.push_back(std::this_thread::get_id());
                });
        });
    for (auto& worker : workers) worker.join();
    EXPECT_TRUE(ran.empty()) << "nothing runs before messages are processed";

    services.ProcessMessages();
    ASSERT_EQ(ran.size(), 2u * kEach);
    for (const auto& id : threads) EXPECT_EQ(id, std::this_thread::get_id());
    // Worker 0 posts 0 to 199 and worker 1 posts 200 to 399, so starting at -1 and 199 lets each
    // worker's first value pass the greater-than check.
    int last[2] = {-1, kEach - 1};
    for (int value : ran) {
        const int w = value / kEach;
        EXPECT_GT(value, last[w]) << "each thread's callbacks keep their order";
        last[w] = value;
    }
    // A second round must find nothing left to run, so a callback leaves the queue once it has
    // run.
    services.ProcessMessages();
    EXPECT_EQ(ran.size(), 2u * kEach) << "each callback runs once";
}

TEST(PostCallback, HeadlessServicesRunPostedCallbacksInProcessMessages) {
    core::HeadlessAppServices services;
    PostFromTwoWorkers(services);
}

TEST(PostCallback, ScriptedServicesRunThemAfterTheScriptedHook) {
    core::ScriptedAppServices services;
    std::vector<std::string> order;
    services.onProcessMessages = [&] { order.push_back("hook"); };
    services.PostCallback([&] { order.push_back("posted"); });
    services.ProcessMessages();
    EXPECT_EQ(order, (std::vector<std::string>{"hook", "posted"}));
    EXPECT_EQ(services.processMessagesCalls, 1);
    // The hook stays set during this run and only appends to order, which the shared check does
    // not read.
    PostFromTwoWorkers(services);
}

TEST(PostCallback, ACallbackPostedWhileRunningWaitsForTheNextRound) {
    core::HeadlessAppServices services;
    int rounds = 0;
    std::function<void()> again = [&] {
        // again is captured by reference and posts itself while running, for three rounds in all:
        // one per ProcessMessages call.
        if (++rounds < 3) services.PostCallback(again);
    };
    services.PostCallback(again);
    services.ProcessMessages();
    EXPECT_EQ(rounds, 1) << "a callback that posts again cannot keep ProcessMessages from returning";
    services.ProcessMessages();
    services.ProcessMessages();
    EXPECT_EQ(rounds, 3);
}

}  // namespace
