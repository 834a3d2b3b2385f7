// The TDS test server answers an independent client, tedious (from the npm
// registry, one pinned version installed into the build tree on first use),
// the way a server does: login, "select 1", "select @@version" as a batch
// and through sp_executesql, the password statement both ways, a fresh
// login with the new password and the old one refused. Skipped only when
// node or npm is not installed.
#include "tools/tdsserver/TdsServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tdsserver::Event;
using tdsserver::TdsServer;

constexpr const char* kTediousVersion = "18.6.1";

bool OnPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

//! Runs a command through the shell and returns what it printed.
std::string Output(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    status = ::pclose(pipe);
    return out;
}

//! A shell word holding `text` as it stands.
std::string ShellQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

TEST(TediousClient, TalksToTheServerAsToARealOne) {
    if (!OnPath("node") || !OnPath("npm"))
        GTEST_SKIP() << "node or npm is not installed: the tedious client is not run";
    const fs::path prefix = fs::path(TEDIOUS_PREFIX) / kTediousVersion;
    if (!fs::exists(prefix / "node_modules/tedious/package.json")) {
        fs::create_directories(prefix);
        int status = 0;
        const std::string log = Output("npm install --no-audit --no-fund --no-save --prefix " +
                                           ShellQuoted(prefix.string()) + " tedious@" + kTediousVersion + " 2>&1",
                                       status);
        ASSERT_EQ(status, 0) << "npm install failed:\n" << log;
    }

    const std::string oldPassword = "Old'1;{x}";
    const std::string middle = "Mid\"2:z";
    const std::string fresh = "New}}3;'";
    TdsServer::Options options;
    options.saPassword = oldPassword;
    TdsServer server(options);
    server.Start();

    int status = 0;
    const std::string out =
        Output("NODE_PATH=" + ShellQuoted((prefix / "node_modules").string()) + " node " + ShellQuoted(TEDIOUS_CLIENT) +
                   " " + std::to_string(server.Port()) + " " + ShellQuoted(oldPassword) + " " + ShellQuoted(middle) +
                   " " + ShellQuoted(fresh) + " 2>&1",
               status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("\"select1\":[[1]]"), std::string::npos) << out;
    EXPECT_NE(out.find("\"versionBatch\":[[\"TDS test server"), std::string::npos) << out;
    EXPECT_NE(out.find("\"versionRpc\":[[\"TDS test server"), std::string::npos) << out;
    EXPECT_NE(out.find("\"relogin\":true"), std::string::npos) << out;
    EXPECT_NE(out.find("\"oldRefused\":true"), std::string::npos) << out;
    EXPECT_NE(out.find("Login failed for user 'sa'."), std::string::npos) << out;
    EXPECT_EQ(server.Password("sa"), fresh);

    std::vector<std::string> changes;
    for (const Event& e : server.Events())
        if (e.kind == Event::Kind::PasswordChange) changes.push_back(e.handling + (e.success ? " ok" : " failed"));
    EXPECT_EQ(changes, (std::vector<std::string>{"batch ok", "rpc ok"}));
    const auto events = server.Events();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const Event& e) {
        return e.kind == Event::Kind::Rpc && e.text == "sp_executesql" && e.detail == "select @@version";
    }));
}

}  // namespace
