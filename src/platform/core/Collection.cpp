/*
 * Keeps an ordered list of owned items, each holding a back pointer and a lifetime ID. An item
 * joins or leaves only through SetCollection, which calls InsertItem or RemoveItem to keep the
 * list and the back pointer in step, send Notify and call Changed. Deleting an item removes it
 * through its destructor, so Delete, Clear and the collection's destructor all just delete. Every
 * change notice passes through Changed into the virtual Update, which is skipped while
 * updateCount_ is above zero; the final EndUpdate sends the single deferred Update(nullptr).
 */
#include "platform/core/Collection.h"

#include <algorithm>

#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"

namespace core {

// ---------------------------------------------------------------------------
// TCollectionItem

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

// Leaving the collection here is what erases the item from items_ when it is deleted.
TCollectionItem::~TCollectionItem() { SetCollection(nullptr); }

// InsertItem and RemoveItem set collection_, so a move from A to B sends cnExtracting to A and
// then cnAdded to B.
void TCollectionItem::SetCollection(TCollection* collection) {
    if (collection == collection_) return;
    if (collection_ != nullptr) collection_->RemoveItem(this);
    if (collection != nullptr) collection->InsertItem(this);
}

int TCollectionItem::Index() const {
    if (collection_ == nullptr) return -1;
    const auto& items = collection_->items_;
    const auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// Clamping keeps the target in range; for example, with 3 items, SetIndex(10) moves the item to 2.
void TCollectionItem::SetIndex(int index) {
    const int current = Index();
    if (current < 0) return;
    index = std::clamp(index, 0, collection_->Count() - 1);
    if (index == current) return;
    collection_->MoveItem(current, index);
    Changed(true);
}

std::string TCollectionItem::DisplayName() const { return ClassName(); }

void TCollectionItem::SetDisplayName(const std::string&) { Changed(false); }

TPersistent* TCollectionItem::GetOwner() const { return collection_; }

std::string TCollectionItem::GetNamePath() const {
    if (collection_ == nullptr) return ClassName();
    return collection_->GetNamePath() + "[" + std::to_string(Index()) + "]";
}

// While updates are held back the notice is dropped, not queued; the final EndUpdate's
// Update(nullptr) covers it.
void TCollectionItem::Changed(bool allItems) {
    if (collection_ != nullptr && collection_->updateCount_ == 0) collection_->Update(allItems ? nullptr : this);
}

// ---------------------------------------------------------------------------
// TCollection

TCollection::TCollection(TCollectionItemClass itemClass) : itemClass_(std::move(itemClass)) {}

// Each item's destructor erases it from items_, so deleting back() repeatedly empties the list.
TCollection::~TCollection() {
    // No notices from here: the derived part that would receive them is gone.
    updateCount_ = 1;
    while (!items_.empty()) delete items_.back();
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<std::size_t>(index)];
}

// nextId_ only grows, so an ID is never given out again, even after its item is deleted.
void TCollection::InsertItem(TCollectionItem* item) {
    items_.push_back(item);
    item->collection_ = this;
    item->id_ = nextId_++;
    Notify(item, cnAdded);
    Changed();
}

// Notify runs before the erase, so the receiver still finds the item in the list.
void TCollection::RemoveItem(TCollectionItem* item) {
    Notify(item, cnExtracting);
    std::erase(items_, item);
    item->collection_ = nullptr;
    Changed();
}

// Expects both indices in range and sends no notice; SetIndex clamps before calling and then calls
// Changed.
void TCollection::MoveItem(int from, int to) {
    TCollectionItem* item = items_[static_cast<std::size_t>(from)];
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, item);
}

TCollectionItem* TCollection::Add() {
    TCollectionItem* item = itemClass_(this);
    // Covers an item class whose constructor did not insert the item into this collection.
    if (item->collection_ != this) item->SetCollection(this);
    Added(item);
    return item;
}

TCollectionItem* TCollection::Insert(int index) {
    TCollectionItem* item = Add();
    item->SetIndex(index);
    return item;
}

// The destructor then sends cnExtracting, so a Notify override sees both cnDeleting and
// cnExtracting for Delete.
void TCollection::Delete(int index) {
    TCollectionItem* item = Items(index);
    Notify(item, cnDeleting);
    delete item;
}

void TCollection::Clear() {
    if (items_.empty()) return;
    BeginUpdate();
    // Runs EndUpdate even if an item's destructor throws, so the update count is never left
    // raised.
    const core::ScopeExit endBatch([&] { EndUpdate(); });
    while (!items_.empty()) delete items_.back();
}

TCollectionItem* TCollection::FindItemID(int id) const {
    for (TCollectionItem* item : items_)
        if (item->id_ == id) return item;
    return nullptr;
}

void TCollection::Exchange(int index1, int index2) {
    // These calls only check the bounds, throwing EListError before anything is swapped.
    Items(index1);
    Items(index2);
    std::swap(items_[static_cast<std::size_t>(index1)], items_[static_cast<std::size_t>(index2)]);
    Changed();
}

void TCollection::BeginUpdate() { ++updateCount_; }

void TCollection::EndUpdate() {
    if (updateCount_ == 0) return;
    if (--updateCount_ == 0) Changed();
}

void TCollection::Changed() {
    if (updateCount_ == 0) Update(nullptr);
}

// Returning on self-assignment stops Clear from wiping the source. The outer BeginUpdate keeps
// Clear's EndUpdate silent, so Clear and the additions together send one Update(nullptr).
void TCollection::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TCollection*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this) return;
    BeginUpdate();
    const core::ScopeExit endBatch([&] { EndUpdate(); });
    Clear();
    for (TCollectionItem* item : other->items_) Add()->Assign(item);
}

std::string TCollection::GetNamePath() const {
    const TPersistent* owner = GetOwner();
    if (owner == nullptr) return ClassName();
    const std::string ownerPath = owner->GetNamePath();
    // An owner path X gives "X.<class name>".
    return ownerPath.empty() ? ClassName() : ownerPath + "." + ClassName();
}

}  // namespace core
