// The password change on a terminal, for machines without a display (SQL
// Server on Linux mostly runs on such): the same flow as the window's, with
// the passwords read from the terminal without echo, or for scripts as two
// lines of standard input, and the texts of the window's boxes written to
// standard output (success) or standard error (everything else). Nothing
// here starts the window platform.
#pragma once

#include <string>

namespace app {

//! Exit codes of the program.
inline constexpr int kExitSucceeded = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

//! What the command line asks for.
struct TCommandLine {
    bool terminal = false;  //!< --terminal (or --password-stdin)
    bool passwordStdin = false;  //!< --password-stdin
    bool help = false;  //!< --help, -h
    bool version = false;  //!< --version
    std::string error;  //!< a bad argument, said for the user; "" when none
};

//! Reads the arguments after the program name. Passwords are never taken
//! from arguments: anything else than the options above is an error.
TCommandLine ParseCommandLine(int argc, char** argv);

//! The --help text: usage line, the options, the exit codes.
std::string UsageText(const std::string& program);

//! The --version line: program name and version.
std::string VersionText(const std::string& program);

//! Runs the password change on the terminal and returns the exit code. With
//! passwordStdin, standard input must not be a terminal and gives the old
//! and the new password as two lines; otherwise it must be a terminal, and
//! `noDisplay` (why the window could not be opened, or "") is said when it
//! is not.
int RunTerminal(const TCommandLine& commandLine, const std::string& noDisplay);

}  // namespace app
