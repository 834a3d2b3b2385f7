// TDataSet: the window of record buffers, navigation, resynchronisation and
// bookmarks.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/core/ScopeGuard.h"
#include "platform/data/DataLinks.h"
#include "platform/data/DataMessages.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"

namespace data {

// Size is the record size plus the calculated-field area, clamped at zero. A zero size still
// allocates one byte, so the pointer is never null. The block is zeroed.
TRecordBuffer TDataSet::AllocRecordBuffer() {
    std::size_t size = static_cast<std::size_t>(std::max(0, GetRecordSize() + calcFieldsSize_));
    auto* buffer = new std::uint8_t[size == 0 ? 1 : size];
    std::memset(buffer, 0, size == 0 ? 1 : size);
    return buffer;
}

// Nulls the caller's pointer so the slot in buffers_ cannot be deleted twice.
void TDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
    delete[] buffer;
    buffer = nullptr;
}

// Yields no records: a prior fetch reports grBOF and every other mode reports grEOF, so fetch
// loops stop at once.
TGetResult TDataSet::GetRecord(TRecordBuffer /*buffer*/, TGetMode getMode, bool /*doCheck*/) {
    return getMode == gmPrior ? grBOF : grEOF;
}

// Copies the buffer's bookmark into a temporary of bookmarkSize_ bytes and jumps to it. With no
// bookmark size, the cursor stays where it is.
void TDataSet::InternalSetToRecord(TRecordBuffer buffer) {
    if (bookmarkSize_ <= 0) return;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(bookmarkSize_));
    GetBookmarkData(buffer, data.data());
    InternalGotoBookmark(data.data());
}

TRecordBuffer TDataSet::ActiveBuffer() const {
    if (buffers_.empty()) return nullptr;
    return buffers_[static_cast<std::size_t>(activeRecord_)];
}

bool TDataSet::IsEmpty() const { return recordCount_ == 0; }

// The window size is the largest bufferCount_ of any link on any data source, at least 1. After
// resizing, each link recalculates its range.
void TDataSet::UpdateBufferCount() {
    if (!internalOpenComplete_) return;
    int count = 1;
    for (TDataSource* source : dataSources_)
        for (TDataLink* link : source->links_) count = std::max(count, link->bufferCount_);
    SetBufferCount(count);
    for (TDataSource* source : dataSources_)
        for (TDataLink* link : source->links_) link->UpdateRange();
}

// buffers_ holds bufferCount_ window slots plus one scratch slot at index recordCount_, where
// fetches land before joining the window. For example, a count of 3 allocates 4 buffers.
void TDataSet::SetBufferCount(int count) {
    if (count < 1) count = 1;
    if (buffers_.empty()) {
        // First allocation: the window plus the scratch buffer.
        for (int i = 0; i <= count; ++i) buffers_.push_back(AllocRecordBuffer());
        bufferCount_ = count;
        recordCount_ = 0;
        activeRecord_ = 0;
        currentRecord_ = -1;
        GetNextRecords();
        return;
    }
    if (count == bufferCount_) return;
    if (count > bufferCount_) {
        // Growing an open window refills it forward, then backward, and reports a full change if
        // the number of held records changed.
        for (int i = bufferCount_; i < count; ++i) buffers_.push_back(AllocRecordBuffer());
        bufferCount_ = count;
        if (recordCount_ > 0) {
            int before = recordCount_;
            GetNextRecords();
            GetPriorRecords();
            if (recordCount_ != before && state_ != dsInactive) DataEvent(deDataSetChange, 0);
        }
        return;
    }
    // Shrinking: keep the active record inside the smaller window.
    if (activeRecord_ >= count) {
        // For example, with activeRecord_ 4 and count 3, drop is 2: two leading records rotate out
        // and the active record lands on slot 2, the last one.
        int drop = activeRecord_ - count + 1;
        std::rotate(buffers_.begin(), buffers_.begin() + drop, buffers_.begin() + recordCount_);
        recordCount_ -= drop;
        activeRecord_ -= drop;
        // If currentRecord_ pointed at a dropped record, the cursor position becomes unknown (-1).
        currentRecord_ = currentRecord_ >= drop ? currentRecord_ - drop : -1;
    }
    if (recordCount_ > count) recordCount_ = count;
    if (currentRecord_ >= recordCount_) currentRecord_ = -1;
    while (static_cast<int>(buffers_.size()) > count + 1) {
        FreeRecordBuffer(buffers_.back());
        buffers_.pop_back();
    }
    bufferCount_ = count;
}

void TDataSet::ClearBuffers() {
    recordCount_ = 0;
    activeRecord_ = 0;
    currentRecord_ = -1;
    bof_ = true;
    eof_ = true;
}

// BOF and EOF buffers are placeholders, so the cursor goes to the start or end instead of a
// bookmark. An index outside the held records only updates currentRecord_.
void TDataSet::SetCurrentRecord(int index) {
    if (currentRecord_ == index) return;
    if (index >= 0 && index < recordCount_) {
        TRecordBuffer buffer = buffers_[static_cast<std::size_t>(index)];
        switch (GetBookmarkFlag(buffer)) {
        case bfCurrent:
        case bfInserted:
            InternalSetToRecord(buffer);
            break;
        case bfBOF:
            InternalFirst();
            break;
        case bfEOF:
            InternalLast();
            break;
        }
    }
    currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
    if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

// Puts the cursor on the last held record and fetches the next one into the scratch slot. On
// success, the scratch slot joins the window.
bool TDataSet::GetNextRecord() {
    if (buffers_.empty()) return false;
    if (recordCount_ > 0) SetCurrentRecord(recordCount_ - 1);
    TRecordBuffer target = buffers_[static_cast<std::size_t>(recordCount_)];
    bool ok = GetRecord(target, gmNext, true) == grOK;
    if (!ok) {
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0) {
        recordCount_ = 1;
        activeRecord_ = 0;
    } else if (recordCount_ < bufferCount_) {
        ++recordCount_;
    } else {
        // Full window: the first record leaves, the new one comes last.
        std::rotate(buffers_.begin(), buffers_.begin() + 1, buffers_.end());
        if (activeRecord_ > 0) --activeRecord_;
        ++windowShift_;
    }
    currentRecord_ = recordCount_ - 1;
    return true;
}

// Mirrors GetNextRecord: the cursor goes to the first held record and the previous one is fetched
// into the scratch slot.
bool TDataSet::GetPriorRecord() {
    if (buffers_.empty()) return false;
    if (recordCount_ > 0) SetCurrentRecord(0);
    TRecordBuffer target = buffers_[static_cast<std::size_t>(recordCount_)];
    bool ok = GetRecord(target, gmPrior, true) == grOK;
    if (!ok) {
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0) {
        recordCount_ = 1;
        activeRecord_ = 0;
    } else {
        // Rotates slots 0..recordCount_ right by one. For example, in a full window of 3, A B C S
        // becomes S A B C, and C drops out into the scratch slot.
        std::rotate(buffers_.begin(), buffers_.begin() + recordCount_, buffers_.begin() + recordCount_ + 1);
        if (recordCount_ < bufferCount_) ++recordCount_;
        // The active index follows its record down a slot, unless that record was pushed out; then
        // it stays on the last slot.
        if (activeRecord_ < recordCount_ - 1) ++activeRecord_;
        --windowShift_;
    }
    currentRecord_ = 0;
    return true;
}

int TDataSet::GetNextRecords() {
    int fetched = 0;
    while (recordCount_ < bufferCount_ && GetNextRecord()) ++fetched;
    return fetched;
}

int TDataSet::GetPriorRecords() {
    int fetched = 0;
    while (recordCount_ < bufferCount_ && GetPriorRecord()) ++fetched;
    return fetched;
}

// The ScopeExit sets the flags and sends the change event even if InternalFirst or a fetch throws.
void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    {
        const core::ScopeExit settle([&] {
            bof_ = true;
            eof_ = recordCount_ == 0;
            DataEvent(deDataSetChange, 0);
        });
        InternalFirst();
        GetNextRecords();
    }
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    {
        const core::ScopeExit settle([&] {
            // Last fills backward, so the final record ends in the last held slot and becomes
            // active.
            activeRecord_ = std::max(0, recordCount_ - 1);
            eof_ = true;
            bof_ = recordCount_ == 0;
            DataEvent(deDataSetChange, 0);
        });
        InternalLast();
        GetPriorRecords();
    }
    DoAfterScroll();
}

// Moves activeRecord_ within the window and fetches only at its edges. Returns the signed distance
// actually moved, which is shorter when an end is reached. Moving toward an end already reached
// does nothing.
int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    int moved = 0;
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        bof_ = false;
        eof_ = false;
        int oldRecordCount = recordCount_;
        windowShift_ = 0;
        DoBeforeScroll();
        auto notify = [&]() {
            // Listeners get a scroll by windowShift_ unless the record count changed or the shift
            // spans the whole window. For example, in a window of 10, a shift of 3 scrolls, while
            // a shift of 12 sends a full change.
            if (recordCount_ != oldRecordCount || std::abs(windowShift_) >= bufferCount_)
                DataEvent(deDataSetChange, 0);
            else
                DataEvent(deDataSetScroll, windowShift_);
        };
        {
            // The notification still runs if a fetch throws partway.
            const core::ScopeExit announce([&] { notify(); });
            while (distance > 0) {
                if (activeRecord_ < recordCount_ - 1) {
                    ++activeRecord_;
                } else if (GetNextRecord()) {
                    activeRecord_ = recordCount_ - 1;
                } else {
                    eof_ = true;
                    break;
                }
                --distance;
                ++moved;
            }
            while (distance < 0) {
                if (activeRecord_ > 0) {
                    --activeRecord_;
                } else if (GetPriorRecord()) {
                    activeRecord_ = 0;
                } else {
                    bof_ = true;
                    break;
                }
                ++distance;
                --moved;
            }
        }
        DoAfterScroll();
    }
    return moved;
}

// With rmExact, the current record must exist or an error is raised. Otherwise the current, next,
// then prior record is tried, and an empty window is announced if all three fail.
void TDataSet::Resync(TResyncMode mode) {
    if (buffers_.empty()) return;
    TRecordBuffer target = buffers_[static_cast<std::size_t>(recordCount_)];
    if (mode.Contains(rmExact)) {
        CursorPosChanged();
        if (GetRecord(target, gmCurrent, true) != grOK) DatabaseError(DataMessage::RecordNotFound, this);
    } else if (GetRecord(target, gmCurrent, false) != grOK && GetRecord(target, gmNext, false) != grOK &&
               GetRecord(target, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange, 0);
        return;
    }
    // Number of records to keep above the current one. rmCenter uses half the window (a window of
    // 5 gives 2); otherwise the old active row is kept.
    int before = mode.Contains(rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
    // Swaps the fetched scratch record into slot 0, making it the only held record.
    std::swap(buffers_[0], buffers_[static_cast<std::size_t>(recordCount_)]);
    recordCount_ = 1;
    activeRecord_ = 0;
    currentRecord_ = 0;
    bof_ = false;
    eof_ = false;
    const core::ScopeExit announce([&] { DataEvent(deDataSetChange, 0); });
    // Fetches up to before records backward, fills forward, then backward again if the data ran
    // out ahead.
    for (int i = 0; i < before && GetPriorRecord(); ++i) {}
    GetNextRecords();
    GetPriorRecords();
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    DoBeforeRefresh();
    UpdateCursorPos();
    InternalRefresh();
    // An empty mode takes the lenient path, so a vanished current record falls back to a
    // neighbour.
    Resync({});
    DoAfterRefresh();
}

// Yields an empty bookmark unless a size is set, a record is held, the state is browse, edit or
// insert, and the active buffer is flagged bfCurrent.
TBookmark TDataSet::GetBookmark() {
    TBookmark bookmark;
    if (bookmarkSize_ > 0 && recordCount_ > 0 && (state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert) &&
        GetBookmarkFlag(ActiveBuffer()) == bfCurrent) {
        bookmark.resize(static_cast<std::size_t>(bookmarkSize_));
        GetBookmarkData(ActiveBuffer(), bookmark.data());
    }
    return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    if (bookmark.empty()) return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark.data());
    // rmCenter puts the target record mid-window. rmExact raises an error if the record is
    // missing.
    Resync(TResyncMode{rmExact, rmCenter});
    DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark& /*bookmark*/) { return false; }

// Compares bytewise, and an empty bookmark sorts after any non-empty one. When one is a prefix of
// the other, the shorter sorts first. Results are -1, 0 or 1.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    if (a.empty() || b.empty()) {
        if (a.empty() && b.empty()) return 0;
        return a.empty() ? 1 : -1;
    }
    std::size_t n = std::min(a.size(), b.size());
    int c = std::memcmp(a.data(), b.data(), n);
    if (c != 0) return c < 0 ? -1 : 1;
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

}  // namespace data
