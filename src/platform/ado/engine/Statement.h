// One ODBC statement: the executed command, its results one after another,
// and the rows of the current result.
//
// Commands create statements; recordsets read them. A statement belongs to
// its connection's StatementList: the connection releases every statement
// before it disconnects (the driver manager would otherwise free them with
// the connection and leave the handles here dangling), and a Recordset on a
// released statement reads as closed, as ADO's do after Connection.Close.
//
// Every call that talks to the driver adds its diagnostic records to the
// connection's Errors (informational messages included) and raises
// core::EOleException with the driver's text when it fails.
#pragma once

#include "platform/ado/Cursor.h"
#include "platform/ado/Errors.h"
#include "platform/ado/engine/Odbc.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ado::odbc {

class ParameterBindings;
class Statement;

//! The live statements of one connection.
class StatementList {
public:
    void Add(Statement* statement) { items_.push_back(statement); }
    void Remove(Statement* statement) noexcept;
    //! Frees every statement's handle (each runs its completion first).
    void ReleaseAll() noexcept;

private:
    std::vector<Statement*> items_;
};

class Statement {
public:
    //! Allocates a statement on the open connection `dbc`; raises on failure.
    Statement(SQLHDBC dbc, std::shared_ptr<StatementList> list, std::shared_ptr<ado::Errors> errors);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    SQLHSTMT Handle() const noexcept { return handle_; }
    //! The connection handle the statement was made on.
    SQLHDBC Connection() const noexcept { return dbc_; }
    //! False once released: by the connection closing, or when the batch ended.
    bool Live() const noexcept { return handle_ != SQL_NULL_HSTMT; }
    //! Runs the completion (once), then frees the handle.
    void Release() noexcept;

    //! The connection's Errors, which the statement's calls fill.
    const std::shared_ptr<ado::Errors>& Errors() const { return errors_; }
    //! Where the records go instead: an execute running on a worker thread
    //! fills a collection of its own, never the connection's.
    void SetErrors(std::shared_ptr<ado::Errors> errors) { errors_ = std::move(errors); }

    //! Adds the handle's records to Errors and raises for a failed call.
    //! SQL_NO_DATA counts as success. Returns rc.
    SQLRETURN Check(SQLRETURN rc);

    //! The columns of the current result; empty when it has no rows.
    std::vector<ColumnInfo> DescribeColumns();
    //! The next row of the current result; false past the last one.
    bool Fetch();
    //! Column `index` (0-based, read in increasing order) of the fetched row,
    //! as ADO's value of its type; long values are read whole.
    core::Variant GetData(int index, const ColumnInfo& column);
    //! Rows the current result changed; -1 when the driver does not know.
    std::int64_t RowCount();
    //! Moves to the next result of the batch; false (and the statement
    //! released) when there is none.
    bool MoreResults();
    //! Runs a batch nobody reads rows from to its end and releases the
    //! statement: the rows its first result changed, -1 when that result
    //! has rows or the driver does not know.
    std::int64_t RunToEnd();

    //! Runs once: with true when the batch has ended (output parameters
    //! are read back then), with false when the statement is released first.
    std::function<void(Statement&, bool complete)> onFinished;
    //! The parameter buffers the driver reads or writes while the statement lives.
    std::shared_ptr<ParameterBindings> bindings;

private:
    void Finish(bool complete) noexcept;

    SQLHSTMT handle_ = SQL_NULL_HSTMT;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    //! The connection's dialect, asked for the first time a description needs it.
    std::optional<Dialect> dialect_;
    std::shared_ptr<StatementList> list_;
    std::shared_ptr<ado::Errors> errors_;
    bool finished_ = false;
};

}  // namespace ado::odbc
