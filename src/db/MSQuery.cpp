// TMSDataSet and TMSQuery.
#include "db/MSQuery.h"

#include "db/DbMessages.h"
#include "db/MSDatabase.h"
#include "platform/core/CodePage.h"
#include "platform/core/Strings.h"
#include "platform/core/Variant.h"

namespace db {

// ---- TMSDataSet ----------------------------------------------------------------------------

TMSDataSet::TMSDataSet(core::TComponent* owner) : TMSODataSet(owner), dataUpdate_(std::make_unique<TMSDataUpdate>()) {
    // The field is set directly rather than through SetCachedUpdates, which would return early
    // while the value still matched; the lock type is then set to match it.
    cachedUpdates_ = true;
    SetLockType(ltBatchOptimistic);
    // Outside the designer, an owning TMSDatabase supplies the database name at construction.
    if (!ComponentState().Contains(core::csDesigning))
        if (auto* database = dynamic_cast<TMSDatabase*>(owner)) SetDatabaseName(database->DatabaseName());
}

// The update object is detached before anything else; an owned object (OwnedUpdateObjectTag) is
// freed only when the owner is not being destroyed as well, otherwise only the free-notification
// link is dropped.
TMSDataSet::~TMSDataSet() {
    if (updateObject_ != nullptr) {
        // updateObject_ is cleared before freeing, so the removal notification raised by Free
        // finds nothing still attached.
        TMSUpdateSQL* updateObject = updateObject_;
        updateObject_ = nullptr;
        if (updateObject->dataSet_ == this) updateObject->dataSet_ = nullptr;
        if (!destroyedWithOwner_ && updateObject->Tag() == OwnedUpdateObjectTag)
            core::TComponent::Free(updateObject);
        else
            RemoveFreeNotification(updateObject);
    }
    if (database_ != nullptr) RemoveFreeNotification(database_);
}

void TMSDataSet::Destroying() {
    // Checked only while this dataset is not yet destroying itself, so the first answer is the one
    // kept.
    if (!ComponentState().Contains(core::csDestroying))
        destroyedWithOwner_ = Owner() != nullptr && Owner()->ComponentState().Contains(core::csDestroying);
    TMSODataSet::Destroying();
}

void TMSDataSet::SetDatabaseName(const std::string& value) {
    databaseName_ = value;
    TMSDatabase* found = FindDatabase(value);
    // Free notifications move only when the database actually changes. ChangeConnection runs every
    // time, with nullptr for an unknown name.
    if (found != database_) {
        if (database_ != nullptr) RemoveFreeNotification(database_);
        database_ = found;
        if (database_ != nullptr) FreeNotification(database_);
    }
    ChangeConnection(database_);
}

void TMSDataSet::SetUpdateObject(TMSUpdateSQL* value) {
    // Re-attaching the same object changes nothing; in particular, an owned object is not freed
    // and re-linked.
    if (value == updateObject_) return;
    // The dataset an owned update object serves would free it while handing
    // it over, so such a move is refused before anything changes.
    if (value != nullptr && value->Tag() == OwnedUpdateObjectTag && value->dataSet_ != nullptr &&
        value->dataSet_ != this)
        RaiseDbError(DbMessage::UpdateObjectElsewhere, this);

    // The back-link of the old object is cleared only if it still points here, so a back-link
    // already moved to another dataset is left intact.
    if (TMSUpdateSQL* old = updateObject_) {
        updateObject_ = nullptr;
        if (old->dataSet_ == this) old->dataSet_ = nullptr;
        if (old->Tag() == OwnedUpdateObjectTag)
            core::TComponent::Free(old);
        else
            RemoveFreeNotification(old);
    }

    if (value != nullptr) {
        // Because of the check above, an object still linked to another dataset here never carries
        // OwnedUpdateObjectTag, so that dataset's SetUpdateObject(nullptr) only unlinks it and
        // never frees it.
        if (value->dataSet_ != nullptr && value->dataSet_ != this) value->dataSet_->SetUpdateObject(nullptr);
        value->dataSet_ = this;
        FreeNotification(value);
    }
    updateObject_ = value;
}

void TMSDataSet::SetCachedUpdates(bool value) {
    if (value == cachedUpdates_) return;
    // The lock type changes first: if SetLockType refuses (for example while open), cachedUpdates_
    // keeps its old value.
    SetLockType(value ? ltBatchOptimistic : ltOptimistic);
    cachedUpdates_ = value;
}

void TMSDataSet::SetDataUpdate(const TMSDataUpdate& value) {
    // Each list setter copies the given list, so this dataset never shares value's lists.
    dataUpdate_->SetActive(value.Active());
    dataUpdate_->SetTableName(value.TableName());
    dataUpdate_->SetKeyFields(value.KeyFields());
    dataUpdate_->SetExcludeFields(value.ExcludeFields());
    dataUpdate_->SetInsertSQL(value.InsertSQL());
    dataUpdate_->SetModifySQL(value.ModifySQL());
    dataUpdate_->SetDeleteSQL(value.DeleteSQL());
}

void TMSDataSet::ClearDataUpdate() {
    // Active and TableName are kept; only the five lists are emptied.
    dataUpdate_->KeyFields().Clear();
    dataUpdate_->ExcludeFields().Clear();
    dataUpdate_->InsertSQL().Clear();
    dataUpdate_->ModifySQL().Clear();
    dataUpdate_->DeleteSQL().Clear();
}

void TMSDataSet::Notification(core::TComponent* component, core::TOperation operation) {
    TMSODataSet::Notification(component, operation);
    if (operation != core::opRemove) return;
    // The parent handles removal first; afterwards only dangling pointers are cleared, with no
    // back-link cleanup.
    if (component == updateObject_) updateObject_ = nullptr;
    // A dataset whose database is gone must not reach it any more.
    if (component == database_) database_ = nullptr;
}

// ---- TMSQuery ------------------------------------------------------------------------------

TMSQuery::TMSQuery(core::TComponent* owner) : TMSDataSet(owner), sql_(std::make_unique<core::TStringList>()) {
    // Unlike the base constructor, this runs in the designer too.
    if (auto* database = dynamic_cast<TMSDatabase*>(owner)) SetDatabaseName(database->DatabaseName());
    // Hooked after the list is built, so creating it does not close the query.
    sql_->OnChange = [this](core::TObject* sender) { SQLChanged(sender); };
    Command()->SetCommandTextName("SQL");
    requestLive_ = true;
}

TMSQuery::~TMSQuery() {
    // The list must not call back into a half-destroyed dataset.
    sql_->OnChange = nullptr;
}

// While the component is loading from the form, the query is not closed; the text still becomes
// the command text.
void TMSQuery::SQLChanged(core::TObject* /*sender*/) {
    if (!ComponentState().Contains(core::csLoading)) Close();
    ChangeCommandText(core::AnsiToWide(sql_->Text()));
}

void TMSQuery::SetSQL(const core::TStrings& value) {
    // Assign fires OnChange, so SQLChanged has already closed the query and set the command text
    // before Params is rebuilt below.
    sql_->Assign(value);

    // Parameter names are the blank-separated tokens that start with ':'.
    std::string text = value.Text();
    // Blanks become line ends so that SetText splits at both. For example, "where a = :id and b =
    // :nm" yields items "id" and "nm", but "a=:id" is one token and is skipped.
    for (char& c : text)
        if (c == ' ') c = '\n';
    core::TStringList tokens;
    tokens.SetText(text);
    Params()->Clear();
    for (int i = 0; i < tokens.Count(); ++i) {
        const std::string token = core::Trim(tokens.Get(i));
        if (token.empty() || token.front() != ':') continue;
        Params()->NewParam()->SetName(core::AnsiToWide(std::string_view(token).substr(1)));
    }

    // In the designer, DataUpdate survives a change of SQL.
    if (!ComponentState().Contains(core::csDesigning)) ClearDataUpdate();
}

int TMSQuery::ExecSQL() {
    // Master fields are linked before execution so that the parameters they feed carry current
    // values.
    DeriveMasterFields();
    int affected = 0;
    // The command reports the affected row count through its out parameter; no parameter array is
    // passed.
    Command()->Execute(affected, core::EmptyParam());
    rowsAffected_ = affected;
    return rowsAffected_;
}

}  // namespace db

#include "platform/core/TypInfo.h"

namespace db {

namespace {

// Registration runs during static initialisation; the bool only forces that to happen.
const bool updateRegistered = core::RegisterClass<TMSDataUpdate>("TMSDataUpdate", "", [](auto& c) {
    c.Property("Active", &TMSDataUpdate::Active, &TMSDataUpdate::SetActive).Default(false);
    c.Property("TableName", &TMSDataUpdate::TableName, &TMSDataUpdate::SetTableName);
    c.Property("KeyFields", &TMSDataUpdate::KeyFields);
    c.Property("ExcludeFields", &TMSDataUpdate::ExcludeFields);
    c.Property("InsertSQL", &TMSDataUpdate::InsertSQL);
    c.Property("ModifySQL", &TMSDataUpdate::ModifySQL);
    c.Property("DeleteSQL", &TMSDataUpdate::DeleteSQL);
});

// Bound to its database by name; the reference follows from it.
const bool dataSetRegistered = core::RegisterClass<TMSDataSet>("TMSDataSet", "TMSODataSet", [](auto& c) {
    // The default matches what the constructor sets, so a dataset left as constructed writes no
    // value.
    c.Property("CachedUpdates", &TMSDataSet::CachedUpdates, &TMSDataSet::SetCachedUpdates).Default(true);
    c.Property("Comment", &TMSDataSet::Comment, &TMSDataSet::SetComment);
    c.Property("DatabaseName", &TMSDataSet::DatabaseName, &TMSDataSet::SetDatabaseName);
    c.Property("DataUpdate", &TMSDataSet::DataUpdate);
    c.Property("Description", &TMSDataSet::Description, &TMSDataSet::SetDescription);
    c.Property("UpdateObject", &TMSDataSet::UpdateObject, &TMSDataSet::SetUpdateObject);
});

// Params only when there is one: the SQL text gives the rest.
const bool queryRegistered = core::RegisterClass<TMSQuery>("TMSQuery", "TMSDataSet", [](auto& c) {
    c.Property("SQL", &TMSQuery::SQL);
    // Params is written only when there are items; otherwise they come back from the SQL text when
    // it is loaded.
    c.Property("Params", [](TMSQuery& query) { return query.Params(); }).Stored([](TMSQuery& query) {
        return query.Params()->Count() > 0;
    });
    c.Property("RequestLive", &TMSQuery::RequestLive, &TMSQuery::SetRequestLive).Default(true);
});

const bool updateSQLRegistered = core::RegisterClass<TMSUpdateSQL>("TMSUpdateSQL", "TComponent", [](auto& c) {
    c.Property("DeleteSQL", &TMSUpdateSQL::DeleteSQL);
    c.Property("InsertSQL", &TMSUpdateSQL::InsertSQL);
    c.Property("ModifySQL", &TMSUpdateSQL::ModifySQL);
});

}  // namespace

}  // namespace db
