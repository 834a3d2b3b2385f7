// The seam between a Recordset and where its rows come from.
//
// A Recordset object keeps ADO's surface (State, Fields, the Move methods,
// NextRecordset, errors on a closed object) and delegates rows and movement
// to one RecordsetCursor:
//   - ServerCursor (ServerCursor.h): adUseServer, adOpenForwardOnly,
//     adLockReadOnly; streams rows off the ODBC statement one at a time,
//     keeps only the current row, has no bookmarks.
//   - ClientCursor (ClientCursor.h): adUseClient, adOpenStatic; every row
//     fetched into a columnar RowStore (RowStore.h), with bookmarks, sort,
//     filter, find and clones over it (Criteria.h).
// Both read a result through odbc::Statement (Statement.h), which also
// carries the rest of a batch from one Recordset to the next.
#pragma once

#include "platform/ado/AdoConsts.h"
#include "platform/core/Strings.h"
#include "platform/core/Variant.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ado {

namespace odbc {
class Statement;
}

//! One column of a result as ADO describes it to its Field.
struct ColumnInfo {
    core::WideString name;  //!< "" for a column without a name
    int type = adEmpty;  //!< DataTypeEnum
    //! Characters for text, bytes for binary, the value's size for fixed types.
    std::int64_t definedSize = 0;
    int precision = 255;  //!< 255 where it does not apply
    int numericScale = 255;  //!< 255 where it does not apply
    int attributes = 0;  //!< FieldAttributeEnum bits
    //! The table and column the value comes from, as the driver tells
    //! them ("" when it cannot, e.g. for an expression).
    core::WideString baseTable;
    core::WideString baseColumn;
    //! The data source fills the value itself (SQL_DESC_AUTO_UNIQUE_VALUE).
    bool autoIncrement = false;
};

class ClientCursor;

class RecordsetCursor {
public:
    virtual ~RecordsetCursor() = default;

    virtual const std::vector<ColumnInfo>& Columns() const = 0;
    virtual bool BOF() const = 0;
    //! ADO's EOF (the name is taken by a C macro).
    virtual bool EndOfFile() const = 0;
    //! The value of column `index` (0-based) in the current row; raises
    //! adErrNoCurrentRecord at BOF or EOF.
    virtual core::Variant Value(int index) const = 0;
    //! Value for Field.Value: a closed cursor raises adErrObjectClosed
    //! as the field's error. A cursor may check and read in one step.
    virtual core::Variant FieldValue(int index) const;
    //! When the cursor is open and stands on the row of `bookmark`, the
    //! value of column `index` there; nothing, raising nothing, otherwise.
    //! For callers that keep a row's bookmark and read its fields later
    //! (the dataset's record buffers): one call in place of a position
    //! check and a Field.Value. Cursors without numeric bookmarks answer
    //! nothing.
    virtual std::optional<core::Variant> FieldValueOn(double bookmark, int index) const;

    virtual void MoveNext() = 0;
    virtual void MovePrevious() = 0;
    virtual void MoveFirst() = 0;
    virtual void MoveLast() = 0;
    //! Relative to the current row.
    virtual void Move(std::int64_t numRecords) = 0;

    //! CursorOptionEnum bits, all of which must be supported.
    virtual bool Supports(int options) const = 0;
    virtual int CursorType() const = 0;
    virtual int LockType() const = 0;
    virtual int CursorLocation() const = 0;
    //! -1 when the cursor cannot know without reading every row.
    virtual std::int64_t RecordCount() const = 0;
    //! 1-based, or a PositionEnum value.
    virtual std::int64_t AbsolutePosition() const = 0;

    //! False once the rows are gone underneath (the connection closed).
    virtual bool IsOpen() const = 0;
    //! The statement with the results after this one, for NextRecordset;
    //! nullptr when the batch has nothing more. The cursor is finished after.
    virtual std::shared_ptr<odbc::Statement> TakeRemainingResults() = 0;
    //! Lets go of rows and statement; the rest of the batch is discarded.
    virtual void Close() = 0;
    //! This cursor as the client cursor it may be; nullptr for any other.
    //! Asked on every move, where a dynamic_cast costs more than the move.
    virtual ClientCursor* AsClient() { return nullptr; }
};

}  // namespace ado
