// The program's version, from the project's version in the build.
#pragma once

#include <string>

namespace app {

//! "tarvo X.Y.Z".
std::string ProgramVersion();

//! When an argument is --version, prints ProgramVersion on standard output
//! and returns true: the program then ends with exit code 0 before any
//! window platform starts, so it works without a display.
bool PrintVersionIfAsked(int argc, char** argv);

}  // namespace app
