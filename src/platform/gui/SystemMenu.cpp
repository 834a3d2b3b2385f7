/*
 * Emulates the system menus of forms as in-memory item lists behind HMENU handles.
 * CreateStandardSystemMenu builds a menu and records it in a registry of live menus. Each handle
 * function checks its handle against that registry first and returns a failure value for unknown
 * handles. Items are addressed by position or by command id, as MF_BYPOSITION selects.
 * TrackPopupMenu shows the items as a toolkit popup and either returns the chosen id or sends it
 * to the owner as WM_COMMAND.
 */
#include "platform/gui/SystemMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <unordered_set>
#include <vector>

#include "platform/gui/Bridge.h"
#include "platform/gui/Form.h"
#include "platform/gui/Messages.h"

namespace gui {

struct MenuItem {
    UINT id = 0;
    UINT state = 0;  // MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED
    std::string text;
};

}  // namespace gui

struct gui::HMENU__ {
    std::vector<gui::MenuItem> items;
};

namespace gui {

namespace {

// Holds exactly the menus created and not yet destroyed; Valid uses it to turn stale or unknown
// handles into nullptr.
std::unordered_set<const HMENU__*>& LiveMenus() {
    static std::unordered_set<const HMENU__*> menus;
    return menus;
}

HMENU__* Valid(HMENU menu) { return LiveMenus().count(menu) != 0 ? menu : nullptr; }

// By position only the upper bound is checked. By command, separators never match and the first
// matching id wins, so later duplicates cannot be reached this way.
int IndexOf(HMENU__* menu, UINT item, UINT flags) {
    if (menu == nullptr) return -1;
    const int count = static_cast<int>(menu->items.size());
    if (flags & MF_BYPOSITION) return static_cast<int>(item) < count ? static_cast<int>(item) : -1;
    for (int i = 0; i < count; ++i) {
        const MenuItem& m = menu->items[static_cast<std::size_t>(i)];
        if (!(m.state & MF_SEPARATOR) && m.id == item) return i;
    }
    return -1;
}

}  // namespace

// A dialog frame gets move, separator and close. Any other frame gets restore, move, size,
// minimize, maximize, separator and close.
std::shared_ptr<HMENU__> CreateStandardSystemMenu(bool dialogFrame) {
    auto* menu = new HMENU__;
    LiveMenus().insert(menu);
    if (dialogFrame) {
        menu->items = {{SC_MOVE, 0, "移动(&M)"}, {0, MF_SEPARATOR, ""}, {SC_CLOSE, 0, "关闭(&C)\tAlt+F4"}};
    } else {
        menu->items = {{SC_RESTORE, 0, "还原(&R)"},      {SC_MOVE, 0, "移动(&M)"},       {SC_SIZE, 0, "大小(&S)"},
                       {SC_MINIMIZE, 0, "最小化(&N)"},   {SC_MAXIMIZE, 0, "最大化(&X)"}, {0, MF_SEPARATOR, ""},
                       {SC_CLOSE, 0, "关闭(&C)\tAlt+F4"}};
    }
    // The deleter removes the menu from the registry before freeing it, so handles kept after that
    // are rejected by Valid.
    return std::shared_ptr<HMENU__>(menu, [](HMENU__* m) {
        LiveMenus().erase(m);
        delete m;
    });
}

HMENU GetSystemMenu(HWND window, bool revert) {
    auto* form = dynamic_cast<TCustomForm*>(FindControl(window));
    if (form == nullptr) return nullptr;
    HMENU menu = form->SystemMenuObject(revert);
    // With revert the form is still asked for its menu object, but the caller always gets nullptr.
    return revert ? nullptr : menu;
}

bool DeleteMenu(HMENU menu, UINT item, UINT flags) {
    HMENU__* m = Valid(menu);
    const int index = IndexOf(m, item, flags);
    if (index < 0) return false;
    // Erasing shifts every later item down one position.
    m->items.erase(m->items.begin() + index);
    return true;
}

bool RemoveMenu(HMENU menu, UINT item, UINT flags) { return DeleteMenu(menu, item, flags); }

bool AppendMenu(HMENU menu, UINT flags, UINT id, const std::string& text) {
    HMENU__* m = Valid(menu);
    if (m == nullptr) return false;
    // A separator ignores the given id and text. For other items only the grayed, disabled and
    // checked flags are kept.
    if (flags & MF_SEPARATOR)
        m->items.push_back({0, MF_SEPARATOR, ""});
    else
        m->items.push_back({id, flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED), text});
    return true;
}

int GetMenuItemCount(HMENU menu) {
    HMENU__* m = Valid(menu);
    return m != nullptr ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    HMENU__* m = Valid(menu);
    // 0xFFFFFFFF marks an unknown menu or a position out of range; a separator reports id 0.
    if (m == nullptr || position < 0 || position >= static_cast<int>(m->items.size())) return 0xFFFFFFFFu;
    const MenuItem& item = m->items[static_cast<std::size_t>(position)];
    return (item.state & MF_SEPARATOR) ? 0 : item.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    HMENU__* m = Valid(menu);
    const int index = IndexOf(m, item, flags);
    if (index < 0) return 0xFFFFFFFFu;
    return m->items[static_cast<std::size_t>(index)].state;
}

std::string GetMenuString(HMENU menu, UINT item, UINT flags) {
    HMENU__* m = Valid(menu);
    const int index = IndexOf(m, item, flags);
    return index < 0 ? std::string() : m->items[static_cast<std::size_t>(index)].text;
}

int EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    HMENU__* m = Valid(menu);
    // Only the MF_BYPOSITION bit of enable selects the addressing mode.
    const int index = IndexOf(m, item, enable & MF_BYPOSITION);
    if (index < 0) return -1;
    MenuItem& it = m->items[static_cast<std::size_t>(index)];
    // The previous grayed and disabled bits are returned, and -1 when the item is not found.
    const int previous = static_cast<int>(it.state & (MF_GRAYED | MF_DISABLED));
    it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

// Nothing is drawn; the result only says whether the window is known.
bool DrawMenuBar(HWND window) { return FindControl(window) != nullptr; }

int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const TRect*) {
    HMENU__* m = Valid(menu);
    if (m == nullptr || QApplication::instance() == nullptr) return 0;
    TWinControl* ownerControl = FindControl(owner);
    QMenu popup(ownerControl != nullptr ? ownerControl->Widget() : nullptr);
    UINT chosen = 0;
    for (const MenuItem& item : m->items) {
        if (item.state & MF_SEPARATOR) {
            popup.addSeparator();
            continue;
        }
        QAction* action = popup.addAction(ToQString(item.text));
        action->setEnabled((item.state & (MF_GRAYED | MF_DISABLED)) == 0);
        if (item.state & MF_CHECKED) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        const UINT id = item.id;
        // chosen and popup are captured by reference. popup.exec blocks until the menu closes, so
        // both still exist whenever an action fires.
        QObject::connect(action, &QAction::triggered, &popup, [&chosen, &popup, id] {
            chosen = id;
            popup.close();
        });
    }
    popup.exec(QPoint(x, y));
    // With TPM_RETURNCMD the chosen id is returned, which is 0 when the popup is dismissed.
    if (flags & TPM_RETURNCMD) return static_cast<int>(chosen);
    if (chosen == 0) return 0;
    // Without an owner control, a choice still returns 1 but no command is sent.
    if (ownerControl != nullptr) ownerControl->Perform(WM_COMMAND, chosen, 0);
    return 1;
}

}  // namespace gui
