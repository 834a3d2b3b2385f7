// TCustomMSDataSet: property accessors (those kept in the command and the
// cursor settings kept here, read back from the Recordset when there is
// one), sort and order fields, record count and position, cursor and row
// status.
#include "db/DbMessages.h"
#include "db/MSDataSet.h"

#include "platform/ado/Recordset.h"
#include "platform/core/CodePage.h"
#include "platform/data/DataMessages.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/IndexDefs.h"

namespace db {

namespace {

// Replaces each occurrence of from with to, and the scan resumes after the inserted text, so a
// replacement that contains from is not matched again. "A,B,C" with "," to ";" gives "A;B;C".
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

// ---- kept in the command -----------------------------------------------------------------

const core::WideString& TCustomMSDataSet::CommandText() const { return command_->CommandText(); }

// An unchanged text is ignored. Any other change needs a closed dataset, and observers are told
// only after the command holds the new text.
void TCustomMSDataSet::ChangeCommandText(const core::WideString& text) {
    if (text == CommandText()) return;
    CheckInactive();
    command_->SetCommandText(text);
    NotifyPropertyChange();
}

// File and direct-table types exist only in tableCommandType_; every other type is read back from
// the command.
TCommandType TCustomMSDataSet::CommandType() const {
    if (tableCommandType_ == cmdFile || tableCommandType_ == cmdTableDirect) return tableCommandType_;
    return command_->CommandType();
}

void TCustomMSDataSet::SetCommandType(TCommandType value) {
    if (value == CommandType()) return;
    CheckInactive();
    tableCommandType_ = value;
    // The command never holds a file or direct-table type.
    command_->SetCommandType(value == cmdFile || value == cmdTableDirect ? cmdUnknown : value);
    NotifyPropertyChange();
}

TMSConnection* TCustomMSDataSet::Connection() const { return command_->Connection(); }

const core::WideString& TCustomMSDataSet::ConnectionString() const { return command_->ConnectionString(); }

// A connection string replaces any connection component: the component is detached first, then the
// command takes the string. No property-change event is sent here.
void TCustomMSDataSet::SetConnectionString(const core::WideString& value) {
    if (value == ConnectionString()) return;
    CheckInactive();
    ChangeConnection(nullptr);
    command_->SetConnectionString(value);
}

TExecuteOptions TCustomMSDataSet::ExecuteOptions() const { return command_->ExecuteOptions(); }

void TCustomMSDataSet::SetExecuteOptions(TExecuteOptions value) { command_->SetExecuteOptions(value); }

TMSParams* TCustomMSDataSet::Params() const { return command_->Parameters(); }

void TCustomMSDataSet::SetParams(const TMSParams* value) { command_->SetParameters(value); }

bool TCustomMSDataSet::ParamCheck() const { return command_->ParamCheck(); }

void TCustomMSDataSet::SetParamCheck(bool value) { command_->SetParamCheck(value); }

// ---- cursor settings -----------------------------------------------------------------------

TCursorLocation TCustomMSDataSet::CursorLocation() const {
    // While a Recordset exists, its live cursor location is mapped back through
    // CursorLocationValues. The stored setting answers only when there is none.
    if (recordset_) return AdoValueTo<TCursorLocation>(CursorLocationValues, recordset_->CursorLocation());
    return cursorLocation_;
}

void TCustomMSDataSet::SetCursorLocation(TCursorLocation value) {
    // The value is compared with the stored setting, not the live one. A real change needs a
    // closed dataset.
    if (value == cursorLocation_) return;
    CheckInactive();
    cursorLocation_ = value;
    NotifyPropertyChange();
}

TCursorType TCustomMSDataSet::CursorType() const {
    if (recordset_) return AdoValueTo<TCursorType>(CursorTypeValues, recordset_->CursorType());
    return cursorType_;
}

TADOLockType TCustomMSDataSet::LockType() const {
    if (recordset_) return AdoValueTo<TADOLockType>(LockTypeValues, recordset_->LockType());
    return lockType_;
}

void TCustomMSDataSet::SetLockType(TADOLockType value) {
    if (value == lockType_) return;
    CheckInactive();
    lockType_ = value;
}

// Unlike the other cursor settings, the cache size may change while the dataset is open. The
// stored value is kept for a later Recordset, and the live one is updated at once.
int TCustomMSDataSet::CacheSize() const { return recordset_ ? recordset_->CacheSize() : cacheSize_; }

void TCustomMSDataSet::SetCacheSize(int value) {
    cacheSize_ = value;
    if (recordset_) recordset_->SetCacheSize(value);
}

int TCustomMSDataSet::MaxRecords() const {
    return recordset_ ? static_cast<int>(recordset_->MaxRecords()) : maxRecords_;
}

void TCustomMSDataSet::SetMaxRecords(int value) {
    if (value == maxRecords_) return;
    CheckInactive();
    maxRecords_ = value;
}

void TCustomMSDataSet::SetEnableBCD(bool value) {
    if (value == enableBCD_) return;
    CheckInactive();
    enableBCD_ = value;
}

// No event is sent while the component is being read from a stream, so loading properties does not
// notify observers.
void TCustomMSDataSet::NotifyPropertyChange() {
    if (!ComponentState().Contains(core::csReading)) DataEvent(data::dePropertyChange, 0);
}

// ---- master link --------------------------------------------------------------------------

data::TDataSource* TCustomMSDataSet::GetDataSource() const { return masterLink_->DataSource(); }

// A source that would make the link circular raises a database error before the link changes. A
// null source simply unlinks.
void TCustomMSDataSet::ChangeDataSource(data::TDataSource* source) {
    if (source != nullptr && IsLinkedTo(source)) data::DatabaseError(data::DataMessage::CircularDataLink, this);
    masterLink_->SetDataSource(source);
}

const std::string& TCustomMSDataSet::MasterFields() const { return masterLink_->FieldNames(); }

void TCustomMSDataSet::SetMasterFields(const std::string& value) {
    // A non-empty master field list is refused while Filter is set. An empty list is always
    // accepted.
    if (!value.empty() && !Filter().empty()) RaiseDbError(DbMessage::FilterOnDetail, this);
    masterLink_->SetFieldNames(value);
}

// ---- order -------------------------------------------------------------------------------

core::WideString TCustomMSDataSet::RecordsetSort() const {
    return recordset_ ? recordset_->Sort() : core::WideString();
}

void TCustomMSDataSet::SetRecordsetSort(const core::WideString& value) {
    recordset_->SetSort(value);
    // The order fields are rebuilt at once, so key matching in master-detail code uses the new
    // sort.
    RebuildOrderFields();
}

// The order fields come from the active index's definition, or else from the Recordset sort text
// turned into a field list. Sort "Name DESC,ID" becomes "Name;ID".
void TCustomMSDataSet::RebuildOrderFields() {
    std::string names;
    // On a closed dataset the index is ignored. The sort of an absent Recordset is empty, so the
    // list ends up empty.
    const std::string index = Active() ? IndexName() : std::string();
    if (!index.empty()) {
        UpdateIndexDefs();
        if (const data::TIndexDef* def = IndexDefs().Find(index)) names = def->Fields();
    } else {
        names = core::WideToAnsi(RecordsetSort());
        ReplaceAll(names, ",", ";");
        ReplaceAll(names, " DESC", "");
        ReplaceAll(names, " ASC", "");
        ReplaceAll(names, "[", "");
        ReplaceAll(names, "]", "");
    }
    orderFields_.clear();
    GetFieldList(orderFields_, names);
}

// The list is rebuilt on every call, so the count always reflects the current index or sort.
int TCustomMSDataSet::OrderFieldCount() {
    RebuildOrderFields();
    return static_cast<int>(orderFields_.size());
}

// While open, the Recordset's current index is copied into indexName_, so the stored name follows
// changes made on the Recordset. While closed, the stored value is returned.
std::string TCustomMSDataSet::IndexName() {
    if (Active() && recordset_) {
        const std::string current = core::WideToAnsi(recordset_->Index());
        if (current != indexName_) indexName_ = current;
    }
    return indexName_;
}

void TCustomMSDataSet::SetIndexName(const std::string& value) {
    if (value == indexName_) return;
    CheckInactive();
    indexName_ = value;
}

// When open, the names come from the index definition if the cursor supports indexes and one is
// set. Otherwise they come from the sort text with commas turned into semicolons, so "Name
// DESC,ID" gives "Name DESC;ID". When closed, the stored value is returned.
std::string TCustomMSDataSet::IndexFieldNames() {
    if (Active()) {
        if (CursorSupports({coIndex}) && !recordset_->Index().empty()) {
            UpdateIndexDefs();
            if (const data::TIndexDef* def = IndexDefs().Find(core::WideToAnsi(recordset_->Index())))
                indexFieldNames_ = def->Fields();
        } else {
            indexFieldNames_ = core::WideToAnsi(RecordsetSort());
            ReplaceAll(indexFieldNames_, ",", ";");
        }
    }
    return indexFieldNames_;
}

// The value is always stored. On an open dataset, semicolons become commas for the Recordset sort,
// so "Name;ID" becomes "Name,ID", and the record buffers are then resynced.
void TCustomMSDataSet::SetIndexFieldNames(const std::string& value) {
    if (value == indexFieldNames_) return;
    indexFieldNames_ = value;
    // Applied at once on an open dataset, as at open.
    if (Active()) {
        CheckBrowseMode();
        std::string sort = value;
        ReplaceAll(sort, ";", ",");
        SetRecordsetSort(core::AnsiToWide(sort));
        Resync({});
    }
}

// ---- counts, positions, capabilities ----------------------------------------------------------

int TCustomMSDataSet::GetRecordCount() {
    CheckActive();
    return static_cast<int>(recordset_->RecordCount());
}

int TCustomMSDataSet::GetRecNo() {
    CheckActive();
    // Returns -1 on an empty dataset and while a row is being inserted, since such a row has no
    // position yet.
    if (IsEmpty() || State() == data::dsInsert) return -1;
    const data::TRecordBuffer buffer = State() == data::dsCalcFields ? CalcBuffer() : Buffers(ActiveRecord());
    const RecInfo& info = Info(buffer);
    // The value -2 marks a position not read yet; any other value is the cached answer.
    if (info.rowPosition != -2) return info.rowPosition;
    // Read lazily: the row was fetched while controls were disabled.
    InternalSetToRecord(buffer);
    // The Recordset cursor has moved onto this row, and CursorPosChanged records that, so the next
    // cursor operation repositions first.
    CursorPosChanged();
    return static_cast<int>(recordset_->AbsolutePosition());
}

void TCustomMSDataSet::SetRecNoImpl(int value) {
    if (value == RecNo()) return;
    // An equal number changes nothing. Otherwise the scroll events surround the move, and rmCenter
    // keeps the new row centred in the buffers.
    DoBeforeScroll();
    recordset_->SetAbsolutePosition(value);
    Resync({data::rmCenter});
    DoAfterScroll();
}

bool TCustomMSDataSet::IsSequenced() {
    // Record numbers count as positions only for an open Recordset that supports approximate
    // positions on a client cursor, and only when no filter is active.
    return recordset_ && (recordset_->State() & ado::adStateOpen) != 0 && recordset_->Supports(ado::adApproxPosition) &&
        CursorLocation() == clUseClient && !Filtered();
}

bool TCustomMSDataSet::CursorSupports(TCursorOptions options) {
    CheckActive();
    // Adds the ADO value of each requested option into one mask, so a single Supports call tests
    // them all together.
    int sum = 0;
    for (std::size_t i = 0; i < CursorOptionValues.size(); ++i)
        if (options.Contains(static_cast<TCursorOption>(i))) sum += CursorOptionValues[i];
    return recordset_->Supports(sum);
}

int TCustomMSDataSet::RowStatusBits() const {
    const data::TRecordBuffer buffer = State() == data::dsCalcFields ? CalcBuffer() : Buffers(ActiveRecord());
    // Returns 0 when there is no buffer to read.
    return buffer != nullptr ? Info(buffer).rowStatusBits : 0;
}

TRecordStatusSet TCustomMSDataSet::RowStatus() {
    CheckActive();
    const int bits = RowStatusBits();
    TRecordStatusSet result;
    for (std::size_t i = 0; i < RecordStatusValues.size(); ++i)
        if ((RecordStatusValues[i] & bits) != 0) result += static_cast<TRecordStatus>(i);
    return result;
}

data::TUpdateStatus TCustomMSDataSet::UpdateStatus() {
    const TRecordStatusSet status = RowStatus();
    // When several statuses hold, deleted wins over new, and new wins over modified.
    if (status.Contains(rsDeleted)) return data::usDeleted;
    if (status.Contains(rsNew)) return data::usInserted;
    if (status.Contains(rsModified)) return data::usModified;
    return data::usUnmodified;
}

}  // namespace db

#include "platform/core/Filer.h"
#include "platform/core/TypInfo.h"

namespace db {

void TCustomMSDataSet::DefineProperties(core::TFiler& filer) {
    data::TDataSet::DefineProperties(filer);
    const auto* ancestor = dynamic_cast<const TCustomMSDataSet*>(filer.Ancestor());
    // DesignerData is written when it differs from the ancestor's value, or, with no ancestor,
    // when it is non-empty.
    const bool hasData = ancestor != nullptr ? ancestor->DesignerData() != designerData_ : !designerData_.empty();
    filer.DefineProperty(
        "DesignerData", [this](core::TReader& reader) { designerData_ = reader.ReadString(); },
        [this](core::TWriter& writer) { writer.WriteString(designerData_); }, hasData);
}

namespace {

// Registers the class for streaming under TDataSet, with MaxRecords declared with a default of 0.
const bool registered = core::RegisterClass<TCustomMSDataSet>("TCustomMSDataSet", "TDataSet", [](auto& c) {
    c.Property("MaxRecords", &TCustomMSDataSet::MaxRecords, &TCustomMSDataSet::SetMaxRecords).Default(0);
});

}  // namespace

}  // namespace db
