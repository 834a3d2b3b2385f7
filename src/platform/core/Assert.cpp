/*
 * Prints the failed assertion's file, line, condition and reason to stderr, flushes it, then
 * aborts the process.
 */
#include "platform/core/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace core {

void AssertionFailed(const char* file, int line, const char* condition, const char* why) noexcept {
    std::fprintf(stderr, "%s:%d: assertion failed: %s (%s)\n", file, line, condition, why);
    std::fflush(stderr);
    std::abort();
}

}  // namespace core
