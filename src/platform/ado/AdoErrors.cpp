/*
 * Maps each AdoError value to the message text and result code reported for it. The lookup uses a
 * constant table indexed directly by the enumerator's value. A compile-time check proves that the
 * table is in declaration order and has as many rows as the enumeration's last value,
 * NoEnvironment, implies, so a lookup needs no search. AdoErrorText returns the text alone.
 * AdoErrorOf builds a core::EOleException from the entry's text and code plus the caller's source
 * name and diagnostic records, and RaiseAdoError throws that same exception. Several errors share
 * one code and differ only in their text.
 */
#include "platform/ado/AdoErrors.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "platform/ado/AdoConsts.h"

namespace ado {

namespace {

// One row of the table holds the enumerator it describes, the result code the exception carries,
// and the message. The message is a string literal with static storage, so the pointer
// AdoErrorText hands out stays valid for the whole run.
struct Entry {
    AdoError error;
    std::int32_t code;
    const char* text;
};

// In the enumeration's order: the error is its index.
constexpr Entry kErrors[] = {
    {AdoError::InvalidArgument, adErrInvalidArgument,
     "Arguments are of the wrong type, are out of acceptable range, or are "
     "in conflict with one another."},
    {AdoError::ObjectClosed, adErrObjectClosed, "Operation is not allowed when the object is closed."},
    {AdoError::ObjectOpen, adErrObjectOpen, "Operation is not allowed when the object is open."},
    {AdoError::IllegalOperation, adErrIllegalOperation, "Operation is not allowed in this context."},
    {AdoError::NoCurrentRecord, adErrNoCurrentRecord,
     "Either BOF or EOF is True, or the current record has been deleted. "
     "Requested operation requires a current record."},
    {AdoError::BadBookmark, DB_E_BADBOOKMARK, "The bookmark is invalid."},
    {AdoError::DeletedRow, DB_E_DELETEDROW, "Row handle referred to a deleted row or a row marked for deletion."},
    {AdoError::RowChangedAtSource, DB_E_DELETEDROW,
     "Key value for this row was changed or deleted at the data store. The local row is now deleted."},
    {AdoError::RowNotLocated, DB_E_CONCURRENCYVIOLATION,
     "Row cannot be located for updating. Some values may have been changed since it was last read."},
    {AdoError::ItemNotFound, adErrItemNotFound,
     "Item cannot be found in the collection corresponding to the requested "
     "name or ordinal."},
    {AdoError::AlreadyInCollection, adErrObjectInCollection, "Object is already in collection. Cannot append."},
    {AdoError::UpdateNotSupported, adErrFeatureNotAvailable,
     "Current Recordset does not support updating. This may be a limitation "
     "of the provider, or of the selected locktype."},
    {AdoError::BookmarksNotSupported, adErrFeatureNotAvailable,
     "Current Recordset does not support bookmarks. This may be a "
     "limitation of the provider or of the selected cursor type."},
    {AdoError::IndexNotSupported, adErrFeatureNotAvailable,
     "Current provider does not support the necessary interface for Index "
     "functionality."},
    {AdoError::OperationNotSupported, adErrFeatureNotAvailable,
     "Object or provider is not capable of performing requested operation."},
    {AdoError::InsufficientKeyInfo, E_FAIL, "Insufficient key column information for updating or refreshing."},
    {AdoError::CannotFetchBackwards, DB_E_CANTFETCHBACKWARDS, "Rowset does not support fetching backward."},
    {AdoError::CannotRestart, DB_E_CANNOTRESTART, "Rowset position cannot be restarted."},
    {AdoError::InvalidConnection, adErrInvalidConnection,
     "The connection cannot be used to perform this operation. It is either "
     "closed or invalid in this context."},
    {AdoError::StillConnecting, adErrStillConnecting, "Operation cannot be performed while connecting asynchronously."},
    {AdoError::StillExecuting, adErrStillExecuting, "Operation cannot be performed while executing asynchronously."},
    {AdoError::OperationCancelled, adErrOperationCancelled, "Operation has been canceled by the user."},
    {AdoError::CloseInTransaction, adErrInTransaction,
     "Connection object cannot be explicitly closed while in a transaction."},
    {AdoError::TransactionExists, XACT_E_XTIONEXISTS, "Only one transaction can be active on this session."},
    {AdoError::NoTransaction, XACT_E_NOTRANSACTION, "No transaction is active."},
    {AdoError::NoCommandText, DB_E_NOCOMMAND, "Command text was not set for the command object."},
    {AdoError::ParameterInfoUnavailable, DB_E_PARAMUNAVAILABLE,
     "Provider cannot derive parameter information and SetParameterInfo has "
     "not been called."},
    {AdoError::ParameterNotSent, E_FAIL, "The driver asked for a parameter that was not sent at execution."},
    {AdoError::ProviderNotFound, adErrProviderNotFound, "Provider cannot be found. It may not be properly installed."},
    {AdoError::NoEnvironment, E_FAIL, "The ODBC driver manager could not allocate an environment."},
};

// Walks the table at compile time and fails on the first row whose error is not its own index. The
// final size comparison ties the table's length to NoEnvironment as the last enumerator. An
// enumerator declared after NoEnvironment therefore also needs this line changed, or the check
// still passes with the new row missing.
constexpr bool InOrder() {
    for (std::size_t i = 0; i < std::size(kErrors); ++i)
        if (static_cast<std::size_t>(kErrors[i].error) != i) return false;
    return std::size(kErrors) == static_cast<std::size_t>(AdoError::NoEnvironment) + 1;
}
// Makes EntryOf's plain indexing sound. A table edited out of order, or with a row missing, stops
// the build instead of returning another error's message.
static_assert(InOrder(), "one entry per error, in the enumeration's order");

// Precondition: error is one of the declared enumerators, because the index is not checked at run
// time.
const Entry& EntryOf(AdoError error) { return kErrors[static_cast<std::size_t>(error)]; }

}  // namespace

const char* AdoErrorText(AdoError error) { return EntryOf(error).text; }

// The source and records are taken by value and moved into the exception. The entry's code becomes
// the exception's error code, which callers compare against; for example,
// Command::GetParameterInfo tests for DB_E_PARAMUNAVAILABLE.
core::EOleException AdoErrorOf(AdoError error, std::string source, std::vector<core::DiagnosticRecord> records) {
    const Entry& entry = EntryOf(error);
    return core::EOleException(entry.text, entry.code, std::move(source), std::move(records));
}

// Throws instead of returning, as the [[noreturn]] declaration states. Callers can use it as the
// last statement of a branch that must not fall through, as Command's InvalidArgument helper does.
void RaiseAdoError(AdoError error, std::string source, std::vector<core::DiagnosticRecord> records) {
    throw AdoErrorOf(error, std::move(source), std::move(records));
}

}  // namespace ado
