// Connection.OpenSchema: schema rowsets built from the driver's catalog
// functions (SQLStatistics, SQLPrimaryKeys, SQLTables).
#include "platform/ado/AdoErrors.h"
#include "platform/ado/engine/ClientCursor.h"
#include "platform/ado/Connection.h"
#include "platform/ado/engine/Odbc.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/engine/RowStore.h"
#include "platform/ado/engine/Statement.h"

#include <algorithm>
#include <map>
#include <optional>

namespace ado {

namespace {

// The error source named by the ADO errors this file raises.
constexpr const char* kSource = "ADODB.Connection";

// OLE DB's index types (DBPROPVAL_IT_*) and collations (DB_COLLATION_*).
constexpr int kIndexBTree = 1;
constexpr int kIndexHash = 2;
constexpr int kIndexOther = 4;
constexpr int kCollationAscending = 1;
constexpr int kCollationDescending = 2;

// Maps SQLStatistics' TYPE to OLE DB's: hashed gives 2 and other gives 4, while every other value,
// clustered included, counts as a B-tree (1). Clustering is reported apart in CLUSTERED.
int OleDbIndexType(std::int64_t odbcType) {
    return odbcType == SQL_INDEX_HASHED ? kIndexHash : odbcType == SQL_INDEX_OTHER ? kIndexOther : kIndexBTree;
}

//! The INDEXES rowset's columns, in the rowset's order.
enum IndexColumn {
    // Each value is the index of its column in a row, so this order must match the list
    // IndexColumns returns.
    icTableCatalog,
    icTableSchema,
    icTableName,
    icIndexCatalog,
    icIndexSchema,
    icIndexName,
    icPrimaryKey,
    icUnique,
    icClustered,
    icType,
    icFillFactor,
    icInitialSize,
    icNulls,
    icSortBookmarks,
    icAutoUpdate,
    icNullCollation,
    icOrdinalPosition,
    icColumnName,
    icColumnGuid,
    icColumnPropId,
    icCollation,
    icCardinality,
    icPages,
    icFilterCondition,
    icIntegrated,
    icCount
};

// Builds the rowset's column descriptions in IndexColumn order. Text columns are adVarWChar of 128
// and flags are adBoolean of size 2.
std::vector<ColumnInfo> IndexColumns() {
    const auto number = [](const char16_t* name, int type, int size) {
        ColumnInfo column;
        column.name = name;
        column.type = type;
        column.definedSize = size;
        return column;
    };
    const auto text = [&](const char16_t* name) { return number(name, adVarWChar, 128); };
    const auto flag = [&](const char16_t* name) { return number(name, adBoolean, 2); };
    return {text(u"TABLE_CATALOG"),
            text(u"TABLE_SCHEMA"),
            text(u"TABLE_NAME"),
            text(u"INDEX_CATALOG"),
            text(u"INDEX_SCHEMA"),
            text(u"INDEX_NAME"),
            flag(u"PRIMARY_KEY"),
            flag(u"UNIQUE"),
            flag(u"CLUSTERED"),
            number(u"TYPE", adUnsignedSmallInt, 2),
            number(u"FILL_FACTOR", adInteger, 4),
            number(u"INITIAL_SIZE", adInteger, 4),
            number(u"NULLS", adInteger, 4),
            flag(u"SORT_BOOKMARKS"),
            flag(u"AUTO_UPDATE"),
            number(u"NULL_COLLATION", adInteger, 4),
            number(u"ORDINAL_POSITION", adUnsignedInt, 4),
            text(u"COLUMN_NAME"),
            text(u"COLUMN_GUID"),
            number(u"COLUMN_PROPID", adUnsignedInt, 4),
            number(u"COLLATION", adSmallInt, 2),
            number(u"CARDINALITY", adUnsignedBigInt, 8),
            number(u"PAGES", adInteger, 4),
            text(u"FILTER_CONDITION"),
            flag(u"INTEGRATED")};
}

//! Restriction `index` as text; nullopt when it does not restrict.
std::optional<core::WideString> Restriction(const core::Variant& restrictions, int index) {
    // A restriction given as anything but an array, such as Empty or a missing parameter,
    // restricts nothing.
    if (!restrictions.IsArray()) return std::nullopt;
    const std::int32_t low = core::VarArrayLowBound(restrictions, 1);
    // Positions count from the array's own lower bound. An array bounded 0..1 asked for index 2
    // gives 0 + 2 > 1, so TYPE and TABLE_NAME are then unrestricted.
    if (low + index > core::VarArrayHighBound(restrictions, 1)) return std::nullopt;
    const core::Variant value = core::VarArrayGet(restrictions, {low + index});
    // Empty, Null and a missing argument (varError) each mean "any", as the OpenSchema contract
    // says.
    if (value.IsEmpty() || value.IsNull() || value.VType() == core::varError) return std::nullopt;
    return value.AsWideString();
}

//! Every row of a catalog function's result, as Variants.
std::vector<std::vector<core::Variant>> ReadAll(odbc::Statement& statement) {
    // The result is described once and the same descriptions convert every fetched row, read
    // column by column in order.
    const std::vector<ColumnInfo> columns = statement.DescribeColumns();
    std::vector<std::vector<core::Variant>> rows;
    while (statement.Fetch()) {
        std::vector<core::Variant> row;
        for (int i = 0; i < static_cast<int>(columns.size()); ++i)
            row.push_back(statement.GetData(i, columns[static_cast<std::size_t>(i)]));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Turns a catalog column that may be Null into text, with Null and Empty both giving the empty
// string.
core::WideString Text(const core::Variant& value) {
    return value.IsNull() || value.IsEmpty() ? core::WideString() : value.AsWideString();
}

//! A catalog or schema argument: nullptr (any) or the text.
SQLWCHAR* Pattern(std::optional<core::WideString>& value) { return value ? odbc::Wide(*value) : nullptr; }

// SQLStatistics gives no true ASC_OR_DESC on the drivers used here (empty,
// or "A" for every column), though their catalogues know it: one statement
// per index, its names bound as parameters, answers (key position from 1,
// descending 0 or 1).
constexpr const char16_t* kSqliteKeyOrder = u"select seqno + 1, \"desc\" from pragma_index_xinfo(?) where key = 1";
// Binds the index name, then the schema twice. An empty schema matches any index visible on the
// search path instead of one named schema.
constexpr const char16_t* kPostgresKeyOrder =
    u"select k.n + 1, ix.indoption[k.n]::integer & 1 from pg_catalog.pg_index ix "
    u"join pg_catalog.pg_class ci on ci.oid = ix.indexrelid "
    u"join pg_catalog.pg_namespace ns on ns.oid = ci.relnamespace "
    u"cross join generate_series(0, ix.indnkeyatts - 1) as k(n) "
    u"where ci.relname = ? and (ns.nspname = ? or (? = '' and pg_catalog.pg_table_is_visible(ci.oid)))";

//! Which key positions of an index are descending, from the data source's
//! catalogue; empty when it has none the statement above can read.
std::map<std::int64_t, bool> DescendingKeys(SQLHDBC dbc, const std::shared_ptr<odbc::StatementList>& list,
                                            const std::shared_ptr<Errors>& errors, odbc::Dialect dialect,
                                            core::WideString index, core::WideString schema) {
    // Keys are 1-based key positions, matching SQLStatistics' ORDINAL_POSITION, so add can look a
    // position up directly.
    std::map<std::int64_t, bool> keys;
    const bool sqlite = dialect == odbc::Dialect::SQLite;
    // Other dialects have no catalogue query here, so their order comes only from ASC_OR_DESC.
    if (!sqlite && dialect != odbc::Dialect::PostgreSQL) return keys;
    odbc::Statement statement(dbc, list, errors);
    core::WideString text = sqlite ? kSqliteKeyOrder : kPostgresKeyOrder;
    // A failing prepare, bind or execute gives an empty map rather than an error, so the rowset
    // still builds from the driver's own answer.
    if (!odbc::Ok(SQLPrepareW(statement.Handle(), odbc::Wide(text), SQL_NTS))) return keys;
    std::vector<core::WideString*> values = {&index};
    if (!sqlite) values = {&index, &schema, &schema};
    // Sized once before binding, because each bound parameter keeps a pointer to its length until
    // SQLExecute and a resize would move them. The bound texts are this function's own by-value
    // copies.
    std::vector<SQLLEN> lengths(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        lengths[i] = static_cast<SQLLEN>(values[i]->size() * sizeof(char16_t));
        // Lengths are in bytes and the column size is in characters, at least 1 so that an empty
        // schema still binds.
        const SQLULEN size = std::max<SQLULEN>(values[i]->size(), 1);
        if (!odbc::Ok(SQLBindParameter(statement.Handle(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                       SQL_C_WCHAR, SQL_WVARCHAR, size, 0, odbc::Wide(*values[i]), lengths[i],
                                       &lengths[i])))
            return keys;
    }
    if (!odbc::Ok(SQLExecute(statement.Handle()))) return keys;
    for (const auto& row : ReadAll(statement))
        if (!row.at(0).IsNull() && !row.at(1).IsNull()) keys[row.at(0).AsInt64()] = row.at(1).AsInt64() != 0;
    return keys;
}

}  // namespace

std::shared_ptr<Recordset> Connection::OpenSchema(int schema, const core::Variant& restrictions,
                                                  const core::Variant& /*schemaId*/) {
    // RequireOpen runs before anything else, so a closed connection raises before the schema or
    // the restrictions are checked.
    RequireOpen();
    if (schema != adSchemaIndexes) RaiseAdoError(AdoError::OperationNotSupported, kSource);
    // Only an array, Empty or a missing argument is accepted. Any other Variant, such as a lone
    // string, raises adErrInvalidArgument.
    if (!restrictions.IsArray() && !restrictions.IsEmpty() && restrictions.VType() != core::varError)
        RaiseAdoError(AdoError::InvalidArgument, kSource);
    // Errors is emptied once here; every statement below then adds its records to the same list.
    errors_->Clear();
    std::optional<core::WideString> catalog = Restriction(restrictions, 0);
    std::optional<core::WideString> schemaName = Restriction(restrictions, 1);
    const std::optional<core::WideString> indexName = Restriction(restrictions, 2);
    const std::optional<core::WideString> type = Restriction(restrictions, 3);
    const std::optional<core::WideString> tableName = Restriction(restrictions, 4);
    // Read once, since every catalog call and catalogue query below needs the handle and the
    // dialect.
    const auto dbc = static_cast<SQLHDBC>(dbc_);
    const odbc::Dialect dialect = odbc::DialectOf(dbc);

    // SQLStatistics takes one table: without a table restriction every table is asked.
    std::vector<core::WideString> tables;
    // A TABLE_NAME restriction asks for that one table only. Otherwise SQLTables lists every table
    // of kind TABLE within the catalog and schema restrictions, and its third column, TABLE_NAME,
    // names each one.
    if (tableName) {
        tables.push_back(*tableName);
    } else {
        odbc::Statement statement(dbc, Statements(), errors_);
        core::WideString kinds = u"TABLE";
        // An absent restriction passes a null pointer with length 0, which the catalog functions
        // take as "any".
        statement.Check(SQLTablesW(statement.Handle(), Pattern(catalog), catalog ? SQL_NTS : 0, Pattern(schemaName),
                                   schemaName ? SQL_NTS : 0, nullptr, 0, odbc::Wide(kinds), SQL_NTS));
        for (const auto& row : ReadAll(statement)) tables.push_back(Text(row.at(2)));
    }

    // One store collects the rows of every table in turn.
    auto store = std::make_shared<RowStore>(IndexColumns());
    for (core::WideString& table : tables) {
        // The primary key's columns and name.
        std::vector<core::WideString> keyColumns;
        core::WideString keyName;
        {
            // Each statement lives in its own block, so it is freed before the next catalog call
            // on the connection.
            odbc::Statement statement(dbc, Statements(), errors_);
            statement.Check(SQLPrimaryKeysW(statement.Handle(), Pattern(catalog), catalog ? SQL_NTS : 0,
                                            Pattern(schemaName), schemaName ? SQL_NTS : 0, odbc::Wide(table), SQL_NTS));
            std::vector<std::pair<std::int64_t, core::WideString>> parts;
            for (const auto& row : ReadAll(statement)) {
                // SQLPrimaryKeys gives COLUMN_NAME in column 3 and KEY_SEQ in column 4. Sorting
                // the pairs puts the key's columns in key order. Column 5, PK_NAME, is read only
                // when the driver returns it.
                parts.emplace_back(row.at(4).AsInt64(), Text(row.at(3)));
                if (row.size() > 5) keyName = Text(row.at(5));
            }
            std::sort(parts.begin(), parts.end());
            for (auto& part : parts) keyColumns.push_back(std::move(part.second));
        }
        std::vector<std::vector<core::Variant>> statistics;
        {
            // SQL_INDEX_ALL asks for unique and non-unique indexes alike. SQL_QUICK lets
            // CARDINALITY and PAGES be left as they stand, or Null.
            odbc::Statement statement(dbc, Statements(), errors_);
            statement.Check(SQLStatisticsW(statement.Handle(), Pattern(catalog), catalog ? SQL_NTS : 0,
                                           Pattern(schemaName), schemaName ? SQL_NTS : 0, odbc::Wide(table), SQL_NTS,
                                           SQL_INDEX_ALL, SQL_QUICK));
            statistics = ReadAll(statement);
        }

        // The rows of each index, in the driver's order of indexes.
        struct Index {
            core::WideString name;
            std::vector<const std::vector<core::Variant>*> rows;
        };
        std::vector<Index> indexes;
        for (const auto& row : statistics) {
            // Column 5 is INDEX_NAME. Rows sharing a name form one index, kept in the order the
            // driver first named them.
            const core::WideString name = Text(row.at(5));
            // The row with no index name is the table's own statistics row.
            if (name.empty()) continue;  // the table's own statistics row
            auto it = std::find_if(indexes.begin(), indexes.end(), [&](const Index& i) { return i.name == name; });
            if (it == indexes.end()) it = indexes.insert(indexes.end(), Index{name, {}});
            it->rows.push_back(&row);
        }
        // Each index's rows are ordered by ORDINAL_POSITION (column 7). The sort is stable, so
        // ties keep the driver's order.
        for (Index& index : indexes)
            std::stable_sort(index.rows.begin(), index.rows.end(),
                             [](const auto* a, const auto* b) { return a->at(7).AsInt64() < b->at(7).AsInt64(); });
        // Each key position's order, as the catalogue has it.
        std::map<core::WideString, std::map<std::int64_t, bool>> descending;
        // The schema passed is the index's TABLE_SCHEM, or empty when it is Null. front() is safe
        // because every Index is created with one row.
        for (const Index& index : indexes)
            descending[index.name] =
                DescendingKeys(dbc, Statements(), errors_, dialect, index.name, Text(index.rows.front()->at(1)));

        // The primary key's index: the one the key names, else the unique
        // index over exactly the key's columns.
        const auto columnsOf = [](const Index& index) {
            // The index's COLUMN_NAMEs in ordinal order, which are compared with keyColumns in key
            // order.
            std::vector<core::WideString> names;
            for (const auto* row : index.rows) names.push_back(Text(row->at(8)));
            return names;
        };
        const Index* primary = nullptr;
        // A key reported by name wins. Failing that, the first unique index (NON_UNIQUE 0) over
        // exactly the key's columns, in the same order, is taken as the key's index.
        if (!keyColumns.empty()) {
            for (const Index& index : indexes)
                if (!keyName.empty() && index.name == keyName) primary = &index;
            for (const Index& index : indexes)
                if (primary == nullptr && index.rows.front()->at(3).AsInt64() == 0 && columnsOf(index) == keyColumns)
                    primary = &index;
        }

        // Appends one rowset row. A null stat means the primary key has no index row of its own,
        // so its catalog and schema columns stay Null.
        const auto add = [&](const std::vector<core::Variant>* stat, const core::WideString& name, bool isPrimary,
                             bool unique, std::uint32_t position, const core::WideString& column) {
            std::vector<core::Variant> values(icCount, core::Null());
            if (stat != nullptr) {
                values[icTableCatalog] = stat->at(0);
                values[icTableSchema] = stat->at(1);
                values[icIndexCatalog] = stat->at(0);
                values[icIndexSchema] = stat->at(1);
                // Column 6 is SQLStatistics' TYPE, which is the source of both CLUSTERED and the
                // OLE DB TYPE.
                const std::int64_t odbcType = stat->at(6).AsInt64();
                values[icClustered] = core::Variant(odbcType == SQL_INDEX_CLUSTERED);
                values[icType] = core::Variant(static_cast<std::int32_t>(OleDbIndexType(odbcType)));
                // The catalogue's answer first: SQLite's driver reports
                // every column as ascending.
                const core::WideString order = Text(stat->at(9));
                std::optional<bool> down;
                // ASC_OR_DESC: "D" means descending and any other non-empty text means ascending.
                // An empty value decides nothing.
                if (!order.empty()) down = order == u"D";
                if (const auto keys = descending.find(name); keys != descending.end())
                    if (const auto key = keys->second.find(position); key != keys->second.end()) down = key->second;
                // When neither source knows the order, COLLATION stays Null.
                if (down)
                    values[icCollation] =
                        core::Variant(static_cast<std::int32_t>(*down ? kCollationDescending : kCollationAscending));
                if (!stat->at(10).IsNull()) values[icCardinality] = core::Variant(stat->at(10).AsInt64());
                if (!stat->at(11).IsNull())
                    values[icPages] = core::Variant(static_cast<std::int32_t>(stat->at(11).AsInt64()));
                values[icFilterCondition] = stat->at(12);
            } else {
                values[icClustered] = core::Variant(false);
                values[icType] = core::Variant(static_cast<std::int32_t>(kIndexBTree));
            }
            values[icTableName] = core::Variant(table);
            values[icIndexName] = core::Variant(name);
            values[icPrimaryKey] = core::Variant(isPrimary);
            values[icUnique] = core::Variant(unique);
            values[icSortBookmarks] = core::Variant(false);
            values[icAutoUpdate] = core::Variant(true);  // the data source maintains its indexes
            values[icOrdinalPosition] = core::Variant(static_cast<std::int64_t>(position));
            values[icColumnName] = core::Variant(column);
            values[icIntegrated] = core::Variant(false);
            // Values copied from the driver can be Empty, and they are stored as Null like every
            // unset column.
            for (auto& value : values)
                if (value.IsEmpty()) value = core::Null();
            // Accepted at once, so each row is part of the store's contents rather than a pending
            // insert.
            store->AcceptChanges(store->AppendRow(values));
        };
        const auto wanted = [&](const core::WideString& name, int oledbType) {
            // INDEX_NAME must match exactly, with no pattern.
            if (indexName && name != *indexName) return false;
            // TYPE is compared as decimal text: a restriction of "2" keeps only the hashed
            // indexes.
            return !type || core::WideToUtf8(*type) == std::to_string(oledbType);
        };

        // NOTE: some drivers (SQLite's) report no index for a primary key
        // that is the row id itself; the key still orders and names the
        // rows, so it is listed as a unique primary index of its own.
        if (primary == nullptr && !keyColumns.empty()) {
            // The key's reported name, or PRIMARY_KEY when the driver gives none. Its rows count
            // from position 1 in key order.
            const core::WideString name = keyName.empty() ? u"PRIMARY_KEY" : keyName;
            if (wanted(name, kIndexBTree))
                for (std::size_t i = 0; i < keyColumns.size(); ++i)
                    add(nullptr, name, true, true, static_cast<std::uint32_t>(i + 1), keyColumns[i]);
        }
        for (const Index& index : indexes) {
            const auto& first = *index.rows.front();
            // Whether an index is wanted is judged from its first row's type.
            if (!wanted(index.name, OleDbIndexType(first.at(6).AsInt64()))) continue;
            // NON_UNIQUE (column 3) is read from the first row and applies to every row of the
            // index.
            const bool unique = first.at(3).AsInt64() == 0;
            for (const auto* row : index.rows)
                add(row, index.name, &index == primary, unique, static_cast<std::uint32_t>(row->at(7).AsInt64()),
                    Text(row->at(8)));
        }
    }

    // The result is a read-only client recordset over the store, so it needs no statement or
    // connection once built.
    auto recordset = std::make_shared<Recordset>();
    recordset->AttachShaped(std::make_shared<ClientCursor>(store, adLockReadOnly, nullptr, nullptr), nullptr, u"", {});
    return recordset;
}

}  // namespace ado
