// TMenuItem and TPopupMenu: menus built from items, shown as the toolkit's
// popup menu, the chosen item's OnClick run after the menu has closed.
//
// Captions mark their accelerator with '&' ("&&" is a literal ampersand);
// a caption of "-" is a separator. An item owns the items under it (a
// submenu); a TPopupMenu owns its root item.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/gui/Types.h"

namespace gui {

class TPopupMenu;

class TMenuItem : public core::TComponent {
public:
    explicit TMenuItem(core::TComponent* owner);
    ~TMenuItem() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value) { caption_ = value; }
    bool IsLine() const { return caption_ == "-"; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value) { enabled_ = value; }
    bool Visible() const { return visible_; }
    void SetVisible(bool value) { visible_ = value; }
    bool Checked() const { return checked_; }
    //! Checking a radio item unchecks the other radio items of its
    //! GroupIndex under the same parent.
    void SetChecked(bool value);
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool value);
    std::uint8_t GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(std::uint8_t value);
    //! Toggles Checked on every click (a radio item is only checked).
    bool AutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool value) { autoCheck_ = value; }

    // --- the items under this one --------------------------------------------
    int Count() const { return static_cast<int>(items_.size()); }
    //! EListError when out of range.
    TMenuItem* Items(int index) const;
    TMenuItem* Parent() const { return parent_; }
    //! Adds item at the end; it leaves a previous parent first.
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    //! Takes item out without freeing it.
    void Remove(TMenuItem* item);
    //! Frees the item at index.
    void Delete(int index);
    //! Frees every item under this one.
    void Clear();
    int IndexOf(const TMenuItem* item) const;

    //! Runs the click: AutoCheck, then OnClick.
    virtual void Click();
    core::TNotifyEvent OnClick;

    // In a stored form an item is nested in its menu, or in its parent item.
    bool HasParent() const override { return true; }
    //! The item above, or the menu of a top-level item.
    core::TComponent* GetParentComponent() const override;
    //! Adds this item under a TPopupMenu or a TMenuItem; anything else
    //! raises EInvalidOperation.
    void SetParentComponent(core::TComponent* parent) override;
    void GetChildren(const std::function<void(core::TComponent*)>& proc, core::TComponent* root) override;

private:
    friend class TPopupMenu;
    void UncheckRadioSiblings();

    std::string caption_;
    bool enabled_ = true;
    bool visible_ = true;
    bool checked_ = false;
    bool radioItem_ = false;
    bool autoCheck_ = false;
    std::uint8_t groupIndex_ = 0;
    TMenuItem* parent_ = nullptr;
    TPopupMenu* menu_ = nullptr;  //!< set on a menu's root item
    std::vector<TMenuItem*> items_;
};

enum TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public core::TComponent {
public:
    explicit TPopupMenu(core::TComponent* owner);
    ~TPopupMenu() override;

    //! The root item; the menu shows the items under it.
    TMenuItem* Items() const { return items_.get(); }
    TPopupAlignment Alignment() const { return alignment_; }
    void SetAlignment(TPopupAlignment value) { alignment_ = value; }
    bool AutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool value) { autoPopup_ = value; }
    //! The component that popped the menu up last (set by whoever shows it).
    core::TComponent* PopupComponent() const { return popupComponent_; }
    void SetPopupComponent(core::TComponent* value);

    //! Fires OnPopup, shows the menu at the screen point and waits until it
    //! closes; then runs the Click of the item chosen, if any.
    virtual void Popup(int x, int y);
    core::TNotifyEvent OnPopup;

    void Notification(core::TComponent* component, core::TOperation operation) override;
    void GetChildren(const std::function<void(core::TComponent*)>& proc, core::TComponent* root) override;

private:
    core::ComponentPtr<TMenuItem> items_;
    TPopupAlignment alignment_ = paLeft;
    bool autoPopup_ = true;
    core::TComponent* popupComponent_ = nullptr;
};

}  // namespace gui
