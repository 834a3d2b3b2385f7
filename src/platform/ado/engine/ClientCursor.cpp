#include "platform/ado/engine/ClientCursor.h"

#include "platform/ado/AdoErrors.h"
#include "platform/ado/engine/BackgroundFetch.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/engine/Statement.h"

#include <algorithm>
#include <cmath>

namespace ado {

namespace {

constexpr const char* kSource = "ADODB.Recordset";

[[noreturn]] void NoCurrentRecord() { RaiseAdoError(AdoError::NoCurrentRecord, kSource); }

[[noreturn]] void InvalidArgument() { RaiseAdoError(AdoError::InvalidArgument, kSource); }

[[noreturn]] void BadBookmark() { RaiseAdoError(AdoError::BadBookmark, kSource); }

//! The view index `count` rows from `from` (in [-1, size]), stopping at
//! BOF (-1) or EOF (size) however large the count.
std::int64_t Step(std::int64_t from, std::int64_t count, std::int64_t size) {
    if (count > size - from) return size;
    if (count < -1 - from) return -1;
    return from + count;
}

}  // namespace

ClientCursor::ClientCursor(std::shared_ptr<RowStore> store, int lockType, std::shared_ptr<odbc::Statement> rest,
                           std::shared_ptr<Connection> connection)
    : store_(std::move(store)), lockType_(lockType), rest_(std::move(rest)), connection_(std::move(connection)) {}

void ClientCursor::FetchInBackground(std::shared_ptr<BackgroundFetch> fetch, bool nonBlocking) {
    fetch_ = std::move(fetch);
    nonBlocking_ = nonBlocking;
    seen_ = store_->RowCount();
}

void ClientCursor::CatchUp() const {
    const std::size_t rows = store_->RowCount();
    if (rows == seen_) return;
    // Rows came from the fetch. A view on EOF stays there: with a
    // non-blocking fetch a move past the rows so far ends on EOF, and a
    // loop that met EOF must not find itself on a row afterwards.
    auto& self = const_cast<ClientCursor&>(*this);
    if (!order_ && self.position_ >= static_cast<std::int64_t>(seen_)) self.position_ = static_cast<std::int64_t>(rows);
    seen_ = rows;
}

void ClientCursor::TakeArrived() {
    if (!fetch_) return;
    fetch_->Take(*store_);
    CatchUp();
    if (!fetch_->Running()) fetch_.reset();
}

bool ClientCursor::Fetching() {
    TakeArrived();
    return fetch_ != nullptr;
}

void ClientCursor::AwaitRow(std::int64_t index) {
    if (!fetch_ || index < Size()) return;
    TakeArrived();
    while (fetch_ && !nonBlocking_ && index >= Size()) {
        fetch_->Await(*store_);
        CatchUp();
        if (!fetch_->Running()) fetch_.reset();
    }
}

void ClientCursor::AwaitAllRows() {
    while (fetch_) {
        fetch_->Await(*store_);
        CatchUp();
        if (!fetch_->Running()) fetch_.reset();
    }
}

void ClientCursor::StopFetch() {
    if (!fetch_) return;
    fetch_->Stop();
    TakeArrived();  // the chunks it finished are rows read so far
}

ClientCursor::~ClientCursor() = default;

bool ClientCursor::IsOpen() const {
    // Attached to a connection, the rows go when it closes, as in ADO.
    return open_ && (!connection_ || connection_->State() != adStateClosed);
}

void ClientCursor::RequireOpenView() const { RequireOpenView(kSource); }

void ClientCursor::RequireOpenView(const char* source) const {
    if (!IsOpen()) RaiseAdoError(AdoError::ObjectClosed, source);
    BringViewUpToDate();
}

void ClientCursor::BringViewUpToDate() const {
    if (fetch_) CatchUp();
    if (following_) Follow();
}

std::int64_t ClientCursor::Size() const {
    return order_ ? static_cast<std::int64_t>(order_->size()) : static_cast<std::int64_t>(store_->RowCount());
}

RowId ClientCursor::RowAt(std::int64_t index) const {
    return order_ ? (*order_)[static_cast<std::size_t>(index)] : static_cast<RowId>(index);
}

std::int64_t ClientCursor::IndexOf(RowId row) const {
    if (row >= store_->RowCount()) return -1;
    if (!order_) return static_cast<std::int64_t>(row);
    if (ascending_) {
        const auto at = std::lower_bound(order_->begin(), order_->end(), row);
        return at != order_->end() && *at == row ? at - order_->begin() : -1;
    }
    // Rows appended since the index was built need a larger one.
    if (!index_ || index_->size() < store_->RowCount()) {
        auto index = std::make_shared<std::vector<std::int32_t>>(store_->RowCount(), -1);
        for (std::size_t i = 0; i < order_->size(); ++i) (*index)[(*order_)[i]] = static_cast<std::int32_t>(i);
        index_ = std::move(index);
    }
    return (*index_)[row];
}

bool ClientCursor::BOF() const {
    RequireOpenView();
    if (adding_) return false;
    return position_ < 0 || Size() == 0;
}

bool ClientCursor::EndOfFile() const {
    RequireOpenView();
    if (adding_) return false;
    return position_ >= Size() || Size() == 0;
}

core::Variant ClientCursor::FieldValue(int index) const {
    RequireOpenView("ADODB.Field");
    return ValueInView(index);
}

core::Variant ClientCursor::Value(int index) const {
    RequireOpenView();
    return ValueInView(index);
}

core::Variant ClientCursor::ValueInView(int index) const {
    // The usual read first: a live row of the store under the cursor,
    // nothing being added or edited, a column of the store (no chapter).
    // Negative indices and positions wrap past the bounds and take the
    // checked path below, which raises.
    if (!adding_ && !editing_ && static_cast<std::size_t>(index) < store_->Columns().size() &&
        static_cast<std::uint64_t>(position_) < static_cast<std::uint64_t>(Size())) {
        const RowId row = RowAt(position_);
        if (!store_->IsDeleted(row)) return store_->Value(row, index);
    }
    if (index < 0 || index >= static_cast<int>(Columns().size())) InvalidArgument();
    if (!adding_ && (position_ < 0 || position_ >= Size() || store_->IsDeleted(RowAt(position_)))) NoCurrentRecord();
    if (index >= ColumnCount()) {
        // One child per chapter: it follows this cursor's current row itself.
        const auto chapter = static_cast<std::size_t>(index - ColumnCount());
        if (!children_[chapter])
            children_[chapter] = chapters_[chapter].open(std::const_pointer_cast<ClientCursor>(shared_from_this()));
        return core::Variant(std::static_pointer_cast<core::IInterface>(children_[chapter]));
    }
    if (adding_) {
        const core::Variant& v = adding_->values[static_cast<std::size_t>(index)];
        return v.IsEmpty() ? core::Null() : v;
    }
    const RowId row = RowAt(position_);
    if (editing_ && editing_->row == row)
        if (const auto& v = editing_->values[static_cast<std::size_t>(index)]) return *v;
    return store_->Value(row, index);
}

void ClientCursor::MoveNext() {
    RequireOpenView();
    RequireNoPendingRow();
    if (Settle()) return;  // on the row after the deleted one already
    if (position_ >= Size()) NoCurrentRecord();
    AwaitRow(position_ + 1);
    ++position_;
}

void ClientCursor::MovePrevious() {
    RequireOpenView();
    RequireNoPendingRow();
    const bool left = Settle();
    if (!left && (position_ < 0 || Size() == 0)) NoCurrentRecord();
    position_ = std::max<std::int64_t>(position_ - 1, -1);
}

void ClientCursor::MoveFirst() {
    RequireOpenView();
    RequireNoPendingRow();
    Settle();
    if (Size() == 0) NoCurrentRecord();  // ADO refuses both ends of an empty view
    position_ = 0;
}

void ClientCursor::MoveLast() {
    RequireOpenView();
    RequireNoPendingRow();
    if (nonBlocking_)
        TakeArrived();
    else
        AwaitAllRows();
    Settle();
    if (Size() == 0) NoCurrentRecord();
    position_ = Size() - 1;
}

void ClientCursor::Move(std::int64_t numRecords) { Move(numRecords, core::EmptyParam()); }

bool ClientCursor::FromCurrent(const core::Variant& start) {
    return start.VType() == core::varError || start.IsEmpty() ||
        (core::VarTypeIsInteger(start.VType()) && start.AsInt64() == adBookmarkCurrent);
}

std::int64_t ClientCursor::StartIndex(const core::Variant& start) const {
    if (start.VType() == core::varError || start.IsEmpty()) return position_;
    if (core::VarTypeIsInteger(start.VType())) {
        switch (start.AsInt64()) {
        case adBookmarkCurrent:
            return position_;
        case adBookmarkFirst:
            return 0;
        case adBookmarkLast:
            return Size() - 1;
        default:
            InvalidArgument();
        }
    }
    const std::int64_t index = IndexOf(RowOfBookmark(start));
    if (index < 0) BadBookmark();
    return index;
}

void ClientCursor::Move(std::int64_t numRecords, const core::Variant& start) {
    RequireOpenView();
    RequireNoPendingRow();
    if (fetch_) {
        if (core::VarTypeIsInteger(start.VType()) && start.AsInt64() == adBookmarkLast) {
            if (nonBlocking_)
                TakeArrived();
            else
                AwaitAllRows();
        } else if (numRecords > 0) {
            AwaitRow(StartIndex(start) + numRecords);
        }
    }
    const bool fromCurrent = FromCurrent(start);
    const bool left = Settle();
    const std::int64_t size = Size();
    if (left && fromCurrent) {
        // From a deleted row: the row after it, where the view stands now, is one step forward.
        if (numRecords == 0) NoCurrentRecord();
        position_ = Step(position_, numRecords > 0 ? numRecords - 1 : numRecords, size);
        return;
    }
    // An empty view has no row to count from, whatever the start.
    if (size == 0) NoCurrentRecord();
    if (fromCurrent) {
        const bool noCurrent = position_ < 0 || position_ >= size;
        if ((numRecords == 0 && noCurrent) || (numRecords > 0 && position_ >= size) ||
            (numRecords < 0 && position_ < 0))
            NoCurrentRecord();
    }
    position_ = Step(StartIndex(start), numRecords, size);
}

bool ClientCursor::Supports(int options) const {
    RequireOpenView();
    // NOTE: seek is not offered by this cursor; resync, index and whether
    // the rows can be written back depend on the rows' table and are
    // answered by the Recordset.
    int offered = adHoldRecords | adMovePrevious | adBookmark | adApproxPosition | adFind | adNotify;
    if (lockType_ != adLockReadOnly) offered |= adAddNew | adUpdate | adDelete;
    if (lockType_ == adLockBatchOptimistic) offered |= adUpdateBatch;
    return (options & ~offered) == 0;
}

std::int64_t ClientCursor::RecordCount() const {
    RequireOpenView();
    return Size();
}

std::int64_t ClientCursor::AbsolutePosition() const {
    RequireOpenView();
    if (adding_) return adPosUnknown;
    if (Size() == 0) return adPosUnknown;
    if (position_ < 0) return adPosBOF;
    if (position_ >= Size()) return adPosEOF;
    return position_ + 1;
}

void ClientCursor::SetAbsolutePosition(std::int64_t position) {
    RequireOpenView();
    RequireNoPendingRow();
    Settle();
    if (position >= 1) AwaitRow(position - 1);
    if (fetch_ && position > Size()) {
        position_ = Size();  // not read yet, and a non-blocking fetch does not wait: EOF
        return;
    }
    if (position < 1 || position > Size()) InvalidArgument();
    position_ = position - 1;
}

std::shared_ptr<odbc::Statement> ClientCursor::TakeRemainingResults() {
    AwaitAllRows();
    return std::move(rest_);
}

void ClientCursor::Close() {
    // The cursor that holds the statement stops the worker reading it;
    // a clone going leaves the fetch to the others.
    if (fetch_ && rest_) fetch_->Stop();
    fetch_.reset();
    if (rest_) rest_->Release();
    rest_.reset();
    order_.reset();
    index_.reset();
    filter_.reset();
    connection_.reset();
    adding_.reset();
    editing_.reset();
    children_.assign(children_.size(), nullptr);
    open_ = false;
}

void ClientCursor::Disconnect() {
    AwaitAllRows();
    if (rest_) rest_->Release();
    rest_.reset();
    connection_.reset();
}

std::shared_ptr<ClientCursor> ClientCursor::Clone(int lockType) const {
    RequireOpenView();
    auto clone = std::make_shared<ClientCursor>(store_, lockType, nullptr, connection_);
    if (fetch_) clone->FetchInBackground(fetch_, nonBlocking_);
    // Rows deleted before the clone was made are no part of its view.
    if (store_->Deletions() != 0) clone->Rebuild();
    for (const Chapter& chapter : chapters_) clone->AddChapter(chapter);
    if (following_) clone->FollowParent(following_->parent, following_->related);
    return clone;
}

RowId ClientCursor::RowOfBookmark(const core::Variant& bookmark) const {
    if (bookmark.IsEmpty() || bookmark.IsNull() || bookmark.IsArray() || bookmark.VType() == core::varError)
        BadBookmark();
    double value = 0;
    try {
        value = bookmark.AsDouble();
    } catch (const core::Exception&) {
        BadBookmark();
    }
    if (!(value >= 1) || value > static_cast<double>(store_->RowCount()) || std::floor(value) != value) BadBookmark();
    return static_cast<RowId>(value - 1);
}

core::Variant ClientCursor::Bookmark() const {
    RequireOpenView();
    if (position_ < 0 || position_ >= Size()) NoCurrentRecord();
    return core::Variant(static_cast<double>(RowAt(position_)) + 1.0);
}

bool ClientCursor::StandsOn(double bookmark) const {
    RequireOpenView();
    return OnRowOf(bookmark);
}

bool ClientCursor::OnRowOf(double bookmark) const {
    return position_ >= 0 && position_ < Size() && static_cast<double>(RowAt(position_)) + 1.0 == bookmark;
}

std::optional<core::Variant> ClientCursor::FieldValueOn(double bookmark, int index) const {
    if (!IsOpen()) return std::nullopt;
    BringViewUpToDate();
    if (!OnRowOf(bookmark)) return std::nullopt;
    return ValueInView(index);
}

void ClientCursor::SetBookmark(const core::Variant& bookmark) {
    RequireOpenView();
    RequireNoPendingRow();
    const std::int64_t index = IndexOf(RowOfBookmark(bookmark));
    if (index < 0) BadBookmark();
    position_ = index;
}

int ClientCursor::CompareBookmarks(const core::Variant& a, const core::Variant& b) const {
    RequireOpenView();
    const RowId x = RowOfBookmark(a), y = RowOfBookmark(b);
    if (x == y) return adCompareEqual;
    const std::int64_t i = IndexOf(x), j = IndexOf(y);
    if (i < 0 || j < 0) return adCompareNotEqual;
    return i < j ? adCompareLessThan : adCompareGreaterThan;
}

int ClientCursor::Status() const {
    RequireOpenView();
    if (adding_) return adRecNew;
    if (position_ < 0 || position_ >= Size()) NoCurrentRecord();
    const RowId row = RowAt(position_);
    int status = store_->Status(row);
    // An edit not yet committed already shows as a change of the row.
    if (editing_ && editing_->row == row && (status & (adRecNew | adRecDeleted)) == 0)
        status = (status & ~adRecUnmodified) | adRecModified;
    return status;
}

bool ClientCursor::Settle() {
    if (store_->Deletions() == settledDeletions_) return false;
    const std::int64_t size = Size();
    std::int64_t kept = 0;  // rows before the current one that stay
    for (std::int64_t i = 0; i < std::min(position_, size); ++i)
        if (!store_->IsDeleted(RowAt(i))) ++kept;
    const bool left = position_ >= 0 && position_ < size && store_->IsDeleted(RowAt(position_));
    const bool atEnd = position_ >= size;
    Rebuild();
    position_ = atEnd ? Size() : position_ < 0 ? -1 : kept;
    return left;
}

void ClientCursor::Rebuild() {
    const RowStore& store = *store_;
    settledDeletions_ = store.Deletions();
    sorted_ = false;
    ascending_ = false;
    if (!filter_ && sortKeys_.empty() && settledDeletions_ == 0) {
        order_ = base_;
        index_.reset();
        return;
    }
    auto order = std::make_shared<std::vector<RowId>>();
    const auto rows = static_cast<RowId>(store.RowCount());
    // Rows deleted here are gone from every view once it is rebuilt.
    const bool skipDeleted = settledDeletions_ != 0;
    if (base_) {
        for (RowId r : *base_)
            if (!(skipDeleted && store.IsDeleted(r))) order->push_back(r);
    } else if (skipDeleted) {
        for (RowId r = 0; r < rows; ++r)
            if (!store.IsDeleted(r)) order->push_back(r);
    } else if (filter_) {
        filter_->Bind(store);
        *order = filter_->Select(rows);
    } else {
        order->resize(rows);
        for (RowId r = 0; r < rows; ++r) (*order)[r] = r;
    }
    if (filter_) {
        if (base_ || skipDeleted) {
            filter_->Bind(store);
            filter_->Keep(*order);
        }
        if (order->size() < order->capacity() / 2) order->shrink_to_fit();
    }
    if (!sortKeys_.empty()) {
        const CompiledSort sort(sortKeys_, store);
        std::sort(order->begin(), order->end(), [&](RowId a, RowId b) { return sort.Less(a, b); });
        sorted_ = true;
        sortedAt_ = store.ValueChanges();
    }
    ascending_ = sortKeys_.empty() && !base_;
    order_ = std::move(order);
    index_.reset();
}

void ClientCursor::SetSort(const core::WideString& text) {
    RequireOpenView();
    RequireNoPendingRow();
    AwaitAllRows();  // the pending row's way back is a place in this order
    auto keys = sort::ParseSort(text);
    CompiledSort check(keys, *store_);  // unknown names fail before anything changes
    const bool hadRow = position_ >= 0 && position_ < Size();
    const RowId current = hadRow ? RowAt(position_) : 0;
    sortKeys_ = std::move(keys);
    sortText_ = text;
    Rebuild();
    const std::int64_t index = hadRow ? IndexOf(current) : -1;
    position_ = index >= 0 ? index : 0;
}

void ClientCursor::SetFilter(const core::Variant& filter) {
    RequireOpenView();
    RequireNoPendingRow();
    AwaitAllRows();
    std::shared_ptr<const CompiledCriteria> compiled;
    if (core::VarIsStr(filter)) {
        const core::WideString text = filter.AsWideString();
        bool blank = true;
        for (char16_t c : text) blank = blank && (c == u' ' || c == u'\t');
        if (!blank) compiled = std::make_shared<CompiledCriteria>(filter::ParseCriteria(text), *store_, text);
    } else if (!(core::VarTypeIsInteger(filter.VType()) && filter.AsInt64() == adFilterNone)) {
        // NOTE: the FilterGroupEnum values other than adFilterNone concern
        // pending changes and an array of bookmarks is not taken.
        InvalidArgument();
    }
    filter_ = std::move(compiled);
    filterValue_ = filter_ ? core::VarToOleVariant(filter) : core::Variant(static_cast<std::int32_t>(adFilterNone));
    Rebuild();
    position_ = 0;
}

void ClientCursor::Find(const core::WideString& criteria, std::int64_t skipRecords, int direction,
                        const core::Variant& start) {
    RequireOpenView();
    RequireNoPendingRow();
    AwaitAllRows();
    if (direction != adSearchForward && direction != adSearchBackward) InvalidArgument();
    if (skipRecords < 0) InvalidArgument();
    const filter::Node tree = filter::ParseCriteria(criteria);
    if (tree.kind != filter::Node::Kind::Clause) filter::SyntaxError("Find takes one criterion", criteria, tree.offset);
    const CompiledCriteria compiled(tree, *store_, criteria);
    compiled.Bind(*store_);
    // A search moves: rows deleted meanwhile leave the view first.
    if (Settle() && FromCurrent(start)) {
        // The deleted current row is gone and the view stands on the row
        // after it: forward that row is one step taken already, backward
        // the search has to step back past it.
        skipRecords =
            direction > 0 ? std::max<std::int64_t>(skipRecords - 1, 0) : std::max<std::int64_t>(skipRecords, 1);
    }
    const std::int64_t size = Size();
    std::int64_t i = Step(StartIndex(start), direction * skipRecords, size);
    // A view still sorted on the searched column holds its matches together:
    // bisect for them, and take the first one at or past the start.
    if (const auto keys = FreshSortKeys()) {
        if (const auto range = compiled.SortedRange(*order_, *keys)) {
            const auto [first, last] = *range;
            if (direction > 0) {
                i = std::max<std::int64_t>({i, 0, first});
                position_ = i < last ? i : size;
            } else {
                i = std::min<std::int64_t>({i, size - 1, last - 1});
                position_ = i >= first ? i : -1;
            }
            return;
        }
    }
    // From BOF forward (or EOF backward) the search starts at the first (last) row.
    if (direction > 0) {
        i = compiled.Search(order_.get(), size, std::max<std::int64_t>(i, 0), 1);
        position_ = std::min(i, size);
    } else {
        i = compiled.Search(order_.get(), size, std::min<std::int64_t>(i, size - 1), -1);
        position_ = std::max<std::int64_t>(i, -1);
    }
}

std::optional<std::vector<CompiledCriteria::SortColumn>> ClientCursor::FreshSortKeys() const {
    if (!sorted_ || store_->ValueChanges() != sortedAt_) return std::nullopt;
    std::vector<CompiledCriteria::SortColumn> keys;
    for (const sort::Key& key : sortKeys_) keys.push_back({ColumnOfName(*store_, key.field), key.descending});
    return keys;
}

bool ClientCursor::FindSorted(const core::WideString& criteria) {
    RequireOpenView();
    RequireNoPendingRow();
    AwaitAllRows();
    const CompiledCriteria compiled(filter::ParseCriteria(criteria), *store_, criteria);
    compiled.Bind(*store_);
    Settle();
    const auto keys = FreshSortKeys();
    if (!keys) return false;
    const auto range = compiled.SortedRange(*order_, *keys);
    if (!range) return false;
    position_ = range->first < range->second ? range->first : Size();
    return true;
}

// ---- pending changes ---------------------------------------------------------------------

void ClientCursor::RequireNoPendingRow() const {
    // NOTE: ADO writes a pending new row before it moves; here the caller
    // updates first (the Recordset does for edited rows), and a new row
    // must be updated or cancelled before the cursor moves.
    if (adding_ || editing_) RaiseAdoError(AdoError::IllegalOperation, kSource);
}

void ClientCursor::AddNew() {
    RequireOpenView();
    if (lockType_ == adLockReadOnly) RaiseAdoError(AdoError::UpdateNotSupported, kSource);
    RequireNoPendingRow();
    AwaitAllRows();  // the new row goes after the last one
    PendingRow row;
    // Empty marks a column not given: the insert leaves it to the data
    // source (its default); a column set to Null is sent as Null.
    row.values.assign(store_->Columns().size(), core::Variant());
    row.returnTo = position_;
    adding_ = std::move(row);
}

void ClientCursor::CancelUpdate() {
    RequireOpenView();
    editing_.reset();
    if (!adding_) return;
    position_ = adding_->returnTo;
    adding_.reset();
}

std::vector<RowId> ClientCursor::Delete(int affectRecords) {
    RequireOpenView();
    if (affectRecords != adAffectCurrent && affectRecords != adAffectGroup) InvalidArgument();
    if (lockType_ == adLockReadOnly) RaiseAdoError(AdoError::UpdateNotSupported, kSource);
    AwaitAllRows();  // a deletion rebuilds the view, which then holds its rows
    std::vector<RowId> marked;
    if (adding_) {
        CancelUpdate();
        return marked;
    }
    // Deleting drops the row's unsaved edits.
    editing_.reset();
    auto mark = [&](RowId row) {
        if (store_->IsDeleted(row)) return;
        store_->MarkDeleted(row);
        marked.push_back(row);
    };
    if (affectRecords == adAffectCurrent) {
        if (position_ < 0 || position_ >= Size()) NoCurrentRecord();
        mark(RowAt(position_));
        return marked;
    }
    for (std::int64_t i = 0; i < Size(); ++i) mark(RowAt(i));
    return marked;
}

void ClientCursor::SetValue(int index, const core::Variant& value) {
    RequireOpenView();
    if (lockType_ == adLockReadOnly) RaiseAdoError(AdoError::UpdateNotSupported, kSource);
    if (index < 0 || index >= ColumnCount()) InvalidArgument();
    const auto column = static_cast<std::size_t>(index);
    if (adding_) {
        adding_->values[column] = value.IsEmpty() ? core::Null() : value;
        return;
    }
    if (position_ < 0 || position_ >= Size() || store_->IsDeleted(RowAt(position_))) NoCurrentRecord();
    const RowId row = RowAt(position_);
    if (!editing_ || editing_->row != row)
        editing_ = EditedRow{row, std::vector<std::optional<core::Variant>>(store_->Columns().size())};
    editing_->values[column] = value;
}

std::optional<RowId> ClientCursor::CommitEdit() {
    RequireOpenView();
    if (adding_) {
        const RowId row = store_->AppendRow(adding_->values);
        committed_ = Committed{row, std::move(adding_), std::nullopt};
        adding_.reset();
        if (order_) {
            // A sorted or filtered view shows the new row at its end until it is rebuilt.
            auto order = std::make_shared<std::vector<RowId>>(*order_);
            order->push_back(row);
            order_ = std::move(order);
            sorted_ = false;
            index_.reset();
        }
        position_ = IndexOf(row);
        if (position_ < 0) position_ = Size();
        return row;
    }
    if (!editing_) return std::nullopt;
    const EditedRow edited = std::move(*editing_);
    editing_.reset();
    committed_ = Committed{edited.row, std::nullopt, edited};
    for (std::size_t i = 0; i < edited.values.size(); ++i) {
        if (!edited.values[i]) continue;
        store_->KeepOriginal(edited.row, static_cast<int>(i));
        store_->SetValue(edited.row, static_cast<int>(i), *edited.values[i]);
    }
    // A new row changed again before it was written is both new and modified.
    const bool isNew = (store_->Status(edited.row) & adRecNew) != 0;
    store_->SetStatus(edited.row, isNew ? adRecNew | adRecModified : adRecModified);
    return edited.row;
}

void ClientCursor::UndoCommit() {
    if (!committed_) return;
    Committed undo = std::move(*committed_);
    committed_.reset();
    store_->RejectChanges(undo.row);
    if (undo.added) {
        Settle();  // the row is gone from the view again
        adding_ = std::move(undo.added);
    } else {
        editing_ = std::move(undo.edited);
    }
}

core::Variant ClientCursor::OriginalValue(int index) const {
    RequireOpenView();
    if (index < 0 || index >= static_cast<int>(Columns().size())) InvalidArgument();
    if (adding_) return core::Null();
    if (position_ < 0 || position_ >= Size()) NoCurrentRecord();
    if (index >= ColumnCount()) return Value(index);
    return store_->OriginalValue(RowAt(position_), index);
}

void ClientCursor::Refresh() {
    RequireOpenView();
    const bool hadRow = position_ >= 0 && position_ < Size();
    const RowId current = hadRow ? RowAt(position_) : 0;
    Rebuild();
    const std::int64_t index = hadRow ? IndexOf(current) : -1;
    position_ = index >= 0 ? index : std::min<std::int64_t>(std::max<std::int64_t>(position_, 0), Size());
}

int ClientCursor::EditMode() const {
    RequireOpenView();
    if (adding_) return adEditAdd;
    if (editing_ && position_ >= 0 && position_ < Size() && RowAt(position_) == editing_->row) return adEditInProgress;
    if (position_ >= 0 && position_ < Size() && (store_->Status(RowAt(position_)) & adRecDeleted) != 0)
        return adEditDelete;
    return adEditNone;
}

std::optional<RowId> ClientCursor::CurrentRow() const {
    RequireOpenView();
    if (adding_ || position_ < 0 || position_ >= Size()) return std::nullopt;
    return RowAt(position_);
}

// ---- data shaping -------------------------------------------------------------------------

void ClientCursor::AddChapter(Chapter chapter) {
    if (chapters_.empty()) columns_ = store_->Columns();
    columns_.push_back(chapter.info);
    chapters_.push_back(std::move(chapter));
    children_.push_back(nullptr);
}

void ClientCursor::FollowParent(std::weak_ptr<const ClientCursor> parent, RelatedRows related) {
    following_ = Following{std::move(parent), std::move(related)};
}

void ClientCursor::Follow() const {
    Following& f = *following_;
    const auto parent = f.parent.lock();
    std::optional<RowId> row;
    if (parent && parent->IsOpen()) row = parent->CurrentRow();
    const std::int64_t shown = row ? static_cast<std::int64_t>(*row) : -1;
    if (f.synced && shown == f.row) return;
    f.synced = true;
    f.row = shown;
    // The view's rows are part of what it shows of the parent, so a const
    // read may have to take them.
    auto& self = const_cast<ClientCursor&>(*this);
    self.adding_.reset();
    self.editing_.reset();
    self.base_ = row ? f.related(*parent, *row) : std::make_shared<const std::vector<RowId>>();
    self.Rebuild();
    self.position_ = 0;
}

}  // namespace ado
