#include "platform/core/Classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"

namespace {

using core::TComponent;

// Keeps a reference to another component the way a dataset refers to its
// connection, and records the notices and lifecycle calls it sees.
class Probe : public TComponent {
public:
    Probe(TComponent* owner, std::vector<std::string>* log = nullptr, std::string tagName = "")
        : TComponent(owner), log_(log), label_(std::move(tagName)) {}
    ~Probe() override {
        if (log_) log_->push_back("~" + label_);
    }

    void SetPeer(TComponent* peer) {
        if (peer_) peer_->RemoveFreeNotification(this);
        peer_ = peer;
        if (peer_) peer_->FreeNotification(this);
    }
    TComponent* Peer() const { return peer_; }

    void Notification(TComponent* component, core::TOperation operation) override {
        TComponent::Notification(component, operation);
        if (log_ && !label_.empty())
            log_->push_back(label_ + (operation == core::opInsert ? ":insert:" : ":remove:") +
                            (component ? component->Name() : "?"));
        if (operation == core::opRemove && component == peer_) peer_ = nullptr;
    }
    void Loaded() override {
        TComponent::Loaded();
        if (log_) log_->push_back("loaded:" + label_);
    }
    void Destroying() override {
        TComponent::Destroying();
        sawDestroying = ComponentState().Contains(core::csDestroying);
    }

    bool sawDestroying = false;

private:
    std::vector<std::string>* log_;
    std::string label_;
    TComponent* peer_ = nullptr;
};

TEST(Component, OwnerDeletesWhatItOwnsAndDropsRemovedOnes) {
    std::vector<std::string> log;
    auto* owner = new TComponent(nullptr);
    auto* a = new Probe(owner, &log, "a");
    auto* b = new Probe(owner, &log, "b");
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(1), b);
    EXPECT_EQ(b->ComponentIndex(), 1);

    owner->RemoveComponent(a);  // a is on its own now
    EXPECT_EQ(a->Owner(), nullptr);
    EXPECT_EQ(owner->ComponentCount(), 1);

    log.clear();
    TComponent::Free(owner);
    EXPECT_EQ(std::count(log.begin(), log.end(), "~b"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "~a"), 0);
    delete a;
    EXPECT_THROW(TComponent(nullptr).Components(0), core::EListError);
}

TEST(Component, DestroyedPeerIsClearedThroughFreeNotification) {
    // The holder and the peer have different owners, so only the free
    // notification can tell the holder.
    TComponent formA(nullptr), formB(nullptr);
    auto* holder = new Probe(&formA);
    auto* peer = new Probe(&formB);
    peer->SetName("peer");
    holder->SetPeer(peer);
    EXPECT_TRUE(peer->ComponentState().Contains(core::csFreeNotification));

    TComponent::Free(peer);
    EXPECT_EQ(holder->Peer(), nullptr);

    // And the link goes both ways: freeing the holder first leaves no dangling entry.
    auto* peer2 = new Probe(&formB);
    holder->SetPeer(peer2);
    TComponent::Free(holder);
    TComponent::Free(peer2);  // would touch the freed holder if the link were one-sided
}

TEST(Component, SiblingsHearOfEachOthersRemovalAndDestructionMarksEveryone) {
    std::vector<std::string> log;
    auto* form = new TComponent(nullptr);
    auto* db = new Probe(form, &log, "db");
    db->SetName("db");
    auto* query = new Probe(form, &log, "query");
    query->SetName("query");
    query->SetPeer(db);
    log.clear();

    form->RemoveComponent(db);
    // The owner forwards the notice to all it owns, the removed one included.
    EXPECT_NE(std::find(log.begin(), log.end(), "query:remove:db"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "db:remove:db"), log.end());
    form->InsertComponent(db);
    EXPECT_NE(std::find(log.begin(), log.end(), "query:insert:db"), log.end());

    // Destroying the form deletes both; the survivor hears of the first one
    // going before it is gone, so it never holds a dangling reference.
    log.clear();
    TComponent::Free(form);
    const auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
    EXPECT_LT(at("query:remove:db"), at("~db"));
    EXPECT_LT(at("~db"), at("~query"));
    EXPECT_EQ(std::count(log.begin(), log.end(), "~query"), 1);
}

TEST(Component, DestroyingIsVisibleToOverridesWhenFreed) {
    TComponent owner(nullptr);
    auto* child = new Probe(&owner);
    bool childSaw = false;
    struct Watcher : TComponent {
        using TComponent::TComponent;
        bool* flag = nullptr;
        Probe* watched = nullptr;
        void Destroying() override {
            TComponent::Destroying();
            *flag = watched->ComponentState().Contains(core::csDestroying);
        }
    };
    auto* watcher = new Watcher(nullptr);
    watcher->flag = &childSaw;
    watcher->watched = child;
    watcher->InsertComponent(child);
    TComponent::Free(watcher);  // Destroying marks the owned child before it goes
    EXPECT_TRUE(childSaw);
    EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST(Component, NamesAreIdentifiersUniqueWithinTheOwner) {
    TComponent form(nullptr);
    auto* a = new TComponent(&form);
    auto* b = new TComponent(&form);
    a->SetName("dbTarvo");
    try {
        b->SetName("DBTARVO");
        FAIL() << "duplicate name accepted";
    } catch (const core::EComponentError& e) {
        EXPECT_STREQ(e.what(), "A component named DBTARVO already exists");
    }
    a->SetName("DBTarvo");  // renaming itself in another case is fine
    EXPECT_EQ(form.FindComponent("dbtarvo"), a);

    for (const char* bad : {"1abc", "a b", "qry-1", "名字"})
        EXPECT_THROW(b->SetName(bad), core::EComponentError) << bad;
    b->SetName("_qry1");
    b->SetName("");  // unnamed is allowed, as many times as needed
    auto* c = new TComponent(&form);
    EXPECT_EQ(c->Name(), "");

    // Moving a component into an owner that already has its name fails.
    TComponent other(nullptr);
    auto* clash = new TComponent(&other);
    clash->SetName("dbTarvo");
    EXPECT_THROW(form.InsertComponent(clash), core::EComponentError);
    EXPECT_EQ(clash->Owner(), &other);
}

TEST(Component, EndLoadCallsLoadedOnEveryComponentAfterReading) {
    std::vector<std::string> log;
    Probe form(nullptr, &log, "form");
    auto* db = new Probe(&form, &log, "db");
    auto* panel = new Probe(&form, &log, "panel");
    new Probe(panel, &log, "button");

    log.clear();
    core::BeginLoad(form);
    EXPECT_TRUE(db->ComponentState().Contains(core::csLoading));
    EXPECT_TRUE(db->ComponentState().Contains(core::csReading));
    core::EndLoad(form);

    EXPECT_EQ(log, (std::vector<std::string>{"loaded:form", "loaded:db", "loaded:panel", "loaded:button"}));
    EXPECT_FALSE(db->ComponentState().Contains(core::csLoading));
    EXPECT_FALSE(form.ComponentState().Contains(core::csReading));
}

TEST(Component, DesigningStatePassesToOwnedComponents) {
    TComponent form(nullptr);
    form.SetDesigning(true);
    auto* later = new TComponent(&form);  // joins a designing owner
    EXPECT_TRUE(later->ComponentState().Contains(core::csDesigning));
    form.SetDesigning(false);
    EXPECT_FALSE(later->ComponentState().Contains(core::csDesigning));
}

TEST(Persistent, AssignWithoutSupportNamesBothClasses) {
    TComponent a(nullptr), b(nullptr);
    try {
        a.Assign(&b);
        FAIL();
    } catch (const core::EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TComponent to a TComponent");
    }
    try {
        a.Assign(nullptr);
        FAIL();
    } catch (const core::EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a nil to a TComponent");
    }
}

// A destination that knows nothing of the source still works when the source
// can copy itself into it (AssignTo).
class Target : public core::TPersistent {
public:
    int value = 0;
};
class Source : public core::TPersistent {
public:
    int value = 42;

protected:
    void AssignTo(core::TPersistent* dest) const override {
        if (auto* t = dynamic_cast<Target*>(dest))
            t->value = value;
        else
            TPersistent::AssignTo(dest);
    }
};

TEST(Persistent, AssignFallsBackToTheSourcesAssignTo) {
    Target t;
    Source s;
    t.Assign(s);
    EXPECT_EQ(t.value, 42);
    EXPECT_EQ(s.ClassName(), "Source");
    EXPECT_THROW(s.Assign(t), core::EConvertError);
}

}  // namespace
