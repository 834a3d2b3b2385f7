// The database components' messages: each text is written once, here.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/core/Format.h"

namespace core {
class TComponent;
}

namespace db {

enum class DbMessage {
    DisconnectFirst,
    DuplicateDatabaseName,
    NoDatabaseName,
    UpdateObjectElsewhere,
    NoConnectionForUpdates,
    UpdateParamWithoutField,
    NoUpdateStatement,
    NoUpdateTable,
    NoUpdateKeys,
    RowToUpdateGone,
    AsyncNeedsConnection,
    NoResultSet,
    ConnectionChanged,
    BookmarksForManyRows,
    FilterOptionsUnsupported,
    FilterOnDetail,
    ConnectionLost,
    MissingProperty,
    FieldTypeUnsupported,
    NoEventsOnTableDirect,
    NoCommandInterface,
    NoConnectionInterface,
    NoConnectionPoints,
    NoDataInitialize,
    NoRecordsetInterface,
    NoConnectionPointContainer,
    InterfaceNotSupported,
    InvalidCast,
    FieldPrefixed,
    FieldNeedsValue,
};

//! The message's text; %-placeholders as core::Format reads them.
const char* MessageText(DbMessage message);
//! The message with its placeholders filled from args.
std::string MessageText(DbMessage message, std::initializer_list<core::FormatArg> args);

//! Raises EDatabaseError with the message, prefixed by the component's name
//! as data::DatabaseError does.
[[noreturn]] void RaiseDbError(DbMessage message, const core::TComponent* component = nullptr);
[[noreturn]] void RaiseDbError(DbMessage message, std::initializer_list<core::FormatArg> args,
                               const core::TComponent* component = nullptr);
//! Raises EOleSysError(E_NOINTERFACE): an object lacks an interface asked of it.
[[noreturn]] void RaiseNoInterface(DbMessage message);
//! Raises EInvalidCast: an object is not of the class its use needs.
[[noreturn]] void RaiseInvalidCast();

}  // namespace db
