/*
 * Links connect clients to actions, and actions connect to action lists, with each side keeping
 * raw pointers to the other. An action records its registered links and, on every real property
 * change, calls each link's setter and then its OnChange. A contained action also sits in one
 * list's actions_ vector, and the list's OnExecute or OnUpdate is asked first. Destructors on each
 * side detach themselves, and free notification lets a list drop freed images and actions, so no
 * stored pointer outlives its target.
 */
#include "platform/gui/ActnList.h"

#include <algorithm>

#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/ImageList.h"

namespace gui {

// --- TBasicActionLink ---------------------------------------------------------------

TBasicActionLink::TBasicActionLink(core::TObject* client) : client_(client) {}

// Without this, the action's clients_ would keep a dangling pointer.
TBasicActionLink::~TBasicActionLink() {
    if (action_ != nullptr) action_->UnRegisterChanges(this);
}

void TBasicActionLink::SetAction(TBasicAction* value) {
    if (value == action_) return;
    if (action_ != nullptr) action_->UnRegisterChanges(this);
    action_ = value;
    if (value != nullptr) value->RegisterChanges(this);
}

// The client may not be a component, in which case ActionComponent is nullptr. It is set only for
// the length of this call, and the scope guard clears it even when Execute throws.
bool TBasicActionLink::Execute() {
    if (action_ == nullptr) return false;
    auto* component = dynamic_cast<core::TComponent*>(client_);
    action_->SetActionComponent(component);
    const core::ScopeExit clear([&] { action_->SetActionComponent(nullptr); });
    return action_->Execute();
}

bool TBasicActionLink::Update() { return action_ != nullptr && action_->Update(); }

// --- TBasicAction -------------------------------------------------------------------

TBasicAction::TBasicAction(core::TComponent* owner) : core::TComponent(owner) {}

// Each SetAction(nullptr) erases that link from clients_, so the loop shrinks the vector until it
// is empty.
TBasicAction::~TBasicAction() {
    // Links outlive the action only in their clients: let them go first.
    while (!clients_.empty()) clients_.back()->SetAction(nullptr);
}

bool TBasicAction::Execute() {
    if (!OnExecute) return false;
    OnExecute(this);
    return true;
}

bool TBasicAction::Update() {
    if (!OnUpdate) return false;
    OnUpdate(this);
    return true;
}

void TBasicAction::RegisterChanges(TBasicActionLink* link) {
    if (std::find(clients_.begin(), clients_.end(), link) == clients_.end()) clients_.push_back(link);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink* link) { std::erase(clients_, link); }

void TBasicAction::Change() {
    // The links are copied because an OnChange handler may register or unregister links while the
    // loop runs.
    const std::vector<TBasicActionLink*> links = clients_;
    for (TBasicActionLink* link : links)
        if (link->OnChange) link->OnChange(this);
}

// --- TContainedAction ----------------------------------------------------------------

TContainedAction::TContainedAction(core::TComponent* owner) : TBasicAction(owner) {}

TContainedAction::~TContainedAction() { SetActionList(nullptr); }

// The action is appended at the end of the new list, so Index reflects the order in which actions
// joined. Free notification lets the list erase the action if it is freed.
void TContainedAction::SetActionList(TCustomActionList* list) {
    if (list == actionList_) return;
    if (actionList_ != nullptr) {
        std::erase(actionList_->actions_, this);
        actionList_->RemoveFreeNotification(this);
    }
    actionList_ = list;
    if (list != nullptr) {
        list->actions_.push_back(this);
        list->FreeNotification(this);
    }
}

int TContainedAction::Index() const {
    if (actionList_ == nullptr) return -1;
    const auto& v = actionList_->actions_;
    return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

// When the list's handler reports the action as handled, the action's own OnExecute does not run.
bool TContainedAction::Execute() {
    if (actionList_ != nullptr && actionList_->ExecuteAction(this)) return true;
    return TBasicAction::Execute();
}

bool TContainedAction::Update() {
    if (actionList_ != nullptr && actionList_->UpdateAction(this)) return true;
    return TBasicAction::Update();
}

// --- TCustomAction -------------------------------------------------------------------

TCustomAction::TCustomAction(core::TComponent* owner) : TContainedAction(owner) {}

void TCustomAction::SetCaption(const std::string& value) {
    if (value == caption_) return;
    caption_ = value;
    // Each setter returns early on an equal value, so links and OnChange fire only on a real
    // change.
    for (TBasicActionLink* link : Clients()) link->SetCaption(value);
    Change();
}

void TCustomAction::SetChecked(bool value) {
    if (value == checked_) return;
    checked_ = value;
    // Only checking clears the others. The recursive SetChecked(false) calls cannot recurse
    // further, and unchecking never checks another action.
    if (value && groupIndex_ != 0 && ActionList() != nullptr) {
        for (int i = 0; i < ActionList()->ActionCount(); ++i) {
            auto* other = dynamic_cast<TCustomAction*>(ActionList()->Actions(i));
            if (other != nullptr && other != this && other->groupIndex_ == groupIndex_) other->SetChecked(false);
        }
    }
    for (TBasicActionLink* link : Clients()) link->SetChecked(value);
    Change();
}

void TCustomAction::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    for (TBasicActionLink* link : Clients()) link->SetEnabled(value);
    Change();
}

void TCustomAction::SetHint(const std::string& value) {
    if (value == hint_) return;
    hint_ = value;
    for (TBasicActionLink* link : Clients()) link->SetHint(value);
    Change();
}

void TCustomAction::SetImageIndex(int value) {
    if (value == imageIndex_) return;
    imageIndex_ = value;
    for (TBasicActionLink* link : Clients()) link->SetImageIndex(value);
    Change();
}

void TCustomAction::SetVisible(bool value) {
    if (value == visible_) return;
    visible_ = value;
    for (TBasicActionLink* link : Clients()) link->SetVisible(value);
    Change();
}

void TCustomAction::SetGroupIndex(int value) {
    if (value == groupIndex_) return;
    groupIndex_ = value;
    for (TBasicActionLink* link : Clients()) link->SetGroupIndex(value);
    Change();
}

TCustomImageList* TCustomAction::Images() const { return ActionList() != nullptr ? ActionList()->Images() : nullptr; }

bool TCustomAction::Execute() {
    if (!enabled_) return false;
    // Outside a group this toggles. Inside a group it always checks, like a radio item. A disabled
    // action is neither toggled nor run.
    if (autoCheck_) SetChecked(!checked_ || groupIndex_ != 0);
    return TContainedAction::Execute();
}

// --- TCustomActionList ----------------------------------------------------------------

TCustomActionList::TCustomActionList(core::TComponent* owner) : core::TComponent(owner) {}

// Same shrinking loop as in the action destructor: each call removes the last action.
TCustomActionList::~TCustomActionList() {
    while (!actions_.empty()) actions_.back()->SetActionList(nullptr);
}

TContainedAction* TCustomActionList::Actions(int index) const {
    if (index < 0 || index >= ActionCount())
        throw core::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return actions_[static_cast<std::size_t>(index)];
}

void TCustomActionList::SetImages(TCustomImageList* value) {
    if (value == images_) return;
    if (images_ != nullptr) images_->RemoveFreeNotification(this);
    images_ = value;
    if (value != nullptr) value->FreeNotification(this);
    if (OnChange) OnChange(this);
}

bool TCustomActionList::ExecuteAction(TBasicAction* action) {
    bool handled = false;
    // handled starts false, and only the handler can set it to true.
    if (OnExecute) OnExecute(action, handled);
    return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* action) {
    bool handled = false;
    if (OnUpdate) OnUpdate(action, handled);
    return handled;
}

void TCustomActionList::UpdateActions() {
    // The list is copied because an update handler may move actions in or out of the list.
    const std::vector<TContainedAction*> list = actions_;
    for (TContainedAction* action : list) action->Update();
}

void TCustomActionList::Notification(core::TComponent* component, core::TOperation operation) {
    core::TComponent::Notification(component, operation);
    if (operation != core::opRemove) return;
    // An action is dropped only while it still names this list; one already moved elsewhere is
    // left alone.
    if (component == images_) images_ = nullptr;
    if (auto* action = dynamic_cast<TContainedAction*>(component); action != nullptr && action->actionList_ == this)
        std::erase(actions_, action);
}

}  // namespace gui
