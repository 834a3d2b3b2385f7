// The real program, started as a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The process's own environment, which WithoutDisplay copies entry by entry.
extern char** environ;

namespace {

// status holds the raw waitpid value, so the tests read it through WIFEXITED, WEXITSTATUS and
// WTERMSIG.
struct Outcome {
    int status = 0;
    std::string standardError;
};

//! Runs the program with the environment given and no input; collects stderr.
Outcome RunProgram(const std::vector<std::string>& environment) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so a program that reads input sees end of file at once
    // rather than waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    // The child closes both pipe ends after the dup2; if it kept its copy of the write end, the
    // read loop below would never see end of file.
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);

    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::string program = TARVO_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // posix_spawn returns the error number itself rather than setting errno, so strerror takes rc.
    if (rc != 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    }
    Outcome outcome;
    char buffer[512];
    ssize_t n = 0;
    // The parent closed its write end first, so this loop ends only once the child's stderr
    // closes. Reading before waitpid keeps a child with much output from blocking on a full pipe.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        outcome.standardError.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    ::waitpid(pid, &outcome.status, 0);
    return outcome;
}

//! Everything of this environment except what names a display (and the
//! variables named in `without`).
std::vector<std::string> WithoutDisplay(const std::vector<std::string>& without = {}) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // An entry without '=' gives npos, and substr then takes the whole entry as the name.
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM") continue;
        if (std::find(without.begin(), without.end(), name) != without.end()) continue;
        environment.push_back(entry);
    }
    return environment;
}

TEST(Program, WithoutADisplaySaysSoInOneLineAndFails) {
    const Outcome outcome = RunProgram(WithoutDisplay());
    ASSERT_TRUE(WIFEXITED(outcome.status)) << "ended by signal " << WTERMSIG(outcome.status);
    EXPECT_NE(WEXITSTATUS(outcome.status), 0);
    ASSERT_FALSE(outcome.standardError.empty());
    // Exactly one line: the first newline must be the last character, e.g. "no DISPLAY\n" has size
    // 11 and its newline at 10.
    EXPECT_EQ(outcome.standardError.find('\n'), outcome.standardError.size() - 1) << outcome.standardError;
    EXPECT_NE(outcome.standardError.find("DISPLAY"), std::string::npos) << outcome.standardError;
}

}  // namespace

namespace {

// A hive that cannot be read, without a display: its report is one line of
// its own before the display's, and the program ends normally, not by abort.
TEST(Program, ABrokenHiveWithoutADisplayIsOneLineOfItsOwn) {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a string
    // literal.
    char dir[] = "/tmp/tarvo-program-hive.XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string hive = std::string(dir) + "/registry.reg";
    {
        std::ofstream out(hive);
        out << "not a registry file\n";
    }
    // Any inherited TARVO_REGISTRY is dropped so that the broken hive is the only one the child
    // sees.
    std::vector<std::string> environment = WithoutDisplay({"TARVO_REGISTRY"});
    environment.push_back("TARVO_REGISTRY=" + hive);
    const Outcome outcome = RunProgram(environment);
    ::unlink(hive.c_str());
    ::rmdir(dir);
    ASSERT_TRUE(WIFEXITED(outcome.status)) << "ended by signal " << WTERMSIG(outcome.status);
    const std::string& text = outcome.standardError;
    const std::size_t firstEnd = text.find('\n');
    ASSERT_NE(firstEnd, std::string::npos) << text;
    const std::string first = text.substr(0, firstEnd);
    EXPECT_NE(first.find(hive), std::string::npos) << text;
    EXPECT_NE(first.find("line 1"), std::string::npos) << text;
    // The search starts after the first line, so the hive's line cannot itself satisfy the display
    // check.
    EXPECT_NE(text.find("DISPLAY", firstEnd), std::string::npos) << "the display's own line follows: " << text;
    EXPECT_EQ(text.find("terminate"), std::string::npos) << text;
}

}  // namespace
