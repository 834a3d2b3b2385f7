// Recordset: the operations that change rows of a client cursor, and the
// hand-over of a shaped cursor. The rows change locally (ClientCursor.h);
// writing them to the data source is an update's business.
#include "platform/ado/AdoErrors.h"
#include "platform/ado/Recordset.h"

#include "platform/ado/engine/ClientCursor.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Errors.h"
#include "platform/ado/engine/RowWriter.h"

#include <algorithm>

namespace ado {

namespace {

constexpr const char* kSource = "ADODB.Recordset";

bool Omitted(const core::Variant& v) { return v.VType() == core::varError || v.IsEmpty(); }

[[noreturn]] void InvalidArgument() { RaiseAdoError(AdoError::InvalidArgument, kSource); }

//! The client cursor whose rows may change; a server cursor's rows are read-only.
ClientCursor& Changeable(RecordsetCursor& cursor) {
    auto* client = cursor.AsClient();
    if (client == nullptr) RaiseAdoError(AdoError::UpdateNotSupported, kSource);
    return *client;
}

[[noreturn]] void NotYet() { RaiseAdoError(AdoError::UpdateNotSupported, kSource); }

}  // namespace

void Recordset::ChangingRecord(int reason, int count, const std::function<void()>& op) {
    if (sinks_->Empty()) {
        op();
        return;
    }
    if (NotifyWillChangeRecord(reason, count) == adStatusCancel) {
        const auto cancelled = OperationCancelled();
        NotifyRecordChangeComplete(reason, count, ErrorFromException(cancelled).get(), adStatusErrorsOccurred);
        throw cancelled;
    }
    try {
        op();
    } catch (const core::EOleException& e) {
        NotifyRecordChangeComplete(reason, count, ErrorFromException(e).get(), adStatusErrorsOccurred);
        throw;
    }
    NotifyRecordChangeComplete(reason, count, nullptr, adStatusOK);
}

void Recordset::AddNew(const core::Variant& fieldList, const core::Variant& values) {
    ClientCursor& client = Changeable(Opened());
    if (Omitted(fieldList) != Omitted(values) || fieldList.IsArray() != values.IsArray()) InvalidArgument();
    // An edited row is updated before the new one starts, as a move would.
    if (client.EditMode() == adEditInProgress) Update();
    ChangingRecord(adRsnAddNew, 1, [&] { client.AddNew(); });
    if (Omitted(fieldList)) return;
    // With values, the new row is saved at once; if that fails it stays
    // pending, for the caller to correct or cancel.
    Update(fieldList, values);
}

void Recordset::AssignFields(const core::Variant& fields, const core::Variant& values) {
    if (Omitted(fields) && Omitted(values)) return;
    if (Omitted(fields) || Omitted(values) || fields.IsArray() != values.IsArray()) InvalidArgument();
    if (!fields.IsArray()) {
        fields_->Item(fields)->SetValue(values);
        return;
    }
    const std::size_t count = fields.ArrayRef().ElementCount();
    if (count != values.ArrayRef().ElementCount()) InvalidArgument();
    const std::int32_t fieldBase = core::VarArrayLowBound(fields, 1), valueBase = core::VarArrayLowBound(values, 1);
    for (std::size_t i = 0; i < count; ++i) {
        const auto offset = static_cast<std::int32_t>(i);
        fields_->Item(core::VarArrayGet(fields, {fieldBase + offset}))
            ->SetValue(core::VarArrayGet(values, {valueBase + offset}));
    }
}

void Recordset::SetFieldValue(int index, const core::Variant& value) {
    ClientCursor& client = Changeable(Opened());
    if (client.LockType() == adLockReadOnly || index >= static_cast<int>(client.Store()->Columns().size()))
        RaiseAdoError(AdoError::UpdateNotSupported, kSource);
    if (value.IsNull() || value.IsEmpty() || value.VType() == core::varError) ConfirmNullability(client, index);
    const core::Variant coerced = client.Store()->Coerce(index, value);
    auto put = [&] {
        if (sinks_->Empty()) return client.SetValue(index, coerced);
        const core::Variant fields =
            core::VarArrayOf({core::Variant(std::static_pointer_cast<core::IInterface>(fields_->Item(index)))});
        if (NotifyWillChangeField(1, fields) == adStatusCancel) {
            const auto cancelled = OperationCancelled();
            NotifyFieldChangeComplete(1, fields, ErrorFromException(cancelled).get(), adStatusErrorsOccurred);
            throw cancelled;
        }
        client.SetValue(index, coerced);
        NotifyFieldChangeComplete(1, fields, nullptr, adStatusOK);
    };
    // The first change of a row that is not being edited yet is a record change too.
    if (client.EditMode() == adEditNone && !sinks_->Empty())
        ChangingRecord(adRsnFirstChange, 1, put);
    else
        put();
}

// NOTE: the SQLite driver describes every result column as nullable, NOT
// NULL columns included, so a Null would only be refused by the database
// at the write. The catalog knows better; it is asked lazily, at the first
// Null put into a column the driver called nullable, so reads never pay.
void Recordset::ConfirmNullability(ClientCursor& client, int index) {
    RowStore& store = *client.Store();
    if (store.NullabilityConfirmed()) return;
    const ColumnInfo& column = store.Columns()[static_cast<std::size_t>(index)];
    if ((column.attributes & adFldIsNullable) == 0 || column.baseTable.empty() || column.baseColumn.empty()) return;
    if (!connection_ || connection_->State() != adStateOpen) return;
    std::vector<core::WideString> tables;
    for (const ColumnInfo& c : store.Columns())
        if (!c.baseTable.empty() && std::find(tables.begin(), tables.end(), c.baseTable) == tables.end())
            tables.push_back(c.baseTable);
    std::vector<int> notNull;
    for (const core::WideString& table : tables) {
        std::vector<core::WideString> names;
        try {
            names = NotNullColumns(*connection_, table);
        } catch (const core::EOleException&) {
            // The catalog cannot tell: the driver's description stands and
            // the database still refuses a Null at the write.
            continue;
        }
        for (std::size_t i = 0; i < store.Columns().size(); ++i) {
            const ColumnInfo& c = store.Columns()[i];
            if (c.baseTable == table && (c.attributes & adFldIsNullable) != 0 &&
                std::find(names.begin(), names.end(), c.baseColumn) != names.end())
                notNull.push_back(static_cast<int>(i));
        }
    }
    store.ConfirmNullability(notNull);
}

void Recordset::Update(const core::Variant& fields, const core::Variant& values) {
    ClientCursor& client = Changeable(Opened());
    AssignFields(fields, values);
    const int mode = client.EditMode();
    if (mode != adEditInProgress && mode != adEditAdd) return;
    ChangingRecord(adRsnUpdate, 1, [&] { CommitCurrent(client); });
}

void Recordset::CommitCurrent(ClientCursor& client) {
    // Outside batch mode the row is written now; refused before anything
    // changes when it could not be written back at all.
    const bool now = client.LockType() != adLockBatchOptimistic;
    if (now) Writer();
    const auto row = client.CommitEdit();
    if (!row || !now) return;
    // A write that fails puts the changes back into the edit buffer.
    struct UndoUnlessWritten {
        ClientCursor& client;
        bool written = false;
        ~UndoUnlessWritten() {
            if (!written) client.UndoCommit();
        }
    };
    try {
        UndoUnlessWritten undo{client};
        WriteRows(client, {*row});
        undo.written = true;
    } catch (const core::EOleException& e) {
        // The conflict stays visible in Status while the changes wait in the buffer.
        if (e.ErrorCode() == DB_E_CONCURRENCYVIOLATION) client.Store()->SetFlags(*row, adRecConcurrencyViolation);
        throw;
    }
}

void Recordset::CancelUpdate() {
    ClientCursor& client = Changeable(Opened());
    const int mode = client.EditMode();
    if (mode == adEditAdd)
        ChangingRecord(adRsnUndoAddNew, 1, [&] { client.CancelUpdate(); });
    else if (mode == adEditInProgress)
        ChangingRecord(adRsnUndoUpdate, 1, [&] { client.CancelUpdate(); });
}

void Recordset::Delete(int affectRecords) {
    ClientCursor& client = Changeable(Opened());
    const int count = affectRecords == adAffectCurrent ? 1 : static_cast<int>(client.RecordCount());
    const bool now = client.LockType() != adLockBatchOptimistic && client.LockType() != adLockReadOnly;
    if (now && client.EditMode() != adEditAdd) Writer();
    ChangingRecord(adRsnDelete, count, [&] {
        const std::vector<RowId> marked = client.Delete(affectRecords);
        if (!now || marked.empty()) return;
        // Deleted in the data source at once; a failure brings the rows back.
        struct RestoreUnlessWritten {
            ClientCursor& client;
            const std::vector<RowId>& rows;
            bool written = false;
            ~RestoreUnlessWritten() {
                if (written) return;
                for (RowId row : rows) client.Store()->RejectChanges(row);
                client.Refresh();
            }
        } restore{client, marked};
        WriteRows(client, marked);
        restore.written = true;
    });
}

std::vector<RowId> Recordset::PendingRows(ClientCursor& client, int affectRecords) const {
    if (affectRecords < adAffectCurrent || affectRecords > adAffectAllChapters) InvalidArgument();
    const RowStore& store = *client.Store();
    std::vector<RowId> rows;
    if (affectRecords == adAffectCurrent) {
        const auto row = client.CurrentRow();
        if (row && store.IsPending(*row)) rows.push_back(*row);
        return rows;
    }
    // adAffectAll under a criteria filter means the rows it shows, as for Resync.
    const bool shown =
        affectRecords == adAffectGroup || (affectRecords == adAffectAll && core::VarIsStr(client.Filter()));
    for (RowId row : store.PendingRows())
        if (!shown || client.Shows(row) || store.IsDeleted(row)) rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    return rows;
}

void Recordset::UpdateBatch(int affectRecords) {
    ClientCursor& client = Changeable(Opened());
    if (client.LockType() == adLockReadOnly) NotYet();
    if (affectRecords < adAffectCurrent || affectRecords > adAffectAllChapters) InvalidArgument();
    Writer();
    // The row being edited is part of the batch.
    if (client.EditMode() != adEditNone && client.EditMode() != adEditDelete) Update();
    const std::vector<RowId> rows = PendingRows(client, affectRecords);
    if (rows.empty()) return;
    ChangingRecord(adRsnUpdate, static_cast<int>(rows.size()), [&] { WriteRows(client, rows); });
}

void Recordset::CancelBatch(int affectRecords) {
    ClientCursor& client = Changeable(Opened());
    if (client.EditMode() != adEditNone && client.EditMode() != adEditDelete) CancelUpdate();
    const std::vector<RowId> rows = PendingRows(client, affectRecords);
    if (rows.empty()) return;
    ChangingRecord(adRsnUndoUpdate, static_cast<int>(rows.size()), [&] {
        for (RowId row : rows) client.Store()->RejectChanges(row);
        client.Refresh();
    });
}

RowWriter& Recordset::Writer() {
    if (writer_ && connection_ && connection_->State() == adStateOpen) return *writer_;
    writer_.reset();
    const ResyncPlan plan = PlanResync(false);
    writable_ = 1;
    WriteTarget target;
    target.quotedTable = plan.quotedTable;
    target.quotedColumns = plan.quotedColumns;
    target.keys = plan.keys;
    writer_ = std::make_unique<RowWriter>(static_cast<SQLHDBC>(connection_->OdbcHandle()), connection_->Statements(),
                                          connection_->Errors(), std::move(target));
    return *writer_;
}

void Recordset::WriteRows(ClientCursor& client, const std::vector<RowId>& rows) {
    RowWriter& writer = Writer();
    connection_->Errors()->Clear();
    RowWriter::Outcome outcome;
    try {
        WriteTransaction transaction(static_cast<SQLHDBC>(connection_->OdbcHandle()), connection_->Errors(),
                                     connection_->TransactionLevel() == 0);
        outcome = writer.Write(*client.Store(), rows);
        transaction.Commit();
    } catch (const core::Exception&) {
        // Statements prepared on a connection that failed are not trusted again.
        writer_.reset();
        throw;
    }
    RowWriter::Accept(*client.Store(), outcome);
    if (outcome.conflicts.empty()) return;
    const core::EOleException conflict = AdoErrorOf(AdoError::RowNotLocated, kSource);
    connection_->Errors()->Add(ErrorFromException(conflict));
    throw conflict;
}

int Recordset::EditMode() const {
    // A server cursor is read-only: its rows are never being edited.
    if (auto* client = Opened().AsClient()) return client->EditMode();
    return adEditNone;
}

void Recordset::AttachShaped(std::shared_ptr<ClientCursor> cursor, std::shared_ptr<Connection> connection,
                             const core::WideString& source, std::weak_ptr<Command> command) {
    Clear();
    connection_ = std::move(connection);
    source_ = source;
    command_ = std::move(command);
    fromBatch_ = true;
    cursor_ = std::move(cursor);
    fields_ = MakeFields();
}

}  // namespace ado
