#include "app/TerminalMode.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <optional>

#include <termios.h>
#include <unistd.h>

#include "app/PasswordFlow.h"
#include "db/MSDataSets.h"
#include "platform/core/Classes.h"

#ifndef TARVO_VERSION
#error "TARVO_VERSION must name the project's version"
#endif

namespace app {

namespace {

const char* const kOldPrompt = "旧sa密码：";
const char* const kNewPrompt = "新sa密码：";
const char* const kConfirmPrompt = "确认新sa密码：";
const char* const kNoInputNeeded = "(不需要输入)";
const char* const kCancelled = "已取消，密码没有更改。";
const std::string kFreshLoginFailed = "用新sa密码重新登录失败：";

void Say(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// The terminal's settings while echo is off, for a signal that ends the
// program meanwhile: the shell must not be left without echo.
termios g_echoSaved{};
volatile std::sig_atomic_t g_echoOff = 0;

extern "C" void RestoreEchoAndDie(int signal) {
    if (g_echoOff) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_echoSaved);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

//! Turns the terminal's echo off for its lifetime (typed text stays unseen;
//! the line discipline still edits the line; Ctrl+C still ends the program).
class EchoOff {
public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &g_echoSaved) != 0) return;
        termios quiet = g_echoSaved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            previous_[i] = std::signal(kSignals[i], RestoreEchoAndDie);
        handling_ = true;
        g_echoOff = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (g_echoOff) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_echoSaved);
        g_echoOff = 0;
        if (handling_)
            for (std::size_t i = 0; i < std::size(kSignals); ++i) std::signal(kSignals[i], previous_[i]);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    void (*previous_[std::size(kSignals)])(int) = {};
    bool handling_ = false;
};

//! One line of standard input without its line end ("\n" or "\r\n"), read
//! a byte at a time so nothing past it is consumed; nullopt at end of input.
std::optional<std::string> ReadLine() {
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
        if (c == '\n') break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

//! Asks on standard error and reads the answer from the terminal unseen.
//! Echo goes off before the prompt shows, so nothing typed after it is seen.
std::optional<std::string> ReadSecret(const char* prompt) {
    std::optional<std::string> answer;
    {
        EchoOff echoOff;
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        answer = ReadLine();
    }
    // The Enter typed was not echoed either.
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return answer;
}

//! The terminal as the flow's user. Interactively the confirmation is a
//! third prompt; for a script the single new password stands confirmed.
class TerminalUser : public IPasswordFlowUser {
public:
    explicit TerminalUser(bool interactive) : interactive_(interactive) {}

    std::optional<std::string> ConfirmNewPassword() override {
        if (!interactive_) return newPassword;
        return ReadSecret(kConfirmPrompt);
    }
    void ConfirmationMismatch() override { Say(stderr, kConfirmationMismatch); }
    void ShowResult(bool succeeded, const std::string& text) override { Say(succeeded ? stdout : stderr, text); }

    std::string newPassword;

private:
    bool interactive_;
};

//! "-x" or "--name-of-option": lower-case letters and inner hyphens only.
bool LooksLikeOption(const std::string& arg) {
    const std::size_t start = arg.starts_with("--") ? 2 : arg.starts_with("-") ? 1 : 0;
    if (start == 0 || arg.size() == start || arg.size() > 40 || arg.back() == '-') return false;
    for (std::size_t i = start; i < arg.size(); ++i)
        if (!((arg[i] >= 'a' && arg[i] <= 'z') || (arg[i] == '-' && i > start))) return false;
    return true;
}

}  // namespace

TCommandLine ParseCommandLine(int argc, char** argv) {
    TCommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--terminal") {
            line.terminal = true;
        } else if (arg == "--password-stdin") {
            line.passwordStdin = true;
            line.terminal = true;
        } else if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg == "--version") {
            line.version = true;
        } else {
            // Named only when it looks like an option: a password given as
            // an argument must not end up on the screen or in a log.
            line.error = LooksLikeOption(arg) ? "未知的选项：" + arg
                                              : std::string("不接受参数（密码只从终端或 --password-stdin 读入）");
            break;
        }
    }
    return line;
}

std::string UsageText(const std::string& program) {
    return "用法：" + program +
        " [--terminal] [--password-stdin]\n"
        "更改本机 SQL Server 的 sa 密码。有显示时打开窗口；没有可用的显示或给出 --terminal 时在终端中运行。\n"
        "\n"
        "  --terminal        在终端中运行：先试集成登录，再读入旧密码（不回显）和两次新密码\n"
        "  --password-stdin  从标准输入（不能是终端）读两行：旧sa密码和新sa密码\n"
        "  -h, --help        显示本帮助并退出\n"
        "  --version         显示版本并退出\n"
        "\n"
        "退出码：0 成功，1 失败，2 用法错误。\n";
}

std::string VersionText(const std::string& program) { return program + " " + TARVO_VERSION; }

int RunTerminal(const TCommandLine& commandLine, const std::string& noDisplay) {
    const bool inputIsTerminal = ::isatty(STDIN_FILENO) == 1;
    std::optional<std::string> oldPassword, newPassword;
    if (commandLine.passwordStdin) {
        if (inputIsTerminal) {
            Say(stderr, "--password-stdin 要从管道或文件读入密码，标准输入却是终端。");
            return kExitUsage;
        }
        // Both lines first: a script that gives too few sends nothing.
        oldPassword = ReadLine();
        newPassword = ReadLine();
        if (!oldPassword || !newPassword) {
            Say(stderr, "--password-stdin 需要两行输入：旧sa密码和新sa密码。");
            return kExitUsage;
        }
    } else if (!inputIsTerminal) {
        Say(stderr,
            (noDisplay.empty() ? std::string() : noDisplay + "；") +
                "标准输入不是终端，无法读入密码（脚本请用 --password-stdin）。");
        return kExitUsage;
    }

    // Freed as components are (the query first: it refers to the database).
    core::ComponentPtr<db::TMSDatabase> database(new db::TMSDatabase(nullptr));
    core::ComponentPtr<db::TMSQuery> query(new db::TMSQuery(nullptr));
    LoadStoredDatabase(*database, *query);
    TPasswordFlow flow(*database, *query);
    TerminalUser user(!commandLine.passwordStdin);

    if (flow.ConnectServer(true, std::string())) {
        if (!commandLine.passwordStdin) Say(stderr, std::string(kOldPrompt) + kNoInputNeeded);
    } else if (!commandLine.passwordStdin) {
        oldPassword = ReadSecret(kOldPrompt);
        if (!oldPassword) {
            Say(stderr, kCancelled);
            return kExitFailed;
        }
    }
    for (;;) {
        if (!commandLine.passwordStdin) {
            newPassword = ReadSecret(kNewPrompt);
            if (!newPassword) {
                Say(stderr, kCancelled);
                return kExitFailed;
            }
        }
        user.newPassword = *newPassword;
        TChangeOutcome outcome = TChangeOutcome::Failed;
        try {
            outcome = flow.ChangePassword(user, oldPassword.value_or(std::string()), *newPassword);
        } catch (const std::exception& error) {
            // Only the fresh login after a change raises: the password was
            // changed, but the new one did not log in.
            Say(stderr, kFreshLoginFailed + FailureReason(error, *database));
            return kExitFailed;
        }
        switch (outcome) {
        case TChangeOutcome::Changed:
            return kExitSucceeded;
        case TChangeOutcome::Failed:
            return kExitFailed;
        case TChangeOutcome::Cancelled:
            Say(stderr, kCancelled);
            return kExitFailed;
        case TChangeOutcome::Mismatch:
            break;  // asks for the new password again
        }
    }
}

}  // namespace app
