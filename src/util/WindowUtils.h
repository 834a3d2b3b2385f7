// Window and message utilities of the program: the message box by message
// kind, the trimming of a form's system menu, the user's currency symbol,
// the registry of numbered objects and the names of the modal results.
//
// Start-up and shut-down of this unit are explicit: the program entry calls
// InitializeWindowUtils before it initialises the application object and
// FinalizeWindowUtils after the message loop (or holds a WindowUtilsUnit
// for the same span).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {
class TObject;
class TStringList;
}  // namespace core

namespace gui {
class TCustomForm;
}

namespace util {

// --- message boxes --------------------------------------------------------------

//! Message kinds: 0 error, 1 question (Yes/No), 2 information, 3 warning,
//! 4 question (Yes/No/Cancel); any other: a plain OK box.
inline constexpr std::uint8_t mkError = 0;
inline constexpr std::uint8_t mkQuestion = 1;
inline constexpr std::uint8_t mkInformation = 2;
inline constexpr std::uint8_t mkWarning = 3;
inline constexpr std::uint8_t mkQuestionCancel = 4;

//! Shows text in a modal box captioned with the application title as it is
//! now, icon and buttons by kind, the focused button by defaultButton (0 to
//! 3: first to fourth); returns the ID* code of the button pressed, 0 when
//! the box could not be shown.
std::int32_t AppMessageBox(const std::string& text, std::uint8_t kind, std::uint8_t defaultButton);

// --- system menu ----------------------------------------------------------------

//! Removes from the form's system menu the commands its border does not
//! allow (and Minimize when noMinimize), then the separator a two- or
//! three-item menu no longer needs. A bsDialog form is left alone.
void TrimSystemMenu(gui::TCustomForm& form, bool noMinimize);

// --- currency symbol ------------------------------------------------------------

//! The user's currency symbol ("sCurrency" under HKEY_CURRENT_USER
//! "Control Panel\International"), or "￥" when it is missing or empty.
std::string GetCurrencySymbol();
//! "￥" from load time; set from GetCurrencySymbol at start-up.
extern std::string CurrencySymbol;

// --- numbered objects -----------------------------------------------------------

//! Objects kept under non-zero numbers, each entry's string being the
//! number's decimal text; the list owns them. Exists between start-up and
//! shut-down.
extern core::TStringList* NumberedObjects;
//! The object kept under number 0.
extern core::TObject* ZeroObject;

//! Frees the object kept under number and forgets it. True when there was
//! nothing to free or it was freed; false when freeing raised.
bool FreeNumberedObject(std::int32_t number);
//! Frees every object of NumberedObjects, last first, and empties it.
void FreeAllNumberedObjects();

// --- modal results ----------------------------------------------------------------

inline constexpr std::array<std::string_view, 11> ModalResultNames = {"mrNone",  "mrOk",      "mrCancel",  "mrAbort",
                                                                      "mrRetry", "mrIgnore",  "mrYes",     "mrNo",
                                                                      "mrAll",   "mrNoToAll", "mrYesToAll"};

// --- unit lifetime ----------------------------------------------------------------

//! ZeroObject nil, NumberedObjects created empty, CurrencySymbol read.
void InitializeWindowUtils();
//! Frees object 0 and every numbered object, frees the list, empties CurrencySymbol.
void FinalizeWindowUtils();

//! InitializeWindowUtils for its lifetime, FinalizeWindowUtils after.
class WindowUtilsUnit {
public:
    WindowUtilsUnit() { InitializeWindowUtils(); }
    ~WindowUtilsUnit() { FinalizeWindowUtils(); }
    WindowUtilsUnit(const WindowUtilsUnit&) = delete;
    WindowUtilsUnit& operator=(const WindowUtilsUnit&) = delete;
};

}  // namespace util
