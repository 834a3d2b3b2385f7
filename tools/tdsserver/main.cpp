// tds-test-server: runs the TDS test server (with its table dbo.items,
// empty at the start) until SIGTERM or SIGINT.
// Prints "port=N browser=N" on stdout once listening (browser=0 when the SQL
// Browser answer is off) and, with --log, appends one JSON object per event.

#include "tools/tdsserver/TdsServer.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: tds-test-server [options]\n"
                 "  --port N             TCP port (0 = any free port, the default)\n"
                 "  --bind ADDRESS       address to listen on (default 127.0.0.1)\n"
                 "  --browser-port N     also answer SQL Browser requests on this UDP port (0 = any)\n"
                 "  --instance NAME      instance name the browser reports (default TARVOTEST)\n"
                 "  --server-name NAME   server name used in messages and browser answers\n"
                 "  --sa-password PW     password of sa (default: $TARVO_TDS_SA_PASSWORD, else empty)\n"
                 "  --user NAME=PW       an additional SQL login (repeatable)\n"
                 "  --log FILE           write events as JSON lines to FILE\n"
                 "  --drop-after-login   close every connection right after login\n"
                 "  --reject-batches N   fail every batch with error number N\n"
                 "  --batch-delay-ms N   wait N ms before answering a batch\n"
                 "  --password-changed-info  answer a successful sp_password with message 15478\n"
                 "  --fault NAME         never-answer, drop-after-prelogin, drop-after-loginack,\n"
                 "                       drop-mid-reply, malformed-reply, truncated-reply, fatal-error\n"
                 "  --fault-after-changes N  the fault touches connections made after N password changes\n");
}

// Accepts only a whole base-10 number inside [min, max]: resetting errno first lets strtoll's
// overflow report (ERANGE) be told apart from a stale value, end != text rejects an empty string,
// and the '\0' check rejects trailing text, so "12x" fails even though strtoll reads 12.
bool ParseNumber(const char* text, long long min, long long max, long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= min && value <= max;
}

}  // namespace

int main(int argc, char** argv) {
    tdsserver::TdsServer::Options options;
    // Read before the options loop, so the environment value is only a default and a later
    // --sa-password replaces it.
    if (const char* env = std::getenv("TARVO_TDS_SA_PASSWORD")) options.saPassword = env;
    std::string logPath;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument by advancing i, so the loop never treats an option's value as
        // an option; a missing value ends the process with exit code 2, the code used for every
        // command-line mistake.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tds-test-server: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        // Range-checks the value before the caller narrows it, so "--port 70000" exits with 2
        // instead of wrapping to 4464 in the uint16_t cast.
        auto number = [&](long long min, long long max) {
            const char* text = value();
            long long v = 0;
            if (!ParseNumber(text, min, max, v)) {
                std::fprintf(stderr, "tds-test-server: bad value '%s' for %s\n", text, arg.c_str());
                std::exit(2);
            }
            return v;
        };
        if (arg == "--port") {
            options.port = static_cast<std::uint16_t>(number(0, 65535));
        } else if (arg == "--bind") {
            options.bindAddress = value();
        } else if (arg == "--browser-port") {
            // Any --browser-port turns the browser answer on, even with 0, which asks for any free
            // UDP port.
            options.browser = true;
            options.browserPort = static_cast<std::uint16_t>(number(0, 65535));
        } else if (arg == "--instance") {
            options.instanceName = value();
        } else if (arg == "--server-name") {
            options.serverName = value();
        } else if (arg == "--sa-password") {
            options.saPassword = value();
        } else if (arg == "--user") {
            const std::string userAndPassword = value();
            const auto eq = userAndPassword.find('=');
            // Splits at the first '=', so "bob=a=b" gives the password "a=b" and "bob=" gives an
            // empty password, but an empty name ("=pw") is refused.
            if (eq == std::string::npos || eq == 0) {
                std::fprintf(stderr, "tds-test-server: --user wants NAME=PASSWORD\n");
                return 2;
            }
            options.users[userAndPassword.substr(0, eq)] = userAndPassword.substr(eq + 1);
        } else if (arg == "--log") {
            logPath = value();
        } else if (arg == "--drop-after-login") {
            options.dropAfterLogin = true;
        } else if (arg == "--reject-batches") {
            // The lower bound of 1 keeps 0 out as an error number.
            options.rejectBatchesWithError = static_cast<std::int32_t>(number(1, 2147483647));
        } else if (arg == "--batch-delay-ms") {
            options.batchDelay = std::chrono::milliseconds(number(0, 3600000));
        } else if (arg == "--password-changed-info") {
            options.passwordChangedInfo = true;
        } else if (arg == "--fault") {
            const std::string name = value();
            using Fault = tdsserver::TdsServer::Options::Fault;
            // Maps each --fault spelling to its enum value; find_if below does a linear search,
            // and names must match exactly.
            static const std::pair<const char*, Fault> kFaults[] = {
                {"never-answer", Fault::NeverAnswer},
                {"drop-after-prelogin", Fault::DropAfterPreLogin},
                {"drop-after-loginack", Fault::DropAfterLoginAck},
                {"drop-mid-reply", Fault::DropMidReply},
                {"malformed-reply", Fault::MalformedReply},
                {"truncated-reply", Fault::TruncatedReply},
                {"fatal-error", Fault::FatalError},
            };
            const auto it =
                std::find_if(std::begin(kFaults), std::end(kFaults), [&](const auto& f) { return name == f.first; });
            if (it == std::end(kFaults)) {
                std::fprintf(stderr, "tds-test-server: unknown fault '%s'\n", name.c_str());
                return 2;
            }
            options.fault = it->second;
        } else if (arg == "--fault-after-changes") {
            options.faultAfterPasswordChanges = static_cast<std::size_t>(number(0, 1000000));
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else {
            std::fprintf(stderr, "tds-test-server: unknown option %s\n", arg.c_str());
            Usage();
            return 2;
        }
    }

    // Owns the log file and closes it with fclose on every return path; while it holds null, no
    // close happens. Because server is declared later, it is destroyed before this file is closed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(nullptr, std::fclose);
    if (!logPath.empty()) {
        // Mode "w" truncates an existing file at startup; each event is then added at the end.
        log.reset(std::fopen(logPath.c_str(), "w"));
        if (!log) {
            std::fprintf(stderr, "tds-test-server: cannot open %s: %s\n", logPath.c_str(), std::strerror(errno));
            return 1;
        }
        std::FILE* file = log.get();
        // Captures the raw FILE pointer; each event becomes one JSON line, flushed at once so a
        // reader following the file sees it without waiting for buffers.
        options.onEvent = [file](const tdsserver::Event& event) {
            const std::string line = tdsserver::ToJson(event) + "\n";
            std::fwrite(line.data(), 1, line.size(), file);
            std::fflush(file);
        };
    }

    // Block the stop signals before any thread starts so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Done before the server is constructed or started, so any threads it creates inherit the
    // blocked mask and the signals stay pending for sigwait below instead of killing the process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    tdsserver::TdsServer server(options);
    try {
        // A start failure, such as a port that cannot be bound, is reported and ends the process
        // with exit code 1.
        server.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tds-test-server: %s\n", e.what());
        return 1;
    }
    // Printed only after Start, so a requested port of 0 is reported as the actual listening port
    // that a caller can parse.
    std::printf("port=%u browser=%u\n", static_cast<unsigned>(server.Port()),
                static_cast<unsigned>(server.BrowserPort()));
    // Flushed explicitly because stdout is fully buffered when it is a pipe, and a parent waiting
    // for this line would otherwise block.
    std::fflush(stdout);

    int signal = 0;
    // Blocks the main thread until SIGTERM or SIGINT arrives; which one arrived does not matter,
    // as both lead to the same shutdown.
    sigwait(&stopSignals, &signal);
    server.Stop();
    return 0;
}
