// The query components: TMSDataSet, a dataset that finds its connection
// through a database name and carries an update description; TMSQuery, a
// TMSDataSet driven by an SQL text with parameters; TMSUpdateSQL, a holder
// of modify/insert/delete statements attached to one dataset; and
// TMSDataUpdate, the persistent update description stored with the form.
//
//   MSQuery.cpp       TMSDataSet and TMSQuery
//   MSUpdateSQL.cpp   TMSUpdateSQL and TMSDataUpdate
//   MSQueryUpdates.cpp  cached updates: the change log, ApplyUpdates, CancelUpdates
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/MSODataSet.h"
#include "platform/core/StringList.h"
#include "platform/data/DatabaseError.h"

namespace db {

class TMSDatabase;
class TMSQuery;
class TMSUpdateSQL;

//! Which statement of an update description applies to a row.
enum TUpdateKind { ukModify, ukInsert, ukDelete };
//! What the dataset does after an update error handler ran.
enum TUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };
using TUpdateErrorEvent = std::function<void(data::TDataSet* dataSet, data::EDatabaseError& error,
                                             TUpdateKind updateKind, TUpdateAction& updateAction)>;

//! An update object whose Tag is this value belongs to the dataset it is
//! attached to: the dataset frees it when it lets go of it.
inline constexpr std::intptr_t OwnedUpdateObjectTag = 1122334455;

//! The update description of a dataset, stored with the form. It has no
//! behaviour of its own; every list setter copies the given list.
class TMSDataUpdate : public core::TPersistent {
public:
    TMSDataUpdate();
    ~TMSDataUpdate() override;

    bool Active() const { return active_; }
    void SetActive(bool value) { active_ = value; }
    const std::string& TableName() const { return tableName_; }
    void SetTableName(const std::string& value) { tableName_ = value; }

    core::TStrings& KeyFields() const { return *keyFields_; }
    void SetKeyFields(const core::TStrings& value) { keyFields_->Assign(value); }
    core::TStrings& ExcludeFields() const { return *excludeFields_; }
    void SetExcludeFields(const core::TStrings& value) { excludeFields_->Assign(value); }
    core::TStrings& InsertSQL() const { return *insertSQL_; }
    void SetInsertSQL(const core::TStrings& value) { insertSQL_->Assign(value); }
    core::TStrings& ModifySQL() const { return *modifySQL_; }
    void SetModifySQL(const core::TStrings& value) { modifySQL_->Assign(value); }
    core::TStrings& DeleteSQL() const { return *deleteSQL_; }
    void SetDeleteSQL(const core::TStrings& value) { deleteSQL_->Assign(value); }

private:
    bool active_ = false;
    std::string tableName_;
    std::unique_ptr<core::TStringList> keyFields_;
    std::unique_ptr<core::TStringList> excludeFields_;
    std::unique_ptr<core::TStringList> insertSQL_;
    std::unique_ptr<core::TStringList> modifySQL_;
    std::unique_ptr<core::TStringList> deleteSQL_;
};

//! A dataset bound to a TMSDatabase by name. Defaults: cached updates with
//! batch-optimistic locking.
class TMSDataSet : public TMSODataSet {
public:
    //! When the owner is a TMSDatabase (outside the designer) the dataset
    //! takes its DatabaseName.
    explicit TMSDataSet(core::TComponent* owner);
    //! Frees an owned update object (OwnedUpdateObjectTag) unless the owner
    //! is being destroyed as well, then the update description.
    ~TMSDataSet() override;

    const std::string& DatabaseName() const { return databaseName_; }
    //! Stores the name and moves the dataset to the database of that name
    //! (FindDatabase, letter case ignored); an unknown name is no error and
    //! leaves the dataset without connection.
    void SetDatabaseName(const std::string& value);
    //! The database found for DatabaseName; nullptr when none (also once it
    //! has been destroyed).
    TMSDatabase* Database() const { return database_; }

    TMSUpdateSQL* UpdateObject() const { return updateObject_; }
    //! Attaches `value` to this dataset, taking it from the dataset it served
    //! before; the previous update object is detached (and freed when it
    //! carries OwnedUpdateObjectTag). Moving an owned update object to
    //! another dataset is refused, since its first dataset would free it.
    void SetUpdateObject(TMSUpdateSQL* value);

    //! Whether changes are cached: true switches the lock type to batch-
    //! optimistic, false to optimistic; refused while open.
    bool CachedUpdates() const { return cachedUpdates_; }
    void SetCachedUpdates(bool value);

    TMSDataUpdate& DataUpdate() const { return *dataUpdate_; }
    //! Copies value's lists and settings into DataUpdate.
    void SetDataUpdate(const TMSDataUpdate& value);
    //! Empties the five lists of DataUpdate.
    void ClearDataUpdate();

    //! Free text stored with the form; no behaviour.
    const std::string& Comment() const { return comment_; }
    void SetComment(const std::string& value) { comment_ = value; }
    const std::string& Description() const { return description_; }
    void SetDescription(const std::string& value) { description_ = value; }

    // --- cached updates -------------------------------------------------------------------
    //! Writes the cached changes to the data source. With an update object
    //! (UpdateObject, or an Active DataUpdate) each changed row runs that
    //! object's statement of its kind through a command with parameters
    //! (":name" the row's value, ":OLD_name" its value before the change),
    //! all in one transaction; otherwise the Recordset writes its batch
    //! (UpdateBatch). A row that fails goes to OnUpdateError: uaFail raises
    //! the error, uaAbort ends silently (EAbort), uaSkip leaves the row
    //! pending and goes on, uaRetry runs it again, uaApplied takes it as
    //! written by the handler. After a failure or an abort the transaction
    //! is rolled back and every row is still pending. The Recordset writes
    //! its batch as a whole: there uaSkip and uaApplied end the apply with
    //! the rows it did not take still pending, and the kind reported is
    //! that of the row it marked as failed (else of the first pending row).
    //! After statements wrote every row the rows are read again from the
    //! data source. An edit in progress is posted first.
    void ApplyUpdates();
    //! Discards the cached changes: the rows show the data source's values
    //! again (the Recordset's CancelBatch).
    void CancelUpdates();
    //! Whether changes are cached and not yet applied. Closing the query
    //! drops them.
    bool UpdatesPending() const { return pendingCount_ > 0; }

    //! Raised for each row that fails while applying cached updates; the
    //! handler picks the action (default uaFail).
    TUpdateErrorEvent OnUpdateError;

    void Notification(core::TComponent* component, core::TOperation operation) override;
    //! Notes whether the owner is being destroyed too (the owner lets go of
    //! its components before deleting them, so the destructor cannot ask).
    void Destroying() override;

protected:
    void RowEditing() override;
    void RowPosted(bool inserted) override;
    void RowDeleting() override;
    void InternalClose() override;

private:
    friend class TMSUpdateSQL;

    //! One cached change: the row (its bookmark), the kind of statement it
    //! needs and, for the update object's statements, the values of every
    //! field before the change (modify, delete) and after it (insert, modify).
    struct CachedRow {
        TUpdateKind kind = ukModify;
        core::Variant bookmark;
        std::vector<core::Variant> oldValues;
        std::vector<core::Variant> newValues;
        bool pending = true;
    };
    //! Whether this dataset caches changes: the Recordset keeps them pending.
    bool Caching() const;
    //! Whether ApplyUpdates runs an update object's statements.
    bool UsesUpdateStatements() const;
    //! The value of every data field in the Recordset's current row (or
    //! its values before any pending change).
    std::vector<core::Variant> RowValues(bool original) const;
    CachedRow* FindCached(const core::Variant& bookmark);
    void ForgetCache();
    void ApplyThroughRecordset();
    void ApplyThroughStatements();
    //! The handler's answer for a row that failed (uaFail without one).
    TUpdateAction AskUpdateError(data::EDatabaseError& error, TUpdateKind kind);
    //! After statements of an update object wrote rows: the Recordset drops
    //! its own pending copies and reads the data source's rows again.
    void ReloadAfterApply();

    //! A deque: a long run of posts appends without moving the rows kept.
    std::deque<CachedRow> cache_;
    std::unordered_map<double, std::size_t> cacheIndex_;  //!< bookmark -> position in cache_
    int pendingCount_ = 0;
    //! The values of the row being edited as they were before the edit.
    std::vector<core::Variant> editOldValues_;
    //! Some cached rows were written by statements while others stayed
    //! pending: the Recordset's batch no longer matches the data source.
    bool batchStale_ = false;

    std::string databaseName_;
    TMSDatabase* database_ = nullptr;
    TMSUpdateSQL* updateObject_ = nullptr;
    std::unique_ptr<TMSDataUpdate> dataUpdate_;
    std::string comment_;
    std::string description_;
    bool cachedUpdates_ = false;
    bool destroyedWithOwner_ = false;
};

//! A dataset driven by an SQL text. Its SQL list feeds the command text;
//! errors about an empty text name the property "SQL".
class TMSQuery : public TMSDataSet {
public:
    explicit TMSQuery(core::TComponent* owner);
    ~TMSQuery() override;

    //! The statement text. Every change of its text closes the query and
    //! becomes the command text (parameters then come from the command's
    //! own parsing).
    core::TStrings* SQL() const { return sql_.get(); }
    //! Copies `value` into SQL, then rebuilds Params from the ":name"
    //! tokens of its text (split at blanks and line ends, trimmed, in order,
    //! duplicates kept) and, outside the designer, clears DataUpdate.
    void SetSQL(const core::TStrings& value);

    //! Links the parameters named like master fields, executes the command
    //! with its parameters and returns (and keeps) the number of rows
    //! affected. Does not open the query.
    int ExecSQL();
    //! The result of the last ExecSQL.
    int RowsAffected() const { return rowsAffected_; }

    //! Stored; no behaviour.
    bool RequestLive() const { return requestLive_; }
    void SetRequestLive(bool value) { requestLive_ = value; }

private:
    void SQLChanged(core::TObject* sender);

    std::unique_ptr<core::TStringList> sql_;
    int rowsAffected_ = 0;
    bool requestLive_ = true;
};

//! Modify, insert and delete statements for one TMSDataSet. Each list may
//! feed a query of its kind; a change of the list re-sets that query's SQL
//! and clears its parameters.
class TMSUpdateSQL : public core::TComponent {
public:
    explicit TMSUpdateSQL(core::TComponent* owner);
    //! Unless the owner is being destroyed too, the dataset it serves lets go
    //! of it; then the three lists are freed.
    ~TMSUpdateSQL() override;
    //! Notes whether the owner is being destroyed too.
    void Destroying() override;

    //! The list of `kind`: ModifySQL (ukModify = 0), InsertSQL (ukInsert = 1),
    //! DeleteSQL (ukDelete = 2).
    core::TStrings& SQL(TUpdateKind kind) const;
    //! Copies `value` into the list of `kind`.
    void SetSQL(TUpdateKind kind, const core::TStrings& value);
    core::TStrings& ModifySQL() const { return SQL(ukModify); }
    core::TStrings& InsertSQL() const { return SQL(ukInsert); }
    core::TStrings& DeleteSQL() const { return SQL(ukDelete); }

    //! The dataset this object serves (set through its UpdateObject).
    TMSDataSet* DataSet() const { return dataSet_; }

    //! The query that runs the statements of `kind`, created on first use
    //! (owned by this object, bound to the dataset's database) with the
    //! list's text.
    TMSQuery* Query(TUpdateKind kind);

    void Notification(core::TComponent* component, core::TOperation operation) override;

private:
    friend class TMSDataSet;

    void ListChanged(core::TObject* sender);

    std::array<std::unique_ptr<core::TStringList>, 3> sql_;
    std::array<TMSQuery*, 3> queries_{};  //!< owned through the component tree
    TMSDataSet* dataSet_ = nullptr;
    bool destroyedWithOwner_ = false;
};

}  // namespace db
