// TCustomMSDataSet: index definitions read from the provider's index
// schema, and the dataset as the sink of its Recordset's events.
#include "db/DbMessages.h"
#include "db/MSDataSet.h"

#include "platform/ado/AdoObjects.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/IndexDefs.h"

#include <utility>

namespace db {

namespace {

// OLE DB's COLLATION value of a descending index column.
constexpr std::int64_t kCollationDescending = 2;

// A Null or Empty schema value counts as false.
bool IsTrue(const core::Variant& value) { return !value.IsNull() && !value.IsEmpty() && value.AsBoolean(); }

// Adds a name to a semicolon list, for example ("", "A") gives "A" and ("A", "B") gives "A;B".
std::string Joined(const std::string& list, const std::string& name) { return list.empty() ? name : list + ";" + name; }

}  // namespace

// ---- index definitions ----------------------------------------------------------------

void TCustomMSDataSet::UpdateIndexDefs() {
    try {
        // Field definitions are brought up to date, and index definitions are cleared, even when
        // no table is read afterwards.
        FieldDefs().Update();
        IndexDefs().Clear();
        const TCommandType type = CommandType();
        // Index definitions are read only for table commands that name a table.
        if ((type != cmdTable && type != cmdTableDirect) || CommandText().empty()) return;
        MarkConnectionUse(UseIndexDefs, true);
        // The connection's UseIndexDefs mark is cleared on leaving, even when reading raises.
        const core::ScopeExit release([&] { MarkConnectionUse(UseIndexDefs, false); });
        ReadIndexDefs();
    } catch (const core::Exception&) {
        // A provider without the schema, a table it does not know: the
        // definitions read so far are all there are.
    }
}

void TCustomMSDataSet::ReadIndexDefs() {
    // In OLE DB's index schema, the fifth restriction is the table name; the first four are left
    // open.
    const core::Variant restrictions = core::VarArrayOf(
        {core::Variant(), core::Variant(), core::Variant(), core::Variant(), core::Variant(CommandText())});
    const std::shared_ptr<ado::Connection> connection = command_->ActiveAdoConnection();
    if (!connection) return;
    const std::shared_ptr<ado::Recordset> rows = connection->OpenSchema(ado::adSchemaIndexes, restrictions);
    const std::shared_ptr<ado::Fields> columns = rows->Fields();
    // Reads a named column of the schema row that is current.
    const auto value = [&](const char16_t* name) { return columns->Item(core::WideString(name))->Value(); };
    // Which definitions have a column in ascending order (DescFields
    // lists the descending ones; ixDescending marks an index whose
    // columns all are).
    std::vector<bool> ascending;
    while (!rows->EndOfFile()) {
        const std::string indexName = core::VarToStr(value(u"INDEX_NAME"));
        const std::string column = core::VarToStr(value(u"COLUMN_NAME"));
        const bool descending =
            value(u"COLLATION").IsNull() ? false : value(u"COLLATION").AsInt64() == kCollationDescending;
        data::TIndexDef* def = nullptr;
        // ORDINAL_POSITION 1 (or less) starts a new definition. For example, rows (IX, A, 1) and
        // (IX, B, 2) give one definition IX with Fields "A;B".
        if (static_cast<std::uint32_t>(value(u"ORDINAL_POSITION").AsInt64()) <= 1) {
            def = IndexDefs().AddIndexDef();
            def->SetName(indexName);
            def->SetFields(column);
            data::TIndexOptions options;
            if (IsTrue(value(u"PRIMARY_KEY"))) options += data::ixPrimary;
            if (IsTrue(value(u"UNIQUE"))) options += data::ixUnique;
            // Only an explicit false AUTO_UPDATE marks the index as not maintained; Null leaves
            // the option unset.
            if (!value(u"AUTO_UPDATE").IsNull() && !value(u"AUTO_UPDATE").AsBoolean()) options += data::ixNonMaintained;
            def->SetOptions(options);
            // Each new definition gets one entry in ascending, at the same position as its
            // Index().
            ascending.push_back(false);
        } else {
            // A continuation row of an index not started ends the reading.
            def = IndexDefs().Find(indexName);
            def->SetFields(def->Fields() + ";" + column);
        }
        // A descending column is added to DescFields; an ascending one sets the definition's flag
        // in ascending.
        const auto at = static_cast<std::size_t>(def->Index());
        if (descending)
            def->SetDescFields(Joined(def->DescFields(), column));
        else if (at < ascending.size())
            ascending[at] = true;
        rows->MoveNext();
    }
    for (int i = 0; i < IndexDefs().Count(); ++i) {
        data::TIndexDef* def = IndexDefs().Items(i);
        // An index counts as descending only when it has descending columns and no ascending one.
        // For example, DescFields "B" alongside an ascending A leaves the options as they are.
        if (def->DescFields().empty() || ascending.at(static_cast<std::size_t>(i))) continue;
        data::TIndexOptions options = def->Options();
        options += data::ixDescending;
        def->SetOptions(options);
    }
}

// ---- the events sink ---------------------------------------------------------------------

std::shared_ptr<ado::IConnectionPoint> TCustomMSDataSet::RecordsetEventsPoint() const {
    // The Recordset must expose a connection-point container; otherwise a no-interface error is
    // raised.
    auto* container = dynamic_cast<ado::IConnectionPointContainer*>(recordset_.get());
    if (container == nullptr) RaiseNoInterface(DbMessage::NoConnectionPointContainer);
    return container->FindConnectionPoint(ado::IID_RecordsetEvents);
}

void TCustomMSDataSet::AdviseRecordsetEvents() {
    // The sink is advised only when at least one handler is assigned.
    const bool handled = OnWillChangeField || OnFieldChangeComplete || OnWillChangeRecord || OnRecordChangeComplete ||
        OnWillChangeRecordset || OnRecordsetChangeComplete || OnWillMove || OnMoveComplete || OnEndOfRecordset ||
        OnFetchProgress || OnFetchComplete;
    if (!handled) return;
    // A table-direct command with a server cursor is refused when events are wanted.
    if (CommandType() == cmdTableDirect && CursorLocation() == clUseServer)
        RaiseDbError(DbMessage::NoEventsOnTableDirect);
    // The cookie is kept so that UnadviseRecordsetEvents can detach the sink.
    eventsCookie_ = static_cast<std::int32_t>(RecordsetEventsPoint()->Advise(static_cast<ado::RecordsetEvents*>(this)));
}

void TCustomMSDataSet::UnadviseRecordsetEvents() {
    // A cookie of 0 or less means nothing was advised.
    if (eventsCookie_ <= 0 || !recordset_) return;
    // The cookie is reset to 0 before Unadvise, so a later call does nothing even if Unadvise
    // raises.
    const std::int32_t cookie = std::exchange(eventsCookie_, 0);
    RecordsetEventsPoint()->Unadvise(static_cast<std::uint32_t>(cookie));
}

namespace {

//! Calls a handler with ADO's status as TEventStatus and writes the
//! handler's answer back. Without a handler ADO is asked to stop sending
//! the notification. A handler that raises gives ADO a failure result,
//! never the exception.
template <class Handler, class Call>
int Forward(const Handler& handler, int& adStatus, Call&& call) {
    if (!handler) {
        // adStatusUnwantedEvent tells ADO not to send this notification again.
        adStatus = ado::adStatusUnwantedEvent;
        return ado::S_OK;
    }
    try {
        // ADO's status is mapped to TEventStatus for the handler, and the handler's choice is
        // mapped back.
        TEventStatus status = AdoValueTo<TEventStatus>(EventStatusValues, adStatus);
        call(status);
        adStatus = AdoValueOf(EventStatusValues, status);
        return ado::S_OK;
    } catch (const std::exception&) {
        return ado::E_UNEXPECTED;
    }
}

// Maps ADO's reason code to TEventReason through EventReasonValues.
TEventReason Reason(int adReason) { return AdoValueTo<TEventReason>(EventReasonValues, adReason); }

}  // namespace

int TCustomMSDataSet::WillChangeField(int cFields, const core::Variant& fields, int& adStatus, ado::Recordset*) {
    // The array is the handler's for the call only: it gets a copy.
    return Forward(OnWillChangeField, adStatus, [&](TEventStatus& s) {
        const core::Variant copy = fields;
        OnWillChangeField(this, cFields, copy, s);
    });
}

int TCustomMSDataSet::FieldChangeComplete(int cFields, const core::Variant& fields, ado::Error* pError, int& adStatus,
                                          ado::Recordset*) {
    return Forward(OnFieldChangeComplete, adStatus, [&](TEventStatus& s) {
        const core::Variant copy = fields;
        OnFieldChangeComplete(this, cFields, copy, pError, s);
    });
}

// Like every event below, it passes through Forward, which deals with a missing handler, converts
// the status and keeps exceptions away from ADO.
int TCustomMSDataSet::WillChangeRecord(int adReason, int cRecords, int& adStatus, ado::Recordset*) {
    return Forward(OnWillChangeRecord, adStatus,
                   [&](TEventStatus& s) { OnWillChangeRecord(this, Reason(adReason), cRecords, s); });
}

int TCustomMSDataSet::RecordChangeComplete(int adReason, int cRecords, ado::Error* pError, int& adStatus,
                                           ado::Recordset*) {
    return Forward(OnRecordChangeComplete, adStatus,
                   [&](TEventStatus& s) { OnRecordChangeComplete(this, Reason(adReason), cRecords, pError, s); });
}

int TCustomMSDataSet::WillChangeRecordset(int adReason, int& adStatus, ado::Recordset*) {
    return Forward(OnWillChangeRecordset, adStatus,
                   [&](TEventStatus& s) { OnWillChangeRecordset(this, Reason(adReason), s); });
}

int TCustomMSDataSet::RecordsetChangeComplete(int adReason, ado::Error* pError, int& adStatus, ado::Recordset*) {
    return Forward(OnRecordsetChangeComplete, adStatus,
                   [&](TEventStatus& s) { OnRecordsetChangeComplete(this, Reason(adReason), pError, s); });
}

int TCustomMSDataSet::WillMove(int adReason, int& adStatus, ado::Recordset*) {
    return Forward(OnWillMove, adStatus, [&](TEventStatus& s) { OnWillMove(this, Reason(adReason), s); });
}

int TCustomMSDataSet::MoveComplete(int adReason, ado::Error* pError, int& adStatus, ado::Recordset*) {
    return Forward(OnMoveComplete, adStatus,
                   [&](TEventStatus& s) { OnMoveComplete(this, Reason(adReason), pError, s); });
}

// fMoreData is passed on by reference, so the handler's answer goes straight back to ADO.
int TCustomMSDataSet::EndOfRecordset(bool& fMoreData, int& adStatus, ado::Recordset*) {
    return Forward(OnEndOfRecordset, adStatus, [&](TEventStatus& s) { OnEndOfRecordset(this, fMoreData, s); });
}

int TCustomMSDataSet::FetchProgress(int Progress, int MaxProgress, int& adStatus, ado::Recordset*) {
    // Progress and completion come from the same fetch: while completion
    // is wanted, progress is not refused either.
    if (!OnFetchProgress && OnFetchComplete) return ado::S_OK;
    // When only completion is wanted, the early return above leaves adStatus unchanged, so
    // progress is not marked unwanted.
    return Forward(OnFetchProgress, adStatus,
                   [&](TEventStatus& s) { OnFetchProgress(this, Progress, MaxProgress, s); });
}

int TCustomMSDataSet::FetchComplete(ado::Error* pError, int& adStatus, ado::Recordset*) {
    return Forward(OnFetchComplete, adStatus, [&](TEventStatus& s) { OnFetchComplete(this, pError, s); });
}

}  // namespace db
