// TPopupMenu shown by the toolkit: the toolkit menu built from the items and
// the popup itself. The items, their tree and check rules, and the popup
// menu's own properties are in Menus.cpp.
#include "platform/gui/Menus.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "platform/gui/Bridge.h"

namespace gui {

namespace {

// Fills menu with the items under item; chosen receives the item picked,
// and root (the menu shown) closes then, however the action was triggered.
void BuildMenu(QMenu& root, QMenu& menu, TMenuItem* item, TMenuItem*& chosen) {
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* child = item->Items(i);
        if (!child->Visible()) continue;
        if (child->IsLine()) {
            menu.addSeparator();
            continue;
        }
        if (child->Count() > 0) {
            QMenu* sub = menu.addMenu(ToQString(child->Caption()));
            sub->setEnabled(child->Enabled());
            BuildMenu(root, *sub, child, chosen);
            continue;
        }
        QAction* action = menu.addAction(ToQString(child->Caption()));
        action->setEnabled(child->Enabled());
        if (child->Checked() || child->RadioItem() || child->AutoCheck()) {
            action->setCheckable(true);
            action->setChecked(child->Checked());
        }
        QObject::connect(action, &QAction::triggered, &menu, [&root, &chosen, child] {
            chosen = child;
            root.close();
        });
    }
}

}  // namespace

void TPopupMenu::Popup(int x, int y) {
    if (OnPopup) OnPopup(this);
    if (QApplication::instance() == nullptr) return;
    TMenuItem* chosen = nullptr;
    {
        QMenu menu;
        BuildMenu(menu, menu, items_.get(), chosen);
        if (menu.actions().isEmpty()) return;
        QPoint at(x, y);
        const int width = menu.sizeHint().width();
        if (alignment_ == paRight)
            at.rx() -= width;
        else if (alignment_ == paCenter)
            at.rx() -= width / 2;
        menu.exec(at);
    }
    // The menu is gone before the handler runs: it may free this menu.
    if (chosen != nullptr) chosen->Click();
}

}  // namespace gui
