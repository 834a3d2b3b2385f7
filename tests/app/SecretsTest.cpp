// The real program changes a password (passwords from a pipe, as a script
// gives them) against the TDS test server, and afterwards:
//   - neither password is in anything it wrote to its outputs, nor in its
//     /proc entries (command line, environment, descriptor targets) sampled
//     while it held them;
//   - it wrote no file: every directory it could write to is watched with
//     inotify (a home, a temporary folder, the XDG folders and the working
//     directory of its own), and when strace can follow it, no file system
//     call of it opened a file for writing or created, renamed or removed one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ScratchDir.h"
#include "tools/tdsserver/TdsServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kOld = "Old-Secret-7f3a";
const std::string kNew = "New-Secret-9c1e";

//! Every event in the directories given, until the object goes.
class DirectoryWatch {
public:
    explicit DirectoryWatch(const std::vector<fs::path>& dirs) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const fs::path& dir : dirs) {
            const int wd = ::inotify_add_watch(
                fd_, dir.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_ATTRIB);
            if (wd >= 0) names_.emplace_back(wd, dir.string());
        }
    }
    ~DirectoryWatch() { ::close(fd_); }
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    bool Watching(std::size_t count) const { return names_.size() == count; }

    //! What happened so far, one line an event.
    std::vector<std::string> Read() {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                std::string dir;
                for (const auto& [wd, name] : names_)
                    if (wd == e->wd) dir = name;
                seen_.push_back(dir + "/" + (e->len > 0 ? e->name : "") + " mask " + std::to_string(e->mask));
                p += sizeof(inotify_event) + e->len;
            }
        }
        return seen_;
    }

private:
    int fd_;
    std::vector<std::pair<int, std::string>> names_;
    std::vector<std::string> seen_;
};

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

//! The program's /proc entries that another process of the user could
//! read: command line, environment and where its descriptors lead.
std::string ProcEntries(pid_t pid) {
    const fs::path proc = "/proc/" + std::to_string(pid);
    std::string all = ReadAll(proc / "cmdline") + "\n" + ReadAll(proc / "environ") + "\n";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(proc / "fd", ec)) {
        std::error_code linkError;
        all += fs::read_symlink(entry.path(), linkError).string() + "\n";
    }
    return all;
}

bool StraceWorks() {
    if (::access("/usr/bin/strace", X_OK) != 0) return false;
    return std::system("/usr/bin/strace -f -qq -o /dev/null /bin/true >/dev/null 2>&1") == 0;
}

//! The calls of a strace log that wrote to the file system: an open for
//! writing or creating, or a call that makes, renames or removes a name.
//! Terminals and /dev/null are not files the program keeps. A line reads
//! "PID call(arguments) = result"; the call is the name before the first '('.
std::vector<std::string> FileWrites(const std::string& log) {
    static const std::set<std::string> kOpening = {"open", "openat", "openat2", "creat"};
    static const std::set<std::string> kNaming = {"mkdir",     "mkdirat",  "rename", "renameat", "renameat2",
                                                  "unlink",    "unlinkat", "link",   "linkat",   "symlink",
                                                  "symlinkat", "truncate", "rmdir"};
    std::vector<std::string> writes;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t paren = line.find('(');
        if (paren == std::string::npos) continue;
        std::size_t begin = paren;
        while (begin > 0 && (std::isalnum(static_cast<unsigned char>(line[begin - 1])) || line[begin - 1] == '_'))
            --begin;
        const std::string call = line.substr(begin, paren - begin);
        if (kNaming.count(call) != 0) {
            writes.push_back(line);
            continue;
        }
        if (kOpening.count(call) == 0) continue;
        const std::size_t open = line.find('"', paren);
        const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos) continue;
        const std::string path = line.substr(open + 1, close - open - 1);
        const std::string flags = line.substr(close);
        const bool writing = call == "creat" || flags.find("O_WRONLY") != std::string::npos ||
            flags.find("O_RDWR") != std::string::npos || flags.find("O_CREAT") != std::string::npos ||
            flags.find("O_TRUNC") != std::string::npos;
        if (writing && path.rfind("/dev/", 0) != 0) writes.push_back(line);
    }
    return writes;
}

class Secrets : public ::testing::Test {
protected:
    void SetUp() override {
        tdsserver::TdsServer::Options options;
        options.saPassword = kOld;
        // The statement waits a little, so the program is sampled while it
        // holds both passwords.
        options.batchDelay = 600ms;
        server_ = std::make_unique<tdsserver::TdsServer>(options);
        server_->Start();
        for (const char* dir : {"home", "tmp", "config", "cache", "data", "state", "runtime", "cwd"}) {
            dirs_.push_back(scratch_.Path() / dir);
            fs::create_directory(dirs_.back());
        }
        ::chmod(dirs_[6].c_str(), 0700);
    }

    // Under strace the leak checker of a sanitizer build cannot run (it needs
    // ptrace itself), so a traced run turns only that check off.
    std::vector<std::string> Environment(bool traced) const {
        std::vector<std::string> env;
        std::string sanitizer = traced ? "ASAN_OPTIONS=detect_leaks=0" : "";
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (traced && name == "ASAN_OPTIONS") {
                sanitizer = entry + ":detect_leaks=0";
                continue;
            }
            if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" || name == "HOME" ||
                name == "TMPDIR" || name.rfind("XDG_", 0) == 0 || name.rfind("TARVO_", 0) == 0)
                continue;
            env.push_back(entry);
        }
        const auto at = [&](int i) { return dirs_[static_cast<std::size_t>(i)].string(); };
        for (const std::string& e :
             {"HOME=" + at(0), "TMPDIR=" + at(1), "XDG_CONFIG_HOME=" + at(2), "XDG_CACHE_HOME=" + at(3),
              "XDG_DATA_HOME=" + at(4), "XDG_STATE_HOME=" + at(5), "XDG_RUNTIME_DIR=" + at(6)})
            env.push_back(e);
        env.push_back("TARVO_REGISTRY=" + scratch_.File("absent.reg"));
        env.push_back("TARVO_MSSQL_CONF=" + scratch_.File("absent.conf"));
        env.push_back("TARVO_SQLSERVER_PORT=" + std::to_string(server_->Port()));
        env.push_back("TARVO_SQLBROWSER_PORT=1");
        if (!sanitizer.empty()) env.push_back(sanitizer);
        return env;
    }

    ScratchDir scratch_;
    std::vector<fs::path> dirs_;
    std::unique_ptr<tdsserver::TdsServer> server_;
};

TEST_F(Secrets, ThePasswordsAreNowhereAndNoFileIsWritten) {
    DirectoryWatch watch(dirs_);
    ASSERT_TRUE(watch.Watching(dirs_.size()));
    const bool traced = StraceWorks();
    const std::string traceLog = scratch_.File("strace.log");

    std::vector<std::string> args;
    if (traced) args = {"/usr/bin/strace", "-f", "-qq", "-z", "-s", "256", "-o", traceLog, "-e", "trace=%file", "--"};
    args.push_back(TARVO_PROGRAM);
    args.push_back("--password-stdin");
    std::vector<std::string> env = Environment(traced);

    int in[2], out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, dirs_[7].c_str());
    auto argv = Pointers(args);
    auto envp = Pointers(env);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ASSERT_EQ(rc, 0) << std::strerror(rc);
    const std::string input = kOld + "\n" + kNew + "\n";
    ASSERT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(in[1]);

    // Sample /proc while it runs: the program itself (under strace, its child).
    std::string output, proc;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    int status = 0;
    for (;;) {
        pid_t program = pid;
        if (traced) {
            const std::string children =
                ReadAll("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
            program = children.empty() ? 0 : std::stoi(children);
        }
        if (program > 0) proc += ProcEntries(program);
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
        }
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "the program did not end: " << output;
        }
    }
    for (char buffer[4096];;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);

    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    ASSERT_EQ(server_->Password("sa"), kNew) << output;
    EXPECT_NE(proc.find("--password-stdin"), std::string::npos) << "the program was sampled while it ran";
    for (const std::string& secret : {kOld, kNew}) {
        EXPECT_EQ(output.find(secret), std::string::npos) << "in the output: " << output;
        EXPECT_EQ(proc.find(secret), std::string::npos) << "in /proc";
    }

    EXPECT_EQ(watch.Read(), std::vector<std::string>{}) << "written where the program could write";
    if (!traced) GTEST_SKIP() << "strace cannot follow the program here: only the watched directories were checked";
    const std::string log = ReadAll(traceLog);
    ASSERT_NE(log.find("execve("), std::string::npos) << "the trace is empty";
    EXPECT_EQ(FileWrites(log), std::vector<std::string>{});
}

}  // namespace
