// Program Tarvo: changes the password of the sa login of the local SQL
// Server. The units start in dependency order before the application object
// (the database list is ready at static initialisation; the window
// utilities read the currency symbol and make their object registry) and
// finish in reverse order after the message loop.
//
// Without a display, or with --terminal or --password-stdin, the same
// password change runs on the terminal instead (TerminalMode.h) and the
// window platform is never started; the exit code then says how it went.
//
// Nothing thrown at start-up or shut-down leaves main: a hive or an
// mssql.conf that cannot be read is reported once and the program goes on
// with its defaults; any other fault before the window exists ends the
// program with its message and exit code 1.
#include <cstdio>
#include <exception>
#include <string>

#include <sys/prctl.h>

#include "app/TarvoFrm.h"
#include "app/TerminalMode.h"
#include "platform/gui/Application.h"
#include "platform/gui/Picture.h"
#include "util/RegistryCheck.h"
#include "util/SqlInstances.h"
#include "util/WindowUtils.h"

namespace {

//! One line for standard error: the report's line breaks become blanks.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

std::string ProgramName(int argc, char** argv) {
    if (argc < 1 || argv[0] == nullptr || *argv[0] == '\0') return "tarvo";
    const std::string path = argv[0];
    return path.substr(path.find_last_of('/') + 1);
}

int Run(int argc, char** argv) {
    const app::TCommandLine commandLine = app::ParseCommandLine(argc, argv);
    const std::string program = ProgramName(argc, argv);
    if (!commandLine.error.empty()) {
        std::fprintf(stderr, "%s\n%s --help 显示用法。\n", commandLine.error.c_str(), program.c_str());
        return app::kExitUsage;
    }
    if (commandLine.help) {
        std::fputs(app::UsageText(program).c_str(), stdout);
        return app::kExitSucceeded;
    }
    if (commandLine.version) {
        std::printf("%s\n", app::VersionText(program).c_str());
        return app::kExitSucceeded;
    }

    // Before the window utilities: they read the currency symbol from the hive.
    const std::string registryReport = util::CheckRegistryAtStartup();
    const std::string confReport = util::CheckMssqlConfAtStartup();
    util::WindowUtilsUnit windowUtils;
    const std::string noDisplay = commandLine.terminal ? std::string() : gui::TApplication::DisplayProblem();
    if (commandLine.terminal || !noDisplay.empty()) {
        for (const std::string& report : {registryReport, confReport})
            if (!report.empty()) std::fprintf(stderr, "%s\n", OneLine(report).c_str());
        return app::RunTerminal(commandLine, noDisplay);
    }
    try {
        gui::TApplication application(argc, argv);
        try {
            application.Icon()->LoadFromResourceName("MAINICON");
            application.SetTitle("更改sa密码");
            // Before the window, whose creation reads the hive again.
            for (const std::string& report : {registryReport, confReport})
                if (!report.empty()) util::AppMessageBox(report, util::mkError, 0);
            application.CreateForm(app::frmTarvo);
            application.Run();
            app::EndIfStepRunning(app::frmTarvo);
        } catch (const std::exception& error) {
            // The window could not be made: the user sees why, and the
            // program ends as failed.
            application.HandleException(error);
            return 1;
        }
    } catch (const gui::ENoDisplay& error) {
        // DisplayProblem said yes a moment ago; the display went away since.
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Passwords are typed into this process: no core dump may carry them and
    // no other process of the user may read its memory.
    ::prctl(PR_SET_DUMPABLE, 0);
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", OneLine(error.what()).c_str());
    } catch (...) {  // the program's edge: whatever reaches it is reported, not a crash
        std::fprintf(stderr, "unknown error\n");
    }
    return 1;
}
