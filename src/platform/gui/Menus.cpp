// TMenuItem and TPopupMenu: the item tree, checking and radio groups, clicks,
// the popup component and the stored form. Showing a popup menu in the toolkit
// is MenusQt.cpp.
#include "platform/gui/Menus.h"

#include <algorithm>

#include "platform/core/Exceptions.h"

namespace gui {

// --- TMenuItem -------------------------------------------------------------------

TMenuItem::TMenuItem(core::TComponent* owner) : core::TComponent(owner) {}

TMenuItem::~TMenuItem() {
    if (parent_ != nullptr) parent_->Remove(this);
    while (!items_.empty()) {
        TMenuItem* child = items_.back();
        items_.pop_back();
        child->parent_ = nullptr;
        core::TComponent::Free(child);
    }
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= Count())
        throw core::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<std::size_t>(index)];
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
    if (item == nullptr) return;
    for (const TMenuItem* p = this; p != nullptr; p = p->parent_)
        if (p == item) throw core::EInvalidOperation("A menu item cannot be inserted under itself");
    if (item->parent_ != nullptr) item->parent_->Remove(item);
    if (index < 0 || index > Count())
        throw core::EListError("List index out of bounds (" + std::to_string(index) + ")");
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    if (item->checked_ && item->radioItem_) item->UncheckRadioSiblings();
}

void TMenuItem::Remove(TMenuItem* item) {
    const auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->parent_ = nullptr;
}

void TMenuItem::Delete(int index) {
    TMenuItem* item = Items(index);
    Remove(item);
    core::TComponent::Free(item);
}

void TMenuItem::Clear() {
    while (!items_.empty()) Delete(Count() - 1);
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    const auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TMenuItem::SetChecked(bool value) {
    if (value == checked_) return;
    checked_ = value;
    if (value && radioItem_) UncheckRadioSiblings();
}

void TMenuItem::SetRadioItem(bool value) {
    if (value == radioItem_) return;
    radioItem_ = value;
    if (value && checked_) UncheckRadioSiblings();
}

void TMenuItem::SetGroupIndex(std::uint8_t value) {
    if (value == groupIndex_) return;
    groupIndex_ = value;
    if (radioItem_ && checked_) UncheckRadioSiblings();
}

void TMenuItem::UncheckRadioSiblings() {
    if (parent_ == nullptr) return;
    for (TMenuItem* sibling : parent_->items_)
        if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_) sibling->checked_ = false;
}

void TMenuItem::Click() {
    if (autoCheck_) SetChecked(radioItem_ ? true : !checked_);
    if (OnClick) OnClick(this);
}

// --- TPopupMenu --------------------------------------------------------------------

TPopupMenu::TPopupMenu(core::TComponent* owner) : core::TComponent(owner), items_(new TMenuItem(nullptr)) {
    items_->menu_ = this;
}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::SetPopupComponent(core::TComponent* value) {
    if (value == popupComponent_) return;
    if (popupComponent_ != nullptr) popupComponent_->RemoveFreeNotification(this);
    popupComponent_ = value;
    if (value != nullptr) value->FreeNotification(this);
}

void TPopupMenu::Notification(core::TComponent* component, core::TOperation operation) {
    core::TComponent::Notification(component, operation);
    if (operation == core::opRemove && component == popupComponent_) popupComponent_ = nullptr;
}

}  // namespace gui

#include "platform/core/TypInfo.h"

namespace gui {

core::TComponent* TMenuItem::GetParentComponent() const {
    if (parent_ != nullptr && parent_->menu_ != nullptr) return parent_->menu_;
    return parent_;
}

void TMenuItem::SetParentComponent(core::TComponent* parent) {
    if (auto* menu = dynamic_cast<TPopupMenu*>(parent))
        menu->Items()->Add(this);
    else if (auto* item = dynamic_cast<TMenuItem*>(parent))
        item->Add(this);
    else
        throw core::EInvalidOperation("Menu item " + Name() + " must be placed in a menu or under a menu item");
}

void TMenuItem::GetChildren(const std::function<void(core::TComponent*)>& proc, core::TComponent* root) {
    for (TMenuItem* item : items_)
        if (item->Owner() == root) proc(item);
}

void TPopupMenu::GetChildren(const std::function<void(core::TComponent*)>& proc, core::TComponent* root) {
    items_->GetChildren(proc, root);
}

namespace {

const bool alignmentNames = core::RegisterEnum<TPopupAlignment>("TPopupAlignment", {"paLeft", "paRight", "paCenter"});

const bool itemRegistered = core::RegisterClass<TMenuItem>("TMenuItem", "TComponent", [](auto& c) {
    c.Property("AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck).Default(false);
    c.Property("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption);
    // Before Checked: checking a radio item unchecks its group.
    c.Property("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex).Default(0);
    c.Property("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem).Default(false);
    c.Property("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked).Default(false);
    c.Property("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled).Default(true);
    c.Property("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible).Default(true);
    c.Event("OnClick", &TMenuItem::OnClick);
});

const bool menuRegistered = core::RegisterClass<TPopupMenu>("TPopupMenu", "TComponent", [](auto& c) {
    c.Property("Alignment", &TPopupMenu::Alignment, &TPopupMenu::SetAlignment).Default(paLeft);
    c.Property("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup).Default(true);
    c.Event("OnPopup", &TPopupMenu::OnPopup);
});

}  // namespace

}  // namespace gui
