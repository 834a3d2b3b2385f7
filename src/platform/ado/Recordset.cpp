#include "platform/ado/Recordset.h"

#include "platform/ado/Connection.h"
#include "platform/ado/ServerCursor.h"
#include "platform/ado/Statement.h"

namespace ado {

namespace {

constexpr const char* kSource = "ADODB.Recordset";

[[noreturn]] void ObjectClosed() {
    throw core::EOleException("Operation is not allowed when the object is closed.", adErrObjectClosed, kSource);
}

[[noreturn]] void InvalidArgument() {
    throw core::EOleException(
        "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.",
        adErrInvalidArgument, kSource);
}

core::Variant Count(std::int64_t rows) {
    return core::Variant(static_cast<std::int32_t>(std::clamp<std::int64_t>(rows, -1, 0x7FFFFFFF)));
}

}  // namespace

Recordset::Recordset() = default;

Recordset::~Recordset() = default;

RecordsetCursor& Recordset::Open() const {
    if (!cursor_ || !cursor_->IsOpen()) ObjectClosed();
    return *cursor_;
}

void Recordset::RequireClosed() const {
    if (State() != adStateClosed)
        throw core::EOleException("Operation is not allowed when the object is open.", adErrObjectOpen, kSource);
}

void Recordset::Clear() {
    cursor_.reset();
    fields_ = std::make_shared<ado::Fields>();
    if (pending_) pending_->Release();
    pending_.reset();
}

int Recordset::State() const { return cursor_ && cursor_->IsOpen() ? adStateOpen : adStateClosed; }

bool Recordset::BOF() const { return Open().BOF(); }
bool Recordset::EndOfFile() const { return Open().EndOfFile(); }

std::shared_ptr<ado::Fields> Recordset::Fields() const {
    if (State() != adStateOpen) return std::make_shared<ado::Fields>();
    return fields_;
}

void Recordset::MoveNext() { Open().MoveNext(); }
void Recordset::MovePrevious() { Open().MovePrevious(); }
void Recordset::MoveFirst() { Open().MoveFirst(); }
void Recordset::MoveLast() { Open().MoveLast(); }
void Recordset::Move(std::int64_t numRecords) { Open().Move(numRecords); }

bool Recordset::Supports(int cursorOptions) const { return Open().Supports(cursorOptions); }
std::int64_t Recordset::RecordCount() const { return Open().RecordCount(); }
std::int64_t Recordset::AbsolutePosition() const { return Open().AbsolutePosition(); }

int Recordset::CursorType() const { return State() == adStateOpen ? cursor_->CursorType() : cursorType_; }
int Recordset::LockType() const { return State() == adStateOpen ? cursor_->LockType() : lockType_; }
int Recordset::CursorLocation() const {
    return State() == adStateOpen ? cursor_->CursorLocation() : cursorLocation_;
}

void Recordset::SetCursorType(int value) {
    RequireClosed();
    if (value < adOpenUnspecified || value > adOpenStatic) InvalidArgument();
    cursorType_ = value;
}

void Recordset::SetLockType(int value) {
    RequireClosed();
    if (value != adLockUnspecified && (value < adLockReadOnly || value > adLockBatchOptimistic)) InvalidArgument();
    lockType_ = value;
}

void Recordset::SetCursorLocation(int value) {
    RequireClosed();
    if (value != adUseNone && value != adUseServer && value != adUseClient) InvalidArgument();
    cursorLocation_ = value;
}

void Recordset::SetMaxRecords(std::int64_t value) {
    RequireClosed();
    if (value < 0) InvalidArgument();
    maxRecords_ = value;
}

void Recordset::SetCacheSize(int value) {
    if (value <= 0) InvalidArgument();
    cacheSize_ = value;
}

void Recordset::Close() {
    if (State() != adStateOpen) ObjectClosed();
    cursor_->Close();
    Clear();
}

std::int64_t Recordset::AttachResult(std::shared_ptr<odbc::Statement> statement,
                                     std::shared_ptr<Connection> connection, const core::WideString& source,
                                     std::weak_ptr<Command> command) {
    Clear();
    connection_ = std::move(connection);
    source_ = source;
    command_ = std::move(command);
    fromBatch_ = true;
    auto columns = statement->DescribeColumns();
    if (!columns.empty()) {
        cursor_ = std::make_shared<ServerCursor>(std::move(statement), std::move(columns), maxRecords_);
        fields_ = std::make_shared<ado::Fields>(cursor_);
        return -1;
    }
    const std::int64_t affected = statement->RowCount();
    // Look one result ahead: when the batch ends here it is finished now, so
    // output parameters come back and the statement goes at once.
    if (statement->MoreResults()) pending_ = std::move(statement);
    else statement->Release();
    return affected;
}

std::shared_ptr<Recordset> Recordset::NextRecordset(core::Variant* recordsAffected) {
    if (!fromBatch_) ObjectClosed();
    std::shared_ptr<odbc::Statement> statement;
    bool onNextResult = false;
    if (cursor_) {
        statement = cursor_->TakeRemainingResults();
    } else {
        statement = std::move(pending_);
        onNextResult = true;
    }
    Clear();
    if (recordsAffected != nullptr) *recordsAffected = Count(0);
    if (!statement || !statement->Live() || !connection_) return nullptr;

    connection_->errors_->Clear();
    if (!onNextResult && !statement->MoreResults()) return nullptr;
    auto next = std::make_shared<Recordset>();
    next->cursorType_ = cursorType_;
    next->lockType_ = lockType_;
    next->cursorLocation_ = cursorLocation_;
    next->maxRecords_ = maxRecords_;
    next->cacheSize_ = cacheSize_;
    const std::int64_t affected = next->AttachResult(std::move(statement), connection_, source_, command_);
    if (recordsAffected != nullptr) *recordsAffected = Count(affected);
    connection_->FireInfoMessage();
    return next;
}

}  // namespace ado
