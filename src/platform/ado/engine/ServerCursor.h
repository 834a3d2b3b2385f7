// The server-side cursor: forward-only and read-only, streaming the rows of
// one result off its ODBC statement.
//
// Only the current row is held (its values read whole, long ones included,
// when the cursor reaches it), so memory does not grow with the number of
// rows. There are no bookmarks; a move backward raises
// DB_E_CANTFETCHBACKWARDS as ADO does for a forward-only rowset, and
// MoveFirst after the first row raises DB_E_CANNOTRESTART (the statement is
// not executed again).
#pragma once

#include "platform/ado/Cursor.h"

#include <memory>
#include <vector>

namespace ado {

class ServerCursor final : public RecordsetCursor {
public:
    //! Takes the statement positioned on a result with rows and moves to the
    //! first row. `maxRecords` (0: all) ends the cursor early.
    ServerCursor(std::shared_ptr<odbc::Statement> statement, std::vector<ColumnInfo> columns, std::int64_t maxRecords);
    ~ServerCursor() override;

    const std::vector<ColumnInfo>& Columns() const override { return columns_; }
    bool BOF() const override { return bof_; }
    bool EndOfFile() const override { return eof_; }
    core::Variant Value(int index) const override;

    void MoveNext() override;
    void MovePrevious() override;
    void MoveFirst() override;
    void MoveLast() override;
    void Move(std::int64_t numRecords) override;

    bool Supports(int options) const override;
    int CursorType() const override { return adOpenForwardOnly; }
    int LockType() const override { return adLockReadOnly; }
    int CursorLocation() const override { return adUseServer; }
    std::int64_t RecordCount() const override { return -1; }
    std::int64_t AbsolutePosition() const override { return adPosUnknown; }

    bool IsOpen() const override;
    std::shared_ptr<odbc::Statement> TakeRemainingResults() override;
    void Close() override;

private:
    void RequireOpen() const;
    //! Fetches the next row and reads its values; EOF past the last.
    void Advance();

    std::shared_ptr<odbc::Statement> statement_;
    std::vector<ColumnInfo> columns_;
    std::vector<core::Variant> row_;
    bool bof_ = false;
    bool eof_ = false;
    std::int64_t position_ = 0;  //!< rows fetched so far
    std::int64_t maxRecords_ = 0;
};

}  // namespace ado
