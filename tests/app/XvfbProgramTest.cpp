// The real program on a real X server (Xvfb, no window manager): the
// skinned window is drawn where and as it should be, its caption drags it
// (the window moves itself, there being no window manager to do it), the
// caption's Minimize button asks the window system to iconify it, and its
// Close button ends the program with exit code 0. And the password change
// as the user makes it, against the TDS test server: typing both passwords,
// clicking OK, typing the new one again into the confirmation box (a
// different one or Escape sends nothing), answering the box. Skipped when
// Xvfb is not installed. Mouse and keyboard are driven through the XTEST
// extension.
#include <gtest/gtest.h>

// Before the X headers, whose macros (None, Bool, Status) would rename its names.
#include "tools/tdsserver/TdsServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::optional<std::string> FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        const fs::path candidate = fs::path(dir) / name;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

//! A child process of the test, ended (by its id) when the object goes.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& errFile) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) pid_ = -1;
    }
    ~Child() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    //! The exit status once the process has ended within the time given.
    std::optional<int> Wait(std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        while (!status_ && Clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = status;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

bool Poll(const std::function<bool()>& cond, std::chrono::milliseconds timeout = std::chrono::milliseconds(8000)) {
    const auto end = Clock::now() + timeout;
    while (!cond()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
}

// The two XTEST calls used, loaded at run time (the extension's library
// is part of the X client libraries; its header is not needed for them).
using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
using FakeButton = int (*)(Display*, unsigned int, Bool, unsigned long);
using FakeKey = int (*)(Display*, unsigned int, Bool, unsigned long);

class XvfbProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const auto xvfb = FindInPath("Xvfb");
        if (!xvfb) GTEST_SKIP() << "Xvfb is not installed";
        dir_ = fs::temp_directory_path() / ("tarvo-xvfb-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // A display number of this process's own, clear of the usual ones.
        for (int n = 0; n < 50 && display_.empty(); ++n) {
            const int number = 200 + (::getpid() + n) % 500;
            if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) &&
                !fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
                display_ = ":" + std::to_string(number);
        }
        ASSERT_FALSE(display_.empty());
        server_ = std::make_unique<Child>(
            std::vector<std::string>{*xvfb, display_, "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
            std::vector<std::string>{"PATH=/usr/bin:/bin"}, (dir_ / "xvfb.log").string());
        ASSERT_TRUE(server_->Started());
        const std::string socket = "/tmp/.X11-unix/X" + display_.substr(1);
        ASSERT_TRUE(Poll([&] { return fs::exists(socket); })) << "Xvfb did not start";
        ASSERT_TRUE(Poll([&] { return (x_ = XOpenDisplay(display_.c_str())) != nullptr; }));
        xtst_ = ::dlopen("libXtst.so.6", RTLD_NOW);
        if (xtst_ != nullptr) {
            fakeMotion_ = reinterpret_cast<FakeMotion>(::dlsym(xtst_, "XTestFakeMotionEvent"));
            fakeButton_ = reinterpret_cast<FakeButton>(::dlsym(xtst_, "XTestFakeButtonEvent"));
            fakeKey_ = reinterpret_cast<FakeKey>(::dlsym(xtst_, "XTestFakeKeyEvent"));
        }
    }
    void TearDown() override {
        program_.reset();
        if (x_ != nullptr) XCloseDisplay(x_);
        server_.reset();
        if (xtst_ != nullptr) ::dlclose(xtst_);
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    //! sqlServerPort: where the program finds SQL Server (1: nowhere).
    //! makeHive: makes the registry hive the program reads (an empty one by
    //! default); mssql.conf is read from the same folder.
    //! extraEnv: more NAME=value entries of the program's environment.
    void StartProgram(unsigned sqlServerPort = 1, const std::function<void(const fs::path&)>& makeHive = {},
                      const std::vector<std::string>& extraEnv = {}) {
        if (makeHive)
            makeHive(dir_ / "registry.reg");
        else
            std::ofstream(dir_ / "registry.reg") << "Windows Registry Editor Version 5.00\r\n\r\n";
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name == "DISPLAY" || name == "QT_QPA_PLATFORM" || name == "WAYLAND_DISPLAY" ||
                name.rfind("TARVO_", 0) == 0)
                continue;
            // NOTE: the X keyboard library calls strndup with a length past
            // the string's end, which strndup allows; AddressSanitizer's
            // strict string checks report it, so a sanitizer build's program
            // runs here without them.
            if (name == "ASAN_OPTIONS") {
                env.push_back(entry + ":strict_string_checks=0");
                continue;
            }
            env.push_back(entry);
        }
        env.push_back("DISPLAY=" + display_);
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("TARVO_REGISTRY=" + (dir_ / "registry.reg").string());
        // None unless the test writes one.
        env.push_back("TARVO_MSSQL_CONF=" + (dir_ / "mssql.conf").string());
        // Port 1: no SQL Server may be reached, the start-up login fails at once.
        env.push_back("TARVO_SQLSERVER_PORT=" + std::to_string(sqlServerPort));
        env.push_back("TARVO_SQLBROWSER_PORT=1");
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        program_ =
            std::make_unique<Child>(std::vector<std::string>{TARVO_PROGRAM}, env, (dir_ / "program.log").string());
        ASSERT_TRUE(program_->Started());
    }

    std::string Log() const {
        std::ifstream in(dir_ / "program.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string WindowTitle(Window w) const {
        const Atom netName = XInternAtom(x_, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(x_, "UTF8_STRING", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(x_, w, netName, 0, 256, False, utf8, &type, &format, &count, &after, &data) == Success &&
            data != nullptr) {
            title.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return title;
    }

    //! The mapped top-level windows titled title, bottom to top.
    std::vector<Window> FindWindows(const std::string& title) const {
        Window root = DefaultRootWindow(x_), parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        std::vector<Window> found;
        if (XQueryTree(x_, root, &root, &parent, &children, &count) == 0) return found;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(x_, children[i], &a) && a.map_state == IsViewable &&
                WindowTitle(children[i]) == title)
                found.push_back(children[i]);
        }
        if (children != nullptr) XFree(children);
        return found;
    }
    //! The mapped top-level window titled title, or None.
    Window FindWindow(const std::string& title) const {
        const std::vector<Window> found = FindWindows(title);
        return found.empty() ? None : found.front();
    }

    XWindowAttributes Attributes(Window w) const {
        XWindowAttributes a{};
        XGetWindowAttributes(x_, w, &a);
        return a;
    }

    //! The window's pixels, as 0xRRGGBB.
    std::vector<unsigned long> Pixels(Window w, int width, int height) const {
        std::vector<unsigned long> pixels;
        XImage* image =
            XGetImage(x_, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr) return pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }

    void MoveMouse(int x, int y) {
        fakeMotion_(x_, DefaultScreen(x_), x, y, 0);
        XSync(x_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    void Button(unsigned button, bool press) {
        fakeButton_(x_, button, press ? True : False, 0);
        XSync(x_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    void ClickAt(int x, int y) {
        MoveMouse(x, y);
        Button(1, true);
        Button(1, false);
    }
    bool CanClick() const { return fakeMotion_ != nullptr && fakeButton_ != nullptr; }
    bool CanType() const { return fakeKey_ != nullptr; }

    void Key(KeySym keysym, bool shift = false) {
        const KeyCode code = XKeysymToKeycode(x_, keysym);
        const KeyCode shiftCode = XKeysymToKeycode(x_, XK_Shift_L);
        if (shift) fakeKey_(x_, shiftCode, True, 0);
        fakeKey_(x_, code, True, 0);
        fakeKey_(x_, code, False, 0);
        if (shift) fakeKey_(x_, shiftCode, False, 0);
        XSync(x_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    //! Types printable ASCII text key by key, with Shift where the keyboard
    //! map puts the character on the second level.
    void Type(const std::string& text) {
        for (const char c : text) {
            const KeySym keysym = static_cast<KeySym>(static_cast<unsigned char>(c));
            const KeyCode code = XKeysymToKeycode(x_, keysym);
            ASSERT_NE(code, 0) << "no key for '" << c << "'";
            Key(keysym, FirstLevelKeysym(code) != keysym);
        }
    }
    KeySym FirstLevelKeysym(KeyCode code) const {
        int perCode = 0;
        KeySym* map = XGetKeyboardMapping(x_, code, 1, &perCode);
        const KeySym result = map != nullptr && perCode > 0 ? map[0] : NoSymbol;
        if (map != nullptr) XFree(map);
        return result;
    }

    //! Waits for the program's window titled `title`: the password window,
    //! or a report box, which carries the same title.
    void WaitForWindow(Window& window, const char* title = "更改sa密码") {
        ASSERT_TRUE(Poll([&] { return (window = FindWindow(title)) != None; })) << Log();
    }

    //! Starts the program against `server` and waits for its window, which
    //! gets the keyboard (without a window manager nobody else gives it).
    void ShowWindowOn(const tdsserver::TdsServer& server, Window& window, XWindowAttributes& a) {
        StartProgram(server.Port());
        ASSERT_NO_FATAL_FAILURE(WaitForWindow(window));
        a = Attributes(window);
        XSetInputFocus(x_, window, RevertToParent, CurrentTime);
    }

    // The stored layout puts the content panel at (3, 28) in the window, the
    // edits at (91, 20) and (91, 56) in it, OK at (108, 108) and the
    // caption's Close button at (254, 4) in the window.
    void TypePasswords(const XWindowAttributes& a, const std::string& oldPassword, const std::string& newPassword) {
        ClickAt(a.x + 3 + 91 + 20, a.y + 28 + 20 + 10);
        Type(oldPassword);
        ClickAt(a.x + 3 + 91 + 20, a.y + 28 + 56 + 10);
        Type(newPassword);
    }
    void ClickOk(const XWindowAttributes& a) { ClickAt(a.x + 3 + 108 + 37, a.y + 28 + 108 + 12); }
    //! Closes the window by its caption; the program must end normally.
    void CloseAndExpectANormalEnd(const XWindowAttributes& a) {
        ClickAt(a.x + 254 + 10, a.y + 4 + 10);
        const std::optional<int> status = program_->Wait(std::chrono::seconds(10));
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n" << Log();
        EXPECT_EQ(WEXITSTATUS(*status), 0) << Log();
    }

    //! Waits for the confirmation box, types `text` into it and presses
    //! Enter (nullopt: Escape).
    void ConfirmInBox(const std::optional<std::string>& text) {
        Window box = None;
        ASSERT_TRUE(Poll([&] { return (box = FindWindow("确认新sa密码")) != None; })) << "no confirmation box\n"
                                                                                      << Log();
        // Without a window manager nobody gives the box the keyboard; the test does.
        XSetInputFocus(x_, box, RevertToParent, CurrentTime);
        XSync(x_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (text) {
            Type(*text);
            Key(XK_Return);
        } else {
            Key(XK_Escape);
        }
        ASSERT_TRUE(Poll([&] { return FindWindow("确认新sa密码") == None; })) << "the confirmation box stayed";
    }

    Display* x_ = nullptr;
    std::string display_;
    std::unique_ptr<Child> program_;
    fs::path dir_;

private:
    std::unique_ptr<Child> server_;
    void* xtst_ = nullptr;
    FakeMotion fakeMotion_ = nullptr;
    FakeButton fakeButton_ = nullptr;
    FakeKey fakeKey_ = nullptr;
};

struct PixelRect {
    int left, top, width, height;
};

//! How many pixels of the rectangle of a screenshot `stride` pixels wide match.
int CountPixels(const std::vector<unsigned long>& pixels, int stride, PixelRect r,
                const std::function<bool(unsigned long)>& match) {
    int n = 0;
    for (int y = r.top; y < r.top + r.height; ++y)
        for (int x = r.left; x < r.left + r.width; ++x) n += match(pixels[static_cast<std::size_t>(y * stride + x)]);
    return n;
}

constexpr unsigned long kCaption = 0xDB6D00;  // red 219, green 109, blue 0
constexpr unsigned long kWhite = 0xFFFFFF;

TEST_F(XvfbProgram, ShowsTheSkinnedWindowAndItsCaptionButtonsWork) {
    StartProgram();
    Window window = None;
    ASSERT_NO_FATAL_FAILURE(WaitForWindow(window));

    // Borderless, 279 x 176, centred on the 1024 x 768 screen.
    XWindowAttributes a = Attributes(window);
    EXPECT_EQ(a.width, 279);
    EXPECT_EQ(a.height, 176);
    EXPECT_EQ(a.x, (1024 - 279) / 2);
    EXPECT_EQ(a.y, (768 - 176) / 2);

    std::vector<unsigned long> pixels;
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * 279 + x)]; };
    ASSERT_TRUE(Poll([&] {
        pixels = Pixels(window, 279, 176);
        return pixels.size() == 279u * 176u && at(150, 2) == kCaption;
    })) << "the caption bar was not painted";
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{150, 2}, {1, 100}, {277, 100}, {140, 174}})
        EXPECT_EQ(at(x, y), kCaption) << x << "," << y;
    EXPECT_EQ(at(20, 160), kWhite);
    auto differing = [&](int left, int top, int width, int height, unsigned long background) {
        return CountPixels(pixels, 279, {left, top, width, height}, [&](unsigned long p) { return p != background; });
    };
    EXPECT_GT(differing(4, 4, 20, 20, kCaption), 100) << "icon";
    EXPECT_GT(differing(26, 6, 70, 16, kCaption), 60) << "caption text";
    EXPECT_GT(differing(234, 4, 40, 20, kCaption), 60) << "caption buttons";
    EXPECT_GT(differing(3 + 32, 28 + 24, 60, 12, kWhite), 60) << "old password label";
    EXPECT_GT(differing(3 + 108, 28 + 108, 155, 25, kWhite), 200) << "buttons";
    // Small text is crisp: strokes reach the text's own colour, white on
    // the caption bar and black on the labels, not pale or grey edges only.
    auto count = [&](int left, int top, int width, int height, unsigned long colour) {
        return CountPixels(pixels, 279, {left, top, width, height}, [&](unsigned long p) { return p == colour; });
    };
    EXPECT_GT(count(3 + 32, 28 + 24, 60, 12, 0x000000), 60) << "old password label in black";
    // The caption text turns white once the window is active, which may come
    // a moment after the bar has its colour.
    EXPECT_TRUE(Poll([&] {
        pixels = Pixels(window, 279, 176);
        return pixels.size() == 279u * 176u && count(26, 6, 70, 16, kWhite) > 60;
    })) << "caption text in white";

    if (!CanClick()) GTEST_SKIP() << "no XTEST extension library: the mouse part is left out";

    // Dragging by the caption bar: with no window manager, the window follows the mouse itself.
    MoveMouse(a.x + 150, a.y + 12);
    Button(1, true);
    for (int step = 1; step <= 4; ++step) MoveMouse(a.x + 150 + 10 * step, a.y + 12 + 8 * step);
    Button(1, false);
    int x = 0, y = 0;
    Window child = None;
    EXPECT_TRUE(Poll([&] {
        XTranslateCoordinates(x_, window, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
        return x == a.x + 40 && y == a.y + 32;
    })) << "window at "
        << x << "," << y;
    a = Attributes(window);
    a.x = x;
    a.y = y;

    // Minimize: the program asks the window system to iconify the window
    // (ICCCM: its WM_HINTS state becomes Iconic; with no window manager
    // running, nothing else happens).
    auto iconic = [&] {
        XWMHints* hints = XGetWMHints(x_, window);
        if (hints == nullptr) return false;
        const bool result = (hints->flags & StateHint) != 0 && hints->initial_state == IconicState;
        XFree(hints);
        return result;
    };
    EXPECT_FALSE(iconic());
    ClickAt(a.x + 234 + 10, a.y + 4 + 10);
    EXPECT_TRUE(Poll(iconic)) << "no iconify request";

    // Close ends the program normally.
    ClickAt(a.x + 254 + 10, a.y + 4 + 10);
    const std::optional<int> status = program_->Wait(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0) << Log();
}

// A hive or an mssql.conf that cannot be read: the report comes first, in a
// box of its own, then the window; closing it ends the program normally.
TEST_F(XvfbProgram, ABrokenHiveOrMssqlConfIsReportedAndTheWindowStillComes) {
    if (!CanClick() || !CanType()) GTEST_SKIP() << "no XTEST extension library";
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> hives = {
        {"not a hive", [](const fs::path& p) { std::ofstream(p) << "not a registry file\n"; }},
        {"bad hex byte",
         [](const fs::path& p) {
             std::ofstream(p) << "Windows Registry Editor Version 5.00\r\n\r\n"
                                 "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Microsoft SQL Server]\r\n"
                                 "\"InstalledInstances\"=hex(7):zz,00\r\n";
         }},
        {"a directory", [](const fs::path& p) { fs::create_directory(p); }},
        {"mssql.conf with a line that is no setting",
         [](const fs::path& p) {
             std::ofstream(p) << "Windows Registry Editor Version 5.00\r\n\r\n";
             std::ofstream(p.parent_path() / "mssql.conf") << "[network]\ntcpport 1433\n";
         }},
    };
    for (const auto& [what, makeHive] : hives) {
        SCOPED_TRACE(what);
        std::error_code ec;
        fs::remove_all(dir_ / "registry.reg", ec);
        fs::remove_all(dir_ / "mssql.conf", ec);
        StartProgram(1, makeHive);
        // The report: a box with the application's title, without the skin's caption.
        Window box = None;
        ASSERT_NO_FATAL_FAILURE(WaitForWindow(box));
        const XWindowAttributes b = Attributes(box);
        std::vector<unsigned long> pixels;
        ASSERT_TRUE(Poll([&] {
            pixels = Pixels(box, b.width, b.height);
            return !pixels.empty();
        }));
        EXPECT_NE(pixels[static_cast<std::size_t>(2 * b.width + b.width / 2)], kCaption) << "the window came first";
        XSetInputFocus(x_, box, RevertToParent, CurrentTime);
        Key(XK_Return);
        // Then the window itself, with its skinned caption.
        Window window = None;
        ASSERT_TRUE(Poll([&] {
            const std::vector<Window> found = FindWindows("更改sa密码");
            window = found.size() == 1u && found.front() != box ? found.front() : None;
            return window != None;
        })) << Log();
        const XWindowAttributes a = Attributes(window);
        ASSERT_TRUE(Poll([&] {
            const std::vector<unsigned long> p = Pixels(window, 279, 176);
            return p.size() == 279u * 176u && p[2 * 279 + 150] == kCaption;
        })) << "the skinned window was not painted";
        ASSERT_NO_FATAL_FAILURE(CloseAndExpectANormalEnd(a));
        EXPECT_EQ(Log().find("terminate"), std::string::npos) << Log();
        program_.reset();
    }
}

TEST_F(XvfbProgram, ChangesThePasswordTypedByTheUser) {
    if (!CanClick() || !CanType()) GTEST_SKIP() << "no XTEST extension library";
    tdsserver::TdsServer::Options options;
    options.saPassword = "Old pass'1";
    tdsserver::TdsServer server(options);
    server.Start();
    Window window = None;
    XWindowAttributes a{};
    // The start-up's integrated login has failed by the time the window shows.
    ShowWindowOn(server, window, a);
    if (HasFatalFailure()) return;

    const std::string oldPassword = "Old pass'1";
    const std::string newPassword = "It's; 100% \"q\" {x";
    TypePasswords(a, oldPassword, newPassword);
    server.ClearEvents();
    ClickOk(a);
    ConfirmInBox(newPassword);

    // The success box, a second window with the application's title.
    Window box = None;
    ASSERT_TRUE(Poll([&] {
        for (Window w : FindWindows("更改sa密码"))
            if (w != window) box = w;
        return box != None;
    })) << Log();
    const XWindowAttributes b = Attributes(box);
    EXPECT_GT(b.width, 100);
    EXPECT_LT(b.width, 600);
    // The statement reached the server before the box came up.
    std::vector<tdsserver::Event> batches;
    for (const auto& e : server.Events())
        if (e.kind == tdsserver::Event::Kind::Batch) batches.push_back(e);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].text, "exec sp_password null, N'It''s; 100% \"q\" {x', 'sa'\r\n");
    EXPECT_EQ(server.Password("sa"), newPassword);

    // Enter answers the box; the window then logs in with the new password.
    XSetInputFocus(x_, box, RevertToParent, CurrentTime);
    Key(XK_Return);
    EXPECT_TRUE(Poll([&] { return FindWindows("更改sa密码").size() == 1u; })) << "the box stayed";
    EXPECT_TRUE(server.WaitFor(
        [](const std::vector<tdsserver::Event>& events) {
            int logins = 0;
            for (const auto& e : events) logins += e.kind == tdsserver::Event::Kind::Login;
            return logins >= 3;
        },
        std::chrono::seconds(8)));
    std::vector<tdsserver::Event> logins;
    for (const auto& e : server.Events())
        if (e.kind == tdsserver::Event::Kind::Login) logins.push_back(e);
    // The window's and the query's logins with the old password, then the
    // fresh one with the new password.
    ASSERT_EQ(logins.size(), 3u);
    for (const auto& login : logins) {
        EXPECT_TRUE(login.success);
        EXPECT_TRUE(login.passwordMatched);
    }
    EXPECT_EQ(Log().find("100%"), std::string::npos) << "a password in the program's output";

    CloseAndExpectANormalEnd(a);
}

// A confirmation that differs gets a warning and sends nothing, not even a
// login; Escape closes the box without a word; the same password typed
// twice sends the statement once.
TEST_F(XvfbProgram, TheConfirmationMustMatchBeforeAnythingIsSent) {
    if (!CanClick() || !CanType()) GTEST_SKIP() << "no XTEST extension library";
    tdsserver::TdsServer::Options options;
    options.saPassword = "Old-1";
    tdsserver::TdsServer server(options);
    server.Start();
    Window window = None;
    XWindowAttributes a{};
    ShowWindowOn(server, window, a);
    if (HasFatalFailure()) return;
    TypePasswords(a, "Old-1", "New-2");
    server.ClearEvents();
    // Logins and statements; the start-up's integrated attempts may still be ending.
    auto sent = [&] {
        int n = 0;
        for (const auto& e : server.Events())
            n += e.kind == tdsserver::Event::Kind::Login || e.kind == tdsserver::Event::Kind::Batch;
        return n;
    };
    auto otherWindows = [&] {
        std::vector<Window> others;
        for (Window w : FindWindows("更改sa密码"))
            if (w != window) others.push_back(w);
        return others;
    };

    ClickOk(a);
    ConfirmInBox("New-3");
    std::vector<Window> warning;
    ASSERT_TRUE(Poll([&] { return (warning = otherWindows()).size() == 1u; })) << "no warning box\n" << Log();
    EXPECT_EQ(sent(), 0) << "something was sent after a confirmation that differs";
    XSetInputFocus(x_, warning.front(), RevertToParent, CurrentTime);
    Key(XK_Return);
    ASSERT_TRUE(Poll([&] { return otherWindows().empty(); })) << "the warning stayed";

    ClickOk(a);
    ConfirmInBox(std::nullopt);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(otherWindows().empty()) << "Escape was answered with a box";
    EXPECT_EQ(sent(), 0) << "something was sent after Escape";
    EXPECT_EQ(server.Password("sa"), "Old-1");

    ClickOk(a);
    ConfirmInBox("New-2");
    std::vector<Window> success;
    ASSERT_TRUE(Poll([&] { return (success = otherWindows()).size() == 1u; })) << Log();
    int batches = 0;
    for (const auto& e : server.Events()) batches += e.kind == tdsserver::Event::Kind::Batch;
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(server.Password("sa"), "New-2");
    XSetInputFocus(x_, success.front(), RevertToParent, CurrentTime);
    Key(XK_Return);
    ASSERT_TRUE(Poll([&] { return otherWindows().empty(); })) << "the box stayed";

    CloseAndExpectANormalEnd(a);
}

TEST_F(XvfbProgram, At200PercentTheStoredLayoutScalesAndNoTextIsClipped) {
    StartProgram(1, {}, {"QT_SCALE_FACTOR=2"});
    Window window = None;
    ASSERT_NO_FATAL_FAILURE(WaitForWindow(window));
    // 279 x 176 at 100%.
    const XWindowAttributes a = Attributes(window);
    ASSERT_EQ(a.width, 558);
    ASSERT_EQ(a.height, 352);

    std::vector<unsigned long> pixels;
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * 558 + x)]; };
    ASSERT_TRUE(Poll([&] {
        pixels = Pixels(window, 558, 352);
        return pixels.size() == 558u * 352u && at(300, 4) == kCaption && at(40, 320) == kWhite;
    })) << "the window was not painted";
    // Every stored position doubles: the frame, the content panel at (3, 28).
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{300, 4}, {2, 200}, {555, 200}, {280, 349}})
        EXPECT_EQ(at(x, y), kCaption) << x << "," << y;
    auto differing = [&](int left, int top, int width, int height, unsigned long background) {
        return CountPixels(pixels, 558, {left, top, width, height}, [&](unsigned long p) { return p != background; });
    };
    // The skin's bitmaps drawn at twice their size: icon and caption buttons.
    EXPECT_GT(differing(8, 8, 40, 40, kCaption), 400) << "icon";
    EXPECT_GT(differing(468, 8, 80, 40, kCaption), 240) << "caption buttons";
    EXPECT_GT(differing(52, 12, 140, 32, kCaption), 240) << "caption text";

    // The labels' last characters (the full-width colon's two dots, in a
    // cell 12 pixels wide at 100% after five characters 48 pixels wide) are
    // drawn: not clipped. Its cell's last pixels lie under the edit's frame
    // (the stored layout overlaps them), so only the first ten are looked at.
    for (const int top : {24, 60}) {
        SCOPED_TRACE(top);
        const int left = 2 * (3 + 32), y0 = 2 * (28 + top);
        EXPECT_GT(differing(left, y0, 2 * 48, 24, kWhite), 200) << "the label's first characters";
        EXPECT_GE(differing(left + 2 * 48, y0, 2 * 10, 24, kWhite), 16) << "the label's last character";
    }
    // The buttons' captions, inside the buttons.
    EXPECT_GT(differing(2 * (3 + 108) + 8, 2 * (28 + 108) + 8, 2 * 75 - 16, 2 * 25 - 16, kWhite), 200) << "OK";
}

}  // namespace
