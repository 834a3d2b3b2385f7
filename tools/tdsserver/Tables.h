#pragma once

// The tables the test server holds in memory for its lifetime, shared by
// every connection, so a client's write path can be run end to end: one
// table, dbo.items, with an identity key, a unique NOT NULL text column,
// server defaults (a number and the time of the insert) and a nullable
// column. Statements on it: SELECT with a column list or *, WHERE terms
// joined by AND (= a value, IS [NOT] NULL) and ORDER BY; INSERT with a
// column list, OUTPUT inserted.<columns> and VALUES or DEFAULT VALUES;
// UPDATE ... SET; DELETE. Errors carry the numbers and texts a real server
// uses for them. A change made inside a transaction is logged in the
// session, so a rollback takes it back; other connections see it at once
// (nothing is locked: read uncommitted).

#include "SqlBatch.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tdsserver {

//! A parsed statement on a table.
struct TableStatement;

//! How a statement is named in the event log: "select_table", "insert", "update" or "delete".
std::string TableKind(const TableStatement& statement);

//! What a table statement (or catalog procedure) answers.
struct TableResult {
    std::string kind;  //!< for the event log: "select_table", "insert", "update", "delete", ...
    std::uint16_t curCmd = 0;  //!< the DONE token's command
    struct Error {
        std::int32_t number = 0;
        std::uint8_t state = 1;
        std::uint8_t severity = 16;
        std::string text;
    };
    std::optional<Error> error;  //!< the statement failed and changed nothing
    bool hasRows = false;  //!< a result set (possibly empty) goes out
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
    std::vector<std::string> baseTables;  //!< browse metadata of a select from a table
    std::vector<ColumnOrigin> origins;
    std::uint64_t affected = 0;
};

class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    //! Whether the statement of `tokens` names one of the tables (by its leading
    //! words and its target); others keep the server's canned answers.
    bool Names(const std::vector<SqlToken>& tokens) const;
    //! Throws StatementSyntaxError.
    std::shared_ptr<const TableStatement> Parse(const std::vector<SqlToken>& tokens) const;
    //! Runs a parsed statement for `session` (whose transaction logs the change).
    TableResult Run(const TableStatement& statement, Session& session);

    // Catalog procedures as ODBC documents their results; a table that does
    // not exist answers no rows.
    TableResult PrimaryKeys(const std::string& table) const;  //!< sp_pkeys
    TableResult Statistics(const std::string& table, bool uniqueOnly) const;  //!< sp_statistics
    TableResult ColumnsOf(const std::string& table, const std::string& columnPattern) const;  //!< sp_columns

    //! A copy of a table's rows (for tests); empty for an unknown table.
    std::vector<std::vector<Value>> Rows(const std::string& table) const;

    struct Table;

private:
    Table* Find(const std::string& name) const;

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Table>> m_tables;
};

}  // namespace tdsserver
