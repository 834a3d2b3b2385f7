/*
 * Implements the object model's base classes: TObject's class name from RTTI, TPersistent's
 * two-way assignment dispatch, and TComponent's ownership tree with naming, free notifications,
 * state flags and event bindings. An owner holds raw pointers to its components, and Insert and
 * Remove keep components_ and each child's owner_ in step. Free runs BeforeDestruction before
 * delete, so the teardown steps still dispatch virtually. BeginLoad and EndLoad set and then clear
 * the reading state across a whole tree. The file also registers TComponent with its Tag property,
 * default 0.
 */
#include "platform/core/Classes.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/core/TypInfo.h"

namespace core {

namespace {

// Evaluated during static initialization of this file.
const bool registered = RegisterClass<TComponent>(
    "TComponent", "", [](auto& c) { c.Property("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0); });

// "core::TStringList" -> "TStringList"; template arguments keep their qualification.
std::string UnqualifiedName(const std::string& name) {
    // Only the part before any template argument list is searched for a scope. For example,
    // "core::TList<core::TItem>" gives "TList<core::TItem>", and a name without "::" is returned
    // whole.
    const auto open = name.find('<');
    const auto head = name.substr(0, open);
    const auto colon = head.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace

std::string TObject::ClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // The demangled buffer is allocated by the runtime and freed below; on failure the mangled
    // name is used.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string result = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    return UnqualifiedName(result);
}

// ---------------------------------------------------------------------------
// TPersistent

void TPersistent::Assign(const TPersistent* source) {
    // Asks the source to fill this object, so either side's class can supply the copy. A null
    // source raises the error with "nil" as the source name.
    if (source != nullptr)
        source->AssignTo(this);
    else
        AssignError(nullptr);
}

// The base version raises the error in the destination's name, naming both classes.
void TPersistent::AssignTo(TPersistent* dest) const { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
    const std::string sourceName = source != nullptr ? source->ClassName() : "nil";
    throw EConvertError("Cannot assign a " + sourceName + " to a " + ClassName());
}

std::string TPersistent::GetNamePath() const { return ClassName(); }

// ---------------------------------------------------------------------------
// TComponent

void ComponentDeleter::operator()(TComponent* component) const { TComponent::Free(component); }

// ASCII letters or underscore first, then letters, digits or underscore; an empty name is not
// valid.
bool IsValidIdent(std::string_view name) {
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.empty() || !alpha(name.front())) return false;
    return std::all_of(name.begin() + 1, name.end(), [&](char c) { return alpha(c) || digit(c); });
}

TComponent::TComponent(TComponent* owner) {
    if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Without Free this runs the steps at base level; see the header comment.
    BeforeDestruction();
}

void TComponent::Free(TComponent* component) {
    if (component == nullptr) return;
    component->BeforeDestruction();
    delete component;
}

void TComponent::BeforeDestruction() {
    // Guards against running the steps twice, once from Free and once from the destructor.
    if (destructionStarted_) return;
    destructionStarted_ = true;
    // The order matters: the whole subtree is marked destroying first, free-notification partners
    // are told, owned components are freed, and only then is this detached from its owner, which
    // notifies the owner.
    Destroying();
    RemoveFreeNotifications();
    DestroyComponents();
    if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::Destroying() {
    // Stops at a component already marked, which also skips recursing into its children a second
    // time.
    if (state_.Contains(csDestroying)) return;
    state_ += csDestroying;
    for (TComponent* c : components_) c->Destroying();
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return components_[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const {
    if (owner_ == nullptr) return -1;
    const auto& list = owner_->components_;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TComponent::SetComponentIndex(int index) {
    if (owner_ == nullptr) return;
    auto& list = owner_->components_;
    const int current = ComponentIndex();
    if (current < 0) return;
    // Out-of-range indexes are clamped, -3 to 0 and anything past the end to the last slot. The
    // list holds at least this component.
    index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
    if (index == current) return;
    list.erase(list.begin() + current);
    list.insert(list.begin() + index, this);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (TComponent* c : components_)
        if (SameText(c->name_, name)) return c;
    return nullptr;
}

void TComponent::SetName(const std::string& newName) {
    if (newName == name_) return;
    // An empty name is allowed and means unnamed.
    if (!newName.empty() && !IsValidIdent(newName))
        throw EComponentError("'" + newName + "' is not a valid component name");
    // The owner checks the new name against its components. An unowned component checks it against
    // its own components instead.
    if (owner_ != nullptr)
        owner_->ValidateRename(this, name_, newName);
    else
        ValidateRename(nullptr, name_, newName);
    name_ = newName;
}

void TComponent::ValidateRename(TComponent* component, const std::string& curName, const std::string& newName) {
    // Only names of this object's own components, or of the unowned case passed as nullptr, are
    // checked here.
    if (component != nullptr && component->owner_ != this) return;
    if (newName.empty()) return;
    TComponent* existing = FindComponent(newName);
    // Matching itself is allowed, so a rename that changes only case, such as "Button1" to
    // "BUTTON1", passes.
    if (existing != nullptr && existing != component)
        throw EComponentError("A component named " + newName + " already exists");
}

void TComponent::Insert(TComponent* component) {
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
    const auto it = std::find(components_.begin(), components_.end(), component);
    if (it != components_.end()) components_.erase(it);
    // owner_ is cleared even when the component was not in the list.
    component->owner_ = nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    if (component == nullptr || component->owner_ == this) return;
    // A duplicate name throws before anything changes, leaving the component with its old owner.
    ValidateRename(nullptr, std::string(), component->name_);
    // Leaving the old owner sends that owner an opRemove notification.
    if (component->owner_ != nullptr) component->owner_->RemoveComponent(component);
    Insert(component);
    // A component joining a designing owner becomes designing too.
    if (state_.Contains(csDesigning)) component->SetDesigning(true);
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    if (component == nullptr || component->owner_ != this) return;
    // Notified first, so handlers still see the component owned by this object.
    Notification(component, opRemove);
    Remove(component);
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* child = components_.back();
        // The child is detached before notification and Free. Its BeforeDestruction then finds no
        // owner and does not call RemoveComponent again.
        Remove(child);
        // The remaining components may refer to the one going away.
        Notification(child, opRemove);
        Free(child);
    }
}

void TComponent::FreeNotification(TComponent* component) {
    if (component == nullptr || component == this) return;
    // Links are two-way and never duplicated; both sides get csFreeNotification.
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
        freeNotifies_.push_back(component);
    auto& theirs = component->freeNotifies_;
    if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
    state_ += csFreeNotification;
    component->state_ += csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (component == nullptr) return;
    std::erase(freeNotifies_, component);
    std::erase(component->freeNotifies_, this);
    // Each flag is cleared only when that side's list is empty.
    if (freeNotifies_.empty()) state_ -= csFreeNotification;
    if (component->freeNotifies_.empty()) component->state_ -= csFreeNotification;
}

void TComponent::RemoveFreeNotifications() {
    while (!freeNotifies_.empty()) {
        TComponent* partner = freeNotifies_.back();
        // The link is dropped on both sides before the partner is told, so the partner's own
        // RemoveFreeNotification in Notification finds nothing left to erase.
        freeNotifies_.pop_back();
        std::erase(partner->freeNotifies_, this);
        partner->Notification(this, opRemove);
    }
    state_ -= csFreeNotification;
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    // Any opRemove also breaks a free-notification link with the departing component.
    if (operation == opRemove && component != nullptr) RemoveFreeNotification(component);
    // Last first, re-checking the bound: a handler may remove components.
    for (std::size_t i = components_.size(); i-- > 0;) {
        if (i < components_.size()) components_[i]->Notification(component, operation);
    }
}

void TComponent::SetDesigning(bool value, bool setChildren) {
    if (value)
        state_ += csDesigning;
    else
        state_ -= csDesigning;
    if (setChildren)
        for (TComponent* c : components_) c->SetDesigning(value, true);
}

void TComponent::Updating() { state_ += csUpdating; }
void TComponent::Updated() { state_ -= csUpdating; }

void TComponent::SetReading(bool reading) {
    if (reading)
        state_ += TComponentState{csLoading, csReading};
    else
        state_ -= csReading;
}

void TComponent::Loaded() { state_ -= csLoading; }

void TComponent::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
    // Enumerates only when asked as the root itself, and skips components that have a parent.
    if (root != this) return;
    for (TComponent* component : components_)
        if (!component->HasParent()) proc(component);
}

std::string TComponent::EventMethodName(std::string_view eventName) const {
    // Looks up the event name case-insensitively; an unbound event gives an empty string.
    for (const auto& [event, method] : eventMethods_)
        if (SameText(event, eventName)) return method;
    return std::string();
}

void TComponent::SetEventMethodName(std::string_view eventName, std::string_view methodName) {
    for (auto it = eventMethods_.begin(); it != eventMethods_.end(); ++it) {
        if (!SameText(it->first, eventName)) continue;
        // An empty method name removes the binding. The return right after means the erased
        // iterator is not used again.
        if (methodName.empty())
            eventMethods_.erase(it);
        else
            it->second = methodName;
        return;
    }
    // A new binding is appended only for a non-empty method name.
    if (!methodName.empty()) eventMethods_.emplace_back(eventName, methodName);
}

namespace {

void CollectTree(TComponent& c, std::vector<TComponent*>& out) {
    out.push_back(&c);
    // Depth-first, owner before its components.
    for (int i = 0; i < c.ComponentCount(); ++i) CollectTree(*c.Components(i), out);
}

}  // namespace

void BeginLoad(TComponent& root) {
    std::vector<TComponent*> all;
    CollectTree(root, all);
    for (TComponent* c : all) c->SetReading(true);
}

void EndLoad(TComponent& root) {
    std::vector<TComponent*> all;
    CollectTree(root, all);
    // All reading flags are cleared before any Loaded runs, so each Loaded sees the whole tree out
    // of the reading state.
    for (TComponent* c : all) c->SetReading(false);
    for (TComponent* c : all) c->Loaded();
}

}  // namespace core
