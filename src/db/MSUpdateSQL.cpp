// TMSUpdateSQL and TMSDataUpdate.
#include "db/MSQuery.h"

namespace db {

// ---- TMSDataUpdate -------------------------------------------------------------------------

TMSDataUpdate::TMSDataUpdate()
    : keyFields_(std::make_unique<core::TStringList>()), excludeFields_(std::make_unique<core::TStringList>()),
      insertSQL_(std::make_unique<core::TStringList>()), modifySQL_(std::make_unique<core::TStringList>()),
      deleteSQL_(std::make_unique<core::TStringList>()) {}

TMSDataUpdate::~TMSDataUpdate() = default;

// ---- TMSUpdateSQL --------------------------------------------------------------------------

TMSUpdateSQL::TMSUpdateSQL(core::TComponent* owner) : core::TComponent(owner) {
    // One string list per update kind; each list's change handler captures this object, so editing
    // any of the SQL texts reaches ListChanged with that list as sender.
    for (auto& list : sql_) {
        list = std::make_unique<core::TStringList>();
        list->OnChange = [this](core::TObject* sender) { ListChanged(sender); };
    }
}

// When Destroying has recorded that the owner was already being destroyed, the dataset link is
// left alone; otherwise the dataset forgets this object only if its update object is still this
// one.
TMSUpdateSQL::~TMSUpdateSQL() {
    // Cleared directly: going through the dataset's setter would free an
    // owned update object a second time.
    if (!destroyedWithOwner_ && dataSet_ != nullptr && dataSet_->updateObject_ == this) {
        dataSet_->updateObject_ = nullptr;
        dataSet_->RemoveFreeNotification(this);
    }
    dataSet_ = nullptr;
    // The lists are destroyed after this body runs, so their handlers are removed first, which
    // keeps a change raised during that teardown from calling back into this object.
    for (auto& list : sql_) list->OnChange = nullptr;
}

void TMSUpdateSQL::Destroying() {
    // Recorded only on the first call, before the base class marks this component as destroying:
    // true when there is an owner and that owner is itself being destroyed.
    if (!ComponentState().Contains(core::csDestroying))
        destroyedWithOwner_ = Owner() != nullptr && Owner()->ComponentState().Contains(core::csDestroying);
    core::TComponent::Destroying();
}

// at() throws std::out_of_range for a kind outside the array instead of reading past it.
core::TStrings& TMSUpdateSQL::SQL(TUpdateKind kind) const { return *sql_.at(static_cast<std::size_t>(kind)); }

void TMSUpdateSQL::SetSQL(TUpdateKind kind, const core::TStrings& value) {
    sql_.at(static_cast<std::size_t>(kind))->Assign(value);
}

// The query is made on first use, owned by this component, with the dataset's database name when a
// dataset is set and a copy of the current SQL for that kind; later SQL edits reach it through
// ListChanged.
TMSQuery* TMSUpdateSQL::Query(TUpdateKind kind) {
    TMSQuery*& query = queries_.at(static_cast<std::size_t>(kind));
    if (query == nullptr) {
        query = new TMSQuery(this);
        if (dataSet_ != nullptr) query->SetDatabaseName(dataSet_->DatabaseName());
        query->SQL()->Assign(SQL(kind));
    }
    return query;
}

// When an owned query is removed, its slot goes back to null, so the next Query call builds a
// fresh one.
void TMSUpdateSQL::Notification(core::TComponent* component, core::TOperation operation) {
    core::TComponent::Notification(component, operation);
    if (operation != core::opRemove) return;
    for (TMSQuery*& query : queries_)
        if (query == component) query = nullptr;
}

// The sender is matched to its kind, and only a query that already exists is updated, with its
// parameters cleared before the new text goes in; a kind with no query yet takes the text when
// Query first creates it.
void TMSUpdateSQL::ListChanged(core::TObject* sender) {
    for (std::size_t kind = 0; kind < sql_.size(); ++kind) {
        if (sql_[kind].get() != sender) continue;
        if (TMSQuery* query = queries_[kind]) {
            query->Params()->Clear();
            query->SQL()->Assign(*sql_[kind]);
        }
        return;
    }
}

}  // namespace db
