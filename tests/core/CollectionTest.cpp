/*
 * Tests an item collection through two test types: Param, an item whose renames report themselves,
 * and Params, a collection that records every Update call in the order it arrives. Each test runs
 * collection operations and compares that record with the expected sequence, where a null entry
 * means a whole-collection change and an item pointer means a change to that item only. The tests
 * cover adds, moves, deletes and clears, nested BeginUpdate/EndUpdate, ID allocation, index
 * clamping, Assign and moving items between collections.
 */
#include "platform/core/Collection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Exceptions.h"

namespace {

using core::TCollection;
using core::TCollectionItem;

class Param : public TCollectionItem {
public:
    using TCollectionItem::TCollectionItem;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) {
        // Setting the same name again returns before Changed, so it raises no notice. A new name
        // raises one notice that names this item, as the {nullptr, a} record in the first test
        // shows.
        if (name == name_) return;
        name_ = name;
        Changed(false);
    }
    // An empty name falls back to the base DisplayName, which
    // IdsAreNeverReusedAndIndexesFollowMoves expects to be the class name "Param".
    std::string DisplayName() const override { return name_.empty() ? TCollectionItem::DisplayName() : name_; }
    // A Param source is copied through SetName, so copying a different name raises an item notice.
    // Any other source goes to the base Assign, which refuses it;
    // AssignCopiesItemsThroughTheirAssign shows that refusal for plain items as EConvertError.
    void Assign(const core::TPersistent* source) override {
        if (const auto* p = dynamic_cast<const Param*>(source)) {
            SetName(p->name_);
            return;
        }
        TCollectionItem::Assign(source);
    }

private:
    std::string name_;
};

// Records every change notice, the way a parameter collection marks itself modified.
class Params : public core::TOwnedCollection {
public:
    // Passing the Param item class makes Add and Insert create Param objects, which is what makes
    // the static_casts in At and AddParam valid.
    explicit Params(core::TPersistent* owner) : TOwnedCollection(owner, core::ItemClassOf<Param>()) {}
    Param* At(int i) const { return static_cast<Param*>(Items(i)); }
    // This produces two notices: null from Add, then the item from SetName. An empty name matches
    // the initial empty name, so it would produce only the null.
    Param* AddParam(const std::string& name) {
        auto* p = static_cast<Param*>(Add());
        p->SetName(name);
        return p;
    }
    // Records instead of reacting, so the tests can compare the exact notice sequence.
    void Update(TCollectionItem* item) override { notices.push_back(item); }
    std::vector<TCollectionItem*> notices;
};

std::vector<std::string> Names(const Params& params) {
    std::vector<std::string> out;
    for (int i = 0; i < params.Count(); ++i) out.push_back(params.At(i)->Name());
    return out;
}

TEST(Collection, UpdateNoticesNameTheItemOrTheWholeCollection) {
    Params params(nullptr);
    Param* a = params.AddParam("a");
    // Adding is a whole-collection change; naming is a change of that item.
    EXPECT_EQ(params.notices, (std::vector<TCollectionItem*>{nullptr, a}));

    // Trace: AddParam("b") adds null and b, SetIndex(0) adds a null, and Delete(1) adds a null.
    // Delete(1) removes "a", because the move put b at index 0.
    params.notices.clear();
    Param* b = params.AddParam("b");
    b->SetIndex(0);
    EXPECT_EQ(Names(params), (std::vector<std::string>{"b", "a"}));
    params.Delete(1);
    EXPECT_EQ(params.notices, (std::vector<TCollectionItem*>{nullptr, b, nullptr, nullptr}));
    EXPECT_EQ(params.Count(), 1);
}

// While any BeginUpdate is open, no notice reaches Update, not even for the adds, the rename and
// the Clear. Only the outermost EndUpdate sends a single null notice.
TEST(Collection, BeginUpdateHoldsNoticesUntilTheFinalEndUpdate) {
    Params params(nullptr);
    params.BeginUpdate();
    params.AddParam("x");
    params.BeginUpdate();
    params.AddParam("y")->SetName("yy");
    params.Clear();
    params.EndUpdate();
    EXPECT_TRUE(params.notices.empty());
    params.EndUpdate();
    EXPECT_EQ(params.notices, (std::vector<TCollectionItem*>{nullptr}));

    params.AddParam("p");
    params.AddParam("q");
    params.notices.clear();
    params.Clear();  // one notice however many items go
    EXPECT_EQ(params.notices, (std::vector<TCollectionItem*>{nullptr}));
}

// IDs come from a counter: a, b and c get 0, 1 and 2. Deleting b does not free ID 1, so the next
// item gets 3, and FindItemID(1) finds nothing.
TEST(Collection, IdsAreNeverReusedAndIndexesFollowMoves) {
    Params params(nullptr);
    Param* a = params.AddParam("a");
    Param* b = params.AddParam("b");
    Param* c = params.AddParam("c");
    EXPECT_EQ(a->ID(), 0);
    EXPECT_EQ(c->ID(), 2);
    delete b;  // an item leaves its collection when deleted
    EXPECT_EQ(params.Count(), 2);
    EXPECT_EQ(params.AddParam("d")->ID(), 3);
    EXPECT_EQ(params.FindItemID(2), c);
    EXPECT_EQ(params.FindItemID(1), nullptr);

    // Insert(0) shifts every existing item up by one index.
    auto* inserted = static_cast<Param*>(params.Insert(0));
    EXPECT_EQ(inserted->Index(), 0);
    EXPECT_EQ(a->Index(), 1);
    c->SetIndex(99);  // clamped to the end
    EXPECT_EQ(c->Index(), params.Count() - 1);
    EXPECT_EQ(inserted->DisplayName(), "Param");  // class name while unnamed
    EXPECT_THROW(params.Items(params.Count()), core::EListError);
}

// Assign discards the stale item, copies each source item through Param::Assign, and sends one
// null notice for the whole copy. The copy keeps its own owner, which is null here.
TEST(Collection, AssignCopiesItemsThroughTheirAssign) {
    core::TComponent command(nullptr);
    Params source(&command);
    source.AddParam("id");
    source.AddParam("name");
    Params copy(nullptr);
    copy.AddParam("stale");
    copy.notices.clear();

    copy.Assign(source);
    EXPECT_EQ(Names(copy), (std::vector<std::string>{"id", "name"}));
    EXPECT_EQ(copy.notices, (std::vector<TCollectionItem*>{nullptr}));  // one update for all
    EXPECT_EQ(source.Owner(), &command);
    EXPECT_EQ(source.At(0)->GetOwner(), &source);
    EXPECT_EQ(copy.Owner(), nullptr);

    // An item class without its own Assign cannot be copied.
    TCollection plain(core::ItemClassOf<TCollectionItem>());
    plain.Add();
    TCollection target(core::ItemClassOf<TCollectionItem>());
    EXPECT_THROW(target.Assign(plain), core::EConvertError);
}

// SetCollection moves the item out of its old collection and into the new one.
// SetCollection(nullptr) only detaches the item, which leaves the delete to the caller.
TEST(Collection, ItemsMoveBetweenCollections) {
    Params first(nullptr), second(nullptr);
    Param* p = first.AddParam("p");
    p->SetCollection(&second);
    EXPECT_EQ(first.Count(), 0);
    EXPECT_EQ(second.At(0), p);
    EXPECT_EQ(p->Collection(), &second);
    p->SetCollection(nullptr);
    EXPECT_EQ(second.Count(), 0);
    delete p;  // without a collection the caller owns it
}

}  // namespace
