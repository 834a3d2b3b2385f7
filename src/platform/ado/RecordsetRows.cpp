// Recordset: the operations that change rows of a client cursor, and the
// hand-over of a shaped cursor. The rows change locally (ClientCursor.h);
// writing them to the data source is an update's business.
#include "platform/ado/Recordset.h"

#include "platform/ado/ClientCursor.h"
#include "platform/ado/Errors.h"

namespace ado {

namespace {

constexpr const char* kSource = "ADODB.Recordset";

bool Omitted(const core::Variant& v) { return v.VType() == core::varError || v.IsEmpty(); }

//! The client cursor whose rows may change; a server cursor's rows are read-only.
ClientCursor& Changeable(RecordsetCursor& cursor) {
    auto* client = dynamic_cast<ClientCursor*>(&cursor);
    if (client == nullptr)
        throw core::EOleException(
            "Current Recordset does not support updating. This may be a limitation of the provider, or of the "
            "selected locktype.",
            adErrFeatureNotAvailable, kSource);
    return *client;
}

[[noreturn]] void NotYet() {
    throw core::EOleException(
        "Current Recordset does not support updating. This may be a limitation of the provider, or of the "
        "selected locktype.",
        adErrFeatureNotAvailable, kSource);
}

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
    // A field list with values is an immediate insert in ADO, which needs
    // the write-back; only the pending row is offered.
    if (!Omitted(fieldList) || !Omitted(values))
        throw core::EOleException(
            "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.",
            adErrInvalidArgument, kSource);
    ChangingRecord(adRsnAddNew, 1, [&] { client.AddNew(); });
}

void Recordset::CancelUpdate() {
    ClientCursor& client = Changeable(Opened());
    if (client.EditMode() != adEditAdd) return;
    ChangingRecord(adRsnUndoAddNew, 1, [&] { client.CancelUpdate(); });
}

void Recordset::Delete(int affectRecords) {
    ClientCursor& client = Changeable(Opened());
    const int count = affectRecords == adAffectCurrent ? 1 : static_cast<int>(client.RecordCount());
    ChangingRecord(adRsnDelete, count, [&] { client.Delete(affectRecords); });
}

void Recordset::Update(const core::Variant&, const core::Variant&) { Changeable(Opened()); NotYet(); }

void Recordset::UpdateBatch(int) { Changeable(Opened()); NotYet(); }

void Recordset::CancelBatch(int) { Changeable(Opened()); NotYet(); }

int Recordset::EditMode() const {
    // A server cursor is read-only: its rows are never being edited.
    if (auto* client = dynamic_cast<ClientCursor*>(&Opened())) return client->EditMode();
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
