// The system menu of a form and the platform's menu functions over it.
//
// Every form has one menu object (created on first use) holding the
// standard commands in the standard order: Restore, Move, Size, Minimize,
// Maximize, a separator, Close; a bsDialog form's holds Move, a separator
// and Close, as dialog frames have on the platform. The menu is shown by
// Alt+Space (at the window's top-left corner) and by TrackPopupMenu; the
// command chosen from the keyboard menu arrives as WM_SYSCOMMAND.
#pragma once

#include <memory>
#include <string>

#include "platform/gui/Types.h"

namespace gui {

struct HMENU__;
using HMENU = HMENU__*;

inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_SEPARATOR = 0x0800;

inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

//! The window's system menu; with revert true the menu goes back to the
//! standard one and the result is nullptr. nullptr for a window that is not a form.
HMENU GetSystemMenu(HWND window, bool revert);
//! Removes an item (by command id or by position); false when there is none.
bool DeleteMenu(HMENU menu, UINT item, UINT flags);
bool RemoveMenu(HMENU menu, UINT item, UINT flags);
//! Adds an item at the end (MF_STRING or MF_SEPARATOR, with MF_GRAYED/MF_DISABLED).
bool AppendMenu(HMENU menu, UINT flags, UINT id, const std::string& text);
//! Number of items; -1 for an invalid menu.
int GetMenuItemCount(HMENU menu);
//! The command id at a position; 0 for a separator, 0xFFFFFFFF when none.
UINT GetMenuItemID(HMENU menu, int position);
//! The item's flags (MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED);
//! 0xFFFFFFFF when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
//! The item's text ("" when none).
std::string GetMenuString(HMENU menu, UINT item, UINT flags);
//! Sets MF_ENABLED, MF_GRAYED or MF_DISABLED; returns the previous state
//! (MF_ENABLED/MF_GRAYED/MF_DISABLED bits) or -1 when there is no such item.
int EnableMenuItem(HMENU menu, UINT item, UINT enable);
//! Redraws the window's menu bar. The system menu is shown from its current
//! items whenever it opens, so there is nothing to refresh beyond checking
//! the window; false for an invalid window.
bool DrawMenuBar(HWND window);
//! Shows the menu as a popup at a screen position. With TPM_RETURNCMD it
//! returns the chosen command (0 when none); otherwise it sends WM_COMMAND
//! with the command to owner and returns non-zero when one was chosen.
int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const TRect* rect);

//! Makes the standard system menu (used by the forms).
std::shared_ptr<HMENU__> CreateStandardSystemMenu(bool dialogFrame);

}  // namespace gui
