#include "platform/ado/engine/Statement.h"

#include "platform/ado/Connection.h"
#include "platform/ado/engine/Decoders.h"
#include "platform/ado/engine/TypeMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ado::odbc {

void StatementList::Remove(Statement* statement) noexcept {
    items_.erase(std::remove(items_.begin(), items_.end(), statement), items_.end());
}

void StatementList::ReleaseAll() noexcept {
    // Release() removes each from the list as it goes.
    while (!items_.empty()) items_.back()->Release();
}

Statement::Statement(SQLHDBC dbc, std::shared_ptr<StatementList> list, std::shared_ptr<ado::Errors> errors)
    : list_(std::move(list)), errors_(std::move(errors)) {
    SQLHSTMT handle = SQL_NULL_HSTMT;
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &handle);
    if (!Ok(rc)) {
        auto records = odbc::Diagnostics(SQL_HANDLE_DBC, dbc);
        auto failure = Failure(records);
        errors_->AddRecords(records, failure.ErrorCode(), kProviderSource);
        throw failure;
    }
    handle_ = handle;
    dbc_ = dbc;
    list_->Add(this);
}

Statement::~Statement() { Release(); }

void Statement::Finish(bool complete) noexcept {
    if (finished_) return;
    finished_ = true;
    if (onFinished) {
        try {
            onFinished(*this, complete);
        } catch (...) {
            // Reading output values back must not stop the statement going.
        }
    }
}

void Statement::Release() noexcept {
    if (handle_ == SQL_NULL_HSTMT) return;
    Finish(false);
    SQLFreeHandle(SQL_HANDLE_STMT, handle_);
    handle_ = SQL_NULL_HSTMT;
    list_->Remove(this);
}

SQLRETURN Statement::Check(SQLRETURN rc) {
    // SQL_SUCCESS posts no status records, so there is nothing to read; this
    // matters for drivers fetched one row per call (SQLite: no SQL_GD_BLOCK).
    if (rc == SQL_SUCCESS) return rc;
    auto records = odbc::Diagnostics(SQL_HANDLE_STMT, handle_);
    if (Ok(rc) || rc == SQL_NO_DATA) {
        errors_->AddRecords(records, 0, kProviderSource);
        return rc;
    }
    auto failure = Failure(records);
    errors_->AddRecords(records, failure.ErrorCode(), kProviderSource);
    if (records.empty()) errors_->Add(ErrorFromException(failure));
    throw failure;
}

namespace {

SQLLEN NumericAttribute(SQLHSTMT h, SQLUSMALLINT column, SQLUSMALLINT field) {
    SQLLEN value = 0;
    if (!Ok(SQLColAttributeW(h, column, field, nullptr, 0, nullptr, &value))) return -1;
    return value;
}

core::WideString TextAttribute(SQLHSTMT h, SQLUSMALLINT column, SQLUSMALLINT field) {
    core::WideString text(128, u'\0');
    SQLSMALLINT bytes = 0;
    if (!Ok(SQLColAttributeW(h, column, field, Wide(text), static_cast<SQLSMALLINT>(text.size() * 2), &bytes, nullptr)))
        return {};
    text.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(bytes, 0)) / 2, text.size()));
    return text;
}

std::int64_t ClampSize(SQLULEN size) {
    if (size == 0 || size > static_cast<SQLULEN>(kUnboundedSize)) return kUnboundedSize;
    return static_cast<std::int64_t>(size);
}

// The text of a column read in pieces: `unit` is the width of a character
// of the C type (2 for SQL_C_WCHAR, 1 for SQL_C_CHAR, 1 with no terminator
// for SQL_C_BINARY).
// A value read in pieces until the driver has no more. `terminator` is 1
// for text (the driver ends every piece with a null character), 0 for binary.
template <class Buffer>
bool ReadPieces(Statement& owner, SQLUSMALLINT column, SQLSMALLINT cType, Buffer& out) {
    using Unit = typename Buffer::value_type;
    const std::size_t terminator = cType == SQL_C_BINARY ? 0 : 1;
    // Most values are short; a longer one costs one more call, sized by the
    // driver's count of what is left.
    out.assign(256, Unit{});
    std::size_t have = 0;
    for (;;) {
        const std::size_t room = out.size() - have;
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(owner.Handle(), column, cType, out.data() + have,
                                        static_cast<SQLLEN>(room * sizeof(Unit)), &indicator);
        if (rc == SQL_NO_DATA) break;
        if (!Ok(rc)) owner.Check(rc);
        if (indicator == SQL_NULL_DATA) return false;
        const std::size_t usable = room - terminator;
        if (indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) / sizeof(Unit) <= usable) {
            have += static_cast<std::size_t>(indicator) / sizeof(Unit);
            break;
        }
        have += usable;
        // When the driver tells the length of the rest, one more call reads it all.
        const std::size_t rest =
            indicator == SQL_NO_TOTAL ? out.size() : static_cast<std::size_t>(indicator) / sizeof(Unit) - usable;
        out.resize(have + rest + terminator);
    }
    out.resize(have);
    if (out.capacity() > 2 * have + 64) out.shrink_to_fit();
    return true;
}

}  // namespace

std::vector<ColumnInfo> Statement::DescribeColumns() {
    SQLSMALLINT count = 0;
    Check(SQLNumResultCols(handle_, &count));
    std::vector<ColumnInfo> columns;
    columns.reserve(static_cast<std::size_t>(std::max<SQLSMALLINT>(count, 0)));
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(std::max<SQLSMALLINT>(count, 0)); ++i) {
        core::WideString name(256, u'\0');
        SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
        SQLULEN size = 0;
        SQLRETURN rc = SQLDescribeColW(handle_, i, Wide(name), static_cast<SQLSMALLINT>(name.size()), &nameLength,
                                       &sqlType, &size, &digits, &nullable);
        if (Ok(rc) && nameLength >= static_cast<SQLSMALLINT>(name.size())) {
            name.assign(static_cast<std::size_t>(nameLength) + 1, u'\0');
            rc = SQLDescribeColW(handle_, i, Wide(name), static_cast<SQLSMALLINT>(name.size()), &nameLength, &sqlType,
                                 &size, &digits, &nullable);
        }
        Check(rc);
        name.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0)), name.size()));

        const bool isUnsigned = NumericAttribute(handle_, i, SQL_DESC_UNSIGNED) == SQL_TRUE;
        const core::WideString typeName = (sqlType == SQL_DECIMAL || sqlType == SQL_NUMERIC)
            ? TextAttribute(handle_, i, SQL_DESC_TYPE_NAME)
            : core::WideString();
        ColumnInfo c;
        c.baseTable = TextAttribute(handle_, i, SQL_DESC_BASE_TABLE_NAME);
        c.baseColumn = TextAttribute(handle_, i, SQL_DESC_BASE_COLUMN_NAME);
        // The SQLite driver names an expression's base column after its
        // alias while leaving the table empty; a column of no table has no
        // base column either.
        if (c.baseTable.empty()) c.baseColumn.clear();
        // Both drivers answer 1 for PostgreSQL serial and identity columns
        // and SQLite's INTEGER PRIMARY KEY AUTOINCREMENT. SQLite says 0 for
        // a plain INTEGER PRIMARY KEY although the engine fills it too (it
        // is the rowid): the driver's answer is kept as it is.
        c.autoIncrement = NumericAttribute(handle_, i, SQL_DESC_AUTO_UNIQUE_VALUE) == SQL_TRUE;
        // NOTE: the SQL Server driver takes a base column name only from the
        // server's browse metadata, which names one only for a column renamed
        // in the result: there, a column of a base table with no base column
        // name is the base column of its own name. (Other drivers leave it
        // empty for an expression, so they are not asked to mean this.)
        if (!c.baseTable.empty() && c.baseColumn.empty()) {
            if (!dialect_) dialect_ = DialectOf(dbc_);
            if (*dialect_ == Dialect::SqlServer) c.baseColumn = name;
        }
        c.name = std::move(name);
        c.type = AdoTypeOfSql(sqlType, isUnsigned, typeName);
        c.definedSize = FixedSize(c.type) > 0 && c.type != adVariant ? FixedSize(c.type) : ClampSize(size);
        if (const int p = NaturalPrecision(c.type); p >= 0) {
            c.precision = p;
        } else {
            c.precision = static_cast<int>(std::min<SQLULEN>(size, 255));
            c.numericScale = std::max<int>(digits, 0);
        }
        if (nullable == SQL_NULLABLE)
            c.attributes |= adFldIsNullable | adFldMayBeNull;
        else if (nullable == SQL_NULLABLE_UNKNOWN)
            c.attributes |= adFldMayBeNull;
        if (IsFixedType(c.type) || c.type == adChar || c.type == adWChar || c.type == adBinary)
            c.attributes |= adFldFixed;
        if (IsLongType(c.type)) c.attributes |= adFldLong | adFldMayDefer;
        switch (NumericAttribute(handle_, i, SQL_DESC_UPDATABLE)) {
        case SQL_ATTR_WRITE:
            c.attributes |= adFldUpdatable;
            break;
        case SQL_ATTR_READONLY:
            break;
        default:
            c.attributes |= adFldUnknownUpdatable;
            break;
        }
        columns.push_back(std::move(c));
    }
    return columns;
}

bool Statement::Fetch() { return Check(SQLFetch(handle_)) != SQL_NO_DATA; }

core::Variant Statement::GetData(int index, const ColumnInfo& column) {
    const auto col = static_cast<SQLUSMALLINT>(index + 1);
    const SQLSMALLINT cType = ReadCType(column.type);
    SQLLEN indicator = 0;
    // A warning here (a truncated fraction of a second) is not the
    // statement's news: only failures reach Errors.
    auto fixed = [&](void* target, SQLLEN size) {
        const SQLRETURN rc = SQLGetData(handle_, col, cType, target, size, &indicator);
        if (!Ok(rc)) Check(rc);
        return indicator != SQL_NULL_DATA;
    };
    switch (cType) {
    case SQL_C_SBIGINT: {
        SQLBIGINT v = 0;
        if (!fixed(&v, sizeof v)) return core::Null();
        return IntegerVariant(v, column.type);
    }
    case SQL_C_UBIGINT: {
        SQLUBIGINT v = 0;
        if (!fixed(&v, sizeof v)) return core::Null();
        return core::Variant(static_cast<std::uint64_t>(v));
    }
    case SQL_C_DOUBLE: {
        double v = 0;
        if (!fixed(&v, sizeof v)) return core::Null();
        if (column.type == adSingle) return core::Variant(static_cast<float>(v));
        return core::Variant(v);
    }
    case SQL_C_BIT: {
        unsigned char v = 0;
        if (!fixed(&v, sizeof v)) return core::Null();
        return core::Variant(v != 0);
    }
    case SQL_C_CHAR: {
        std::string text;
        if (!ReadPieces(*this, col, SQL_C_CHAR, text)) return core::Null();
        return NumericVariant(DecodeNumeric(text, column.type), column.type);
    }
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT buffer{};  // the largest of the three
        if (!fixed(&buffer, sizeof buffer)) return core::Null();
        return core::VarFromDateTime(DecodeDateTime(cType, &buffer));
    }
    case SQL_C_BINARY: {
        std::vector<unsigned char> bytes;
        if (!ReadPieces(*this, col, SQL_C_BINARY, bytes)) return core::Null();
        core::Variant v = core::VarArrayCreate({0, static_cast<std::int32_t>(bytes.size()) - 1}, core::varByte);
        if (!bytes.empty()) std::memcpy(v.ArrayRef().Data(), bytes.data(), bytes.size());
        return v;
    }
    default: {
        std::u16string text;
        if (!ReadPieces(*this, col, SQL_C_WCHAR, text)) return core::Null();
        if (column.type == adGUID) return core::Variant(GuidText(text));
        return core::Variant(std::move(text));
    }
    }
}

std::int64_t Statement::RowCount() {
    SQLLEN rows = -1;
    if (!Ok(SQLRowCount(handle_, &rows))) return -1;
    return rows;
}

bool Statement::MoreResults() {
    const SQLRETURN rc = Check(SQLMoreResults(handle_));
    if (rc != SQL_NO_DATA) return true;
    Finish(true);
    return false;
}

std::int64_t Statement::RunToEnd() {
    SQLSMALLINT columns = 0;
    Check(SQLNumResultCols(handle_, &columns));
    const std::int64_t affected = columns > 0 ? -1 : RowCount();
    while (MoreResults()) {}
    Release();
    return affected;
}

}  // namespace ado::odbc

namespace ado {

// Connection's side of the statement list, kept with the list itself.
const std::shared_ptr<odbc::StatementList>& Connection::Statements() {
    if (!statements_) statements_ = std::make_shared<odbc::StatementList>();
    return statements_;
}

void Connection::ReleaseStatements() noexcept {
    if (statements_) statements_->ReleaseAll();
}

}  // namespace ado
