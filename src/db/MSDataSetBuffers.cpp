// TCustomMSDataSet: record buffers, fetching rows into them, navigation and
// bookmarks.
//
// A record buffer is a RecInfo header (the row's ADO bookmark, its bookmark
// flag, its record-status bits and its position) followed by one Variant per
// field, Empty until the field is first read for that row.
#include "db/DbMessages.h"
#include "db/MSDataSet.h"

#include <cstring>
#include <new>

#include "platform/ado/Recordset.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"
#include "platform/data/DatabaseError.h"

namespace db {

namespace {

//! Bookmark data as the framework copies it: raw bytes, so the ADO bookmark
//! (a number) travels as its type code and payload, never as a Variant
//! object with ownership.
struct PackedBookmark {
    std::uint16_t type = core::varEmpty;
    std::uint16_t reserved[3] = {};
    union {
        std::int64_t integer;
        double real;
    } value{.integer = 0};
};
static_assert(sizeof(PackedBookmark) == sizeof(core::Variant));

PackedBookmark Pack(const core::Variant& bookmark) {
    PackedBookmark packed;
    const core::TVarType type = bookmark.VType();
    if (type == core::varNull) {
        packed.type = core::varNull;
    } else if (core::VarTypeIsInteger(type)) {
        packed.type = core::varInt64;
        packed.value.integer = bookmark.AsInt64();
    } else if (!bookmark.IsEmpty()) {
        // ADO's client cursor gives doubles; any other numeric kind travels as one.
        packed.type = core::varDouble;
        packed.value.real = bookmark.AsDouble();
    }
    return packed;
}

core::Variant Unpack(const void* data) {
    PackedBookmark packed;
    std::memcpy(&packed, data, sizeof packed);
    switch (packed.type) {
    case core::varNull:
        return core::Null();
    case core::varInt64:
        return core::Variant(packed.value.integer);
    case core::varDouble:
        return core::Variant(packed.value.real);
    default:
        return core::Variant();
    }
}

}  // namespace

// ---- buffers -----------------------------------------------------------------------

int TCustomMSDataSet::GetRecordSize() const { return recordBufferSize_; }

data::TRecordBuffer TCustomMSDataSet::AllocRecordBuffer() {
    const int count = FieldCount();
    const std::size_t size = sizeof(RecInfo) + sizeof(core::Variant) * static_cast<std::size_t>(count);
    auto* buffer = new std::uint8_t[size]();
    auto* info = new (buffer) RecInfo();
    info->valueCount = count;
    core::Variant* values = Values(buffer);
    for (int i = 0; i < count; ++i) new (values + i) core::Variant();
    return buffer;
}

void TCustomMSDataSet::FreeRecordBuffer(data::TRecordBuffer& buffer) {
    if (buffer == nullptr) return;
    RecInfo& info = Info(buffer);
    core::Variant* values = Values(buffer);
    for (int i = 0; i < info.valueCount; ++i) values[i].~Variant();
    info.~RecInfo();
    delete[] buffer;
    buffer = nullptr;
}

void TCustomMSDataSet::InternalInitRecord(data::TRecordBuffer buffer) {
    RecInfo& info = Info(buffer);
    core::Variant* values = Values(buffer);
    for (int i = 0; i < info.valueCount; ++i) values[i] = core::Null();
}

void TCustomMSDataSet::ClearCalcFields(data::TRecordBuffer buffer) {
    if (CalcFieldsSize() <= 0) return;
    const RecInfo& info = Info(buffer);
    core::Variant* values = Values(buffer);
    const data::TFields& fields = Fields();
    for (int i = 0; i < fields.Count() && i < info.valueCount; ++i) {
        const data::TFieldKind kind = fields.Fields(i)->FieldKind();
        if (kind == data::fkCalculated || kind == data::fkLookup) values[i] = core::Null();
    }
}

// ---- fetching rows ---------------------------------------------------------------------

data::TGetResult TCustomMSDataSet::GetRecord(data::TRecordBuffer buffer, data::TGetMode getMode, bool doCheck) {
    // Without bookmarks a row once passed cannot be read again, so only a
    // single-record window can be kept.
    if (!HasBookmarks() && BufferCount() > 1) RaiseDbError(DbMessage::BookmarksForManyRows);
    if (!Filtered() || !OnFilterRecord) return FetchRecord(buffer, getMode, doCheck);

    filterRecBuf_ = buffer;
    const data::TDataSetState saved = SetTempState(data::dsFilter);
    data::TGetResult result = data::grError;
    // Set once: a handler must answer for every row it is shown.
    bool accept = true;
    const core::ScopeExit restore([&] { RestoreState(saved); });
    try {
        do {
            result = FetchRecord(buffer, getMode, doCheck);
            if (result == data::grOK) {
                OnFilterRecord(this, accept);
                if (!accept && getMode == data::gmCurrent) result = data::grError;
            }
        } while (!accept && result == data::grOK);
    } catch (const core::Exception&) {
        // A refused row or handler goes to the application; anything else
        // (no memory, a broken invariant) is the caller's.
        InternalHandleException();
        result = data::grError;
    }
    return result;
}

data::TGetResult TCustomMSDataSet::FetchRecord(data::TRecordBuffer buffer, data::TGetMode getMode, bool doCheck) {
    // A detail of a parent or master without a stored current row shows no rows.
    if (nestingParent_ != nullptr && nestingParent_->Active() &&
        (nestingParent_->IsEmpty() || nestingParent_->State() == data::dsInsert))
        return data::grEOF;
    if (masterLink_->Active()) {
        data::TDataSet* master = masterLink_->DataSet();
        if (master != nullptr && (master->IsEmpty() || master->State() == data::dsInsert)) return data::grEOF;
    }

    try {
        ado::Recordset& rs = *recordset_;
        data::TGetResult result = data::grOK;
        switch (getMode) {
        case data::gmCurrent:
            if (rs.EndOfFile())
                result = data::grEOF;
            else if (rs.BOF())
                result = data::grBOF;
            break;
        case data::gmNext:
            // On a forward-only cursor the first fetch of an open takes the
            // row the cursor already stands on.
            if (!(State() == data::dsInactive && !HasBookmarks()) && !rs.EndOfFile()) rs.MoveNext();
            if (rs.EndOfFile()) {
                result = data::grEOF;
                if (!HasBookmarks() && BufferCount() > 0) {
                    const data::TRecordBuffer active = Buffers(ActiveRecord());
                    core::Variant* values = Values(active);
                    for (int i = 0; i < Info(active).valueCount; ++i) values[i].Clear();
                }
            }
            break;
        case data::gmPrior:
            if (!rs.BOF()) rs.MovePrevious();
            if (rs.BOF()) result = data::grBOF;
            break;
        }

        if (result == data::grOK) {
            RecInfo& info = Info(buffer);
            // NOTE: the forward-only cursor offers no row status; its rows
            // are read-only and never changed, so they are unmodified.
            info.rowStatusBits = !HasBookmarks() ? ado::adRecUnmodified : rs.Status();
            if (HasBookmarks() && (info.rowStatusBits & ado::adRecDeleted) == 0) {
                info.rowFlag = data::bfCurrent;
                try {
                    info.rowBookmark = rs.Bookmark();
                } catch (const core::Exception&) {
                    // The buffer keeps the bookmark it had.
                }
                info.rowPosition = ControlsDisabled() ? -2 : static_cast<std::int32_t>(rs.AbsolutePosition());
            } else {
                info.rowFlag = kNoBookmarkFlag;
            }
            core::Variant* values = Values(buffer);
            for (int i = 0; i < info.valueCount; ++i) values[i].Clear();
            GetCalcFields(buffer);
        }
        return result;
    } catch (const core::Exception&) {
        if (doCheck) throw;
        return data::grError;
    }
}

// ---- navigation ------------------------------------------------------------------------

void TCustomMSDataSet::InternalFirst() {
    ado::Recordset& rs = *recordset_;
    if (!rs.BOF()) rs.MoveFirst();
    // A cursor that can go back ends before the first row, one that cannot on it.
    if (rs.Supports(ado::adMovePrevious) && !rs.BOF()) rs.MovePrevious();
}

void TCustomMSDataSet::InternalLast() {
    ado::Recordset& rs = *recordset_;
    if (!rs.EndOfFile()) rs.MoveLast();
    if (!rs.EndOfFile()) rs.MoveNext();
}

void TCustomMSDataSet::InternalGotoBookmark(const void* bookmark) { recordset_->SetBookmark(Unpack(bookmark)); }

void TCustomMSDataSet::InternalSetToRecord(data::TRecordBuffer buffer) {
    const RecInfo& info = Info(buffer);
    if (info.rowFlag == data::bfCurrent || info.rowFlag == data::bfInserted) recordset_->SetBookmark(info.rowBookmark);
}

// ---- bookmarks -------------------------------------------------------------------------

data::TBookmarkFlag TCustomMSDataSet::GetBookmarkFlag(data::TRecordBuffer buffer) {
    return static_cast<data::TBookmarkFlag>(Info(buffer).rowFlag);
}

void TCustomMSDataSet::SetBookmarkFlag(data::TRecordBuffer buffer, data::TBookmarkFlag value) {
    Info(buffer).rowFlag = static_cast<std::uint8_t>(value);
}

void TCustomMSDataSet::GetBookmarkData(data::TRecordBuffer buffer, void* data) {
    const PackedBookmark packed = Pack(Info(buffer).rowBookmark);
    std::memcpy(data, &packed, sizeof packed);
}

void TCustomMSDataSet::SetBookmarkData(data::TRecordBuffer buffer, const void* data) {
    if (data == nullptr) {
        Info(buffer).rowFlag = kNoBookmarkFlag;
        return;
    }
    Info(buffer).rowBookmark = Unpack(data);
}

bool TCustomMSDataSet::BookmarkValid(const data::TBookmark& bookmark) {
    if (bookmark.size() < sizeof(PackedBookmark) || !recordset_) return false;
    const core::Variant value = Unpack(bookmark.data());
    if (core::VarIsEmptyOrNull(value)) return false;
    try {
        recordset_->SetBookmark(value);
    } catch (const core::Exception&) {
        return false;
    }
    CursorPosChanged();
    return true;
}

int TCustomMSDataSet::CompareBookmarks(const data::TBookmark& a, const data::TBookmark& b) {
    const bool hasA = a.size() >= sizeof(PackedBookmark);
    const bool hasB = b.size() >= sizeof(PackedBookmark);
    // A missing bookmark sorts after every real one.
    if (!hasA || !hasB) return hasA == hasB ? 0 : (hasA ? -1 : 1);
    if (!recordset_) return 0;
    try {
        const core::Variant first = Unpack(a.data());
        const core::Variant second = Unpack(b.data());
        const int relation = recordset_->CompareBookmarks(first, second);
        if (relation >= ado::adCompareLessThan && relation <= ado::adCompareGreaterThan) return relation - 1;
        return first.AsInt64() > second.AsInt64() ? 1 : -1;
    } catch (const core::Exception&) {
        return 0;
    }
}

}  // namespace db
