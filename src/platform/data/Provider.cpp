/*
 * Copies a dataset's data fields and rows into a change log, lets callers record edits, deletes
 * and inserts against it, and writes those changes back through the dataset's PS operations.
 * GetRecords fills the log's field list and rows. Modify, Delete and Insert add Change entries
 * that refer to those rows by index. ApplyUpdates builds a statement with Statement for each
 * unapplied change and executes it inside one transaction. A change is marked applied only after a
 * committed run, so a failed or rolled-back change is retried by the next ApplyUpdates.
 */
#include "platform/data/Provider.h"

#include <memory>

#include "platform/core/ScopeGuard.h"
#include "platform/core/Strings.h"
#include "platform/data/DataMessages.h"
#include "platform/data/Fields.h"
#include "platform/data/Params.h"

namespace data {

// ---- the change log -----------------------------------------------------------------------

int TChangeLog::FieldIndex(std::string_view name) const {
    // Linear search that ignores case; the first matching field wins.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (core::SameText(fields_[i].name, name)) return static_cast<int>(i);
    return -1;
}

const core::Variant& TChangeLog::Value(int row, std::string_view field) const {
    const int index = FieldIndex(field);
    if (index < 0) DatabaseError(DataMessage::FieldNotFound, {field});
    // A bad row index throws std::out_of_range from at(), not a database error.
    return rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(index));
}

TChangeLog::Change& TChangeLog::ChangeOf(int row) {
    if (row < 0 || row >= RecordCount()) DatabaseError(DataMessage::RecordNotFound);
    // Reuses the row's pending change, so several Modify calls merge into one statement. Inserts
    // carry row -1 and never match here. Once a change is applied, a fresh one is started.
    for (Change& change : changes_)
        if (change.row == row && !change.applied) return change;
    Change change;
    change.row = row;
    // One slot per field, all Empty, meaning nothing has been written yet.
    change.newValues.resize(fields_.size());
    changes_.push_back(std::move(change));
    return changes_.back();
}

void TChangeLog::Modify(int row, std::string_view field, const core::Variant& value) {
    const int index = FieldIndex(field);
    if (index < 0) DatabaseError(DataMessage::FieldNotFound, {field});
    Change& change = ChangeOf(row);
    // A row with a pending delete cannot be modified.
    if (change.kind == ukDelete) DatabaseError(DataMessage::RecordNotFound);
    // Empty is reserved for "not written", so writing Empty stores Null instead, which sets the
    // column to null.
    change.newValues.at(static_cast<std::size_t>(index)) = value.IsEmpty() ? core::Null() : value;
}

void TChangeLog::Delete(int row) {
    Change& change = ChangeOf(row);
    change.kind = ukDelete;
    // Clearing the slots drops earlier edits. With upWhereChanged, a delete therefore compares
    // only key fields.
    std::fill(change.newValues.begin(), change.newValues.end(), core::Variant());
}

void TChangeLog::Insert(const std::vector<std::pair<std::string, core::Variant>>& values) {
    Change change;
    change.kind = ukInsert;
    change.newValues.resize(fields_.size());
    for (const auto& [name, value] : values) {
        const int index = FieldIndex(name);
        if (index < 0) DatabaseError(DataMessage::FieldNotFound, {name});
        // An unknown name raises an error; a name given twice keeps its last value.
        change.newValues[static_cast<std::size_t>(index)] = value.IsEmpty() ? core::Null() : value;
    }
    changes_.push_back(std::move(change));
}

int TChangeLog::ChangeCount() const {
    int count = 0;
    // Applied changes stay in the list but no longer count.
    for (const Change& change : changes_) count += change.applied ? 0 : 1;
    return count;
}

// ---- the provider ----------------------------------------------------------------------------

TDataSetProvider::TDataSetProvider(core::TComponent* owner) : core::TComponent(owner) {}

// Passing nullptr removes the free notification registered on the current dataset.
TDataSetProvider::~TDataSetProvider() { SetDataSet(nullptr); }

void TDataSetProvider::Notification(core::TComponent* component, core::TOperation operation) {
    core::TComponent::Notification(component, operation);
    // The dataset is going away, so it is forgotten without calling back into it.
    if (operation == core::opRemove && component == dataSet_) dataSet_ = nullptr;
}

void TDataSetProvider::SetDataSet(TDataSet* value) {
    if (value == dataSet_) return;
    if (dataSet_ != nullptr) dataSet_->RemoveFreeNotification(this);
    dataSet_ = value;
    if (dataSet_ != nullptr) dataSet_->FreeNotification(this);
}

TChangeLog TDataSetProvider::GetRecords() {
    if (dataSet_ == nullptr) DatabaseError(DataMessage::MissingDataSet, this);
    TDataSet& source = *dataSet_;
    source.Open();
    source.CheckBrowseMode();
    TChangeLog log;
    std::vector<TField*> fields;
    for (TField* field : source.Fields().List()) {
        // Only fkData fields are logged. Log field i is always read from fields[i], so each row's
        // columns line up with fields_.
        if (field->FieldKind() != fkData) continue;
        fields.push_back(field);
        log.fields_.push_back({field->FieldName(), field->DataType(), field->ProviderFlags()});
    }
    const TBookmark start = source.GetBookmark();
    source.DisableControls();
    // Controls are re-enabled on every exit, including an exception during the scan.
    const core::ScopeExit enable([&] { source.EnableControls(); });
    for (source.First(); !source.Eof(); source.Next()) {
        std::vector<core::Variant> row;
        row.reserve(fields.size());
        for (TField* field : fields) row.push_back(field->Value());
        log.rows_.push_back(std::move(row));
    }
    // An empty bookmark means there is no position to return to.
    if (!start.empty()) source.GotoBookmark(start);
    return log;
}

namespace {

bool IsPlainName(const std::string& name) {
    // A plain name starts with an ASCII letter or underscore and continues with letters, digits or
    // underscores; "Order Date", "2nd" and "" are not plain.
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

//! A name in a statement: in the dataset's quote; where it has none, a name
//! that is not a plain identifier still needs one, and the SQL standard's
//! is taken.
std::string QuoteName(const std::string& text, const std::string& datasetQuote) {
    // Example: with no dataset quote, Qty stays Qty and Order Date becomes "Order Date"; a
    // non-empty dataset quote wraps every name.
    const std::string q = !datasetQuote.empty() ? datasetQuote : IsPlainName(text) ? std::string() : std::string("\"");
    if (q.empty()) return text;
    std::string quoted = q;
    for (const char c : text) {
        quoted += c;
        // A one-character quote is doubled inside the name, so a"b becomes "a""b"; a longer quote
        // string is not escaped.
        if (q.size() == 1 && c == q[0]) quoted += c;
    }
    return quoted + q;
}

// Fields of these types are never compared in a where clause, except as keys.
bool IsBlob(TFieldType type) {
    switch (type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftTypedBinary:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::string TDataSetProvider::Statement(const TChangeLog& log, const TChangeLog::Change& change,
                                        const std::string& table, const std::vector<std::string>& keys,
                                        TParams& params) const {
    // ApplyUpdates has already checked dataSet_ for null before it calls here.
    const std::string quote = dataSet_->PSGetQuoteChar();
    const auto name = [&](const std::string& text) { return QuoteName(text, quote); };
    const auto& fields = log.Fields();
    // Parameters are created in marker order: the insert or set values first, then the where
    // values, so the positional ? markers line up.
    const auto param = [&](std::size_t field, const core::Variant& value) {
        TParam* p = params.CreateParam(fields[field].dataType, fields[field].name, ptInput);
        p->SetValue(value);
    };
    const auto isKey = [&](const std::string& field) {
        for (const std::string& key : keys)
            if (core::SameText(key, field)) return true;
        return false;
    };

    std::string sql;
    if (change.kind == ukInsert) {
        std::string columns;
        std::string markers;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // Empty slots were never written, and fields without pfInUpdate are never written.
            // Example: values for ID (no pfInUpdate) and Name give "insert into T (Name) values
            // (?)".
            if (change.newValues[i].IsEmpty() || !fields[i].flags.Contains(pfInUpdate)) continue;
            columns += (columns.empty() ? "" : ", ") + name(fields[i].name);
            markers += markers.empty() ? "?" : ", ?";
            param(i, change.newValues[i]);
        }
        // An insert with nothing to write raises an error rather than sending an insert with no
        // columns.
        if (columns.empty()) DatabaseError(DataMessage::NoValuesToInsert, dataSet_);
        return "insert into " + table + " (" + columns + ") values (" + markers + ")";
    }
    if (change.kind == ukModify) {
        std::string set;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (change.newValues[i].IsEmpty() || !fields[i].flags.Contains(pfInUpdate)) continue;
            set += (set.empty() ? "" : ", ") + name(fields[i].name) + " = ?";
            param(i, change.newValues[i]);
        }
        // A modify that writes only non-updatable fields yields no statement; ApplyUpdates treats
        // the empty text as done.
        if (set.empty()) return {};
        sql = "update " + table + " set " + set;
    } else {
        sql = "delete from " + table;
    }
    std::string where;
    const std::vector<core::Variant>& read = log.rows_.at(static_cast<std::size_t>(change.row));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // A field is a key when PSGetKeyFields lists it or it carries pfInKey; keys are always
        // compared.
        const bool key = isKey(fields[i].name) || fields[i].flags.Contains(pfInKey);
        bool compare = key;
        // Under upWhereKeyOnly, neither branch runs, so only keys are compared.
        if (!key && updateMode_ == upWhereAll)
            compare = fields[i].flags.Contains(pfInWhere) && !IsBlob(fields[i].dataType);
        else if (!key && updateMode_ == upWhereChanged)
            compare = !change.newValues[i].IsEmpty() && !IsBlob(fields[i].dataType);
        if (!compare) continue;
        where += where.empty() ? " where " : " and ";
        // A null read value cannot match "= ?", so it gets "is null" and no parameter.
        if (read[i].IsNull() || read[i].IsEmpty()) {
            where += name(fields[i].name) + " is null";
        } else {
            where += name(fields[i].name) + " = ?";
            param(i, read[i]);
        }
    }
    // Without a where clause, an update or delete would touch every row; upWhereKeyOnly with no
    // key fields ends here.
    if (where.empty()) DatabaseError(DataMessage::NoKeySpecified, dataSet_);
    return sql + where;
}

int TDataSetProvider::ApplyUpdates(TChangeLog& log, int maxErrors) {
    if (dataSet_ == nullptr) DatabaseError(DataMessage::MissingDataSet, this);
    TDataSet& target = *dataSet_;
    // With nothing pending, no transaction is started.
    if (log.ChangeCount() == 0) return 0;
    const std::string tableName = target.PSGetTableName();
    if (tableName.empty()) DatabaseError(DataMessage::NoTableName, &target);
    // A table name may carry its schema ("sales.orders"): only a name that
    // is neither plain nor qualified is quoted.
    const std::string table =
        tableName.find('.') != std::string::npos ? tableName : QuoteName(tableName, target.PSGetQuoteChar());
    std::vector<std::string> keys;
    const std::string keyList = target.PSGetKeyFields();
    // Example: "ID;;Code;" gives ID and Code, because empty segments are skipped; when find
    // returns npos, min clamps the end to the size.
    for (std::size_t start = 0; start < keyList.size();) {
        const std::size_t end = std::min(keyList.find(';', start), keyList.size());
        if (end > start) keys.push_back(keyList.substr(start, end - start));
        start = end + 1;
    }

    std::vector<TChangeLog::Change*> pending;
    for (TChangeLog::Change& change : log.Changes()) {
        if (change.applied) continue;
        // Errors from an earlier run are cleared, so only this run's failures remain.
        change.error.clear();
        change.errorCode = 0;
        pending.push_back(&change);
    }

    target.PSStartTransaction();
    int errors = 0;
    std::unique_ptr<EUpdateError> previous;
    std::vector<TChangeLog::Change*> done;
    // A failure rolls back; success commits or rolls back by the error count.
    try {
        for (TChangeLog::Change* change : pending) {
            try {
                TParams params;
                // Each change gets a fresh parameter list, so a statement carries only its own
                // values.
                const std::string sql = Statement(log, *change, table, keys, params);
                if (!sql.empty()) {
                    const int affected = target.PSExecuteStatement(sql, &params);
                    // The row as read is gone or changed: someone else got there first.
                    if (change->kind != ukInsert && affected != 1)
                        DatabaseError(affected == 0 ? DataMessage::RecordChanged : DataMessage::TooManyRecords,
                                      &target);
                }
                // A change counts as done only after it succeeds, including a modify that produced
                // no statement.
                done.push_back(change);
            } catch (const core::Exception& e) {  // the data source refused this change
                ++errors;
                // The previous change's error is handed along with the new exception; the result's
                // message and code are stored on the change.
                std::unique_ptr<EUpdateError> error = target.PSGetUpdateException(e, previous.get());
                change->error = error->what();
                change->errorCode = error->ErrorCode();
                previous = std::move(error);
                // Example: with maxErrors 0, the first failure makes errors 1 > 0, so the loop
                // stops and nothing commits; with -1 the loop never stops early.
                if (maxErrors >= 0 && errors > maxErrors) break;
            }
        }
    } catch (...) {
        // Any exception that is not a core::Exception rolls everything back and propagates, and no
        // change is marked applied.
        target.PSEndTransaction(false);
        throw;
    }
    // Example: with maxErrors 2 and one failure, the run commits; the successful changes are
    // marked applied and the failing one stays pending with its error.
    const bool commit = maxErrors < 0 || errors <= maxErrors;
    target.PSEndTransaction(commit);
    if (commit)
        for (TChangeLog::Change* change : done) change->applied = true;
    // The return value counts failures only, whether or not the run committed.
    return errors;
}

}  // namespace data
