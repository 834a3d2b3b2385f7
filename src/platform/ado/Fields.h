// ADO's Fields collection and Field object of a Recordset.
//
// A Field carries its column's description (Cursor.h's ColumnInfo) and reads
// its Value from the Recordset's cursor at the current row; values become
// Variants only when read. A Field kept after its Recordset closed still
// tells its description but refuses its Value (adErrObjectClosed).
#pragma once

#include "platform/ado/Cursor.h"
#include "platform/core/IInterface.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ado {

//! One provider property of a Field: read-only, named as the providers name them.
class Property : public core::IInterface {
public:
    Property(core::WideString name, core::Variant value, int type)
        : name_(std::move(name)), value_(std::move(value)), type_(type) {}
    //! A value worked out when first read (one that costs a catalog query);
    //! kept once `compute` says it is final.
    Property(core::WideString name, std::function<core::Variant(bool& final)> compute, int type)
        : name_(std::move(name)), compute_(std::move(compute)), type_(type) {}
    core::WideString Name() const { return name_; }
    core::Variant Value() const;
    //! DataTypeEnum: adBoolean or adBSTR here.
    int Type() const { return type_; }
    //! PropertyAttributesEnum.
    int Attributes() const { return adPropRead; }

private:
    core::WideString name_;
    mutable core::Variant value_;
    mutable std::function<core::Variant(bool& final)> compute_;
    int type_;
};

//! A Field's Properties collection.
class Properties : public core::IInterface {
public:
    explicit Properties(std::vector<std::shared_ptr<Property>> items) : items_(std::move(items)) {}
    int Count() const { return static_cast<int>(items_.size()); }
    //! By position (0-based); raises adErrItemNotFound outside 0..Count-1.
    std::shared_ptr<Property> Item(int index) const;
    //! By name, ASCII letters compared without case.
    std::shared_ptr<Property> Item(const core::WideString& name) const;
    std::shared_ptr<Property> Item(const char16_t* name) const { return Item(core::WideString(name)); }
    //! A number is a position, text a name.
    std::shared_ptr<Property> Item(const core::Variant& index) const;

private:
    std::vector<std::shared_ptr<Property>> items_;
};

//! The key columns of a base table (names as the catalog gives them);
//! raises when the data source cannot tell.
using KeyColumnLookup = std::function<std::vector<core::WideString>(const core::WideString& table)>;

//! The value of column `index` of the current row as the data source holds
//! it now; raises when it cannot be read.
using UnderlyingLookup = std::function<core::Variant(int index)>;

//! What the Fields of one result ask their Recordset for. The key lookup's
//! answers are kept, so the catalog is asked once per table, and only when
//! a KEYCOLUMN is read.
struct FieldsContext {
    KeyColumnLookup keyLookup;
    std::map<core::WideString, std::vector<core::WideString>> keys;
    //! Empty where the rows cannot be found again in the data source.
    UnderlyingLookup underlying;
    //! Field::SetValue goes through the Recordset (events, edit buffer);
    //! empty where the rows cannot change.
    std::function<void(int index, const core::Variant& value)> write;
    //! Whether `column` of `table` is one of the key's columns.
    bool IsKey(const core::WideString& table, const core::WideString& column);
};

class Field : public core::IInterface {
public:
    Field(std::weak_ptr<RecordsetCursor> cursor, int index, ColumnInfo info)
        : cursor_(std::move(cursor)), raw_(cursor_.lock().get()), index_(index), info_(std::move(info)) {}
    Field(std::weak_ptr<RecordsetCursor> cursor, int index, ColumnInfo info, std::shared_ptr<FieldsContext> context)
        : cursor_(std::move(cursor)), raw_(cursor_.lock().get()), index_(index), info_(std::move(info)),
          context_(std::move(context)) {}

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
    //! The value when the field's Recordset is open and stands on the row
    //! of the (numeric, client cursor) `bookmark`; nothing otherwise,
    //! raising nothing (the caller then moves there and reads Value).
    std::optional<core::Variant> ValueOn(double bookmark) const;
    //! Changes the value in the current row of a client cursor (ADO's Value
    //! put): the row becomes edited (EditMode adEditInProgress) until Update
    //! or CancelUpdate. Raises adErrDataConversion naming the field for a
    //! value of the wrong type or too long for the column.
    //! Events: WillChangeField / FieldChangeComplete, and on the first change
    //! of a row WillChangeRecord / RecordChangeComplete (adRsnFirstChange).
    void SetValue(const core::Variant& value);
    //! The value as the row was last read from (or written to) the data
    //! source, before any change pending here; Null for a new row.
    core::Variant OriginalValue() const;
    //! The value the data source holds now for this row, read through the
    //! base table's key (what Resync would see); raises DB_E_DELETEDROW when
    //! the row is gone. Where the row cannot be found again (no single
    //! keyed base table, a disconnected or server-side Recordset) it is the
    //! value as last read (OriginalValue).
    core::Variant UnderlyingValue() const;

    //! ISAUTOINCREMENT (Boolean), BASETABLENAME and BASECOLUMNNAME (text,
    //! "" for a column of no table) and KEYCOLUMN (Boolean: part of the
    //! base table's primary key, else of its first unique index; False
    //! while the catalog cannot be asked: its connection closed or gone).
    //! Made on first call.
    std::shared_ptr<ado::Properties> Properties() const;

    const ColumnInfo& Info() const { return info_; }

private:
    friend class Fields;
    std::weak_ptr<RecordsetCursor> cursor_;
    //! The cursor while cursor_ has not expired: Value runs once per value
    //! read, and the objects live on one thread, so a check of expiry
    //! spares locking the weak pointer each time.
    RecordsetCursor* raw_;
    int index_;
    ColumnInfo info_;
    std::shared_ptr<FieldsContext> context_;
    mutable std::shared_ptr<ado::Properties> properties_;
};

class Fields : public core::IInterface {
public:
    Fields() = default;
    Fields(const std::shared_ptr<RecordsetCursor>& cursor);
    //! With the Recordset's lookups (KEYCOLUMN, UnderlyingValue).
    Fields(const std::shared_ptr<RecordsetCursor>& cursor, std::shared_ptr<FieldsContext> context);

    int Count() const { return static_cast<int>(items_.size()); }
    //! By position (0-based); raises adErrItemNotFound outside 0..Count-1.
    std::shared_ptr<Field> Item(int index) const;
    //! By name, ASCII letters compared without case; the first of equal names.
    std::shared_ptr<Field> Item(const core::WideString& name) const;
    std::shared_ptr<Field> Item(const char16_t* name) const { return Item(core::WideString(name)); }
    //! ADO's Item(Index): a number is a position, text a name.
    std::shared_ptr<Field> Item(const core::Variant& index) const;

    const std::vector<std::shared_ptr<Field>>& Items() const { return items_; }

    //! Requery: when `fresh` has the same columns (names and types, in
    //! order), these Field objects take its cursor and description, so
    //! Fields and Field objects held across a requery read the new rows.
    //! False (and nothing changed) otherwise.
    bool Adopt(const Fields& fresh);

private:
    std::vector<std::shared_ptr<Field>> items_;
};

}  // namespace ado
