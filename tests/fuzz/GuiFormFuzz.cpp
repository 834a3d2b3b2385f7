// Stored windows carry pictures, image lists, menus and speed buttons, whose
// data their own code reads. A hostile form must be refused with the
// platform's error, never crash; what reads must write and read again to
// the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "platform/core/Filer.h"
#include "platform/gui/Application.h"
#include "platform/gui/Form.h"
#include "platform/gui/Image.h"
#include "platform/gui/ImageList.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Panel.h"
#include "ui/SkinForm.h"
#include "ui/VnButtons.h"

namespace {

int g_argc = 1;
char g_arg0[] = "fuzz_gui_form";
char* g_argv[] = {g_arg0, nullptr};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static gui::TApplication* app = new gui::TApplication(g_argc, g_argv);
    (void)app;
    // One of each class the forms may hold, so that their registrations are
    // linked in.
    core::ComponentPtr<gui::TForm> form(new gui::TForm(nullptr));
    new gui::TPanel(form.get());
    new gui::TImage(form.get());
    new gui::TImageList(form.get());
    new gui::TPopupMenu(form.get());
    new gui::TMenuItem(form.get());
    new ui::TVnSpeedButton(form.get());
    core::ComponentPtr<ui::TSkinForm> skin(new ui::TSkinForm(nullptr));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string binary;
    try {
        binary = input.starts_with("TPF0") ? std::string(input) : core::ObjectTextToBinary(input);
    } catch (const core::Exception&) {
        return 0;
    }
    try {
        core::ComponentPtr<gui::TForm> root(new gui::TForm(nullptr));
        core::ReadComponentFromBinary(*root, binary, "fuzz.dfm");
        const std::string written = core::ComponentToBinary(*root);
        core::ComponentPtr<gui::TForm> again(new gui::TForm(nullptr));
        core::ReadComponentFromBinary(*again, written, "fuzz.dfm");
        if (core::ComponentToBinary(*again) != written) std::abort();
    } catch (const core::Exception&) {}
    return 0;
}
