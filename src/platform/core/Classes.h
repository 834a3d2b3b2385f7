// The root of the component model: TObject, TPersistent and TComponent.
//
// Lifetime follows the platform: an owner deletes the components it owns,
// and any other component that keeps a reference to one asks for a free
// notification and clears its reference in Notification(..., opRemove).
//
// C++ runs destructors from the most derived class down, so by the time
// ~TComponent runs the derived parts are gone and their virtual overrides no
// longer dispatch. Components are therefore best released through
// TComponent::Free (or ComponentPtr), which first runs BeforeDestruction on
// the whole object: marks it and its owned components csDestroying, calls
// Destroying, notifies free-notification holders and deletes the owned
// components, all while every override still works. A plain `delete` is safe
// too; it then does the same steps from ~TComponent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/Sets.h"

namespace core {

//! Root of every platform class: polymorphic, with the run-time class name.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;

    //! The class name as the platform spells it ("TStringList"): by default
    //! the unqualified C++ name of the dynamic type.
    virtual std::string ClassName() const;
};

//! The platform's event shape: the sender comes first.
using TNotifyEvent = std::function<void(TObject* sender)>;

//! An object that can copy its state from another (Assign) and to another
//! (AssignTo). Assign tries the source's AssignTo when it does not know the
//! source's class; when neither side knows the other, EConvertError
//! "Cannot assign a <source class> to a <dest class>" is raised.
class TFiler;

class TPersistent : public TObject {
public:
    virtual void Assign(const TPersistent* source);
    void Assign(const TPersistent& source) { Assign(&source); }

    //! The object that owns this one in the platform's ownership sense
    //! (collection of an item, owner of a collection); nullptr if none.
    virtual TPersistent* GetOwner() const { return nullptr; }
    //! The name by which the designer and messages refer to this object.
    virtual std::string GetNamePath() const;

    //! Declares data streamed with the object that is not a published
    //! property (TFiler::DefineProperty). The base declares none.
    virtual void DefineProperties(TFiler& filer) {}

protected:
    //! Copies this object's state to dest; the base raises the assign error.
    virtual void AssignTo(TPersistent* dest) const;
    //! Raises EConvertError for an assignment from source (nullptr = nil) to this.
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

enum TOperation { opInsert, opRemove };

enum TComponentStateMember {
    csLoading,
    csReading,
    csWriting,
    csDestroying,
    csDesigning,
    csAncestor,
    csUpdating,
    csFixups,
    csFreeNotification,
    csInline,
    csDesignInstance,
};
using TComponentState = Set<TComponentStateMember>;

class TComponent;

//! Deletes a component through TComponent::Free; for std::unique_ptr.
struct ComponentDeleter {
    void operator()(TComponent* component) const;
};
template <typename T>
using ComponentPtr = std::unique_ptr<T, ComponentDeleter>;

//! A component: has an owner, owns components, carries a Name unique among
//! its owner's components, a Tag and the component state.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    //! Releases a component the platform way (see the file comment). nullptr is ignored.
    static void Free(TComponent* component);

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    //! The owned component at index; EListError when out of range.
    TComponent* Components(int index) const;
    //! Position in the owner's list; -1 without owner.
    int ComponentIndex() const;
    void SetComponentIndex(int index);
    //! The owned component with that name (ignoring ASCII case), or nullptr.
    TComponent* FindComponent(std::string_view name) const;

    const std::string& Name() const { return name_; }
    //! Validates the identifier ("'%s' is not a valid component name") and its
    //! uniqueness among the owner's components ("A component named %s already
    //! exists"), both EComponentError.
    virtual void SetName(const std::string& newName);

    std::intptr_t Tag() const { return tag_; }
    void SetTag(std::intptr_t tag) { tag_ = tag; }

    TComponentState ComponentState() const { return state_; }

    //! Makes this the owner of component (taking it from its current owner).
    void InsertComponent(TComponent* component);
    //! Gives up ownership of component without deleting it.
    void RemoveComponent(TComponent* component);
    //! Deletes every owned component, last first.
    void DestroyComponents();

    //! Asks that component be told (Notification opRemove) when this one is
    //! destroyed, and the other way round.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    //! Marks this component and its owned components csDestroying; virtual so
    //! a component can stop its work first. Calls the inherited version.
    virtual void Destroying();
    //! The first steps of destruction while the whole object is alive; runs once.
    virtual void BeforeDestruction();

    //! Sets or clears csDesigning on this component and, by default, its owned ones.
    void SetDesigning(bool value, bool setChildren = true);
    //! csUpdating on / off.
    virtual void Updating();
    virtual void Updated();

    //! For the form reader (and BeginLoad/EndLoad): true sets csLoading and
    //! csReading; false clears csReading only, csLoading stays until Loaded.
    void SetReading(bool reading);

    std::string GetNamePath() const override { return name_; }
    TPersistent* GetOwner() const override { return owner_; }

    //! The component a stored form nests this one in (a control's parent);
    //! the base has none, so a component is stored directly under the root.
    virtual bool HasParent() const { return false; }
    virtual TComponent* GetParentComponent() const { return nullptr; }
    //! Called by the form reader with the component it was nested in.
    virtual void SetParentComponent(TComponent* parent) {}
    //! The components stored nested in this one, in storing order. As the
    //! root, the base gives every owned component without a parent.
    virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root);

    //! The method name an event property was bound to by the form reader
    //! (or SetEventMethodName); empty when none. A handler assigned in code
    //! has no name and is not stored.
    std::string EventMethodName(std::string_view eventName) const;
    void SetEventMethodName(std::string_view eventName, std::string_view methodName);

    //! Called after the component's stored properties have been read; the
    //! base clears csLoading. Overrides call the inherited version first.
    virtual void Loaded();

    //! Told about components inserted into or removed from the owner, and
    //! about free-notification partners being destroyed. The base drops the
    //! free-notification link for a removed component and forwards the notice
    //! to every owned component. Overrides call the inherited version.
    virtual void Notification(TComponent* component, TOperation operation);

protected:
    //! Raises EComponentError when newName would clash with another owned component.
    virtual void ValidateRename(TComponent* component, const std::string& curName, const std::string& newName);

    TComponentState& MutableState() { return state_; }

private:
    friend class TReader;

    void Insert(TComponent* component);
    void Remove(TComponent* component);
    void RemoveFreeNotifications();

    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    std::string name_;
    std::intptr_t tag_ = 0;
    TComponentState state_;
    bool destructionStarted_ = false;
    std::vector<std::pair<std::string, std::string>> eventMethods_;
};

//! True for a letter or '_' followed by letters, digits and '_' (ASCII).
bool IsValidIdent(std::string_view name);

//! Marks root and every component it owns (recursively) csLoading+csReading,
//! as the form reader does before it sets stored properties.
void BeginLoad(TComponent& root);
//! Clears csReading and calls Loaded on root and then on its owned
//! components, depth first in creation order.
void EndLoad(TComponent& root);

//! Deletes an object and sets the pointer to nullptr (components through Free).
template <typename T>
void FreeAndNil(T*& object) {
    T* victim = object;
    object = nullptr;
    if constexpr (std::is_base_of_v<TComponent, T>)
        TComponent::Free(victim);
    else
        delete victim;
}

}  // namespace core
