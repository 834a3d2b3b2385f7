// Writes the changed rows of a client cursor back to their base table.
//
// Each pending row of the store becomes one statement against the table:
// an insert of the row's non-Null values, an update of the columns whose
// value differs from the original, a delete. Rows are found by the key's
// original values (and, for an update, the original values of the columns
// it changes), or, for a table without a key, by every column's original
// value. Values always travel as parameters, never in the text.
// A statement is prepared once per shape (which columns, which of the
// found-by values are Null) and kept for the next row of that shape.
//
// An insert reads the row back where the dialect can say so in the same
// statement (PostgreSQL and SQLite: RETURNING, SQL Server: OUTPUT), so
// generated keys and server defaults reach the store. Rows whose every
// column was given need no read-back; runs of them of one shape go to the
// driver as parameter arrays (SQL_ATTR_PARAMSET_SIZE).
//
// A statement that changes no row is a conflict: the row stays pending and
// is reported; the others go on. One that changes more than one (values a
// keyless table holds twice) raises, so the transaction takes it back. Nothing is taken into the store (values
// read back, rows accepted) until the caller's transaction committed.
#pragma once

#include "platform/ado/Errors.h"
#include "platform/ado/engine/Odbc.h"
#include "platform/ado/engine/ParameterBinding.h"
#include "platform/ado/engine/RowStore.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ado {

namespace odbc {
class Statement;
class StatementList;
}  // namespace odbc

//! Where the rows of a result go back to.
struct WriteTarget {
    core::WideString quotedTable;
    //! The base column of each store column, quoted.
    std::vector<core::WideString> quotedColumns;
    //! The key's columns (store indices); empty: every column finds the row.
    std::vector<int> keys;
};

class RowWriter {
public:
    RowWriter(SQLHDBC dbc, std::shared_ptr<odbc::StatementList> statements, std::shared_ptr<ado::Errors> errors,
              WriteTarget target);
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    //! What a Write did, for the caller to take into the store once the
    //! transaction committed.
    struct Outcome {
        std::vector<RowId> written;
        std::vector<RowId> conflicts;
        //! Values an insert read back: row, then one value per column.
        std::vector<std::pair<RowId, std::vector<core::Variant>>> readBack;
    };
    //! Sends the pending changes of `rows` (in that order). Raises the
    //! driver's error (with its SQLSTATE) when a statement fails.
    Outcome Write(const RowStore& store, const std::vector<RowId>& rows);
    //! Takes a committed outcome into the store: values read back, rows
    //! accepted, conflicts flagged.
    static void Accept(RowStore& store, const Outcome& outcome);

private:
    struct Prepared;
    //! The statement of `shape`, prepared from `sql()` the first time (the
    //! text is made only then: this runs for every row).
    template <class MakeSql>
    Prepared& Prepare(const std::string& shape, MakeSql&& sql);
    //! The insert's shape of a new row: which columns it sends.
    static std::string InsertShape(const RowStore& store, RowId row);
    //! Inserts rows[i] (and, as arrays, the run of rows like it after it); advances i.
    void Insert(const RowStore& store, const std::vector<RowId>& rows, std::size_t& i, Outcome& outcome);
    //! Sends rows[first...] that share `shape` and whose columns the store
    //! can hand over as arrays in one execute; returns how many (0: none,
    //! the caller sends rows[first] alone).
    std::size_t InsertArray(const RowStore& store, const std::vector<RowId>& rows, std::size_t first,
                            const std::string& shape);
    //! The insert statement for `shape`.
    core::WideString InsertText(const std::string& shape) const;
    //! Each returns the rows its statement changed.
    std::int64_t Update(const RowStore& store, RowId row);
    std::int64_t Delete(const RowStore& store, RowId row);
    //! The columns that find a row again: the key's (every comparable
    //! column without a key) and the `changed` ones.
    void Finders(const RowStore& store, const std::vector<int>& changed, std::vector<int>& finders) const;
    //! Adds the finders' original values: a letter each to `shape` ('n'
    //! for Null, compared with "is null"), a parameter for the others.
    void Where(const RowStore& store, RowId row, const std::vector<int>& finders, std::string& shape,
               std::vector<odbc::ParameterDesc>& params) const;
    //! " where ..." for the finders, as the end of `shape` describes them.
    core::WideString WhereText(const std::vector<int>& finders, const std::string& shape) const;
    //! Binds `params` to the statement's slots, binding again only what
    //! changed type or outgrew its buffer; false (nothing bound) when a
    //! parameter needs the general binder.
    bool Fill(Prepared& prepared, const std::vector<odbc::ParameterDesc>& params);
    //! Runs a prepared statement with `params` (which the general binder
    //! may take over); returns the rows it changed.
    std::int64_t Run(Prepared& prepared, std::vector<odbc::ParameterDesc>& params);

    SQLHDBC dbc_;
    std::shared_ptr<odbc::StatementList> statements_;
    std::shared_ptr<ado::Errors> errors_;
    WriteTarget target_;
    odbc::Dialect dialect_ = odbc::Dialect::Other;
    std::map<std::string, std::unique_ptr<Prepared>> prepared_;
    // Per-row scratch of Update and Delete, kept to reuse its memory.
    std::vector<odbc::ParameterDesc> params_;
    std::vector<int> changed_, finders_;
};

//! Runs the statements between its construction and Commit in one
//! transaction on `dbc` (autocommit off); rolls back unless committed.
//! Does nothing inside a transaction the application began.
class WriteTransaction {
public:
    WriteTransaction(SQLHDBC dbc, std::shared_ptr<ado::Errors> errors, bool own);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void Commit();

private:
    SQLHDBC dbc_;
    std::shared_ptr<ado::Errors> errors_;
    bool own_;
    bool done_ = false;
};

}  // namespace ado
