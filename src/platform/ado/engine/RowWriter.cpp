#include "platform/ado/engine/RowWriter.h"

#include "platform/ado/engine/Statement.h"
#include "platform/ado/engine/TypeMapping.h"

#include <algorithm>
#include <cstring>

namespace ado {

namespace {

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

namespace {

//! One parameter bound once to a buffer of its own, which each execute
//! overwrites: rebinding per row costs (the SQLite driver prepares the
//! statement again after a bind).
struct Slot {
    SQLSMALLINT cType = 0;
    std::vector<unsigned char> buffer;
    SQLLEN indicator = 0;
};

//! The C type a slot keeps a parameter of this ADO type in; 0 when the
//! general binder (ParameterBindings) must take it.
SQLSMALLINT SlotType(int type) {
    switch (RowStore::KindOfType(type)) {
    case RowStore::Kind::Integer:
        return SQL_C_SBIGINT;
    case RowStore::Kind::Real:
        return SQL_C_DOUBLE;
    case RowStore::Kind::Boolean:
        return SQL_C_BIT;
    case RowStore::Kind::Text:
        return odbc::IsTextType(type) && !odbc::IsLongType(type) ? SQL_C_WCHAR : 0;
    default:
        return 0;
    }
}

}  // namespace

struct RowWriter::Prepared {
    std::unique_ptr<odbc::Statement> statement;
    //! The parameters as last bound; empty until bound through slots.
    std::vector<Slot> slots;
};

bool RowWriter::Fill(Prepared& prepared, const std::vector<odbc::ParameterDesc>& params) {
    odbc::Statement& statement = *prepared.statement;
    const bool fresh = prepared.slots.size() != params.size();
    if (fresh) prepared.slots.assign(params.size(), Slot{});
    for (std::size_t k = 0; k < params.size(); ++k) {
        const odbc::ParameterDesc& desc = params[k];
        Slot& slot = prepared.slots[k];
        const SQLSMALLINT cType = SlotType(desc.type);
        if (cType == 0) {
            prepared.slots.clear();
            return false;
        }
        bool rebind = fresh || slot.cType != cType;
        slot.cType = cType;
        const bool null = desc.value.IsNull() || desc.value.IsEmpty();
        SQLULEN columnSize = 0;
        if (cType == SQL_C_WCHAR) {
            const core::WideString text = null ? core::WideString() : desc.value.AsWideString();
            const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
            if (slot.buffer.size() < bytes) {
                slot.buffer.resize(std::max(bytes, slot.buffer.size() * 2));
                rebind = true;
            }
            std::memcpy(slot.buffer.data(), text.data(), text.size() * sizeof(char16_t));
            slot.indicator = static_cast<SQLLEN>(text.size() * sizeof(char16_t));
            columnSize =
                static_cast<SQLULEN>(desc.size > 0 ? desc.size : static_cast<std::int64_t>(slot.buffer.size() / 2));
        } else {
            slot.buffer.resize(8);
            slot.indicator = 0;
            if (!null) {
                if (cType == SQL_C_SBIGINT) {
                    const SQLBIGINT v = desc.value.AsInt64();
                    std::memcpy(slot.buffer.data(), &v, sizeof v);
                } else if (cType == SQL_C_DOUBLE) {
                    const double v = desc.value.AsDouble();
                    std::memcpy(slot.buffer.data(), &v, sizeof v);
                } else {
                    slot.buffer[0] = desc.value.AsBoolean() ? 1 : 0;
                }
            }
        }
        if (null) slot.indicator = SQL_NULL_DATA;
        if (rebind)
            statement.Check(SQLBindParameter(statement.Handle(), static_cast<SQLUSMALLINT>(k + 1), SQL_PARAM_INPUT,
                                             cType, odbc::SqlTypeOfAdo(desc.type, false), columnSize, 0,
                                             slot.buffer.data(), static_cast<SQLLEN>(slot.buffer.size()),
                                             &slot.indicator));
    }
    return true;
}

RowWriter::RowWriter(SQLHDBC dbc, std::shared_ptr<odbc::StatementList> statements, std::shared_ptr<ado::Errors> errors,
                     WriteTarget target)
    : dbc_(dbc), statements_(std::move(statements)), errors_(std::move(errors)), target_(std::move(target)),
      dialect_(odbc::DialectOf(dbc)) {}

RowWriter::~RowWriter() = default;

template <class MakeSql>
RowWriter::Prepared& RowWriter::Prepare(const std::string& shape, MakeSql&& sql) {
    auto& slot = prepared_[shape];
    // A statement released underneath (its connection closed) is made again.
    if (slot && slot->statement->Live()) return *slot;
    slot = std::make_unique<Prepared>();
    slot->statement = std::make_unique<odbc::Statement>(dbc_, statements_, errors_);
    core::WideString text = sql();
    slot->statement->Check(SQLPrepareW(slot->statement->Handle(), odbc::Wide(text), SQL_NTS));
    return *slot;
}

std::int64_t RowWriter::Run(Prepared& prepared, std::vector<odbc::ParameterDesc>& params) {
    odbc::Statement& statement = *prepared.statement;
    const SQLHSTMT h = statement.Handle();
    std::shared_ptr<odbc::ParameterBindings> bindings;
    // NOTE: the parameters are bound over the last row's, not reset first:
    // the SQLite driver prepares a statement again after SQL_RESET_PARAMS.
    // A statement of one shape always has the same markers.
    if (!Fill(prepared, params)) {
        bindings = std::make_shared<odbc::ParameterBindings>();
        bindings->Bind(h, std::move(params));
        statement.bindings = bindings;
    }
    SQLRETURN rc = SQLExecute(h);
    if (rc == SQL_NEED_DATA && bindings) rc = bindings->SendLongData(statement, rc);
    statement.Check(rc);
    if (rc == SQL_NO_DATA) return 0;
    return statement.RowCount();
}

void RowWriter::Finders(const RowStore& store, const std::vector<int>& changed, std::vector<int>& finders) const {
    const auto& columns = store.Columns();
    finders = target_.keys;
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
}

void RowWriter::Where(const RowStore& store, RowId row, const std::vector<int>& finders, std::string& shape,
                      std::vector<odbc::ParameterDesc>& params) const {
    for (int column : finders) {
        core::Variant original = store.OriginalValue(row, column);
        if (original.IsNull()) {
            shape += 'n';
            continue;
        }
        shape += 'v';
        params.push_back(Param(store.Columns()[static_cast<std::size_t>(column)], std::move(original)));
    }
}

core::WideString RowWriter::WhereText(const std::vector<int>& finders, const std::string& shape) const {
    // The shape ends with one letter per finder: 'n' for a Null original.
    const std::size_t first = shape.size() - finders.size();
    core::WideString sql = u" where ";
    for (std::size_t k = 0; k < finders.size(); ++k) {
        if (k > 0) sql += u" and ";
        sql += target_.quotedColumns[static_cast<std::size_t>(finders[k])];
        sql += shape[first + k] == 'n' ? u" is null" : u" = ?";
    }
    return sql;
}

std::int64_t RowWriter::Update(const RowStore& store, RowId row) {
    const auto& columns = store.Columns();
    std::string shape = "u";
    std::vector<odbc::ParameterDesc>& params = params_;
    std::vector<int>& changed = changed_;
    params.clear();
    changed.clear();
    // Only the columns changed here are looked at (and sent when they
    // differ from their original).
    const auto* originals = store.Originals(row);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int c = static_cast<int>(i);
        bool same = originals == nullptr || !(*originals)[i];
        core::Variant value;
        if (!same) {
            value = store.Value(row, c);
            const core::Variant& original = *(*originals)[i];
            same = value.IsNull() ? original.IsNull() : !original.IsNull() && core::VarSameValue(value, original);
        }
        shape += same ? '-' : 's';
        if (same) continue;
        params.push_back(Param(columns[i], std::move(value)));
        changed.push_back(c);
    }
    if (changed.empty()) return 1;  // changed back to what it was: nothing to send
    std::vector<int>& finders = finders_;
    Finders(store, changed, finders);
    Where(store, row, finders, shape, params);
    Prepared& prepared = Prepare(shape, [&] {
        core::WideString sql = u"update " + target_.quotedTable + u" set ";
        for (std::size_t k = 0; k < changed.size(); ++k)
            sql += (k > 0 ? u", " : u"") + target_.quotedColumns[static_cast<std::size_t>(changed[k])] + u" = ?";
        return sql + WhereText(finders, shape);
    });
    return Run(prepared, params);
}

std::int64_t RowWriter::Delete(const RowStore& store, RowId row) {
    std::string shape = "d";
    std::vector<odbc::ParameterDesc>& params = params_;
    params.clear();
    std::vector<int>& finders = finders_;
    changed_.clear();
    Finders(store, changed_, finders);
    Where(store, row, finders, shape, params);
    Prepared& prepared =
        Prepare(shape, [&] { return u"delete from " + target_.quotedTable + WhereText(finders, shape); });
    return Run(prepared, params);
}

namespace {

//! Rows of one insert shape sent in one execute.
constexpr std::size_t kArrayRows = 1000;

//! Whether a column's values can go in a parameter array straight from the store.
bool Arrayable(const RowStore& store, int column) {
    switch (store.KindOf(column)) {
    case RowStore::Kind::Integer:
    case RowStore::Kind::Unsigned:
    case RowStore::Kind::Real:
    case RowStore::Kind::Boolean:
        return true;
    case RowStore::Kind::Text:
        return !odbc::IsLongType(store.Columns()[static_cast<std::size_t>(column)].type);
    default:
        return false;
    }
}

}  // namespace

std::string RowWriter::InsertShape(const RowStore& store, RowId row) {
    // "i" and one letter per column: 's' a value sent, 'z' a Null sent,
    // '-' not given, left out.
    std::string shape = "i";
    for (std::size_t c = 0; c < store.Columns().size(); ++c) {
        const int column = static_cast<int>(c);
        shape += !store.Given(row, column) ? '-' : store.IsNull(row, column) ? 'z' : 's';
    }
    return shape;
}

core::WideString RowWriter::InsertText(const std::string& shape) const {
    // The shape is "i" and one letter per column (InsertShape).
    core::WideString names, marks;
    for (std::size_t c = 0; c + 1 < shape.size() && c < target_.quotedColumns.size(); ++c) {
        if (shape[c + 1] == '-') continue;
        names += (names.empty() ? u"" : u", ") + target_.quotedColumns[c];
        marks += marks.empty() ? u"?" : u", ?";
    }
    if (names.empty()) return u"insert into " + target_.quotedTable + u" default values";
    return u"insert into " + target_.quotedTable + u" (" + names + u") values (" + marks + u")";
}

std::size_t RowWriter::InsertArray(const RowStore& store, const std::vector<RowId>& rows, std::size_t first,
                                   const std::string& shape) {
    const auto& columns = store.Columns();
    std::vector<int> sent;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (shape[c + 1] != 's') continue;
        if (!Arrayable(store, static_cast<int>(c))) return 0;
        sent.push_back(static_cast<int>(c));
    }
    // The run: the next rows that are new and send the same columns.
    std::size_t count = 0;
    while (first + count < rows.size() && count < kArrayRows) {
        const RowId row = rows[first + count];
        if ((store.Status(row) & (adRecNew | adRecDeleted)) != adRecNew) break;
        if (InsertShape(store, row) != shape) break;
        ++count;
    }
    if (count < 2) return 0;

    struct Column {
        SQLSMALLINT cType = SQL_C_SBIGINT;
        std::size_t width = sizeof(SQLBIGINT);
        std::vector<unsigned char> data;
        std::vector<SQLLEN> lengths;
    };
    std::vector<Column> arrays(sent.size());
    for (std::size_t k = 0; k < sent.size(); ++k) {
        const int c = sent[k];
        Column& a = arrays[k];
        a.lengths.assign(count, 0);
        switch (store.KindOf(c)) {
        case RowStore::Kind::Integer:
        case RowStore::Kind::Unsigned: {
            const bool isSigned = store.KindOf(c) == RowStore::Kind::Integer;
            a.cType = isSigned ? SQL_C_SBIGINT : SQL_C_UBIGINT;
            a.data.resize(count * a.width);
            for (std::size_t r = 0; r < count; ++r) {
                const RowId row = rows[first + r];
                if (isSigned) {
                    const SQLBIGINT v = store.Integer(row, c);
                    std::memcpy(&a.data[r * a.width], &v, sizeof v);
                } else {
                    const SQLUBIGINT v = store.Unsigned(row, c);
                    std::memcpy(&a.data[r * a.width], &v, sizeof v);
                }
            }
            break;
        }
        case RowStore::Kind::Real:
            a.cType = SQL_C_DOUBLE;
            a.width = sizeof(double);
            a.data.resize(count * a.width);
            for (std::size_t r = 0; r < count; ++r) {
                const double v = store.Real(rows[first + r], c);
                std::memcpy(&a.data[r * a.width], &v, sizeof v);
            }
            break;
        case RowStore::Kind::Boolean:
            a.cType = SQL_C_BIT;
            a.width = 1;
            a.data.resize(count);
            for (std::size_t r = 0; r < count; ++r) a.data[r] = store.Real(rows[first + r], c) != 0 ? 1 : 0;
            break;
        default: {  // Text: UTF-16, as wide as the longest value of the run
            a.cType = SQL_C_WCHAR;
            std::size_t longest = 0;
            for (std::size_t r = 0; r < count; ++r) longest = std::max(longest, store.Text(rows[first + r], c).length);
            a.width = (longest + 1) * sizeof(char16_t);
            a.data.assign(count * a.width, 0);
            for (std::size_t r = 0; r < count; ++r) {
                const RowStore::TextRef t = store.Text(rows[first + r], c);
                auto* out = reinterpret_cast<char16_t*>(&a.data[r * a.width]);
                for (std::size_t n = 0; n < t.length; ++n) out[n] = t.wide != nullptr ? t.wide[n] : t.narrow[n];
                a.lengths[r] = static_cast<SQLLEN>(t.length * sizeof(char16_t));
            }
            break;
        }
        }
    }
    Prepared& prepared = Prepare("a" + shape, [&] { return InsertText(shape); });
    odbc::Statement& statement = *prepared.statement;
    const SQLHSTMT h = statement.Handle();
    SQLFreeStmt(h, SQL_RESET_PARAMS);
    statement.Check(SQLSetStmtAttr(h, SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0));
    statement.Check(
        SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(count)), 0));
    for (std::size_t k = 0; k < sent.size(); ++k) {
        const ColumnInfo& info = columns[static_cast<std::size_t>(sent[k])];
        Column& a = arrays[k];
        const bool text = a.cType == SQL_C_WCHAR;
        const SQLULEN size = text ? std::max<SQLULEN>(1, a.width / sizeof(char16_t) - 1) : 0;
        statement.Check(SQLBindParameter(h, static_cast<SQLUSMALLINT>(k + 1), SQL_PARAM_INPUT, a.cType,
                                         odbc::SqlTypeOfAdo(info.type, false), size, 0, a.data.data(),
                                         static_cast<SQLLEN>(a.width), text ? a.lengths.data() : nullptr));
    }
    const SQLRETURN rc = SQLExecute(h);
    // Back to one row per execute before anything can raise.
    SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
    SQLFreeStmt(h, SQL_RESET_PARAMS);
    statement.Check(rc);
    return count;
}

void RowWriter::Insert(const RowStore& store, const std::vector<RowId>& rows, std::size_t& i, Outcome& outcome) {
    const auto& columns = store.Columns();
    const RowId row = rows[i];
    std::string shape = InsertShape(store, row);
    std::vector<odbc::ParameterDesc> params;
    // Columns not given are the data source's to fill (a default, a
    // generated key), so they are left out and read back.
    const bool readBack = shape.find('-') != std::string::npos;
    // Arrays carry values only: a row with a Null given goes on its own.
    if (!readBack && shape.find('z') == std::string::npos) {
        // Every value given: nothing to read back, so a run of rows like it goes as arrays.
        if (const std::size_t sent = InsertArray(store, rows, i, shape); sent > 0) {
            outcome.written.insert(outcome.written.end(), rows.begin() + static_cast<std::ptrdiff_t>(i),
                                   rows.begin() + static_cast<std::ptrdiff_t>(i + sent));
            i += sent;
            return;
        }
    }
    ++i;
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (shape[c + 1] != '-') params.push_back(Param(columns[c], store.Value(row, static_cast<int>(c))));
    core::WideString sql = InsertText(shape);
    // NOTE: the SQLite driver leaves an INSERT ... RETURNING statement
    // active after its row is fetched, and the commit then fails; the row
    // is read back by its rowid with a statement of its own instead.
    const bool returning = readBack && dialect_ != odbc::Dialect::Other && dialect_ != odbc::Dialect::SQLite;
    const bool byRowid = readBack && dialect_ == odbc::Dialect::SQLite;
    core::WideString list;
    for (std::size_t c = 0; returning && c < columns.size(); ++c) {
        if (c > 0) list += u", ";
        list += (dialect_ == odbc::Dialect::SqlServer ? u"inserted." : u"") + target_.quotedColumns[c];
    }
    if (returning && dialect_ == odbc::Dialect::SqlServer) {
        // OUTPUT goes before VALUES (or DEFAULT VALUES).
        const bool none = params.empty();
        const auto at = sql.find(none ? u" default values" : u") values (");
        sql.insert(at + (none ? 0 : 1), u" output " + list);
    } else if (returning) {
        sql += u" returning " + list;
    }
    if (returning) shape += 'r';
    Prepared& prepared = Prepare(shape, [&] { return sql; });
    Run(prepared, params);
    if (!returning && !byRowid) {
        outcome.written.push_back(row);
        return;
    }
    Prepared* reader = &prepared;
    if (byRowid) {
        core::WideString select = u"select ";
        for (std::size_t c = 0; c < columns.size(); ++c) select += (c > 0 ? u", " : u"") + target_.quotedColumns[c];
        select += u" from " + target_.quotedTable + u" where rowid = last_insert_rowid()";
        reader = &Prepare("rowid", [&] { return select; });
        std::vector<odbc::ParameterDesc> none;
        Run(*reader, none);
    }
    odbc::Statement& statement = *reader->statement;
    std::vector<core::Variant> back;
    if (statement.Fetch()) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            back.push_back(statement.GetData(static_cast<int>(c), columns[c]));
    }
    SQLFreeStmt(statement.Handle(), SQL_CLOSE);
    if (!back.empty()) outcome.readBack.emplace_back(row, std::move(back));
    outcome.written.push_back(row);
}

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
        const std::int64_t changed = (status & adRecDeleted) != 0 ? Delete(store, row) : Update(store, row);
        // Found by values that more than one row holds (a table without a
        // key): the statement changed rows it should not have; the caller's
        // transaction takes it back.
        if (changed > 1)
            throw core::EOleException(
                "Key column information is insufficient or incorrect. Too many rows were affected by update.", E_FAIL,
                "ADODB.Recordset");
        (changed == 1 ? outcome.written : outcome.conflicts).push_back(row);
    }
    return outcome;
}

void RowWriter::Accept(RowStore& store, const Outcome& outcome) {
    for (const auto& [row, values] : outcome.readBack)
        for (std::size_t c = 0; c < values.size(); ++c) store.SetValue(row, static_cast<int>(c), values[c]);
    for (RowId row : outcome.written) store.AcceptChanges(row);
    for (RowId row : outcome.conflicts) store.SetFlags(row, adRecConcurrencyViolation);
}

WriteTransaction::WriteTransaction(SQLHDBC dbc, std::shared_ptr<ado::Errors> errors, bool own)
    : dbc_(dbc), errors_(std::move(errors)), own_(own) {
    if (!own_) return;
    CheckDbc(dbc_,
             SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                SQL_IS_UINTEGER),
             *errors_);
}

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
    done_ = true;
    CheckDbc(
        dbc_,
        SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER),
        *errors_);
}

}  // namespace ado
