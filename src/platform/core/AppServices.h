// The few services of the application object that the layers without a
// window system need: pumping messages, the application's exception handler,
// message boxes, the login dialog and the application title.
//
// The window platform installs its implementation with SetAppServices; until
// then a headless default answers, and tests install ScriptedAppServices,
// which records each call and answers from queues the test fills.
// Everything here is used from the GUI thread only, except PostCallback,
// which any thread may call: it is how work finished on a worker thread
// (an asynchronous execute) comes back to the thread that owns the objects.
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace core {

// Message box flags and results, with the platform's values.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_CANCELTRYCONTINUE = 0x6;
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
inline constexpr unsigned MB_ICONERROR = MB_ICONHAND;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFBUTTON4 = 0x300;
inline constexpr unsigned MB_TYPEMASK = 0x00F;
inline constexpr unsigned MB_ICONMASK = 0x0F0;
inline constexpr unsigned MB_DEFMASK = 0xF00;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

//! The result codes of the buttons that flags show, left to right.
std::vector<int> MessageBoxButtons(unsigned flags);
//! The result code of the button that has the focus (MB_DEFBUTTONn; a
//! number past the last button means the first).
int MessageBoxDefaultResult(unsigned flags);

class IAppServices {
public:
    virtual ~IAppServices() = default;

    //! Handles the window messages waiting in the queue, then returns.
    virtual void ProcessMessages() = 0;
    //! The application's report of an exception nobody else handled.
    virtual void HandleException(const std::exception& error) = 0;
    //! A modal message box; returns the ID* code of the button pressed,
    //! 0 when the box could not be shown.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
    //! The login dialog: userName comes in as the proposal and goes out as
    //! typed; password goes out. False when the user cancels.
    virtual bool LoginDialog(const std::string& databaseName, std::string& userName, std::string& password,
                             bool userNameEditable) = 0;
    virtual std::string Title() const = 0;
    virtual void SetTitle(const std::string& title) = 0;
    //! Queues `callback` to run on the GUI thread, from the message loop or
    //! the next ProcessMessages, in the order posted. Callable from any
    //! thread; the callback must not throw. The services object must
    //! outlive whatever may still post to it.
    virtual void PostCallback(std::function<void()> callback) = 0;
};

//! The queue behind PostCallback for services without a toolkit event loop.
class PostedCallbacks {
public:
    void Post(std::function<void()> callback);
    //! Runs what was queued before the call; callbacks posted meanwhile wait
    //! for the next run. Returns how many ran.
    int RunPending();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

//! Without a window system: no messages to pump, reports go to stderr,
//! a message box answers with its default button and a login is refused.
class HeadlessAppServices : public IAppServices {
public:
    //! Runs the posted callbacks; with none waiting it yields the processor,
    //! so a loop that waits on it does not starve a worker thread.
    void ProcessMessages() override;
    void HandleException(const std::exception& error) override;
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    bool LoginDialog(const std::string& databaseName, std::string& userName, std::string& password,
                     bool userNameEditable) override;
    std::string Title() const override { return title_; }
    void SetTitle(const std::string& title) override { title_ = title; }
    void PostCallback(std::function<void()> callback) override { posted_.Post(std::move(callback)); }

private:
    std::string title_;
    PostedCallbacks posted_;
};

//! For tests: records every call with its arguments and answers from queues.
class ScriptedAppServices : public IAppServices {
public:
    struct MessageBoxCall {
        std::string text;
        std::string caption;
        unsigned flags = 0;
    };
    struct LoginCall {
        std::string databaseName;
        std::string userName;
        bool userNameEditable = false;
    };
    struct LoginAnswer {
        bool accept = false;
        std::string userName;
        std::string password;
    };

    //! Counts the call, runs onProcessMessages, then the posted callbacks.
    void ProcessMessages() override;
    void HandleException(const std::exception& error) override;
    //! Answers with the next queued code, or the default button's when the queue is empty.
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    //! Answers with the next queued answer, or cancels when the queue is empty.
    bool LoginDialog(const std::string& databaseName, std::string& userName, std::string& password,
                     bool userNameEditable) override;
    std::string Title() const override { return title_; }
    void SetTitle(const std::string& title) override { title_ = title; }
    void PostCallback(std::function<void()> callback) override { posted_.Post(std::move(callback)); }

    // What the code under test did.
    int processMessagesCalls = 0;
    std::vector<std::string> handledExceptions;  //!< what() of each
    std::vector<MessageBoxCall> messageBoxes;
    std::vector<LoginCall> logins;

    // What the "user" answers.
    std::deque<int> messageBoxAnswers;
    std::deque<LoginAnswer> loginAnswers;
    //! Runs inside each ProcessMessages, e.g. to let a pending operation finish.
    std::function<void()> onProcessMessages;

private:
    std::string title_;
    PostedCallbacks posted_;
};

//! The services in use: the installed ones, else a process-wide headless default.
IAppServices& AppServices();
//! Installs services (nullptr goes back to the default); returns the previous
//! installed object, or nullptr. The caller keeps ownership.
IAppServices* SetAppServices(IAppServices* services);

//! Installs services for one scope, restoring the previous ones after.
class ScopedAppServices {
public:
    explicit ScopedAppServices(IAppServices& services) : previous_(SetAppServices(&services)) {}
    ~ScopedAppServices() { SetAppServices(previous_); }
    ScopedAppServices(const ScopedAppServices&) = delete;
    ScopedAppServices& operator=(const ScopedAppServices&) = delete;

private:
    IAppServices* previous_;
};

}  // namespace core
