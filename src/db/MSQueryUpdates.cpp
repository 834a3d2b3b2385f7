// TMSDataSet: cached updates. With batch-optimistic locking a posted row
// stays pending in the Recordset; the dataset keeps a log of those rows
// (in the order they were first changed) so that ApplyUpdates can write
// them through an update object's statements, or hand them to the
// Recordset's own batch update, and so that UpdatesPending can answer.
#include <algorithm>
#include <cctype>
#include <map>

#include "db/DbMessages.h"
#include "db/MSConnection.h"
#include "db/MSQuery.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/core/Strings.h"

namespace db {

namespace {

//! A row's status bits that say its last write failed.
constexpr int kRowErrorBits = ado::adRecConcurrencyViolation | ado::adRecIntegrityViolation |
    ado::adRecSchemaViolation | ado::adRecCantRelease | ado::adRecPermissionDenied | ado::adRecInvalid |
    ado::adRecMaxChangesExceeded | ado::adRecOutOfMemory | ado::adRecCanceled;

double BookmarkKey(const core::Variant& bookmark) { return bookmark.AsDouble(); }

bool StartsWithOld(const std::string& name) {
    if (name.size() < 4) return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "OLD"[i]) return false;
    return name[3] == '_';
}

//! An identifier in double quotes, with embedded quotes doubled; a dotted
//! name (schema.table) is quoted part by part. Names then never change the
//! statement's shape, whatever they hold.
std::string QuoteName(const std::string& name) {
    std::string quoted;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = name.find('.', start);
        const std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        quoted += '"';
        for (char c : part) {
            if (c == '"') quoted += '"';
            quoted += c;
        }
        quoted += '"';
        if (dot == std::string::npos) break;
        quoted += '.';
        start = dot + 1;
    }
    return quoted;
}

//! The names a list holds, one per line or separated by ';'.
std::vector<std::string> NameList(const core::TStrings& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) {
        const std::string line = list.Get(i);
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = line.find(';', start);
            const std::string name =
                core::Trim(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (!name.empty()) names.push_back(name);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return names;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return core::CompareText(n, name) == 0; });
}

//! Where one parameter of a statement takes its value from.
struct Binding {
    data::TField* field = nullptr;
    bool old = false;
};

//! One statement text, prepared once per apply, run for every row that
//! needs it with the row's values in its parameters.
struct UpdateStatement {
    std::unique_ptr<TMSCommand> command;
    std::vector<Binding> bindings;
};

//! The transaction an apply runs in: its own, unless the connection is in
//! one already (the caller's, which the caller ends).
class ApplyTransaction {
public:
    ApplyTransaction(TMSConnection* component, std::shared_ptr<ado::Connection> connection)
        : component_(component != nullptr && component->AdoConnection() == connection ? component : nullptr),
          connection_(std::move(connection)) {
        if (connection_->TransactionLevel() > 0) return;
        if (component_ != nullptr)
            component_->BeginTrans();
        else
            connection_->BeginTrans();
        own_ = true;
    }
    ~ApplyTransaction() {
        if (!own_) return;
        try {
            if (component_ != nullptr)
                component_->RollbackTrans();
            else
                connection_->RollbackTrans();
        } catch (const std::exception&) {
            // A connection that dropped has rolled back on its own.
        }
    }
    ApplyTransaction(const ApplyTransaction&) = delete;
    ApplyTransaction& operator=(const ApplyTransaction&) = delete;

    //! A savepoint before each row, so that a row that fails is taken back
    //! alone and the rows before it stay (PostgreSQL refuses every
    //! statement after a failed one until the transaction or a savepoint
    //! is rolled back). SQL Server names them its own way.
    void Mark() { Run(SqlServer() ? "save transaction tarvo_row" : "savepoint tarvo_row"); }
    void Release() {
        if (!SqlServer()) Run("release savepoint tarvo_row");
    }
    void Undo() { Run(SqlServer() ? "rollback transaction tarvo_row" : "rollback to savepoint tarvo_row"); }

    void Commit() {
        if (!own_) return;
        own_ = false;
        if (component_ != nullptr)
            component_->CommitTrans();
        else
            connection_->CommitTrans();
    }

private:
    bool SqlServer() const { return connection_->Provider().rfind(u"SQLOLEDB", 0) == 0; }
    void Run(const char* sql) {
        auto command = std::make_shared<ado::Command>();
        command->SetActiveConnection(connection_);
        command->SetCommandText(core::AnsiToWide(sql));
        command->Execute();
    }

    TMSConnection* component_;
    std::shared_ptr<ado::Connection> connection_;
    bool own_ = false;
};

}  // namespace

// ---- following the rows that change -----------------------------------------------------

bool TMSDataSet::Caching() const {
    const auto& rs = Recordset();
    return rs && (rs->State() & ado::adStateOpen) != 0 && rs->LockType() == ado::adLockBatchOptimistic;
}

bool TMSDataSet::UsesUpdateStatements() const { return updateObject_ != nullptr || dataUpdate_->Active(); }

std::vector<core::Variant> TMSDataSet::RowValues(bool original) const {
    const data::TFields& fields = Fields();
    std::vector<core::Variant> values(static_cast<std::size_t>(fields.Count()));
    for (int i = 0; i < fields.Count(); ++i) {
        const data::TField* field = fields.Fields(i);
        if (field->FieldNo() <= 0) continue;
        const auto& adoField = AdoFieldOf(field);
        values[static_cast<std::size_t>(i)] = original ? adoField->OriginalValue() : adoField->Value();
    }
    return values;
}

TMSDataSet::CachedRow* TMSDataSet::FindCached(const core::Variant& bookmark) {
    const auto found = cacheIndex_.find(BookmarkKey(bookmark));
    if (found == cacheIndex_.end()) return nullptr;
    CachedRow& row = cache_[found->second];
    return row.pending ? &row : nullptr;
}

void TMSDataSet::RowEditing() {
    editOldValues_.clear();
    if (!Caching() || !UsesUpdateStatements()) return;
    if (FindCached(Recordset()->Bookmark()) == nullptr) editOldValues_ = RowValues(false);
}

void TMSDataSet::RowPosted(bool inserted) {
    if (!Caching()) return;
    ado::Recordset& rs = *Recordset();
    // A post that changed nothing sent nothing.
    if ((rs.Status() & (ado::adRecNew | ado::adRecModified)) == 0) return;
    const core::Variant bookmark = rs.Bookmark();
    const bool values = UsesUpdateStatements();
    if (CachedRow* row = inserted ? nullptr : FindCached(bookmark)) {
        if (values) row->newValues = RowValues(false);
        return;
    }
    CachedRow row;
    row.kind = inserted ? ukInsert : ukModify;
    row.bookmark = bookmark;
    if (values) {
        row.newValues = RowValues(false);
        if (!inserted) row.oldValues = editOldValues_.empty() ? RowValues(true) : std::move(editOldValues_);
    }
    cacheIndex_[BookmarkKey(bookmark)] = cache_.size();
    cache_.push_back(std::move(row));
    ++pendingCount_;
    editOldValues_.clear();
}

void TMSDataSet::RowDeleting() {
    if (!Caching()) return;
    const core::Variant bookmark = Recordset()->Bookmark();
    if (CachedRow* row = FindCached(bookmark)) {
        if (row->kind == ukInsert) {
            // A row that never reached the data source needs no statement.
            row->pending = false;
            --pendingCount_;
        } else {
            row->kind = ukDelete;
            row->newValues.clear();
            if (row->oldValues.empty()) row->oldValues = RowValues(true);
        }
        return;
    }
    // A deleted row cannot be read later: its values are taken now.
    CachedRow row;
    row.kind = ukDelete;
    row.bookmark = bookmark;
    row.oldValues = RowValues(true);
    cacheIndex_[BookmarkKey(bookmark)] = cache_.size();
    cache_.push_back(std::move(row));
    ++pendingCount_;
}

void TMSDataSet::ForgetCache() {
    cache_.clear();
    cacheIndex_.clear();
    pendingCount_ = 0;
    editOldValues_.clear();
}

void TMSDataSet::InternalClose() {
    ForgetCache();
    batchStale_ = false;
    TMSODataSet::InternalClose();
}

// ---- applying and cancelling --------------------------------------------------------------

TUpdateAction TMSDataSet::AskUpdateError(data::EDatabaseError& error, TUpdateKind kind) {
    TUpdateAction action = uaFail;
    if (OnUpdateError) OnUpdateError(this, error, kind, action);
    return action;
}

void TMSDataSet::ApplyUpdates() {
    CheckActive();
    CheckBrowseMode();
    if (!UpdatesPending()) return;
    if (UsesUpdateStatements())
        ApplyThroughStatements();
    else
        ApplyThroughRecordset();
}

void TMSDataSet::ApplyThroughRecordset() {
    ado::Recordset& rs = *Recordset();
    UpdateCursorPos();
    const auto settle = [this] {
        // The rows the batch wrote are no longer pending; a deleted row
        // cannot be visited, so it counts as pending until a batch succeeds.
        ado::Recordset& recordset = *Recordset();
        for (CachedRow& row : cache_) {
            if (!row.pending || row.kind == ukDelete) continue;
            try {
                recordset.SetBookmark(row.bookmark);
                if ((recordset.Status() & (ado::adRecNew | ado::adRecModified | kRowErrorBits)) == 0) {
                    row.pending = false;
                    --pendingCount_;
                }
            } catch (const core::EOleException&) {}
        }
        CursorPosChanged();
        try {
            UpdateCursorPos();
            Resync({});
        } catch (const core::Exception&) {
            First();
        }
    };
    for (;;) {
        try {
            rs.UpdateBatch(ado::adAffectAll);
        } catch (const core::EOleException& e) {
            // The kind of the first row the batch reports as failed.
            TUpdateKind kind = ukModify;
            bool found = false;
            for (const CachedRow& row : cache_) {
                if (!row.pending) continue;
                if (!found) kind = row.kind;
                found = true;
                if (row.kind == ukDelete) continue;
                try {
                    rs.SetBookmark(row.bookmark);
                    if ((rs.Status() & kRowErrorBits) != 0) {
                        kind = row.kind;
                        break;
                    }
                } catch (const core::EOleException&) {}
            }
            settle();
            EMSDatabaseError error(e);
            switch (AskUpdateError(error, kind)) {
            case uaRetry:
                continue;
            case uaAbort:
                throw core::EAbort("Operation aborted");
            case uaSkip:
            case uaApplied:
                // The batch is written by the Recordset as a whole: the
                // rows it did not take stay pending.
                return;
            case uaFail:
            default:
                throw error;
            }
        }
        ForgetCache();
        settle();
        return;
    }
}

void TMSDataSet::ApplyThroughStatements() {
    const std::shared_ptr<ado::Connection> connection = Recordset()->ActiveConnection();
    if (!connection) RaiseDbError(DbMessage::NoConnectionForUpdates, this);

    // Rows changed before an update object was attached have no values
    // kept: they are read from the Recordset now.
    const core::Variant here = [this] {
        try {
            return Recordset()->Bookmark();
        } catch (const core::EOleException&) {
            return core::Variant();
        }
    }();
    for (CachedRow& row : cache_) {
        if (!row.pending || row.kind == ukDelete || !row.newValues.empty()) continue;
        Recordset()->SetBookmark(row.bookmark);
        row.newValues = RowValues(false);
        if (row.kind == ukModify) row.oldValues = RowValues(true);
    }
    if (!here.IsEmpty()) Recordset()->SetBookmark(here);

    std::map<std::string, UpdateStatement> statements;
    // The prepared statement of a text, made on first use.
    const auto statementFor = [&](const std::string& text, std::vector<Binding> bindings) -> UpdateStatement& {
        auto found = statements.find(text);
        if (found != statements.end()) return found->second;
        UpdateStatement statement;
        statement.command = std::make_unique<TMSCommand>(nullptr);
        statement.command->SetErrorComponent(this);
        statement.command->AdoCommand()->SetActiveConnection(connection);
        statement.command->SetCommandText(core::AnsiToWide(text));
        // Without a connection component the command leaves its items to
        // the caller: one per marker, in order.
        TMSParams& params = *statement.command->Parameters();
        params.ExtractParams(text, true);
        if (bindings.empty()) {
            for (int i = 0; i < params.Count(); ++i) {
                const std::string name = core::WideToAnsi(params.Items(i)->Name());
                Binding binding;
                binding.old = StartsWithOld(name);
                binding.field = FindField(binding.old ? name.substr(4) : name);
                if (binding.field == nullptr || binding.field->FieldNo() <= 0)
                    RaiseDbError(DbMessage::UpdateParamWithoutField, {name}, this);
                bindings.push_back(binding);
            }
        }
        for (std::size_t i = 0; i < bindings.size(); ++i)
            params.Items(static_cast<int>(i))->SetDataType(bindings[i].field->DataType());
        statement.bindings = std::move(bindings);
        return statements.emplace(text, std::move(statement)).first->second;
    };

    const std::vector<std::string> keys = NameList(dataUpdate_->KeyFields());
    const std::vector<std::string> excluded = NameList(dataUpdate_->ExcludeFields());

    // The statement a row needs: the update object's text of its kind, the
    // description's own text, else one made from the description.
    const auto prepare = [&](const CachedRow& row) -> UpdateStatement* {
        if (updateObject_ != nullptr) {
            const std::string text = updateObject_->SQL(row.kind).Text();
            if (core::Trim(text).empty())
                RaiseDbError(DbMessage::NoUpdateStatement,
                             {row.kind == ukModify       ? "ModifySQL"
                                  : row.kind == ukInsert ? "InsertSQL"
                                                         : "DeleteSQL"},
                             this);
            return &statementFor(text, {});
        }
        const core::TStrings& own = row.kind == ukModify ? dataUpdate_->ModifySQL()
            : row.kind == ukInsert                       ? dataUpdate_->InsertSQL()
                                                         : dataUpdate_->DeleteSQL();
        if (!core::Trim(own.Text()).empty()) return &statementFor(own.Text(), {});
        if (core::Trim(dataUpdate_->TableName()).empty()) RaiseDbError(DbMessage::NoUpdateTable, this);

        std::vector<Binding> bindings;
        const auto marker = [&](data::TField* field, bool old) {
            bindings.push_back({field, old});
            return ":p" + std::to_string(bindings.size() - 1);
        };
        const auto where = [&] {
            if (keys.empty()) RaiseDbError(DbMessage::NoUpdateKeys, this);
            std::string text;
            for (const std::string& key : keys) {
                data::TField* field = FieldByName(key);
                text += text.empty() ? " where " : " and ";
                if (row.oldValues.at(static_cast<std::size_t>(field->Index())).IsNull())
                    text += QuoteName(field->FieldName()) + " is null";
                else
                    text += QuoteName(field->FieldName()) + " = " + marker(field, true);
            }
            return text;
        };
        const std::string table = QuoteName(core::Trim(dataUpdate_->TableName()));
        std::string text;
        const data::TFields& fields = Fields();
        if (row.kind == ukInsert) {
            std::string columns, values;
            for (int i = 0; i < fields.Count(); ++i) {
                data::TField* field = fields.Fields(i);
                if (field->FieldNo() <= 0 || Contains(excluded, field->FieldName())) continue;
                if (row.newValues.at(static_cast<std::size_t>(i)).IsNull()) continue;
                columns += (columns.empty() ? "" : ", ") + QuoteName(field->FieldName());
                values += (values.empty() ? "" : ", ") + marker(field, false);
            }
            text = columns.empty() ? "insert into " + table + " default values"
                                   : "insert into " + table + " (" + columns + ") values (" + values + ")";
        } else if (row.kind == ukModify) {
            std::string assignments;
            for (int i = 0; i < fields.Count(); ++i) {
                data::TField* field = fields.Fields(i);
                if (field->FieldNo() <= 0 || field->ReadOnly() || Contains(excluded, field->FieldName())) continue;
                const auto index = static_cast<std::size_t>(i);
                if (row.newValues.at(index) == row.oldValues.at(index)) continue;
                assignments +=
                    (assignments.empty() ? "" : ", ") + QuoteName(field->FieldName()) + " = " + marker(field, false);
            }
            // Nothing the description writes has changed.
            if (assignments.empty()) return nullptr;
            text = "update " + table + " set " + assignments + where();
        } else {
            text = "delete from " + table + where();
        }
        return &statementFor(text, std::move(bindings));
    };

    const auto run = [&](const CachedRow& row) {
        UpdateStatement* statement = prepare(row);
        if (statement == nullptr) return;
        TMSParams& params = *statement->command->Parameters();
        for (std::size_t i = 0; i < statement->bindings.size(); ++i) {
            const Binding& binding = statement->bindings[i];
            const auto index = static_cast<std::size_t>(binding.field->Index());
            params.Items(static_cast<int>(i))
                ->SetValue(binding.old ? row.oldValues.at(index) : row.newValues.at(index));
        }
        int affected = 0;
        statement->command->Execute(affected, core::EmptyParam());
        // A statement that found no row did not write the change.
        if (affected == 0) throw EMSDatabaseError(MessageText(DbMessage::RowToUpdateGone));
    };

    std::vector<CachedRow*> applied;
    {
        ApplyTransaction transaction(Connection(), connection);
        for (CachedRow& row : cache_) {
            if (!row.pending) continue;
            for (;;) {
                transaction.Mark();
                try {
                    run(row);
                    transaction.Release();
                    applied.push_back(&row);
                    break;
                } catch (const core::EAbort&) {
                    throw;
                } catch (const std::exception& e) {
                    EMSDatabaseError error = EMSDatabaseError::From(e);
                    // When even the savepoint cannot be rolled back (the
                    // connection is gone) no answer can save the apply.
                    try {
                        transaction.Undo();
                    } catch (const core::Exception&) {
                        throw error;
                    }
                    const TUpdateAction action = AskUpdateError(error, row.kind);
                    if (action == uaRetry) continue;
                    if (action == uaSkip) break;
                    if (action == uaApplied) {
                        applied.push_back(&row);
                        break;
                    }
                    if (action == uaAbort) throw core::EAbort("Operation aborted");
                    throw error;
                }
            }
        }
        transaction.Commit();
    }
    for (CachedRow* row : applied) {
        row->pending = false;
        --pendingCount_;
    }
    if (applied.empty()) return;
    if (pendingCount_ == 0)
        ReloadAfterApply();
    else
        batchStale_ = true;
}

void TMSDataSet::ReloadAfterApply() {
    const int recNo = RecNo();
    ForgetCache();
    Recordset()->CancelBatch(ado::adAffectAll);
    batchStale_ = false;
    RequeryRecordset();
    if (recNo > 1) MoveBy(recNo - 1);
}

void TMSDataSet::CancelUpdates() {
    CheckActive();
    if (State() == data::dsEdit || State() == data::dsInsert) Cancel();
    // Without caching every post was written at once: nothing to drop.
    if (!Caching()) {
        ForgetCache();
        return;
    }
    Recordset()->CancelBatch(ado::adAffectAll);
    ForgetCache();
    if (batchStale_) {
        // Rows written by statements came back with their old values: the
        // data source has the truth.
        batchStale_ = false;
        RequeryRecordset();
        return;
    }
    CursorPosChanged();
    Resync({});
}

}  // namespace db
