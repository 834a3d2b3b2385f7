/*
 * Writes pending rows of a RowStore back to an ODBC data source as insert, update and delete
 * statements. Write walks the given rows and picks a statement by each row's status; an update or
 * delete that matches no row puts that row in Outcome's conflicts. Each statement is cached in
 * prepared_ under a shape string that records the statement kind and which columns were set,
 * skipped or compared with Null. Rows with equal shapes therefore share one prepared statement and
 * differ only in their parameters. The caller applies Outcome with Accept once the
 * WriteTransaction around the write has committed. When it owns the transaction, WriteTransaction
 * turns autocommit off and rolls back unless Commit succeeded.
 */
#include "platform/ado/RowWriter.h"

#include "platform/ado/Statement.h"
#include "platform/ado/TypeMapping.h"

#include <algorithm>

namespace ado {

namespace {

// Lowercases only ASCII letters, adding 32 to map 'A'..'Z' onto 'a'..'z'; other characters are
// kept. The constructor uses it to match the DBMS name without regard to case.
core::WideString Lower(const core::WideString& s) {
    core::WideString out = s;
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return out;
}

// Builds an input parameter from the column's description. A precision or scale of 255 is sent as
// 0; any other value is passed on unchanged.
odbc::ParameterDesc Param(const ColumnInfo& info, core::Variant value) {
    odbc::ParameterDesc desc;
    desc.name = core::WideToUtf8(info.name);
    desc.type = info.type;
    desc.direction = adParamInput;
    desc.size = info.definedSize;
    desc.precision = info.precision == 255 ? 0 : info.precision;
    desc.numericScale = info.numericScale == 255 ? 0 : info.numericScale;
    desc.value = std::move(value);
    return desc;
}

//! Raises the handle's diagnostics when `rc` failed.
void CheckDbc(SQLHDBC dbc, SQLRETURN rc, ado::Errors& errors) {
    // SQL_NO_DATA is not an error here. A success with info stores its records with code 0 and
    // carries on; only a failure stores them with the failure code and throws.
    if (rc == SQL_SUCCESS || rc == SQL_NO_DATA) return;
    auto records = odbc::Diagnostics(SQL_HANDLE_DBC, dbc);
    if (odbc::Ok(rc)) {
        errors.AddRecords(records, 0, odbc::kProviderSource);
        return;
    }
    errors.AddRecords(records, odbc::FailureCode(records), odbc::kProviderSource);
    throw odbc::Failure(std::move(records));
}

}  // namespace

struct RowWriter::Prepared {
    std::unique_ptr<odbc::Statement> statement;
    //! Columns the statement returns (an insert's read-back), store indices.
    std::vector<int> returned;
};

// The dialect is taken from the DBMS name by substring match. If SQLGetInfoW fails or no name
// matches, dialect_ keeps its initial value.
RowWriter::RowWriter(SQLHDBC dbc, std::shared_ptr<odbc::StatementList> statements, std::shared_ptr<ado::Errors> errors,
                     WriteTarget target)
    : dbc_(dbc), statements_(std::move(statements)), errors_(std::move(errors)), target_(std::move(target)) {
    // SQLGetInfoW counts in bytes: the buffer length is twice the 64 characters, and the byte
    // count it returns is halved. That count is capped at the buffer, since a truncated name still
    // reports its full length. A 10-character name reports 20 bytes and leaves 10 characters.
    core::WideString name(64, u'\0');
    SQLSMALLINT bytes = 0;
    if (odbc::Ok(SQLGetInfoW(dbc_, SQL_DBMS_NAME, odbc::Wide(name), static_cast<SQLSMALLINT>(name.size() * 2), &bytes))) {
        name.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(bytes, 0)) / 2, name.size()));
        const core::WideString dbms = Lower(name);
        if (dbms.find(u"sqlite") != core::WideString::npos) dialect_ = Dialect::SQLite;
        else if (dbms.find(u"postgres") != core::WideString::npos) dialect_ = Dialect::PostgreSQL;
        else if (dbms.find(u"sql server") != core::WideString::npos) dialect_ = Dialect::SqlServer;
    }
}

RowWriter::~RowWriter() = default;

// On the first use of a shape, operator[] adds an empty slot, and the slot is then filled with a
// new prepared statement.
RowWriter::Prepared& RowWriter::Prepare(const std::string& shape, const core::WideString& sql) {
    auto& slot = prepared_[shape];
    // A statement released underneath (its connection closed) is made again.
    if (slot && slot->statement->Live()) return *slot;
    slot = std::make_unique<Prepared>();
    slot->statement = std::make_unique<odbc::Statement>(dbc_, statements_, errors_);
    core::WideString text = sql;
    slot->statement->Check(SQLPrepareW(slot->statement->Handle(), odbc::Wide(text), SQL_NTS));
    return *slot;
}

// Old bindings are reset before new ones are bound. The bindings object is stored on the statement
// so its buffers outlive SQLExecute and any long-data sending. The statement's row count is
// returned; SQL_NO_DATA gives 0, and Update and Delete read 0 as a row not found.
std::int64_t RowWriter::Run(Prepared& prepared, std::vector<odbc::ParameterDesc> params) {
    odbc::Statement& statement = *prepared.statement;
    const SQLHSTMT h = statement.Handle();
    auto bindings = std::make_shared<odbc::ParameterBindings>();
    SQLFreeStmt(h, SQL_RESET_PARAMS);
    bindings->Bind(h, std::move(params));
    statement.bindings = bindings;
    SQLRETURN rc = SQLExecute(h);
    if (rc == SQL_NEED_DATA) rc = bindings->SendLongData(statement, rc);
    statement.Check(rc);
    if (rc == SQL_NO_DATA) return 0;
    return statement.RowCount();
}

// Adds the where clause that finds the row by its original values: the key columns, or every
// non-long column when there is no key, plus any changed column not already listed. A Null
// original becomes "is null", because "= ?" never matches Null. The 'n' and 'v' marks keep the two
// forms apart in the shape. With keys {0} and changed {2} where column 2 was Null, this appends "
// where k = ? and c is null" and adds "vn".
void RowWriter::Where(const RowStore& store, RowId row, const std::vector<int>& changed, core::WideString& sql,
                      std::string& shape, std::vector<odbc::ParameterDesc>& params) const {
    const auto& columns = store.Columns();
    std::vector<int> finders = target_.keys;
    if (finders.empty()) {
        // No key: the row is the one holding every original value, as ADO
        // finds it; long values cannot be compared in every dialect.
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (!odbc::IsLongType(columns[i].type)) finders.push_back(static_cast<int>(i));
    }
    // The changed columns must still hold what was read, or another
    // writer's change would be overwritten unseen (ADO's default update
    // criteria: key and updated columns).
    for (int c : changed)
        if (std::find(finders.begin(), finders.end(), c) == finders.end()) finders.push_back(c);
    sql += u" where ";
    for (std::size_t k = 0; k < finders.size(); ++k) {
        const int column = finders[k];
        if (k > 0) sql += u" and ";
        sql += target_.quotedColumns[static_cast<std::size_t>(column)];
        core::Variant original = store.OriginalValue(row, column);
        if (original.IsNull()) {
            sql += u" is null";
            shape += 'n';
            continue;
        }
        sql += u" = ?";
        shape += 'v';
        params.push_back(Param(columns[static_cast<std::size_t>(column)], std::move(original)));
    }
}

// Sends only the columns whose value differs from the original; Null counts as equal only to Null.
// With three columns where only the second changed, the shape begins "u-s-" and the where marks
// follow.
bool RowWriter::Update(const RowStore& store, RowId row) {
    const auto& columns = store.Columns();
    core::WideString sql = u"update " + target_.quotedTable + u" set ";
    std::string shape = "u";
    std::vector<odbc::ParameterDesc> params;
    std::vector<int> changed;
    bool any = false;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int c = static_cast<int>(i);
        core::Variant value = store.Value(row, c);
        const core::Variant original = store.OriginalValue(row, c);
        const bool same = value.IsNull() ? original.IsNull() : !original.IsNull() && core::VarSameValue(value, original);
        if (same) {
            shape += '-';
            continue;
        }
        if (any) sql += u", ";
        any = true;
        sql += target_.quotedColumns[i] + u" = ?";
        shape += 's';
        params.push_back(Param(columns[i], std::move(value)));
        changed.push_back(c);
    }
    if (!any) return true;  // changed back to what it was: nothing to send
    Where(store, row, changed, sql, shape, params);
    // The row counts as written only when the statement reports at least one affected row.
    return Run(Prepare(shape, sql), std::move(params)) > 0;
}

// No changed columns are passed, so the rows are found by keys, or by all non-long originals.
bool RowWriter::Delete(const RowStore& store, RowId row) {
    core::WideString sql = u"delete from " + target_.quotedTable;
    std::string shape = "d";
    std::vector<odbc::ParameterDesc> params;
    Where(store, row, {}, sql, shape, params);
    return Run(Prepare(shape, sql), std::move(params)) > 0;
}

// Takes rows[i] and advances i itself, so Write does not step past an inserted row.
void RowWriter::Insert(const RowStore& store, const std::vector<RowId>& rows, std::size_t& i, Outcome& outcome) {
    const auto& columns = store.Columns();
    const RowId row = rows[i++];
    core::WideString sql = u"insert into " + target_.quotedTable + u" (";
    core::WideString values;
    std::string shape = "i";
    std::vector<odbc::ParameterDesc> params;
    bool readBack = false;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        core::Variant value = store.Value(row, static_cast<int>(c));
        // Columns left Null are the data source's to fill (a default, a
        // generated key), so they are left out and read back.
        if (value.IsNull()) {
            shape += '-';
            readBack = true;
            continue;
        }
        if (!params.empty()) {
            sql += u", ";
            values += u", ";
        }
        sql += target_.quotedColumns[c];
        values += u"?";
        shape += 's';
        params.push_back(Param(columns[c], std::move(value)));
    }
    // With no non-Null column, the trailing " (" is cut, so "insert into t (" becomes "insert into
    // t default values".
    if (params.empty()) sql.resize(sql.size() - 2), sql += u" default values";
    else sql += u") values (" + values + u")";
    // NOTE: the SQLite driver leaves an INSERT ... RETURNING statement
    // active after its row is fetched, and the commit then fails; the row
    // is read back by its rowid with a statement of its own instead.
    const bool returning = readBack && dialect_ != Dialect::Other && dialect_ != Dialect::SQLite;
    // Read-back needs a Null column. Dialect::Other reads nothing back, SQLite uses the rowid
    // select, and the others return every column from the insert itself.
    const bool byRowid = readBack && dialect_ == Dialect::SQLite;
    core::WideString list;
    for (std::size_t c = 0; returning && c < columns.size(); ++c) {
        if (c > 0) list += u", ";
        list += (dialect_ == Dialect::SqlServer ? u"inserted." : u"") + target_.quotedColumns[c];
    }
    if (returning && dialect_ == Dialect::SqlServer) {
        // OUTPUT goes before VALUES (or DEFAULT VALUES).
        const auto at = sql.find(params.empty() ? u" default values" : u") values (");
        // With values, the clause goes just after the column list's ')', before " values (". With
        // default values, it goes in front of " default values".
        sql.insert(at + (params.empty() ? 0 : 1), u" output " + list);
    } else if (returning) {
        sql += u" returning " + list;
    }
    // The 'r' keeps a returning insert apart from a plain one with the same columns.
    if (returning) shape += 'r';
    Prepared& prepared = Prepare(shape, sql);
    Run(prepared, std::move(params));
    if (!returning && !byRowid) {
        outcome.written.push_back(row);
        return;
    }
    // Read-back comes from the insert's own result set, or from the separate rowid select, which
    // is cached under the fixed shape "rowid" because its text depends only on the table.
    Prepared* reader = &prepared;
    if (byRowid) {
        core::WideString select = u"select ";
        for (std::size_t c = 0; c < columns.size(); ++c) select += (c > 0 ? u", " : u"") + target_.quotedColumns[c];
        select += u" from " + target_.quotedTable + u" where rowid = last_insert_rowid()";
        reader = &Prepare("rowid", select);
        Run(*reader, {});
    }
    odbc::Statement& statement = *reader->statement;
    std::vector<core::Variant> back;
    // Only the first row is read; when none comes back, nothing is read back but the row still
    // counts as written. SQL_CLOSE ends the cursor so the statement can run again.
    if (statement.Fetch()) {
        for (std::size_t c = 0; c < columns.size(); ++c) back.push_back(statement.GetData(static_cast<int>(c), columns[c]));
    }
    SQLFreeStmt(statement.Handle(), SQL_CLOSE);
    if (!back.empty()) outcome.readBack.emplace_back(row, std::move(back));
    outcome.written.push_back(row);
}

// A row that is both new and deleted falls through to Delete, as does any other deleted row. Rows
// not found are collected and not raised here.
RowWriter::Outcome RowWriter::Write(const RowStore& store, const std::vector<RowId>& rows) {
    Outcome outcome;
    for (std::size_t i = 0; i < rows.size();) {
        const RowId row = rows[i];
        const int status = store.Status(row);
        if ((status & adRecNew) != 0 && (status & adRecDeleted) == 0) {
            Insert(store, rows, i, outcome);
            continue;
        }
        ++i;
        const bool found = (status & adRecDeleted) != 0 ? Delete(store, row) : Update(store, row);
        (found ? outcome.written : outcome.conflicts).push_back(row);
    }
    return outcome;
}

// Read-back values go into the store before the rows' changes are accepted; conflicting rows are
// only flagged.
void RowWriter::Accept(RowStore& store, const Outcome& outcome) {
    for (const auto& [row, values] : outcome.readBack)
        for (std::size_t c = 0; c < values.size(); ++c) store.SetValue(row, static_cast<int>(c), values[c]);
    for (RowId row : outcome.written) store.AcceptChanges(row);
    for (RowId row : outcome.conflicts) store.SetFlags(row, adRecConcurrencyViolation);
}

// With own false, which the caller passes while a transaction of its own is open, nothing here
// touches autocommit, commits or rolls back.
WriteTransaction::WriteTransaction(SQLHDBC dbc, std::shared_ptr<ado::Errors> errors, bool own)
    : dbc_(dbc), errors_(std::move(errors)), own_(own) {
    if (!own_) return;
    CheckDbc(dbc_, SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                      SQL_IS_UINTEGER),
             *errors_);
}

// Return codes are ignored: this runs while an exception unwinds, and throwing from it would end
// the program.
WriteTransaction::~WriteTransaction() {
    if (!own_ || done_) return;
    // The write failed: whatever reached the data source goes. A lost
    // connection cannot answer; its server rolled back already.
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
}

void WriteTransaction::Commit() {
    if (!own_) return;
    // A failed commit leaves done_ unset: the destructor rolls back.
    CheckDbc(dbc_, SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), *errors_);
    // done_ is set before autocommit is restored, so a failure to restore it cannot roll back a
    // transaction already committed.
    done_ = true;
    CheckDbc(dbc_, SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                                      SQL_IS_UINTEGER),
             *errors_);
}

}  // namespace ado
