// TCollection and TCollectionItem: an ordered list of items of one item
// class, owned by the collection, with change notices through Update.
//
// Update(item) is the collection's change notice: item is the one that
// changed, nullptr when the collection as a whole changed (items added,
// removed, moved, cleared). Notices are held back between BeginUpdate and
// EndUpdate; the final EndUpdate sends one Update(nullptr).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Classes.h"

namespace core {

class TCollection;

class TCollectionItem : public TPersistent {
public:
    //! Appends the item to collection when one is given. Notices sent from
    //! here see a TCollectionItem, the derived part not being built yet.
    explicit TCollectionItem(TCollection* collection);
    //! Takes the item out of its collection.
    ~TCollectionItem() override;
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;

    TCollection* Collection() const { return collection_; }
    //! Moves the item to another collection (nullptr: none, caller owns it).
    void SetCollection(TCollection* collection);
    //! Unique within the collection for its lifetime; never reused.
    int ID() const { return id_; }
    //! Position in the collection; -1 without one.
    int Index() const;
    //! Moves the item to index (clamped); a whole-collection change.
    virtual void SetIndex(int index);
    //! What the designer shows; the base gives the class name.
    virtual std::string DisplayName() const;
    virtual void SetDisplayName(const std::string& value);

    TPersistent* GetOwner() const override;
    std::string GetNamePath() const override;

protected:
    //! The item's change notice: Update(this), or Update(nullptr) when allItems.
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
    int id_ = 0;
};

//! Creates one item in the given collection (the item's constructor inserts it).
using TCollectionItemClass = std::function<TCollectionItem*(TCollection* collection)>;

template <typename Item>
TCollectionItemClass ItemClassOf() {
    return [](TCollection* collection) -> TCollectionItem* { return new Item(collection); };
}

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollection : public TPersistent {
public:
    explicit TCollection(TCollectionItemClass itemClass);
    ~TCollection() override;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    //! The item at index; EListError "List index out of bounds (%d)".
    TCollectionItem* Items(int index) const;
    const TCollectionItemClass& ItemClass() const { return itemClass_; }

    TCollectionItem* Add();
    //! A new item at index.
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    TCollectionItem* FindItemID(int id) const;
    //! Exchanges two items (a whole-collection change).
    void Exchange(int index1, int index2);

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    //! From another TCollection: replaces the items by new ones assigned
    //! from the source's items, inside one update.
    void Assign(const TPersistent* source) override;
    using TPersistent::Assign;

    //! The collection's owner in the platform's sense (TOwnedCollection).
    TPersistent* Owner() const { return GetOwner(); }
    std::string GetNamePath() const override;

    // Columns a collection editor shows: count, title of a column, and the
    // text of one item in one column. The base has none.
    virtual int GetAttrCount() const { return 0; }
    virtual std::string GetAttr(int index) const { return std::string(); }
    virtual std::string GetItemAttr(int index, int itemIndex) const { return std::string(); }

    //! The change notice; see the file comment. The base does nothing.
    virtual void Update(TCollectionItem* item) {}

protected:
    //! Called after Add created an item.
    virtual void Added(TCollectionItem* item) {}
    //! Told of items being added, extracted or deleted.
    virtual void Notify(TCollectionItem* item, TCollectionNotification action) {}
    //! Update(nullptr) unless updates are held back.
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);
    void MoveItem(int from, int to);

    TCollectionItemClass itemClass_;
    std::vector<TCollectionItem*> items_;
    int nextId_ = 0;
    int updateCount_ = 0;
};

//! A collection that reports an owner, such as a component's parameter list.
class TOwnedCollection : public TCollection {
public:
    TOwnedCollection(TPersistent* owner, TCollectionItemClass itemClass)
        : TCollection(std::move(itemClass)), owner_(owner) {}
    TPersistent* GetOwner() const override { return owner_; }

private:
    TPersistent* owner_;
};

}  // namespace core
