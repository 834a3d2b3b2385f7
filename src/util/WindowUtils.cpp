/*
 * Window helpers: message boxes titled with the application name, system-menu trimming to match a
 * form's border, the user's currency symbol, and objects kept by number. Object 0 lives in
 * ZeroObject; the others live in NumberedObjects, keyed by their decimal text.
 * InitializeWindowUtils creates the list and reads the symbol, and FinalizeWindowUtils frees what
 * remains.
 */
#include "util/WindowUtils.h"

#include "platform/core/AppServices.h"
#include "platform/core/Classes.h"
#include "platform/core/CodePage.h"
#include "platform/core/Conversions.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Registry.h"
#include "platform/core/StringList.h"
#include "platform/gui/Form.h"
#include "platform/gui/SystemMenu.h"

namespace util {

std::string CurrencySymbol = "￥";
core::TStringList* NumberedObjects = nullptr;
core::TObject* ZeroObject = nullptr;

namespace {

// Kinds 0 to 4 choose an icon and a button set; any other kind gives a plain OK box with no icon.
unsigned KindFlags(std::uint8_t kind) {
    switch (kind) {
    case 0:
        return core::MB_ICONSTOP | core::MB_OK;
    case 1:
        return core::MB_ICONQUESTION | core::MB_YESNO;
    case 2:
        return core::MB_ICONINFORMATION | core::MB_OK;
    case 3:
        return core::MB_ICONWARNING | core::MB_OK;
    case 4:
        return core::MB_ICONQUESTION | core::MB_YESNOCANCEL;
    default:
        return core::MB_OK;
    }
}

// defaultButton is zero-based: 1 makes the second button the default, while 0 and values above 3
// give the first.
unsigned DefaultButtonFlags(std::uint8_t defaultButton) {
    switch (defaultButton) {
    case 1:
        return core::MB_DEFBUTTON2;
    case 2:
        return core::MB_DEFBUTTON3;
    case 3:
        return core::MB_DEFBUTTON4;
    default:
        return core::MB_DEFBUTTON1;
    }
}

//! Frees any object the platform's way (components through Free).
void FreeObject(core::TObject* object) {
    if (auto* component = dynamic_cast<core::TComponent*>(object))
        core::TComponent::Free(component);
    else
        delete object;
}

}  // namespace

std::int32_t AppMessageBox(const std::string& text, std::uint8_t kind, std::uint8_t defaultButton) {
    // Example: kind 4 with defaultButton 2 gives Yes, No and Cancel with a question icon, and
    // Cancel is the default.
    const unsigned flags = KindFlags(kind) + DefaultButtonFlags(defaultButton);
    core::IAppServices& app = core::AppServices();
    const std::string title = app.Title();
    return app.MessageBox(text, title, flags);
}

void TrimSystemMenu(gui::TCustomForm& form, bool noMinimize) {
    // Forms with a dialog border keep their system menu as it is.
    if (form.BorderStyle() == gui::bsDialog) return;
    const gui::TBorderIcons icons = form.BorderIcons();
    const bool single = form.BorderStyle() == gui::bsSingle;
    // A single border means a fixed size, so Maximize and Size go even when the maximize icon is
    // shown.
    const bool removeMaximize = !icons.Contains(gui::biMaximize) || single;
    const bool removeMinimize = !icons.Contains(gui::biMinimize) || noMinimize;
    const bool removeSize = single;
    // Restore is kept while either minimizing or maximizing is still possible.
    const bool removeRestore = removeMinimize && removeMaximize;

    const gui::HWND window = form.Handle();
    const gui::HMENU menu = gui::GetSystemMenu(window, false);
    // A command that is not in the menu is simply not deleted.
    if (removeMaximize) gui::DeleteMenu(menu, gui::SC_MAXIMIZE, gui::MF_BYCOMMAND);
    if (removeMinimize) gui::DeleteMenu(menu, gui::SC_MINIMIZE, gui::MF_BYCOMMAND);
    if (removeSize) gui::DeleteMenu(menu, gui::SC_SIZE, gui::MF_BYCOMMAND);
    if (removeRestore) gui::DeleteMenu(menu, gui::SC_RESTORE, gui::MF_BYCOMMAND);

    auto separatorAt1 = [menu] {
        const gui::UINT state = gui::GetMenuState(menu, 1, gui::MF_BYPOSITION);
        // GetMenuState returns all bits set when there is no item at that position.
        return state != 0xFFFFFFFFu && (state & gui::MF_SEPARATOR) != 0;
    };
    // Removes a stranded separator. A menu left as item, separator, item loses the separator, and
    // the second test covers a two-item menu that ends in one.
    if (gui::GetMenuItemCount(menu) == 3 && separatorAt1()) gui::DeleteMenu(menu, 1, gui::MF_BYPOSITION);
    if (gui::GetMenuItemCount(menu) == 2 && separatorAt1()) gui::DeleteMenu(menu, 1, gui::MF_BYPOSITION);
    gui::DrawMenuBar(window);
}

std::string GetCurrencySymbol() {
    std::string result;
    {
        core::TRegistry registry;
        registry.SetRootKey(core::HKEY_CURRENT_USER);
        if (registry.OpenKey("Control Panel\\International", false)) result = registry.ReadString("sCurrency");
    }
    // A missing key or an empty sCurrency falls back to a fixed symbol converted to the ANSI code
    // page.
    if (result.empty()) return core::WideToAnsi(u"\uFFE5");
    return result;
}

bool FreeNumberedObject(std::int32_t number) {
    if (number == 0) {
        if (ZeroObject == nullptr) return true;
        try {
            FreeObject(ZeroObject);
            ZeroObject = nullptr;
        } catch (const core::Exception&) {  // the object refused to go
            return false;
        }
        return true;
    }
    if (NumberedObjects == nullptr) return true;
    const int index = NumberedObjects->IndexOf(core::IntToStr(number));
    // An unknown number or an empty slot counts as already freed.
    if (index < 0 || NumberedObjects->Objects(index) == nullptr) return true;
    try {
        FreeObject(NumberedObjects->Objects(index));
        // The entry is deleted only after the object is freed. An object that raises stays listed
        // and the call can be retried; ZeroObject is kept the same way.
        NumberedObjects->Delete(index);
    } catch (const core::Exception&) {  // the object refused to go
        return false;
    }
    return true;
}

void FreeAllNumberedObjects() {
    if (NumberedObjects == nullptr) return;
    // Runs back to front, so each Delete shifts no entry still to be visited.
    for (int i = NumberedObjects->Count() - 1; i >= 0; --i) {
        FreeObject(NumberedObjects->Objects(i));
        NumberedObjects->Delete(i);
    }
}

void InitializeWindowUtils() {
    ZeroObject = nullptr;
    // Created only once, so a repeated call keeps the existing list and its entries.
    if (NumberedObjects == nullptr) NumberedObjects = new core::TStringList;
    CurrencySymbol = GetCurrencySymbol();
}

void FinalizeWindowUtils() {
    // The objects are freed before the list itself is deleted, and the pointer is reset for a
    // later initialization.
    FreeNumberedObject(0);
    FreeAllNumberedObjects();
    delete NumberedObjects;
    NumberedObjects = nullptr;
    CurrencySymbol.clear();
}

}  // namespace util
