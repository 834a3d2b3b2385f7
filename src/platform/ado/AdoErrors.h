// The ADO engine's own refusals: each has one text and one result code, the
// ones ADO itself reports, kept in one table so a message is written once.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Exceptions.h"

namespace ado {

enum class AdoError {
    InvalidArgument,
    ObjectClosed,
    ObjectOpen,
    IllegalOperation,
    NoCurrentRecord,
    BadBookmark,
    DeletedRow,
    RowChangedAtSource,
    RowNotLocated,
    ItemNotFound,
    AlreadyInCollection,
    UpdateNotSupported,
    BookmarksNotSupported,
    IndexNotSupported,
    OperationNotSupported,
    InsufficientKeyInfo,
    CannotFetchBackwards,
    CannotRestart,
    InvalidConnection,
    StillConnecting,
    StillExecuting,
    OperationCancelled,
    CloseInTransaction,
    TransactionExists,
    NoTransaction,
    NoCommandText,
    ParameterInfoUnavailable,
    ParameterNotSent,
    ProviderNotFound,
    NoEnvironment,
};

//! The text ADO gives for an error, for messages that add a detail to it.
const char* AdoErrorText(AdoError error);

//! The exception ADO raises for an error, from the object named by source
//! ("ADODB.Recordset", the provider's name ...).
core::EOleException AdoErrorOf(AdoError error, std::string source, std::vector<core::DiagnosticRecord> records = {});

[[noreturn]] void RaiseAdoError(AdoError error, std::string source, std::vector<core::DiagnosticRecord> records = {});

}  // namespace ado
