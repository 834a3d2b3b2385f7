// Actions: one command (caption, enabled and checked state, image, hint,
// what it does) shared by every control that is linked to it.
//
// A control takes an action through TControl::SetAction; the control's
// action link then copies each change of the action into the control
// (Caption, Enabled, Hint, Visible; a button that latches also Checked and
// GroupIndex), and the control's Click runs the action when the control has
// no OnClick of its own. OnUpdate lets the action set its own state
// (UpdateAction / TControl::InitiateAction).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Classes.h"

namespace gui {

class TBasicAction;
class TCustomActionList;
class TCustomImageList;

//! What ties a client to an action: the action tells it every change.
class TBasicActionLink : public core::TObject {
public:
    explicit TBasicActionLink(core::TObject* client);
    ~TBasicActionLink() override;
    TBasicActionLink(const TBasicActionLink&) = delete;
    TBasicActionLink& operator=(const TBasicActionLink&) = delete;

    TBasicAction* Action() const { return action_; }
    void SetAction(TBasicAction* value);
    core::TObject* Client() const { return client_; }

    //! Runs the action with the client as the component that invoked it.
    virtual bool Execute();
    //! Asks the action to update its state.
    virtual bool Update();

    // The action's properties changed; the base ignores them.
    virtual void SetCaption(const std::string&) {}
    virtual void SetChecked(bool) {}
    virtual void SetEnabled(bool) {}
    virtual void SetHint(const std::string&) {}
    virtual void SetImageIndex(int) {}
    virtual void SetVisible(bool) {}
    virtual void SetGroupIndex(int) {}

    //! The action changed as a whole (or was assigned).
    core::TNotifyEvent OnChange;

private:
    core::TObject* client_;
    TBasicAction* action_ = nullptr;
};

class TBasicAction : public core::TComponent {
public:
    explicit TBasicAction(core::TComponent* owner);
    ~TBasicAction() override;

    //! Fires OnExecute; false when there is none.
    virtual bool Execute();
    //! Fires OnUpdate; false when there is none.
    virtual bool Update();
    //! The component whose click executes the action now (nullptr otherwise).
    core::TComponent* ActionComponent() const { return actionComponent_; }
    void SetActionComponent(core::TComponent* value) { actionComponent_ = value; }

    core::TNotifyEvent OnExecute;
    core::TNotifyEvent OnUpdate;

    // --- used by the links ----------------------------------------------------------
    void RegisterChanges(TBasicActionLink* link);
    void UnRegisterChanges(TBasicActionLink* link);

protected:
    //! Tells every link (their OnChange).
    void Change();
    const std::vector<TBasicActionLink*>& Clients() const { return clients_; }

private:
    std::vector<TBasicActionLink*> clients_;
    core::TComponent* actionComponent_ = nullptr;
};

//! An action that may belong to an action list.
class TContainedAction : public TBasicAction {
public:
    explicit TContainedAction(core::TComponent* owner);
    ~TContainedAction() override;

    TCustomActionList* ActionList() const { return actionList_; }
    //! Moves the action into list (nullptr: out of any list).
    void SetActionList(TCustomActionList* list);
    const std::string& Category() const { return category_; }
    void SetCategory(const std::string& value) { category_ = value; }
    int Index() const;

    //! The list's OnExecute first; when it does not handle the action, the action's own.
    bool Execute() override;
    bool Update() override;

private:
    friend class TCustomActionList;
    TCustomActionList* actionList_ = nullptr;
    std::string category_;
};

class TCustomAction : public TContainedAction {
public:
    explicit TCustomAction(core::TComponent* owner);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value);
    bool Checked() const { return checked_; }
    //! Checking an action of a non-zero GroupIndex unchecks the other
    //! actions of that group in the same list.
    void SetChecked(bool value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& value);
    //! The action's image in its list's Images; -1: none.
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int value);
    //! Execute toggles Checked first.
    bool AutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool value) { autoCheck_ = value; }
    //! The image list of the action's list, or nullptr.
    TCustomImageList* Images() const;

    bool Execute() override;

private:
    std::string caption_;
    bool checked_ = false;
    bool enabled_ = true;
    std::string hint_;
    int imageIndex_ = -1;
    bool visible_ = true;
    int groupIndex_ = 0;
    bool autoCheck_ = false;
};

class TAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
};

using TActionEvent = std::function<void(TBasicAction* action, bool& handled)>;

class TCustomActionList : public core::TComponent {
public:
    explicit TCustomActionList(core::TComponent* owner);
    ~TCustomActionList() override;

    int ActionCount() const { return static_cast<int>(actions_.size()); }
    //! EListError when out of range.
    TContainedAction* Actions(int index) const;
    TCustomImageList* Images() const { return images_; }
    //! The images of the actions (not owned; cleared when it is freed).
    void SetImages(TCustomImageList* value);

    //! OnExecute / OnUpdate of the list; true when it handled the action.
    virtual bool ExecuteAction(TBasicAction* action);
    virtual bool UpdateAction(TBasicAction* action);
    //! Updates every action of the list (OnUpdate of the list, else of the action).
    void UpdateActions();

    TActionEvent OnExecute;
    TActionEvent OnUpdate;
    core::TNotifyEvent OnChange;

    void Notification(core::TComponent* component, core::TOperation operation) override;

private:
    friend class TContainedAction;
    std::vector<TContainedAction*> actions_;
    TCustomImageList* images_ = nullptr;
};

class TActionList : public TCustomActionList {
public:
    using TCustomActionList::TCustomActionList;
};

}  // namespace gui
