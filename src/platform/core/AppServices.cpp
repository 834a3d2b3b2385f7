/*
 * Implements the message-box helpers, the headless and scripted IAppServices implementations, and
 * the process-wide slot that decides which object AppServices returns. Both implementations drain
 * a PostedCallbacks queue from ProcessMessages. PostedCallbacks swaps the queue out under its
 * mutex and runs the batch unlocked, so posting from another thread never waits on a running
 * callback. The headless object writes to stderr and answers with defaults. The scripted one
 * records each call and answers from queues a test fills.
 */
#include "platform/core/AppServices.h"

#include <iostream>
#include <thread>

namespace core {

std::vector<int> MessageBoxButtons(unsigned flags) {
    // Only the low nibble selects the buttons. MB_OK and any unknown type fall to a single OK
    // button, so the list is never empty.
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
        return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
        return {IDOK};
    }
}

int MessageBoxDefaultResult(unsigned flags) {
    const auto buttons = MessageBoxButtons(flags);
    // The default button number sits in bits 8 to 11. MB_YESNO | MB_DEFBUTTON2 (0x104) gives which
    // = 1, so IDNO. MB_YESNO | MB_DEFBUTTON3 gives 2, which is not below 2, so IDYES.
    const std::size_t which = (flags & MB_DEFMASK) >> 8;
    return which < buttons.size() ? buttons[which] : buttons.front();
}

void PostedCallbacks::Post(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(callback));
}

int PostedCallbacks::RunPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the shared queue while the lock is held. Callbacks posted while the
        // batch runs land in the fresh queue, and a callback can Post without deadlocking on the
        // mutex.
        batch.swap(queue_);
    }
    for (auto& callback : batch) callback();
    return static_cast<int>(batch.size());
}

void HeadlessAppServices::ProcessMessages() {
    // Yields only when nothing ran; after real work it returns at once.
    if (posted_.RunPending() == 0) std::this_thread::yield();
}

void HeadlessAppServices::HandleException(const std::exception& error) { std::cerr << error.what() << '\n'; }

int HeadlessAppServices::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    std::cerr << caption << ": " << text << '\n';
    return MessageBoxDefaultResult(flags);
}

bool HeadlessAppServices::LoginDialog(const std::string&, std::string&, std::string& password, bool) {
    // Refuses like a cancel; the password is cleared and the user name is left as proposed.
    password.clear();
    return false;
}

void ScriptedAppServices::ProcessMessages() {
    ++processMessagesCalls;
    // The test hook runs before the posted callbacks, so work it posts runs in the same call.
    if (onProcessMessages) onProcessMessages();
    posted_.RunPending();
}

void ScriptedAppServices::HandleException(const std::exception& error) { handledExceptions.emplace_back(error.what()); }

int ScriptedAppServices::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    messageBoxes.push_back({text, caption, flags});
    // The call is recorded even when no answer is queued.
    if (messageBoxAnswers.empty()) return MessageBoxDefaultResult(flags);
    const int answer = messageBoxAnswers.front();
    messageBoxAnswers.pop_front();
    return answer;
}

bool ScriptedAppServices::LoginDialog(const std::string& databaseName, std::string& userName, std::string& password,
                                      bool userNameEditable) {
    logins.push_back({databaseName, userName, userNameEditable});
    // With no answer queued the login is cancelled; the call is still recorded and userName and
    // password are untouched.
    if (loginAnswers.empty()) return false;
    LoginAnswer answer = std::move(loginAnswers.front());
    loginAnswers.pop_front();
    if (answer.accept) {
        // The user name is replaced only when editable. On a refusal neither output changes.
        if (userNameEditable) userName = std::move(answer.userName);
        password = std::move(answer.password);
    }
    return answer.accept;
}

namespace {
// Not owned here; the caller keeps the installed object alive.
IAppServices* g_installed = nullptr;
}

IAppServices& AppServices() {
    // Created on the first call and used whenever nothing is installed, including after
    // SetAppServices(nullptr).
    static HeadlessAppServices headless;
    return g_installed != nullptr ? *g_installed : headless;
}

IAppServices* SetAppServices(IAppServices* services) {
    IAppServices* previous = g_installed;
    g_installed = services;
    return previous;
}

}  // namespace core
