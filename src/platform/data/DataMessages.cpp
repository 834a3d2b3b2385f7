/*
 * Maps each DataMessage to its text through a table indexed by the enumeration value, and raises
 * EDatabaseError with that text. A compile-time check proves the table has one entry per message,
 * in the enumeration's order, so a plain array index can find the text. The overload with
 * arguments fills the text's placeholders through core::Format before raising. The overload
 * without arguments passes the text as it stands.
 */
#include "platform/data/DataMessages.h"

#include <cstddef>
#include <iterator>
#include <string>

namespace data {

namespace {

// Each entry keeps its message beside its text so that InOrder can compare every entry with its
// position in the table.
struct Entry {
    DataMessage message;
    const char* text;
};

// In the enumeration's order: the message is its index.
constexpr Entry kMessages[] = {
    {DataMessage::CircularDataLink, "Circular datalinks are not allowed"},
    {DataMessage::DataSourceFixed, "DataSource cannot be changed"},
    {DataMessage::DataSetClosed, "Cannot perform this operation on a closed dataset"},
    {DataMessage::DataSetOpen, "Cannot perform this operation on an open dataset"},
    {DataMessage::DataSetEmpty, "Cannot perform this operation on an empty dataset"},
    {DataMessage::RecordNotFound, "Record not found"},
    {DataMessage::RecordChanged, "Record not found or changed by another user"},
    {DataMessage::TooManyRecords, "Too many records matched the key"},
    {DataMessage::DataSetReadOnly, "Cannot modify a read-only dataset"},
    {DataMessage::NotEditing, "Dataset not in edit or insert mode"},
    {DataMessage::FieldRequired, "Field '%s' must have a value"},
    {DataMessage::FieldNotFound, "Field '%s' not found"},
    {DataMessage::FieldTypeMismatch, "Type mismatch for field '%s', expecting: %s actual: %s"},
    {DataMessage::FieldSizeMismatch, "Size mismatch for field '%s', expecting: %d actual: %d"},
    {DataMessage::FieldReadOnly, "Field '%s' cannot be modified"},
    {DataMessage::ProviderCannotExecute, "Provider does not support executing the dataset's command"},
    {DataMessage::ProviderNoSql, "Provider does not support SQL statements"},
    {DataMessage::FieldTypeUnknown, "Field '%s' is of an unknown type"},
    {DataMessage::DuplicateFieldName, "Duplicate field name '%s'"},
    {DataMessage::FieldNameMissing, "Field name missing"},
    {DataMessage::InvalidFieldSize, "Invalid field size"},
    {DataMessage::LookupIncomplete, "Lookup information for field '%s' is incomplete"},
    {DataMessage::FieldWithoutDataSet, "Field '%s' has no dataset"},
    {DataMessage::FieldAccessAsType, "Cannot access field '%s' as type %s"},
    {DataMessage::FieldIndexOutOfRange, "Field index out of range"},
    {DataMessage::IntegerOutOfRange, "%d is not a valid value for field '%s'. The allowed range is %d to %d"},
    {DataMessage::ValueOutOfRange, "%s is not a valid value for field '%s'. The allowed range is %s to %s"},
    {DataMessage::FieldValueOutOfRange, "Value of field '%s' is out of range"},
    {DataMessage::FieldValueTooLong, "Value of field '%s' is too long: at most %d %s"},
    {DataMessage::InvalidBoolDisplay, "'%s' is not a valid boolean display value"},
    {DataMessage::DuplicateIndexName, "Duplicate index name '%s'"},
    {DataMessage::IndexNotFound, "Index '%s' not found"},
    {DataMessage::NoIndexForFields, "No index for fields '%s'"},
    {DataMessage::ParameterNotFound, "Parameter '%s' not found"},
    {DataMessage::MissingDataSet, "Missing DataSet property"},
    {DataMessage::NoValuesToInsert, "No values to insert"},
    {DataMessage::NoKeySpecified, "Unable to find record. No key specified"},
    {DataMessage::NoTableName, "Unable to resolve to a table name"},
    {DataMessage::DesktopEngineMissing,
     "The desktop database engine is not available on this system; the query cannot run"},
};

// Returns false as soon as an entry's message differs from its index. For example, an entry left
// out moves every later message one slot lower. The length test catches entries missing at the
// end, because the table must hold exactly DesktopEngineMissing + 1 entries.
constexpr bool InOrder() {
    for (std::size_t i = 0; i < std::size(kMessages); ++i)
        if (static_cast<std::size_t>(kMessages[i].message) != i) return false;
    return std::size(kMessages) == static_cast<std::size_t>(DataMessage::DesktopEngineMissing) + 1;
}
// A table out of step with the enumeration stops compilation, so MessageText never returns the
// text of a neighbouring message.
static_assert(InOrder(), "one entry per message, in the enumeration's order");

}  // namespace

// Indexes the table directly with the enumeration value; the static_assert above is what makes the
// index and the text agree.
const char* MessageText(DataMessage message) { return kMessages[static_cast<std::size_t>(message)].text; }

void DatabaseError(DataMessage message, const core::TComponent* component) {
    // The text goes out unformatted, so this overload suits messages without placeholders; with
    // one, "%s" would appear literally.
    DatabaseError(std::string(MessageText(message)), component);
}

void DatabaseError(DataMessage message, std::initializer_list<core::FormatArg> args,
                   const core::TComponent* component) {
    // core::Format fills the placeholders from args in order, e.g. FieldNotFound with {"NAME"}
    // gives "Field 'NAME' not found".
    DatabaseError(core::Format(MessageText(message), args), component);
}

}  // namespace data
