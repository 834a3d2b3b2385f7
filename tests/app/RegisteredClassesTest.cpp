// Every class the reader can create, with its values changed where a setter
// takes the change, is written to text and binary and read back: what the
// copy writes again must be what the original wrote. And the password window
// itself writes back what it read from its stored form.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/ConfirmPasswordForm.h"
#include "app/TarvoFrm.h"
#include "platform/core/Filer.h"
#include "platform/core/TypInfo.h"
#include "platform/gui/Button.h"
#include "platform/gui/Control.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Label.h"
#include "platform/gui/Form.h"
#include "platform/gui/Menus.h"
#include "platform/gui/WinControl.h"

namespace {

// Opening needs a server and is tested where there is one.
const std::set<std::string> kNotChanged = {"Connected", "Active", "DatabaseName", "TabOrder"};

// Changes each simple property of obj away from its value; a value the
// setter refuses is left as it was.
void ChangeValues(core::TObject& obj) {
    const core::TClassInfo* cls = core::ClassInfoOf(obj);
    ASSERT_NE(cls, nullptr);
    for (const core::TPropInfo* p : core::GetPropList(*cls)) {
        if (kNotChanged.count(p->name) != 0) continue;
        try {
            switch (p->kind) {
            case core::TTypeKind::tkBool:
                if (p->setOrd) p->setOrd(obj, p->getOrd(obj) == 0 ? 1 : 0);
                break;
            case core::TTypeKind::tkEnumeration:
                if (p->setOrd) p->setOrd(obj, (p->getOrd(obj) + 1) % static_cast<int>(p->enumInfo().names.size()));
                break;
            case core::TTypeKind::tkString:
                if (p->setStr && p->name != "PasswordChar") p->setStr(obj, "值 " + p->name);
                break;
            default:
                break;
            }
        } catch (const core::Exception&) {}
    }
}

TEST(RegisteredClasses, EveryCreatableClassWritesBackWhatItRead) {
    int tried = 0;
    for (const core::TClassInfo* cls : core::RegisteredClasses()) {
        if (!cls->create) continue;
        // A form class reads its own stored form; it is the root below.
        const core::TClassInfo* form = core::FindClassInfo("TCustomForm");
        if (form != nullptr && cls->InheritsFrom(*form)) continue;
        SCOPED_TRACE(cls->name);
        std::string text, binary;
        {
            core::ComponentPtr<gui::TForm> root(new gui::TForm(nullptr));
            root->SetName("Root");
            core::TComponent* item = cls->create(root.get());
            item->SetName("Item");
            if (auto* control = dynamic_cast<gui::TControl*>(item)) control->SetParent(root.get());
            // A menu item is stored inside its menu.
            if (auto* menuItem = dynamic_cast<gui::TMenuItem*>(item)) {
                auto* menu = new gui::TPopupMenu(root.get());
                menu->SetName("Menu");
                menu->Items()->Add(menuItem);
            }
            ChangeValues(*item);
            text = core::ComponentToText(*root);
            binary = core::ComponentToBinary(*root);
        }
        EXPECT_EQ(core::ObjectTextToBinary(text), binary);
        for (const bool fromBinary : {false, true}) {
            core::ComponentPtr<gui::TForm> copy(new gui::TForm(nullptr));
            if (fromBinary)
                core::ReadComponentFromBinary(*copy, binary, cls->name + ".bin");
            else
                core::ReadComponentFromText(*copy, text, cls->name + ".dfm");
            ASSERT_NE(copy->FindComponent("Item"), nullptr);
            EXPECT_EQ(copy->FindComponent("Item")->ClassName(), cls->name);
            EXPECT_EQ(core::ComponentToText(*copy), text);
        }
        ++tried;
    }
    // The platform's controls, the skin's and the database layer's.
    EXPECT_GE(tried, 10);
}

TEST(RegisteredClasses, ThePasswordWindowWritesBackItsStoredForm) {
    core::ComponentPtr<app::TfrmTarvo> window(new app::TfrmTarvo(nullptr));
    const std::string text = core::ComponentToText(*window);
    // As stored (the design values, before the skin replaces the frame).
    for (const char* line : {"object frmTarvo: TfrmTarvo\n",
                             "  Left = 192\n",
                             "  Top = 133\n",
                             "  Font.Height = -12\n",
                             "  Font.Name = #23435#20307\n",
                             "  BorderIcons = [biSystemMenu, biMinimize]\n",
                             "  BorderStyle = bsSingle\n",
                             "  Caption = #26356#25913'sa'#23494#30721\n",
                             "  ClientHeight = 145\n",
                             "  ClientWidth = 273\n",
                             "  Position = poScreenCenter\n",
                             "  OnClose = FormClose\n",
                             "  OnCreate = FormCreate\n",
                             "  object lblOldTarvo: TLabel\n",
                             "    FocusControl = edtOldTarvo\n",
                             "    FocusControl = edtNewTarvo\n",
                             "    PasswordChar = '*'\n",
                             "    OnClick = btnOkClick\n",
                             "  object dbTarvo: TMSDatabase\n",
                             "      'Database Name=master'\n",
                             "  object qryTarvo: TMSQuery\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// The confirmation box is read from its stored form with the design it was
// made with, and writes that form back.
TEST(RegisteredClasses, TheConfirmationBoxIsReadFromItsStoredForm) {
    core::ComponentPtr<app::TfrmConfirmPassword> box(new app::TfrmConfirmPassword(nullptr));
    EXPECT_EQ(box->Name(), "frmConfirmPassword");
    EXPECT_EQ(box->Caption(), "确认新sa密码");
    EXPECT_EQ(box->BorderStyle(), gui::bsDialog);
    EXPECT_EQ(box->Position(), gui::poMainFormCenter);
    EXPECT_EQ(box->ClientWidth(), 280);
    EXPECT_EQ(box->ClientHeight(), 100);
    ASSERT_NE(box->lblConfirm, nullptr);
    ASSERT_NE(box->edtConfirm, nullptr);
    ASSERT_NE(box->btnOk, nullptr);
    ASSERT_NE(box->btnCancel, nullptr);
    EXPECT_EQ(box->lblConfirm->Caption(), "再次输入新密码：");
    EXPECT_EQ(box->edtConfirm->PasswordChar(), U'*');
    EXPECT_EQ(box->edtConfirm->Parent(), box.get());
    EXPECT_TRUE(box->btnOk->Default());
    EXPECT_EQ(box->btnOk->ModalResult(), gui::mrOk);
    EXPECT_TRUE(box->btnCancel->Cancel());
    EXPECT_EQ(box->btnCancel->ModalResult(), gui::mrCancel);
    EXPECT_EQ(box->btnCancel->Left(), 188);
    const std::string text = core::ComponentToText(*box);
    for (const char* line : {"object frmConfirmPassword: TfrmConfirmPassword\n", "  BorderStyle = bsDialog\n",
                             "    PasswordChar = '*'\n", "    Default = True\n", "    Cancel = True\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    core::ComponentPtr<app::TfrmConfirmPassword> copy(new app::TfrmConfirmPassword(nullptr));
    EXPECT_EQ(core::ComponentToText(*copy), text);
}

}  // namespace
