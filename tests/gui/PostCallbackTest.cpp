// The application object's PostCallback goes through the toolkit's event
// loop: a callback posted from a worker runs on the thread of the
// application object when messages are processed, and an exception it
// raises goes to the application's exception handler.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/gui/Application.h"

namespace {

TEST(ApplicationPostCallback, RunsOnTheApplicationThreadWhenMessagesAreProcessed) {
    ASSERT_NE(gui::Application, nullptr);
    gui::TApplication& app = *gui::Application;
    std::vector<int> ran;
    std::thread::id where;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            app.PostCallback([&ran, &where, i] {
                ran.push_back(i);
                where = std::this_thread::get_id();
            });
    });
    worker.join();
    EXPECT_TRUE(ran.empty());

    // The toolkit may hand queued calls over in more than one round.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ran.size() < 3 && std::chrono::steady_clock::now() < giveUp) app.ProcessMessages();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(where, std::this_thread::get_id());
}

TEST(ApplicationPostCallback, AnExceptionGoesToTheApplicationsHandler) {
    gui::TApplication& app = *gui::Application;
    std::string reported;
    app.OnException = [&](core::TObject*, const std::exception& e) { reported = e.what(); };
    app.PostCallback([] { throw core::Exception("posted failure"); });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (reported.empty() && std::chrono::steady_clock::now() < giveUp) app.ProcessMessages();
    app.OnException = nullptr;
    EXPECT_EQ(reported, "posted failure");
}

}  // namespace
