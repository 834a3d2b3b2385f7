// Setting the SQL text of a query component and running it, whichever of
// the three query classes the component is: the desktop engine's TQuery,
// the ADO query TADOQuery, or this system's TMSQuery (descendants count;
// tested in that order). For a TMSQuery, success also means that the
// statement left no record, informational ones included, in the Errors of
// its database's ADO connection.
#pragma once

#include <string>

namespace data {
class TDataSet;
}

namespace util {

//! Closes the dataset when open, replaces its SQL text with `sql` (line
//! breaks become lines) and, with `open`, opens it: a failure to open is
//! raised with `raiseErrors`, otherwise swallowed and the dataset stays
//! closed. A nullptr or a dataset of another class is left alone.
void SetQuerySQL(data::TDataSet* dataSet, const std::string& sql, bool open, bool raiseErrors);

//! Sets the text (as SetQuerySQL, without opening; its exceptions always
//! reach the caller), then executes. True when the statement ran and, for a
//! TMSQuery, its connection's Errors is empty; then, with `raiseErrors`,
//! the first record's description is raised as core::Exception. Execution
//! errors are raised with `raiseErrors`, otherwise the result is false. A
//! nullptr or a dataset of another class gives false.
bool ExecQuerySQL(data::TDataSet* query, const std::string& sql, bool raiseErrors);

}  // namespace util
