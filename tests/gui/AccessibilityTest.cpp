// Accessible names: what a screen reader announces for a window. A button
// announces its caption, an edit the text of the label whose FocusControl
// it is; both follow later changes and an explicit name wins.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QWidget>

#include "platform/gui/Bridge.h"
#include "platform/gui/Button.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Form.h"
#include "platform/gui/Label.h"

using namespace gui;

namespace {

//! The name the toolkit's accessibility layer reports for the window.
std::string Announced(TWinControl& control) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control.Widget());
    return a != nullptr ? FromQString(a->text(QAccessible::Name)) : "<no interface>";
}

struct Accessibility : ::testing::Test {
    void SetUp() override {
        form.reset(NewForm<TForm>(nullptr));
        form->SetBounds(0, 0, 300, 200);
        form->HandleNeeded();
    }
    core::ComponentPtr<TForm> form;
};

TEST_F(Accessibility, AButtonAnnouncesItsCaptionWithoutTheAcceleratorMark) {
    const struct {
        const char* caption;
        const char* announced;
    } cases[] = {
        {"确定(&O)", "确定(O)"}, {"关闭(&C)", "关闭(C)"}, {"Save && &Quit", "Save & Quit"}, {"Plain", "Plain"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        auto* button = new TButton(form.get());
        button->SetParent(form.get());
        button->SetCaption(c.caption);
        ASSERT_TRUE(button->HandleAllocated());
        EXPECT_EQ(FromQString(button->Widget()->accessibleName()), c.announced);
        EXPECT_EQ(Announced(*button), c.announced);
    }
}

TEST_F(Accessibility, ButtonCaptionSetBeforeTheWindowExistsAndChangedAfter) {
    auto* button = new TButton(form.get());
    button->SetCaption("取消(&X)");
    EXPECT_FALSE(button->HandleAllocated());
    button->SetParent(form.get());
    EXPECT_EQ(Announced(*button), "取消(X)");
    button->SetCaption("重试(&R)");
    EXPECT_EQ(Announced(*button), "重试(R)");
    // An explicit name wins over the caption, and clearing it gives the caption back.
    button->SetAccessibleName("Retry the login");
    EXPECT_EQ(Announced(*button), "Retry the login");
    button->SetAccessibleName("");
    EXPECT_EQ(Announced(*button), "重试(R)");
}

TEST_F(Accessibility, AnEditIsAnnouncedByTheLabelThatNamesIt) {
    auto* label = new TLabel(form.get());
    label->SetParent(form.get());
    label->SetCaption("旧sa密码：");
    auto* edit = new TEdit(form.get());
    auto* other = new TEdit(form.get());
    other->SetParent(form.get());
    // The edit's window is made after the label names it.
    label->SetFocusControl(edit);
    edit->SetParent(form.get());
    EXPECT_EQ(Announced(*edit), "旧sa密码：");
    EXPECT_EQ(edit->AccessibleName(), "旧sa密码：");

    label->SetCaption("新&sa密码：");
    EXPECT_EQ(Announced(*edit), "新sa密码：") << "the accelerator mark is not read out";
    label->SetShowAccelChar(false);
    EXPECT_EQ(Announced(*edit), "新&sa密码：") << "without accelerators '&' is plain text";

    // Naming another control moves the name with it.
    label->SetFocusControl(other);
    EXPECT_EQ(Announced(*other), "新&sa密码：");
    EXPECT_EQ(edit->AccessibleName(), "");
    EXPECT_EQ(FromQString(edit->Widget()->accessibleName()), "");
}

TEST_F(Accessibility, AnEditNamedByHandKeepsItsName) {
    auto* label = new TLabel(form.get());
    label->SetParent(form.get());
    label->SetCaption("Server");
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    label->SetFocusControl(edit);
    EXPECT_EQ(Announced(*edit), "Server");
    edit->SetAccessibleName("Server name");
    label->SetCaption("Host");
    EXPECT_EQ(Announced(*edit), "Server name") << "the label's new text does not replace it";
    label->SetFocusControl(nullptr);
    EXPECT_EQ(Announced(*edit), "Server name");
}

}  // namespace
