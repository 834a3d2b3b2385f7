// The password window's controls as a screen reader announces them: each
// password field by the label before it, each button by its caption.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QWidget>

#include "app/TarvoFrm.h"
#include "platform/gui/Button.h"
#include "platform/gui/Edit.h"

namespace {

TEST(PasswordWindowAccessibility, FieldsAreNamedByTheirLabelsAndButtonsByTheirCaptions) {
    core::ComponentPtr<app::TfrmTarvo> form(new app::TfrmTarvo(nullptr));
    form->HandleNeeded();
    const struct {
        gui::TWinControl* control;
        QAccessible::Role role;
        const char* name;
    } expected[] = {
        {form->edtOldTarvo, QAccessible::EditableText, "旧sa密码："},
        {form->edtNewTarvo, QAccessible::EditableText, "新sa密码："},
        {form->btnOk, QAccessible::Button, "确定(O)"},
        {form->btnClose, QAccessible::Button, "关闭(C)"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(e.control->HandleAllocated());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(e.control->Widget());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), e.role);
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), e.name);
    }
}

}  // namespace
