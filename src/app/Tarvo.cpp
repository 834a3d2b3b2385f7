// Program Tarvo: changes the password of the sa login of the local SQL
// Server. The units start in dependency order before the application object
// (the database list is ready at static initialisation; the window
// utilities read the currency symbol and make their object registry) and
// finish in reverse order after the message loop.
#include <cstdio>
#include <exception>

#include "app/ProgramVersion.h"
#include "app/TarvoFrm.h"
#include "platform/gui/Application.h"
#include "platform/gui/Picture.h"
#include "util/WindowUtils.h"

int main(int argc, char** argv) {
    if (app::PrintVersionIfAsked(argc, argv)) return 0;
    util::WindowUtilsUnit windowUtils;
    try {
        gui::TApplication application(argc, argv);
        try {
            application.Icon()->LoadFromResourceName("MAINICON");
            application.SetTitle("更改sa密码");
            application.CreateForm(app::frmTarvo);
            application.Run();
        } catch (const std::exception& error) {
            // The window could not be made: the user sees why, and the
            // program ends as failed.
            application.HandleException(error);
            return 1;
        }
    } catch (const gui::ENoDisplay& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
