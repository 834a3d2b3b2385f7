// Program Tarvo: changes the password of the sa login of the local SQL
// Server. The units start in dependency order before the application object
// (the database list is ready at static initialisation; the window
// utilities read the currency symbol and make their object registry) and
// finish in reverse order after the message loop.
//
// Nothing thrown at start-up or shut-down leaves main: a hive that cannot be
// read is reported once and the program goes on with its defaults; any other
// fault before the window exists ends the program with its message and exit
// code 1.
#include <cstdio>
#include <exception>
#include <string>

#include "app/TarvoFrm.h"
#include "platform/gui/Application.h"
#include "platform/gui/Picture.h"
#include "util/RegistryCheck.h"
#include "util/WindowUtils.h"

namespace {

//! One line for standard error: the report's line breaks become blanks.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

int Run(int argc, char** argv) {
    // Before the window utilities: they read the currency symbol from the hive.
    const std::string registryReport = util::CheckRegistryAtStartup();
    util::WindowUtilsUnit windowUtils;
    try {
        gui::TApplication application(argc, argv);
        try {
            application.Icon()->LoadFromResourceName("MAINICON");
            application.SetTitle("更改sa密码");
            // Before the window, whose creation reads the hive again.
            if (!registryReport.empty()) util::AppMessageBox(registryReport, util::mkError, 0);
            application.CreateForm(app::frmTarvo);
            application.Run();
        } catch (const std::exception& error) {
            // The window could not be made: the user sees why, and the
            // program ends as failed.
            application.HandleException(error);
            return 1;
        }
    } catch (const gui::ENoDisplay& error) {
        if (!registryReport.empty()) std::fprintf(stderr, "%s\n", OneLine(registryReport).c_str());
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", OneLine(error.what()).c_str());
    } catch (...) {
        std::fprintf(stderr, "unknown error\n");
    }
    return 1;
}
