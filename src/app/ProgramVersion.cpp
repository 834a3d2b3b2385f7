/*
 * Joins "tarvo " with the build's TARVO_VERSION macro, and prints that text, flushed, when any
 * argument is --version.
 */
#include "app/ProgramVersion.h"

#include <cstdio>
#include <cstring>

namespace app {

std::string ProgramVersion() { return std::string("tarvo ") + TARVO_VERSION; }

bool PrintVersionIfAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Only an exact match counts, and argv[0] is skipped.
        if (std::strcmp(argv[i], "--version") != 0) continue;
        std::printf("%s\n", ProgramVersion().c_str());
        std::fflush(stdout);
        return true;
    }
    return false;
}

}  // namespace app
