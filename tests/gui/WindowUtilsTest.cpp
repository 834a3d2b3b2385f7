// The window and message utilities: message boxes by kind, the trimmed
// system menu, the currency symbol from the registry hive, numbered objects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/core/AppServices.h"
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StringList.h"
#include "platform/gui/Form.h"
#include "platform/gui/SystemMenu.h"
#include "util/WindowUtils.h"

using namespace gui;

namespace {

// The kind sets the base flags: 0 gives 0x10, 1 gives 0x24, 2 gives 0x40, 3 gives 0x30, 4 gives
// 0x23, and 5 or 255 give 0. A default button n from 1 to 3 adds n×0x100, so kind 4 with default 2
// gives 0x223. A default of 4 or 9 adds nothing.
TEST(AppMessageBox, KindAndDefaultButtonGiveThePlatformFlags) {
    struct Case {
        std::uint8_t kind;
        std::uint8_t defaultButton;
        unsigned flags;
    };
    const Case cases[] = {
        {0, 0, 0x10},  {1, 0, 0x24},  {2, 0, 0x40},  {3, 0, 0x30},  {4, 0, 0x23}, {5, 0, 0x00}, {255, 0, 0x00},
        {0, 1, 0x110}, {1, 1, 0x124}, {4, 2, 0x223}, {2, 3, 0x340}, {7, 9, 0x00}, {3, 4, 0x30},
    };
    // The scripted services record each box instead of showing it, and the scope routes
    // util::AppMessageBox to them until the test ends.
    core::ScriptedAppServices app;
    core::ScopedAppServices scope(app);
    // Every recorded box must carry this title as its caption.
    app.SetTitle("更改sa密码");
    for (const Case& c : cases) util::AppMessageBox("text", c.kind, c.defaultButton);
    ASSERT_EQ(app.messageBoxes.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(app.messageBoxes[i].flags, cases[i].flags)
            << "kind " << int(cases[i].kind) << " default " << int(cases[i].defaultButton);
        EXPECT_EQ(app.messageBoxes[i].text, "text");
        EXPECT_EQ(app.messageBoxes[i].caption, "更改sa密码");
    }
}

TEST(AppMessageBox, CaptionIsTheTitleAtTheTimeOfTheCallAndTheAnswerComesBack) {
    core::ScriptedAppServices app;
    core::ScopedAppServices scope(app);
    app.SetTitle("first");
    // The answers are used in order, one for each box.
    app.messageBoxAnswers = {core::IDYES, core::IDCANCEL, 0};
    EXPECT_EQ(util::AppMessageBox("a", util::mkQuestion, 0), core::IDYES);
    app.SetTitle("second");
    EXPECT_EQ(util::AppMessageBox("b", util::mkQuestionCancel, 2), core::IDCANCEL);
    EXPECT_EQ(util::AppMessageBox("c", util::mkError, 0), 0);  // the box could not be shown
    // Each caption is the title that was set when its box was asked for, not the title at the end.
    EXPECT_EQ(app.messageBoxes[0].caption, "first");
    EXPECT_EQ(app.messageBoxes[1].caption, "second");
    EXPECT_EQ(app.messageBoxes[2].caption, "second");
    // Unanswered, a box returns its default button's code: kind 4, choice 2 is Cancel.
    EXPECT_EQ(util::AppMessageBox("d", util::mkQuestionCancel, 2), core::IDCANCEL);
    // An out-of-range kind and default give flags 0, and such a box answers IDOK when nobody
    // answers it.
    EXPECT_EQ(util::AppMessageBox("e", 7, 9), core::IDOK);
}

// Gives the item IDs of the menu from top to bottom, so whole menus can be compared as vectors.
std::vector<UINT> MenuIds(HMENU menu) {
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) ids.push_back(GetMenuItemID(menu, i));
    return ids;  // 0 stands for a separator
}

TEST(TrimSystemMenu, RemovesWhatTheBorderDoesNotAllow) {
    // These one-letter names keep the expected menus in the cases short.
    const UINT R = SC_RESTORE, M = SC_MOVE, S = SC_SIZE, N = SC_MINIMIZE, X = SC_MAXIMIZE, C = SC_CLOSE;
    struct Case {
        const char* name;
        TFormBorderStyle style;
        TBorderIcons icons;
        bool noMinimize;
        std::vector<UINT> menu;
    };
    // A bsDialog form must keep exactly the menu it was created with, while the other styles lose
    // the items their border or icons rule out. For example, NoMinimize on bsSingle leaves only
    // Move and Close.
    const TBorderIcons all = {biSystemMenu, biMinimize, biMaximize};
    const Case cases[] = {
        {"bsDialog is left alone", bsDialog, {biSystemMenu}, true, {M, 0, C}},
        {"bsSizeable with all icons keeps all", bsSizeable, all, false, {R, M, S, N, X, 0, C}},
        {"bsSizeable, NoMinimize loses Minimize only", bsSizeable, all, true, {R, M, S, X, 0, C}},
        {"bsSizeable without Maximize keeps Restore",
         bsSizeable,
         {biSystemMenu, biMinimize},
         false,
         {R, M, S, N, 0, C}},
        {"bsSingle with Minimize, NoMinimize: Move and Close", bsSingle, {biSystemMenu, biMinimize}, true, {M, C}},
        {"bsSingle with Minimize", bsSingle, {biSystemMenu, biMinimize}, false, {R, M, N, 0, C}},
        {"bsNone keeps Move, Size, separator, Close", bsNone, {biSystemMenu, biMinimize}, true, {M, S, 0, C}},
        {"bsToolWindow without icons", bsToolWindow, {biSystemMenu}, false, {M, S, 0, C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses a fresh form, so a menu that was trimmed in one case cannot affect the
        // next.
        core::ComponentPtr<TForm> form(NewForm<TForm>(nullptr));
        form->SetBorderStyle(c.style);
        form->SetBorderIcons(c.icons);
        // The menu is captured before trimming so the bsDialog case can check that nothing
        // changed.
        const std::vector<UINT> before = MenuIds(GetSystemMenu(form->Handle(), false));
        util::TrimSystemMenu(*form, c.noMinimize);
        EXPECT_EQ(MenuIds(GetSystemMenu(form->Handle(), false)), c.menu);
        if (c.style == bsDialog) {
            EXPECT_EQ(before, c.menu);
        }
    }
}

TEST(TrimSystemMenu, CreatesTheWindowHandleWhenNeeded) {
    core::ComponentPtr<TForm> form(NewForm<TForm>(nullptr));
    // The form has no window handle before TrimSystemMenu is called.
    ASSERT_FALSE(form->HandleAllocated());
    form->SetBorderStyle(bsSingle);
    util::TrimSystemMenu(*form, true);
    EXPECT_TRUE(form->HandleAllocated());
    EXPECT_EQ(MenuIds(GetSystemMenu(form->Handle(), false)), (std::vector<UINT>{SC_MOVE, SC_CLOSE}));
}

// Points TARVO_REGISTRY at a hive file of this test's own, and restores the earlier value or
// unsets the variable in TearDown.
class CurrencySymbol : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* v = std::getenv("TARVO_REGISTRY")) saved_ = v;
        // The process ID in the file name keeps test programs that run at the same time from
        // sharing a hive.
        path_ = std::filesystem::temp_directory_path() / ("tarvo-gui-test-" + std::to_string(::getpid()) + ".reg");
        setenv("TARVO_REGISTRY", path_.c_str(), 1);
    }
    void TearDown() override {
        std::filesystem::remove(path_);
        if (saved_.empty())
            unsetenv("TARVO_REGISTRY");
        else
            setenv("TARVO_REGISTRY", saved_.c_str(), 1);
    }
    // Writes the registry editor header before the body and truncates the file, so each call
    // replaces the whole hive.
    void WriteHive(const std::string& body) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << "Windows Registry Editor Version 5.00\r\n\r\n" << body;
    }
    std::filesystem::path path_;
    std::string saved_;
};

TEST_F(CurrencySymbol, ComesFromTheUsersInternationalSettingsOrDefaultsToYuan) {
    struct Case {
        const char* name;
        const char* hive;  // nullptr: no hive file at all
        const char* symbol;
    };
    // Only HKEY_CURRENT_USER\Control Panel\International, value sCurrency, is read, and key and
    // value names match in any case. A missing hive, key or value, or an empty value, gives ￥.
    const Case cases[] = {
        {"no hive", nullptr, "￥"},
        {"no key", "[HKEY_CURRENT_USER\\Software]\r\n\"x\"=\"y\"\r\n", "￥"},
        {"no value", "[HKEY_CURRENT_USER\\Control Panel\\International]\r\n\"sLanguage\"=\"CHS\"\r\n", "￥"},
        {"empty value", "[HKEY_CURRENT_USER\\Control Panel\\International]\r\n\"sCurrency\"=\"\"\r\n", "￥"},
        {"dollar", "[HKEY_CURRENT_USER\\Control Panel\\International]\r\n\"sCurrency\"=\"$\"\r\n", "$"},
        {"name case", "[HKEY_CURRENT_USER\\control panel\\INTERNATIONAL]\r\n\"SCURRENCY\"=\"€\"\r\n", "€"},
        {"other root", "[HKEY_LOCAL_MACHINE\\Control Panel\\International]\r\n\"sCurrency\"=\"$\"\r\n", "￥"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed before each case so that the no-hive case really has no file.
        std::filesystem::remove(path_);
        if (c.hive != nullptr) WriteHive(c.hive);
        EXPECT_EQ(util::GetCurrencySymbol(), c.symbol);
    }
    WriteHive("[HKEY_CURRENT_USER\\Control Panel\\International]\r\n\"sCurrency\"=\"$\"\r\n");
    // Initialisation reads the symbol into CurrencySymbol, and finalisation empties it again.
    util::InitializeWindowUtils();
    EXPECT_EQ(util::CurrencySymbol, "$");
    util::FinalizeWindowUtils();
    EXPECT_EQ(util::CurrencySymbol, "");
}

TEST_F(CurrencySymbol, AValueOfAnotherTypeRaisesTheRegistryError) {
    // A DWORD value in place of a string raises an error instead of falling back to ￥.
    WriteHive("[HKEY_CURRENT_USER\\Control Panel\\International]\r\n\"sCurrency\"=dword:00000024\r\n");
    EXPECT_THROW(util::GetCurrencySymbol(), core::ERegistryException);
}

// An object that records its destruction, or fails to be freed.
class Tracked : public core::TComponent {
public:
    // log_ refers to the caller's vector, which must outlive the object.
    Tracked(std::vector<std::string>& log, std::string name, bool fail = false)
        : core::TComponent(nullptr), log_(log), name_(std::move(name)), fail_(fail) {}
    // The name is logged as the object is destroyed, so the log shows the order of destruction.
    ~Tracked() override { log_.push_back(name_); }
    void Destroying() override {
        core::TComponent::Destroying();
        // The base class's Destroying runs before the throw, so destruction has already begun when
        // it fails.
        if (fail_) throw core::EInvalidOperation("cannot free " + name_);
    }

private:
    std::vector<std::string>& log_;
    std::string name_;
    bool fail_;
};

TEST(NumberedObjects, ReleasingFreesWhatIsKeptAndForgetsIt) {
    util::InitializeWindowUtils();
    std::vector<std::string> freed;
    EXPECT_EQ(util::ZeroObject, nullptr);
    EXPECT_TRUE(util::FreeNumberedObject(0));  // empty slot
    EXPECT_TRUE(util::FreeNumberedObject(5));  // no entry "5"
    EXPECT_EQ(util::NumberedObjects->Count(), 0);

    util::ZeroObject = new Tracked(freed, "zero");
    util::NumberedObjects->AddObject("12", new Tracked(freed, "twelve"));
    util::NumberedObjects->AddObject("-3", new Tracked(freed, "minus three"));
    // An entry with no object, so the test can check that freeing it removes nothing.
    util::NumberedObjects->AddObject("7", nullptr);
    util::NumberedObjects->AddObject("9", new Tracked(freed, "nine"));

    // Number 0 refers to ZeroObject instead of a list entry; freeing it also sets it to null.
    EXPECT_TRUE(util::FreeNumberedObject(0));
    EXPECT_EQ(util::ZeroObject, nullptr);
    // Negative numbers are found by their decimal text, here "-3".
    EXPECT_TRUE(util::FreeNumberedObject(-3));
    EXPECT_TRUE(util::FreeNumberedObject(7));  // found without an object: left in the list
    EXPECT_EQ(freed, (std::vector<std::string>{"zero", "minus three"}));
    // "12", "7" and "9" are left in the order they were added, so "7" is at index 1.
    EXPECT_EQ(util::NumberedObjects->Count(), 3);
    EXPECT_EQ(util::NumberedObjects->IndexOf("-3"), -1);
    EXPECT_EQ(util::NumberedObjects->IndexOf("7"), 1);

    // "nine" is freed before "twelve", and the empty "7" entry adds nothing to the log.
    util::FreeAllNumberedObjects();
    EXPECT_EQ(freed, (std::vector<std::string>{"zero", "minus three", "nine", "twelve"}));
    EXPECT_EQ(util::NumberedObjects->Count(), 0);

    // A failure while freeing is reported as false.
    util::NumberedObjects->AddObject("4", new Tracked(freed, "four", true));
    // The exception is caught and reported as false, and the entry stays in the list at index 0.
    EXPECT_FALSE(util::FreeNumberedObject(4));
    core::TObject* four = util::NumberedObjects->Objects(0);
    util::NumberedObjects->Delete(0);
    delete four;  // its destruction had started; this finishes it

    util::ZeroObject = new Tracked(freed, "zero again");
    util::NumberedObjects->AddObject("1", new Tracked(freed, "one"));
    // Finalisation frees ZeroObject before the numbered objects, then deletes the list and sets it
    // to null.
    util::FinalizeWindowUtils();
    EXPECT_EQ(util::NumberedObjects, nullptr);
    EXPECT_EQ(util::ZeroObject, nullptr);
    EXPECT_EQ(freed.back(), "one");
    EXPECT_EQ(freed[freed.size() - 2], "zero again");
}

TEST(ModalResultNames, NameEveryModalResult) {
    // One name for each modal result, indexed by the result's value.
    EXPECT_EQ(util::ModalResultNames.size(), 11u);
    EXPECT_EQ(util::ModalResultNames[mrNone], "mrNone");
    EXPECT_EQ(util::ModalResultNames[mrOk], "mrOk");
    EXPECT_EQ(util::ModalResultNames[mrNo], "mrNo");
    EXPECT_EQ(util::ModalResultNames[mrYesToAll], "mrYesToAll");
}

}  // namespace
