/*
 * Tests the scope-exit guard. A table of cases drives RunScope, which builds a guard whose cleanup
 * records that it ran and may throw. RunScope may dismiss the guard and may throw from the scope,
 * then returns the message of whatever runtime_error escaped. The table fixes when the cleanup
 * runs and which failure the caller sees. A second test builds a guard inside a destructor that
 * runs during unwinding.
 */
#include "platform/core/ScopeGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// One table row: three inputs (scopeThrows, cleanupThrows, dismiss) followed by the two expected
// outcomes.
struct ScopeCase {
    const char* name;
    bool scopeThrows;
    bool cleanupThrows;
    bool dismiss;
    bool cleanupRuns;
    const char* reported;  // what the caller catches; nullptr: nothing
};

// Runs one scope guarded by a cleanup and reports what reached the caller.
std::string RunScope(const ScopeCase& c, bool& cleanupRan) {
    try {
        core::ScopeExit guard([&] {
            cleanupRan = true;
            if (c.cleanupThrows) throw std::runtime_error("cleanup");
        });
        // Dismiss happens before the scope throws, so a dismissed guard must skip its cleanup on
        // both the normal and the unwinding exit.
        if (c.dismiss) guard.Dismiss();
        if (c.scopeThrows) throw std::runtime_error("scope");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // Nothing escaped; the test maps a nullptr expectation to this empty string.
    return {};
}

TEST(ScopeExit, CleanupRunsOnceAndTheRightFailureReachesTheCaller) {
    // In the "both fail" row the expected message is "scope", so the cleanup's throw during
    // unwinding must neither replace the first exception nor end the program.
    const ScopeCase cases[] = {
        {"success", false, false, false, true, nullptr},
        {"scope fails", true, false, false, true, "scope"},
        {"cleanup fails after success", false, true, false, true, "cleanup"},
        {"both fail: the first is reported", true, true, false, true, "scope"},
        {"dismissed", false, true, true, false, nullptr},
        {"dismissed, scope fails", true, true, true, false, "scope"},
    };
    for (const ScopeCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        const std::string reported = RunScope(c, ran);
        EXPECT_EQ(ran, c.cleanupRuns);
        EXPECT_EQ(reported, c.reported != nullptr ? c.reported : "");
    }
}

// A guard made inside a destructor that runs during unwinding still lets
// its own scope's cleanup failure out of that scope.
TEST(ScopeExit, AGuardMadeDuringUnwindingReportsItsOwnCleanupFailure) {
    std::string seenInside;
    struct Unwinder {
        std::string* seen;
        ~Unwinder() {
            try {
                // This guard's own scope is not the one unwinding, so the test expects its throw
                // to reach the catch below instead of being swallowed.
                core::ScopeExit guard([] { throw std::runtime_error("inner cleanup"); });
            } catch (const std::runtime_error& e) {
                *seen = e.what();
            }
        }
    };
    try {
        Unwinder u{&seenInside};
        throw std::runtime_error("outer");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "outer");
    }
    EXPECT_EQ(seenInside, "inner cleanup");
}

}  // namespace
