// The real program on a terminal, as on a machine without a display: driven
// through a pseudo-terminal (what is typed is not echoed, a confirmation
// that differs asks again, success and failure with their reason and exit
// codes), through a pipe with --password-stdin, and its command line.
// SQL Server is the TDS test server.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ScratchDir.h"
#include "ServerEvents.h"
#include "tools/tdsserver/TdsServer.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using tdsserver::Event;
using tdsserver::TdsServer;

const std::string kSaPassword = "Right-1";

//! This environment without a display, with the program's settings
//! pointing at the test's files and its server.
std::vector<std::string> ProgramEnvironment(const ScratchDir& scratch, std::uint16_t port) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" || name.rfind("TARVO_", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("TARVO_REGISTRY=" + scratch.File("registry.reg"));
    env.push_back("TARVO_MSSQL_CONF=" + scratch.File("mssql.conf"));
    env.push_back("TARVO_SQLSERVER_PORT=" + std::to_string(port));
    env.push_back("TARVO_SQLBROWSER_PORT=1");
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string ExitText(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

//! The program on a pseudo-terminal of its own, which is its controlling
//! terminal and its standard input, output and error.
class OnTerminal {
public:
    OnTerminal(std::vector<std::string> args, std::vector<std::string> env) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const std::string slave = ::ptsname(master_);
        args.insert(args.begin(), TARVO_PROGRAM);
        auto argv = Pointers(args);
        auto envp = Pointers(env);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            const int fd = ::open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
            if (fd < 0) ::_exit(127);
            ::dup2(fd, 0);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            if (fd > 2) ::close(fd);
            ::close(master_);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~OnTerminal() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    OnTerminal(const OnTerminal&) = delete;
    OnTerminal& operator=(const OnTerminal&) = delete;

    bool Started() const { return pid_ > 0; }

    //! Reads the terminal's output until it holds `text` after what was
    //! already matched; false when it does not come in time.
    bool Expect(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto end = Clock::now() + timeout;
        for (;;) {
            if (const auto at = output_.find(text, matched_); at != std::string::npos) {
                matched_ = at + text.size();
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0 || !ReadSome(left)) return false;
        }
    }
    //! Waits for `prompt`, then types `line`; false when the prompt does not come.
    bool Answer(const std::string& prompt, const std::string& line) {
        if (!Expect(prompt)) return false;
        TypeLine(line);
        return true;
    }
    //! How the program ended ("exit N"), once it has.
    std::string Ending() {
        const std::optional<int> status = Wait();
        return status ? ExitText(*status) : "still running";
    }
    //! Types a line as the user does.
    void TypeLine(const std::string& text) {
        const std::string line = text + "\r";
        ASSERT_EQ(::write(master_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    //! One key as the terminal sends it (Ctrl+D: '\x04', Ctrl+C: '\x03').
    void Press(char key) { ASSERT_EQ(::write(master_, &key, 1), 1); }
    //! The terminal's echo is on (as the program must leave it).
    bool EchoesAgain() const {
        termios settings{};
        return ::tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }
    //! The exit status, once the program ended (the rest of its output read).
    std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto end = Clock::now() + timeout;
        while (!status_ && Clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = status;
            else
                ReadSome(std::chrono::milliseconds(50));
        }
        while (ReadSome(std::chrono::milliseconds(50))) {}
        return status_;
    }
    const std::string& Output() const { return output_; }

private:
    bool ReadSome(std::chrono::milliseconds timeout) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
        char buffer[1024];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;  // EIO once the program's side is closed
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string output_;
    std::size_t matched_ = 0;
};

struct Finished {
    int status = 0;
    std::string out, err;
};

//! The program with `input` as its standard input through a pipe.
Finished RunWithInput(const std::vector<std::string>& arguments, std::vector<std::string> env,
                      const std::string& input) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> args = arguments;
    args.insert(args.begin(), TARVO_PROGRAM);
    auto argv = Pointers(args);
    auto envp = Pointers(env);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {in[0], out[1], err[1]}) ::close(fd);
    if (rc != 0) throw std::runtime_error(std::string("cannot start the program: ") + std::strerror(rc));
    const ssize_t written = ::write(in[1], input.data(), input.size());
    ::close(in[1]);
    Finished finished;
    if (written != static_cast<ssize_t>(input.size())) finished.err = "input not written; ";
    // Both pipes are read to their end (the outputs are small).
    for (auto [fd, text] : {std::pair{out[0], &finished.out}, std::pair{err[0], &finished.err}}) {
        char buffer[1024];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
    }
    ::waitpid(pid, &finished.status, 0);
    return finished;
}

class TerminalMode : public ::testing::Test {
protected:
    void StartServer(TdsServer::Options options = {}) {
        options.saPassword = kSaPassword;
        server_ = std::make_unique<TdsServer>(options);
        server_->Start();
    }
    std::vector<std::string> Environment() const { return ProgramEnvironment(scratch_, server_ ? server_->Port() : 1); }
    std::vector<Event> OfKind(Event::Kind kind) const { return EventsOfKind(*server_, kind); }

    ScratchDir scratch_;
    std::unique_ptr<TdsServer> server_;
};

// Without a display the program asks on the terminal: the old password
// (the integrated login was refused), the new one twice. A second typing
// that differs says so, sends nothing and asks again.
TEST_F(TerminalMode, ChangesThePasswordTypedUnseen) {
    StartServer();
    OnTerminal program({}, Environment());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.Answer("旧sa密码：", kSaPassword)) << program.Output();
    ASSERT_TRUE(program.Answer("新sa密码：", "Typed-A1")) << program.Output();
    ASSERT_TRUE(program.Answer("确认新sa密码：", "Typed-B2")) << program.Output();
    ASSERT_TRUE(program.Expect("两次输入的新sa密码不一致")) << program.Output();
    EXPECT_TRUE(OfKind(Event::Kind::Batch).empty());
    const std::size_t loginsBefore = OfKind(Event::Kind::Login).size();

    ASSERT_TRUE(program.Expect("新sa密码：")) << program.Output();
    program.TypeLine("It's new; 3");
    ASSERT_TRUE(program.Expect("确认新sa密码：")) << program.Output();
    program.TypeLine("It's new; 3");
    ASSERT_TRUE(program.Expect("更改sa密码成功。")) << program.Output();
    EXPECT_EQ(program.Ending(), "exit 0") << program.Output();

    for (const char* secret : {"Right-1", "Typed-A1", "Typed-B2", "It's new"})
        EXPECT_EQ(program.Output().find(secret), std::string::npos) << secret << " was echoed: " << program.Output();
    EXPECT_EQ(loginsBefore, 0u) << "the mismatch was not the first thing decided";
    const std::vector<Event> batches = OfKind(Event::Kind::Batch);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].text, "exec sp_password null, N'It''s new; 3', 'sa'\r\n");
    EXPECT_EQ(server_->Password("sa"), "It's new; 3");
    // The flow's login, the query's, the fresh login with the new password.
    const std::vector<Event> logins = OfKind(Event::Kind::Login);
    ASSERT_EQ(logins.size(), 3u);
    for (const Event& login : logins) EXPECT_TRUE(login.success);
}

TEST_F(TerminalMode, AFailureSaysWhyAndEndsWithOne) {
    TdsServer::Options disabled;
    disabled.refuseLogin = TdsServer::StandardRefusal(18470, "sa");
    StartServer(disabled);
    OnTerminal program({"--terminal"}, Environment());
    ASSERT_TRUE(program.Answer("旧sa密码：", kSaPassword)) << program.Output();
    ASSERT_TRUE(program.Answer("新sa密码：", "New-3")) << program.Output();
    ASSERT_TRUE(program.Answer("确认新sa密码：", "New-3")) << program.Output();
    ASSERT_TRUE(program.Expect("更改sa密码失败。")) << program.Output();
    EXPECT_EQ(program.Ending(), "exit 1") << program.Output();
    EXPECT_NE(program.Output().find("Login failed for user 'sa'. Reason: The account is disabled."), std::string::npos)
        << program.Output();
    EXPECT_TRUE(OfKind(Event::Kind::Batch).empty());
}

// Leaving at a prompt: end of input (Ctrl+D) cancels with exit code 1,
// Ctrl+C ends the program by its signal. Nothing is sent either way, and
// the terminal echoes again afterwards, so the shell is not left blind.
TEST_F(TerminalMode, LeavingAtAPromptSendsNothingAndEchoesAgain) {
    struct Case {
        const char* what;
        char key;
        std::string ending;
    };
    const Case cases[] = {
        {"Ctrl+D", '\x04', "exit 1"},
        {"Ctrl+C", '\x03', "signal " + std::to_string(SIGINT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartServer();
        OnTerminal program({}, Environment());
        ASSERT_TRUE(program.Answer("旧sa密码：", kSaPassword)) << program.Output();
        ASSERT_TRUE(program.Expect("新sa密码：")) << program.Output();
        program.Press(c.key);
        EXPECT_EQ(program.Ending(), c.ending) << program.Output();
        EXPECT_TRUE(program.EchoesAgain());
        for (const Event& login : OfKind(Event::Kind::Login)) EXPECT_FALSE(login.success);
        EXPECT_TRUE(OfKind(Event::Kind::Batch).empty());
        server_.reset();
    }
}

TEST_F(TerminalMode, PasswordsFromAPipe) {
    struct Case {
        const char* what;
        TdsServer::Options options;
        std::string input;
        int exitCode;
        std::string out;  // expected on standard output ("" = nothing)
        std::string errPart;  // expected within standard error ("" = nothing at all)
        std::string password;  // sa's password afterwards
    };
    TdsServer::Options policy;
    policy.refusePasswordChange = TdsServer::StandardRefusal(15116, "sa");
    const std::string tooShort = TdsServer::StandardRefusal(15116, "sa").text;
    TdsServer::Options freshLoginBreaks;
    freshLoginBreaks.fault = TdsServer::Options::Fault::DropAfterPreLogin;
    freshLoginBreaks.faultAfterPasswordChanges = 1;
    const Case cases[] = {
        {"success", {}, kSaPassword + "\nPiped-1\n", 0, "更改sa密码成功。\n", "", "Piped-1"},
        {"lines ended by CR LF, no final line end",
         {},
         kSaPassword + "\r\nPiped 2 ",
         0,
         "更改sa密码成功。\n",
         "",
         "Piped 2 "},
        {"wrong old password",
         {},
         "Wrong-2\nPiped-3\n",
         1,
         "",
         "更改sa密码失败。\nLogin failed for user 'sa'.",
         kSaPassword},
        {"refused by the password policy", policy, kSaPassword + "\nx\n", 1, "", "更改sa密码失败。\n" + tooShort,
         kSaPassword},
        {"one line only", {}, kSaPassword + "\n", 2, "", "两行", kSaPassword},
        {"changed, but the fresh login with the new password breaks", freshLoginBreaks, kSaPassword + "\nPiped-6\n", 1,
         "更改sa密码成功。\n", "用新sa密码重新登录失败：", "Piped-6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartServer(c.options);
        const Finished finished = RunWithInput({"--password-stdin"}, Environment(), c.input);
        EXPECT_EQ(ExitText(finished.status), "exit " + std::to_string(c.exitCode)) << finished.err;
        EXPECT_EQ(finished.out, c.out);
        if (c.errPart.empty()) {
            EXPECT_EQ(finished.err, "");
        } else {
            EXPECT_NE(finished.err.find(c.errPart), std::string::npos) << finished.err;
        }
        EXPECT_EQ(server_->Password("sa"), c.password);
        EXPECT_EQ(finished.err.find(kSaPassword), std::string::npos) << finished.err;
        server_.reset();
    }
}

TEST_F(TerminalMode, CommandLine) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        std::string outPart;  // "" = standard output stays empty
        std::string errPart;  // "" = standard error stays empty
    };
    const Case cases[] = {
        {"help", {"--help"}, 0, "--password-stdin", ""},
        {"short help", {"-h"}, 0, "--terminal", ""},
        {"version", {"--version"}, 0, std::string(" ") + TARVO_VERSION + "\n", ""},
        {"unknown option", {"--frobnicate"}, 2, "", "--frobnicate"},
        {"a password as an argument is refused, not shown", {"--terminal", "Secret-9"}, 2, "", "--help"},
        {"nor when it looks half like an option", {"--Secret-9"}, 2, "", "--help"},
        {"nor as an option's value", {"--password=Secret-9"}, 2, "", "--help"},
        {"no terminal to ask on", {"--terminal"}, 2, "", "--password-stdin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Finished finished = RunWithInput(c.args, Environment(), "");
        EXPECT_EQ(ExitText(finished.status), "exit " + std::to_string(c.exitCode)) << finished.err;
        if (c.outPart.empty()) {
            EXPECT_EQ(finished.out, "");
        } else {
            EXPECT_NE(finished.out.find(c.outPart), std::string::npos) << finished.out;
        }
        if (c.errPart.empty()) {
            EXPECT_EQ(finished.err, "");
        } else {
            EXPECT_NE(finished.err.find(c.errPart), std::string::npos) << finished.err;
        }
        EXPECT_EQ(finished.err.find("Secret-9"), std::string::npos) << finished.err;
    }
}

// A faulty mssql.conf is said once, on a line of its own before anything
// else, and the change still goes through on the default port.
TEST_F(TerminalMode, AFaultyMssqlConfIsReportedAndTheDefaultsServe) {
    StartServer();
    {
        std::ofstream conf(scratch_.File("mssql.conf"));
        conf << "[network]\ntcpport = 1\nnot a setting\n";
    }
    const Finished finished = RunWithInput({"--password-stdin"}, Environment(), kSaPassword + "\nNew-5\n");
    EXPECT_EQ(ExitText(finished.status), "exit 0") << finished.err;
    EXPECT_EQ(finished.out, "更改sa密码成功。\n");
    const std::string firstLine = finished.err.substr(0, finished.err.find('\n'));
    EXPECT_EQ(firstLine.rfind("mssql.conf 有误，程序按默认设置继续运行。", 0), 0u) << finished.err;
    EXPECT_NE(firstLine.find(scratch_.File("mssql.conf")), std::string::npos) << finished.err;
    EXPECT_NE(firstLine.find("第 3 行"), std::string::npos) << finished.err;
    EXPECT_EQ(finished.err, firstLine + "\n");
    EXPECT_EQ(server_->Password("sa"), "New-5");
}

// --password-stdin on a terminal would read typed passwords as plain lines.
TEST_F(TerminalMode, PasswordStdinRefusesATerminal) {
    StartServer();
    OnTerminal program({"--password-stdin"}, Environment());
    EXPECT_EQ(program.Ending(), "exit 2") << program.Output();
    EXPECT_TRUE(server_->Events().empty());
}

}  // namespace
