// The dataset layer's messages: each text is written once, here, and raised
// through DatabaseError by its name.
#pragma once

#include <initializer_list>

#include "platform/core/Format.h"
#include "platform/data/DatabaseError.h"

namespace core {
class TComponent;
}

namespace data {

enum class DataMessage {
    CircularDataLink,
    DataSourceFixed,
    DataSetClosed,
    DataSetOpen,
    DataSetEmpty,
    RecordNotFound,
    RecordChanged,
    TooManyRecords,
    DataSetReadOnly,
    NotEditing,
    FieldRequired,
    FieldNotFound,
    FieldTypeMismatch,
    FieldSizeMismatch,
    FieldReadOnly,
    ProviderCannotExecute,
    ProviderNoSql,
    FieldTypeUnknown,
    DuplicateFieldName,
    FieldNameMissing,
    InvalidFieldSize,
    LookupIncomplete,
    FieldWithoutDataSet,
    FieldAccessAsType,
    FieldIndexOutOfRange,
    IntegerOutOfRange,
    ValueOutOfRange,
    FieldValueOutOfRange,
    FieldValueTooLong,
    InvalidBoolDisplay,
    DuplicateIndexName,
    IndexNotFound,
    NoIndexForFields,
    ParameterNotFound,
    MissingDataSet,
    NoValuesToInsert,
    NoKeySpecified,
    NoTableName,
    DesktopEngineMissing,
};

//! The message's text; %-placeholders as core::Format reads them.
const char* MessageText(DataMessage message);

//! Raises EDatabaseError with the message, as DatabaseError(text, component).
[[noreturn]] void DatabaseError(DataMessage message, const core::TComponent* component = nullptr);
//! Raises EDatabaseError with the message's placeholders filled from args.
[[noreturn]] void DatabaseError(DataMessage message, std::initializer_list<core::FormatArg> args,
                                const core::TComponent* component = nullptr);

}  // namespace data
