// The client-side cursor (adUseClient): a view over a shared RowStore.
//
// A view is the order of the row ids it shows (after its filter and sort)
// and a position in it. The store is shared by the Recordset and all its
// clones; each keeps its own view. An unfiltered, unsorted view is the
// store's own order and costs nothing to make, so Clone and a bookmark jump
// take constant time.
//
// Bookmarks are the row ids (plus one) as doubles, as ADO's client cursor
// hands them out; they stay valid while any view over the store lives and
// mean the same row in every clone. Integer variants passed as a start
// position are BookmarkEnum values (adBookmarkCurrent, First, Last).
//
// Rows are changed in two steps: an edit buffer per view (AddNew's new
// row, or the changed values of the current row) that SetValue fills and
// CommitEdit moves into the shared store, where the row keeps its original
// values beside the new ones and stays pending until the Recordset has
// written it (RowStore's AcceptChanges). Delete marks the row deleted in
// the store, pending too. Nothing reaches the data source here; the
// Recordset writes (RowWriter.h).
//
// Data shaping: a cursor may carry chapter columns after the store's
// columns (AddChapter), whose value is a child Recordset; and a view may
// follow a parent cursor (FollowParent), showing only the rows related to
// the parent's current row and moving to its first row when that changes.
// A client Recordset stays usable after its connection is dropped
// (Disconnect); while attached, it closes when its connection closes, as
// ADO's do.
//
// Fetching in the background (adAsyncFetch, BackgroundFetch.h): the store
// holds the rows read so far and grows at its end when this thread takes
// the worker's chunks; rows already there never move, so bookmarks, clones
// (which share the fetch) and positions stay valid. What each operation
// does while the rows are still coming:
//   - MoveNext, Move, SetAbsolutePosition and Move from a bookmark go on
//     into rows not read yet: with adAsyncFetch they wait for them; with
//     adAsyncFetchNonBlocking they never wait, and a move past the rows
//     read so far lands on EOF (where the view stays when more arrive).
//   - MoveLast waits for the last row (adAsyncFetch) or goes to the last
//     row read so far (adAsyncFetchNonBlocking). MoveFirst, MovePrevious,
//     bookmarks of rows read and values never wait.
//   - RecordCount counts the rows read so far: a cursor with bookmarks
//     knows exactly how many rows it holds, and the count grows until the
//     fetch is over (FetchComplete).
//   - Sort, Filter and Find need every row, so they wait for the fetch in
//     both modes, as do AddNew and Delete (a new row goes after the last
//     one) and taking the rest of the batch or dropping the connection.
//   - Clone shares the fetch: the clone sees the rows as they arrive.
//   - Close stops the worker (after the chunk it reads) and drops the rows.
#pragma once

#include "platform/ado/engine/Criteria.h"
#include "platform/ado/Cursor.h"
#include "platform/ado/engine/RowStore.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ado {

class BackgroundFetch;
class Connection;
class Recordset;

class ClientCursor final : public RecordsetCursor, public std::enable_shared_from_this<ClientCursor> {
public:
    //! `rest`: the statement left on the fetched result, for the rest of a
    //! batch (may be nullptr). Starts on the first row.
    ClientCursor(std::shared_ptr<RowStore> store, int lockType, std::shared_ptr<odbc::Statement> rest,
                 std::shared_ptr<Connection> connection);
    ~ClientCursor() override;

    const std::vector<ColumnInfo>& Columns() const override { return chapters_.empty() ? store_->Columns() : columns_; }
    bool BOF() const override;
    bool EndOfFile() const override;
    core::Variant Value(int index) const override;
    core::Variant FieldValue(int index) const override;
    std::optional<core::Variant> FieldValueOn(double bookmark, int index) const override;

    void MoveNext() override;
    void MovePrevious() override;
    void MoveFirst() override;
    void MoveLast() override;
    void Move(std::int64_t numRecords) override;

    bool Supports(int options) const override;
    int CursorType() const override { return adOpenStatic; }
    int LockType() const override { return lockType_; }
    int CursorLocation() const override { return adUseClient; }
    std::int64_t RecordCount() const override;
    std::int64_t AbsolutePosition() const override;

    bool IsOpen() const override;
    std::shared_ptr<odbc::Statement> TakeRemainingResults() override;
    void Close() override;
    ClientCursor* AsClient() override { return this; }

    // --- what only this cursor offers -------------------------------------
    //! A new view over the same store: unfiltered, unsorted, on the first
    //! row, without the rows deleted so far.
    std::shared_ptr<ClientCursor> Clone(int lockType) const;
    //! ADO's Move(NumRecords, Start): Start is EmptyParam, a BookmarkEnum
    //! (integer variant) or a bookmark.
    void Move(std::int64_t numRecords, const core::Variant& start);
    core::Variant Bookmark() const;
    //! Whether Bookmark() would give `bookmark` (a bookmark's number): false
    //! where Bookmark() raises for want of a row. No Variant is made.
    bool StandsOn(double bookmark) const;
    //! DB_E_BADBOOKMARK for a bookmark of no row, or of a row this view hides.
    void SetBookmark(const core::Variant& bookmark);
    //! CompareEnum: by position in this view; adCompareNotEqual when
    //! either row is hidden by the view.
    int CompareBookmarks(const core::Variant& a, const core::Variant& b) const;
    void SetAbsolutePosition(std::int64_t position);
    //! RecordStatusEnum bits of the current row.
    int Status() const;

    core::WideString Sort() const { return sortText_; }
    //! "" resets to the store's order; the current row stays current.
    void SetSort(const core::WideString& text);
    core::Variant Filter() const { return filterValue_; }
    //! Criteria text, "" or adFilterNone; moves to the first row.
    void SetFilter(const core::Variant& filter);
    //! One criterion; moves to the match or past the end in `direction`.
    //! Like a move, Sort, Filter and Find refuse while a new row is pending.
    void Find(const core::WideString& criteria, std::int64_t skipRecords, int direction, const core::Variant& start);

    //! Criteria text of any conditions (unlike Find): when the view is
    //! still in the order of its sort and the criteria's matches lie
    //! together in it (CompiledCriteria::SortedRange), moves to the first
    //! match, or past the end when none, and returns true; otherwise
    //! returns false without moving.
    bool FindSorted(const core::WideString& criteria);

    //! Whether this view shows the row (its filter lets it through).
    bool Shows(RowId row) const { return IndexOf(row) >= 0; }
    //! Lets go of the connection and the rest of the batch; rows stay.
    void Disconnect();

    const std::shared_ptr<RowStore>& Store() const { return store_; }

    // --- rows read in the background ---------------------------------------
    //! The rest of the rows come from `fetch`; `nonBlocking`: moves never
    //! wait for them (adAsyncFetchNonBlocking).
    void FetchInBackground(std::shared_ptr<BackgroundFetch> fetch, bool nonBlocking);
    //! Takes the rows that arrived; true while more are still coming.
    bool Fetching();
    //! The fetch still running (nullptr when none): the same for every clone.
    const std::shared_ptr<BackgroundFetch>& BackgroundRows() const { return fetch_; }
    //! Waits until every row has arrived.
    void AwaitAllRows();
    //! Stops the fetch; the rows read so far stay.
    void StopFetch();

    // --- pending changes ----------------------------------------------------
    //! A new row of Nulls becomes current (Status adRecNew). Raises
    //! adErrFeatureNotAvailable on a read-only cursor and
    //! adErrIllegalOperation while a new row is pending already (it would
    //! have to be written first).
    void AddNew();
    //! Discards a pending new row; the row current before it is current
    //! again. Without one there is nothing to cancel.
    void CancelUpdate();
    //! Marks the current row (adAffectCurrent) or every row of the view
    //! (adAffectGroup) deleted. A deleted current row stays current, its
    //! values unreadable (adErrNoCurrentRecord), until the cursor moves; from
    //! then on no view shows it. Deleting a pending new row discards it.
    //! Refused on a read-only cursor (adErrFeatureNotAvailable). Returns the
    //! rows marked (a discarded new row is none).
    std::vector<RowId> Delete(int affectRecords);
    //! EditModeEnum of the current row.
    int EditMode() const;
    //! Puts a value (already coerced to the column: RowStore::Coerce) into
    //! the edit buffer of the current row, opening it when needed.
    void SetValue(int index, const core::Variant& value);
    //! Moves the edit buffer into the store: a new row is appended (and
    //! shown at the end of this view, where the cursor stands on it), an
    //! edited row takes its changed values. Returns the row; none when
    //! nothing was being edited.
    std::optional<RowId> CommitEdit();
    //! Takes the last CommitEdit back when writing it failed: the row
    //! leaves the store (a new row) or gets its values back, and the edit
    //! buffer holds the changes again, so CancelUpdate can drop them.
    void UndoCommit();
    //! The value of the current row before its pending changes.
    core::Variant OriginalValue(int index) const;
    //! Shows rows whose deletion was undone again (after RejectChanges).
    void Refresh();
    //! The store row the cursor stands on; none at BOF, EOF or on a pending new row.
    std::optional<RowId> CurrentRow() const;

    // --- data shaping --------------------------------------------------------
    //! A chapter column after the store's columns: `info` describes it,
    //! `open` makes the child Recordset that follows this cursor's rows.
    struct Chapter {
        ColumnInfo info;
        std::function<std::shared_ptr<Recordset>(const std::shared_ptr<ClientCursor>& parent)> open;
    };
    void AddChapter(Chapter chapter);
    //! The rows of this view's store related to one parent row.
    using RelatedRows = std::function<std::shared_ptr<const std::vector<RowId>>(const ClientCursor& parent, RowId row)>;
    //! Shows only the rows `related` gives for `parent`'s current row, and
    //! goes to the first of them whenever the parent is on another row.
    void FollowParent(std::weak_ptr<const ClientCursor> parent, RelatedRows related);

private:
    //! Raises unless open (adErrObjectClosed from `source`, the Recordset
    //! unless named). A cursor that follows a parent first catches up with
    //! the parent's current row, so every operation sees its rows.
    void RequireOpenView() const;
    void RequireOpenView(const char* source) const;
    //! The catching up of RequireOpenView, for a view known to be open.
    void BringViewUpToDate() const;
    //! StandsOn for a view known to be open and caught up.
    bool OnRowOf(double bookmark) const;
    //! Value once the view is known to be open and caught up.
    core::Variant ValueInView(int index) const;
    //! After rows arrived (through this view or a clone): a view on EOF
    //! stays there.
    void CatchUp() const;
    //! Takes the rows that arrived, without waiting.
    void TakeArrived();
    //! Makes view index `index` readable when it can be: waits for rows
    //! (adAsyncFetch) or takes what arrived (adAsyncFetchNonBlocking).
    void AwaitRow(std::int64_t index);
    std::int64_t Size() const;
    RowId RowAt(std::int64_t index) const;
    //! The view index of a row; -1 when the view hides it.
    std::int64_t IndexOf(RowId row) const;
    //! Raises DB_E_BADBOOKMARK unless the variant names a row of the store.
    RowId RowOfBookmark(const core::Variant& bookmark) const;
    //! Whether a Start argument means the current row.
    static bool FromCurrent(const core::Variant& start);
    //! The view index a Start argument names.
    std::int64_t StartIndex(const core::Variant& start) const;
    void Rebuild();
    //! The sort's columns while the view is still in their order; none
    //! once a value changed or a row was added at its end since.
    std::optional<std::vector<CompiledCriteria::SortColumn>> FreshSortKeys() const;
    //! Leaves out the rows deleted since the view was built, keeping its
    //! place; true when the current row was one of them (the view then
    //! stands on the row after it).
    bool Settle();
    //! For a view following a parent: takes the parent's current row's
    //! rows when the parent moved. Runs before every use of the view.
    void Follow() const;
    //! Raises adErrIllegalOperation while a new row is pending.
    void RequireNoPendingRow() const;
    std::int64_t ColumnCount() const { return static_cast<std::int64_t>(store_->Columns().size()); }

    std::shared_ptr<RowStore> store_;
    //! nullptr: every row in store order.
    std::shared_ptr<const std::vector<RowId>> order_;
    //! The rows the view starts from; nullptr: every row of the store.
    std::shared_ptr<const std::vector<RowId>> base_;
    //! The store's deletion count the view last left out.
    std::uint64_t settledDeletions_ = 0;
    //! Row id -> view index (-1 hidden); built on first need after a
    //! rebuild (bookmarks), so a filter pays only for the rows it keeps.
    mutable std::shared_ptr<const std::vector<std::int32_t>> index_;
    std::int64_t position_ = 0;  //!< -1 BOF, Size() EOF

    core::WideString sortText_;
    std::vector<sort::Key> sortKeys_;
    //! Whether order_ is still in sortKeys_' order: it was sorted at the
    //! store's ValueChanges() count `sortedAt_` and no row was added at its
    //! end since. Find bisects such a view instead of walking it.
    bool sorted_ = false;
    std::uint64_t sortedAt_ = 0;
    //! order_ lists its rows by rising id (a filter without sort over the
    //! whole store): IndexOf bisects it and needs no index_.
    bool ascending_ = false;
    core::Variant filterValue_ = core::Variant(static_cast<std::int32_t>(adFilterNone));
    std::shared_ptr<const CompiledCriteria> filter_;

    int lockType_;
    std::shared_ptr<odbc::Statement> rest_;
    std::shared_ptr<Connection> connection_;
    bool open_ = true;

    struct PendingRow {
        std::vector<core::Variant> values;
        std::int64_t returnTo = 0;  //!< the position before AddNew
    };
    std::optional<PendingRow> adding_;
    //! Changed values of an existing row, not yet in the store.
    struct EditedRow {
        RowId row = 0;
        std::vector<std::optional<core::Variant>> values;
    };
    std::optional<EditedRow> editing_;
    //! What the last CommitEdit took from the buffers, for UndoCommit.
    struct Committed {
        RowId row = 0;
        std::optional<PendingRow> added;
        std::optional<EditedRow> edited;
    };
    std::optional<Committed> committed_;

    std::vector<Chapter> chapters_;
    std::vector<ColumnInfo> columns_;  //!< the store's columns, then the chapters
    //! The child Recordset of each chapter, made on first read.
    mutable std::vector<std::shared_ptr<Recordset>> children_;

    struct Following {
        std::weak_ptr<const ClientCursor> parent;
        RelatedRows related;
        bool synced = false;
        std::int64_t row = -1;  //!< the parent row the view shows, -1 none
    };
    //! Mutable: the view follows its parent from const reads too.
    mutable std::optional<Following> following_;

    std::shared_ptr<BackgroundFetch> fetch_;
    bool nonBlocking_ = false;
    //! The store's row count this view last saw (CatchUp).
    mutable std::size_t seen_ = 0;
};

}  // namespace ado
