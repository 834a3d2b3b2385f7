// One application object for a whole test program, on the offscreen
// platform, so window tests never need a display. Linked into every test
// program of the window layers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gui/Application.h"

namespace {

int g_argc = 1;
char g_arg0[] = "tarvo_tests";
char* g_argv[] = {g_arg0, nullptr};

class OffscreenApplication : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        app_ = new gui::TApplication(g_argc, g_argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    gui::TApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new OffscreenApplication);

}  // namespace
