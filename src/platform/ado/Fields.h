// ADO's Fields collection and Field object of a Recordset.
//
// A Field carries its column's description (Cursor.h's ColumnInfo) and reads
// its Value from the Recordset's cursor at the current row; values become
// Variants only when read. A Field kept after its Recordset closed still
// tells its description but refuses its Value (adErrObjectClosed).
#pragma once

#include "platform/ado/Cursor.h"
#include "platform/core/IInterface.h"

#include <memory>
#include <vector>

namespace ado {

class Field : public core::IInterface {
public:
    Field(std::weak_ptr<RecordsetCursor> cursor, int index, ColumnInfo info)
        : cursor_(std::move(cursor)), index_(index), info_(std::move(info)) {}

    //! "" for a column without a name.
    core::WideString Name() const { return info_.name; }
    //! DataTypeEnum.
    int Type() const { return info_.type; }
    std::int64_t DefinedSize() const { return info_.definedSize; }
    int Precision() const { return info_.precision; }
    int NumericScale() const { return info_.numericScale; }
    //! FieldAttributeEnum bits.
    int Attributes() const { return info_.attributes; }
    //! The value in the current row: Null, or a Variant of the type's kind
    //! (integers by width, varDecimal, varCurrency, varDate, varOleStr,
    //! byte arrays for binary, "{...}" text for GUIDs). Raises
    //! adErrNoCurrentRecord at BOF/EOF and adErrObjectClosed once closed.
    core::Variant Value() const;
    //! The value as the rows were read. Rows are not changed locally (no
    //! writes through the Recordset yet), so this is Value; the client
    //! store keeps these original values apart from any later change.
    core::Variant OriginalValue() const { return Value(); }
    //! The value in the data source as last read (Resync reads it again);
    //! without local changes, Value as well.
    core::Variant UnderlyingValue() const { return Value(); }

    const ColumnInfo& Info() const { return info_; }

private:
    std::weak_ptr<RecordsetCursor> cursor_;
    int index_;
    ColumnInfo info_;
};

class Fields : public core::IInterface {
public:
    Fields() = default;
    Fields(const std::shared_ptr<RecordsetCursor>& cursor);

    int Count() const { return static_cast<int>(items_.size()); }
    //! By position (0-based); raises adErrItemNotFound outside 0..Count-1.
    std::shared_ptr<Field> Item(int index) const;
    //! By name, ASCII letters compared without case; the first of equal names.
    std::shared_ptr<Field> Item(const core::WideString& name) const;
    std::shared_ptr<Field> Item(const char16_t* name) const { return Item(core::WideString(name)); }
    //! ADO's Item(Index): a number is a position, text a name.
    std::shared_ptr<Field> Item(const core::Variant& index) const;

    const std::vector<std::shared_ptr<Field>>& Items() const { return items_; }

private:
    std::vector<std::shared_ptr<Field>> items_;
};

}  // namespace ado
