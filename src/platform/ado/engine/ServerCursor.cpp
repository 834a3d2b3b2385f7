#include "platform/ado/engine/ServerCursor.h"

#include "platform/ado/AdoErrors.h"
#include "platform/ado/engine/Statement.h"

namespace ado {

namespace {

constexpr const char* kSource = "ADODB.Recordset";

[[noreturn]] void NoCurrentRecord() { RaiseAdoError(AdoError::NoCurrentRecord, kSource); }

[[noreturn]] void CannotFetchBackward() { RaiseAdoError(AdoError::CannotFetchBackwards, kSource); }

}  // namespace

ServerCursor::ServerCursor(std::shared_ptr<odbc::Statement> statement, std::vector<ColumnInfo> columns,
                           std::int64_t maxRecords)
    : statement_(std::move(statement)), columns_(std::move(columns)), maxRecords_(maxRecords) {
    Advance();
    bof_ = eof_;  // an empty result is at BOF and EOF at once
}

ServerCursor::~ServerCursor() = default;

bool ServerCursor::IsOpen() const { return statement_ && statement_->Live(); }

void ServerCursor::RequireOpen() const {
    if (!IsOpen()) RaiseAdoError(AdoError::ObjectClosed, kSource);
}

void ServerCursor::Advance() {
    row_.clear();
    if (maxRecords_ > 0 && position_ >= maxRecords_) {
        eof_ = true;
        return;
    }
    if (!statement_->Fetch()) {
        eof_ = true;
        return;
    }
    ++position_;
    row_.reserve(columns_.size());
    // ODBC reads a row's columns in increasing order, each once: all of
    // them are read here, so Fields can be asked in any order.
    for (std::size_t i = 0; i < columns_.size(); ++i)
        row_.push_back(statement_->GetData(static_cast<int>(i), columns_[i]));
}

core::Variant ServerCursor::Value(int index) const {
    RequireOpen();
    if (bof_ || eof_) NoCurrentRecord();
    return row_.at(static_cast<std::size_t>(index));
}

void ServerCursor::MoveNext() {
    RequireOpen();
    if (eof_) NoCurrentRecord();
    Advance();
}

void ServerCursor::MovePrevious() {
    RequireOpen();
    CannotFetchBackward();
}

void ServerCursor::MoveLast() {
    RequireOpen();
    CannotFetchBackward();
}

void ServerCursor::MoveFirst() {
    RequireOpen();
    if (position_ <= 1 && !(eof_ && position_ == 1)) return;  // already on the first row (or none)
    RaiseAdoError(AdoError::CannotRestart, kSource);
}

void ServerCursor::Move(std::int64_t numRecords) {
    RequireOpen();
    if (numRecords < 0) CannotFetchBackward();
    if (numRecords == 0) {
        if (bof_ || eof_) NoCurrentRecord();
        return;
    }
    if (eof_) NoCurrentRecord();
    for (std::int64_t i = 0; i < numRecords && !eof_; ++i) Advance();
}

bool ServerCursor::Supports(int options) const {
    // Events are all this cursor offers beyond reading forward.
    return (options & ~adNotify) == 0;
}

std::shared_ptr<odbc::Statement> ServerCursor::TakeRemainingResults() {
    row_.clear();
    return std::move(statement_);
}

void ServerCursor::Close() {
    row_.clear();
    if (statement_) statement_->Release();
    statement_.reset();
}

}  // namespace ado
