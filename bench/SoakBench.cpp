// Soak: many connects and password changes through the tool's own road in
// one process, against a TDS test server in a process of its own. Prints
// resident memory and open descriptors before and after, as a table.
//
//   bench_soak PORT [CONNECTS] [CHANGES]     (bench/soak runs it)
//
// "Before" is taken after a short warm-up, so that what is made once per
// process (the ODBC environment, the driver's own tables) is not counted as
// growth.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "app/PasswordFlow.h"
#include "db/MSDataSets.h"
#include "platform/core/Classes.h"

namespace {

struct Usage {
    long residentKiB = 0;
    int descriptors = 0;
};

Usage Measure() {
    Usage u;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) u.residentKiB = std::strtol(line.c_str() + 6, nullptr, 10);
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.') ++u.descriptors;
        ::closedir(dir);
        --u.descriptors;  // the one reading the folder
    }
    return u;
}

class Confirming : public app::IPasswordFlowUser {
public:
    std::string confirmation;
    bool succeeded = false;
    std::optional<std::string> ConfirmNewPassword() override { return confirmation; }
    void ConfirmationMismatch() override {}
    void ShowResult(bool ok, const std::string&) override { succeeded = ok; }
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_soak PORT [CONNECTS] [CHANGES]\n");
        return 2;
    }
    ::setenv("TARVO_SQLSERVER_PORT", argv[1], 1);
    const int connects = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int changes = argc > 3 ? std::atoi(argv[3]) : 1000;

    core::ComponentPtr<db::TMSDatabase> database(new db::TMSDatabase(nullptr));
    core::ComponentPtr<db::TMSQuery> query(new db::TMSQuery(nullptr));
    app::LoadStoredDatabase(*database, *query);
    app::TPasswordFlow flow(*database, *query);
    std::string current = "Soak-0";
    Confirming user;
    // One change from the server's start password, then a few rounds of both kinds.
    auto change = [&](const std::string& next) {
        database->Close();
        user.confirmation = next;
        if (flow.ChangePassword(user, current, next) != app::TChangeOutcome::Changed || !user.succeeded) {
            std::fprintf(stderr, "a change failed\n");
            std::exit(1);
        }
        current = next;
    };
    auto connect = [&] {
        database->Open();
        database->Close();
    };
    for (int i = 0; i < 20; ++i) {
        change("Soak-" + std::to_string(i % 2 + 1));
        connect();
    }
    const Usage before = Measure();

    auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < connects; ++i) connect();
    const double connectSeconds = Seconds(started);
    const Usage afterConnects = Measure();

    started = std::chrono::steady_clock::now();
    for (int i = 0; i < changes; ++i) change(i % 2 == 0 ? "Soak-A;{x}'" : "Soak-B\"y:z");
    const double changeSeconds = Seconds(started);
    database->Close();
    const Usage after = Measure();

    std::printf("%-34s %12s %12s %12s\n", "", "before", "after", "growth");
    std::printf("%-34s %12ld %12ld %12ld\n", "resident memory, KiB (connects)", before.residentKiB,
                afterConnects.residentKiB, afterConnects.residentKiB - before.residentKiB);
    std::printf("%-34s %12ld %12ld %12ld\n", "resident memory, KiB (all)", before.residentKiB, after.residentKiB,
                after.residentKiB - before.residentKiB);
    std::printf("%-34s %12d %12d %12d\n", "open descriptors", before.descriptors, after.descriptors,
                after.descriptors - before.descriptors);
    std::printf("%-34s %12d %12.1f %12.2f\n", "connect+disconnect: count, s, ms each", connects, connectSeconds,
                1000.0 * connectSeconds / connects);
    std::printf("%-34s %12d %12.1f %12.2f\n", "password changes: count, s, ms each", changes, changeSeconds,
                1000.0 * changeSeconds / changes);
    const bool met = after.residentKiB - before.residentKiB < 1024 && after.descriptors == before.descriptors;
    std::printf("target (growth under 1 MB, no descriptor left): %s\n", met ? "met" : "NOT met");
    return 0;
}
