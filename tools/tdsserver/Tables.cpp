/*
 * Holds the test server's in-memory tables and runs the table statements and catalog procedures
 * that reach them. The constructor builds the single table, items. A statement's tokens go to
 * Names, which says whether they name a known table, then to Parse, which builds a TableStatement
 * or throws StatementSyntaxError, then to Run, which executes it under m_mutex and answers with a
 * TableResult that carries server error numbers and texts. Parse relies on the table existing,
 * which Names checks. While the Session has a transaction open, Run pushes closures onto
 * Session::undo that put each change back.
 */
#include "Tables.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>

namespace tdsserver {

namespace {

// Command codes placed in TableResult::curCmd, one for each statement kind; catalog procedures use
// CmdSelect.
constexpr std::uint16_t CmdSelect = 0xC1;
constexpr std::uint16_t CmdInsert = 0xC3;
constexpr std::uint16_t CmdDelete = 0xC4;
constexpr std::uint16_t CmdUpdate = 0xC5;

// 86400 seconds times 300 ticks gives 25,920,000 ticks per day, so a date's day count times
// DayTicks is midnight of that day.
constexpr std::int64_t DayTicks = 86400 * 300;  // a datetime counts 1/300 seconds

//! Days from 1900-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysSince1900(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Days from 1970-01-01 (H. Hinnant's days_from_civil), shifted.
    y -= m <= 2;
    // The calendar is counted from March, so the leap day falls at the end of a year. A negative
    // year is shifted down by 399 so that the division floors rather than truncating toward zero.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The last two constants move the epoch from 1970-01-01 to 1900-01-01, which is 25567 days
    // earlier (70 years of 365 days plus 17 leap days), so 1900-01-01 itself gives 0.
    return era * 146097 + doe - 719468 + 25567;
}

//! 'yyyy-mm-dd[( |T)hh:mm[:ss[.fff...]]]' as a datetime: 1/300 seconds since
//! 1900-01-01, the nearest tick, as a server rounds.
std::optional<std::int64_t> ParseDateTime(const std::string& text) {
    // Parts the text leaves out stay 0, so '2024-05-01' is midnight of that day.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    char sep = ' ';
    int fraction = 0;
    // sscanf's return counts only the seven conversions. %n stores where the fraction starts, and
    // it does so only when a '.' follows the seconds, so fraction stays 0 when there is no
    // fraction.
    const int n = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d.%n", &y, &mo, &d, &sep, &h, &mi, &s, &fraction);
    // At least the date must be read. A separator that was read must be a space or 'T'. Only the
    // upper bounds of the time fields are checked, and day 31 is accepted for every month.
    if (n < 3 || (n >= 4 && sep != ' ' && sep != 'T') || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
        s > 59)
        return std::nullopt;
    // The fraction's digits are weighted 100, 10 and 1 ms and any further digits are ignored. For
    // example '.5' gives 500 and '.1239' gives 123.
    if (fraction > 0) {
        int scale = 100;
        for (std::size_t i = static_cast<std::size_t>(fraction); i < text.size() && scale > 0; ++i, scale /= 10) {
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) break;
            ms += (text[i] - '0') * scale;
        }
    }
    // Milliseconds of the day. For example 01:02:03.5 gives ((60+2)*60+3)*1000+500 = 3,723,500.
    const std::int64_t msOfDay = ((h * 60 + mi) * 60 + s) * 1000 + ms;
    // Milliseconds become ticks as ms*3/10, and the +5 rounds to the nearest tick. For example 5
    // ms gives (15+5)/10 = 2 ticks and 1000 ms gives 300.
    return DaysSince1900(y, mo, d) * DayTicks + (msOfDay * 3 + 5) / 10;
}

//! The time now (UTC) as a datetime.
std::int64_t Now() {
    // Milliseconds since 1970-01-01 by the system clock.
    const auto unixMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Shifted by the 25567 days between 1900 and 1970, then converted to ticks with the same
    // rounding that ParseDateTime uses.
    return 25567 * DayTicks + (unixMs * 3 + 5) / 10;
}

//! A literal as written in a statement.
struct Literal {
    // Default stands for the keyword DEFAULT. Text holds a string literal already unescaped, and
    // Number holds the digits with any leading minus sign.
    enum class Kind { Null, Number, Text, Default } kind = Kind::Null;
    std::string text;
    std::size_t offset = 0;
};

// One condition of a WHERE clause, joined to the others by AND. value is read only for Equal.
struct Term {
    std::size_t column = 0;
    enum class Op { Equal, IsNull, IsNotNull } op = Op::Equal;
    Literal value;
};

// One ORDER BY key: a column index and its direction.
struct Order {
    std::size_t column = 0;
    bool descending = false;
};

}  // namespace

// A table's definition and rows. The tables are created by the constructor and are never added or
// removed afterwards, so a Table reference stays valid for undo closures.
struct Database::Table {
    struct Def {
        std::string name;
        Column::Type type = Column::Type::Int;
        std::uint16_t maxChars = 0;
        bool nullable = false;
        bool identity = false;
        std::optional<std::int64_t> defaultNumber;
        bool defaultNow = false;
        std::string defaultText;  //!< as the catalog shows it
        std::string typeName;
    };
    // rows is kept in ascending sequence order: inserts append with a growing nextSequence,
    // updates change values in place, and the undo of a delete reinserts a row before the first
    // row with a larger sequence.
    struct Row {
        std::uint64_t sequence = 0;  //!< insertion order; a row put back by a rollback keeps its place
        std::vector<Value> values;
    };

    std::string name;
    std::vector<Def> columns;
    std::size_t key = 0;  //!< the primary key column
    std::size_t unique = 1;  //!< the unique column
    std::string keyName;
    std::string uniqueName;
    std::vector<Row> rows;
    // The next identity value. Run's UsedUp only ever writes a larger value back, so a number once
    // handed out is never reused.
    std::int64_t nextIdentity = 1;
    std::uint64_t nextSequence = 1;

    // Column lookup by name ignores ASCII case, so 'NAME' finds column 1 of items.
    std::optional<std::size_t> Column(const std::string& columnName) const {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (EqualsNoCase(columns[i].name, columnName)) return i;
        return std::nullopt;
    }
    // The result-set description of column i. An identity column is marked not writable because
    // clients cannot set it.
    tdsserver::Column Describe(std::size_t i) const {
        const Def& d = columns[i];
        tdsserver::Column c;
        c.name = d.name;
        c.type = d.type;
        c.maxChars = d.maxChars;
        c.nullable = d.nullable;
        c.identity = d.identity;
        c.writable = !d.identity;
        return c;
    }
    // Finds a row by its sequence rather than its position, because positions shift as other rows
    // are inserted or erased before an undo runs.
    std::vector<Row>::iterator Find(std::uint64_t sequence) {
        return std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.sequence == sequence; });
    }
};

// A parsed table statement. All column references are indices into Table::columns. A name the
// table lacks is kept in unknownColumn rather than failing the parse, so a syntax error anywhere
// in the statement takes precedence over a 207.
struct TableStatement {
    enum class Kind { Select, Insert, Update, Delete } kind = Kind::Select;
    std::string table;
    std::vector<std::size_t> columns;  //!< select list / insert columns
    std::vector<std::vector<Literal>> values;  //!< insert rows
    std::vector<std::size_t> output;  //!< insert: OUTPUT inserted.<columns>
    std::vector<std::pair<std::size_t, Literal>> set;  //!< update
    std::vector<Term> where;
    std::vector<Order> order;
    std::string unknownColumn;  //!< a column the table does not have: 207 at run time
};

namespace {

//! The next token; a statement that ends here is incomplete.
const SqlToken& Take(Tokens& t) {
    // Tokens::Fail at the end of a statement reports the last token, so a truncated statement
    // reads as incorrect syntax near its final word.
    if (t.AtEnd()) t.Fail();
    return t.Next();
}

void ExpectWord(Tokens& t, std::string_view word) {
    if (!t.AcceptWord(word)) t.Fail();
}

//! A name, bare or quoted.
std::string Name(Tokens& t) {
    const SqlToken& token = Take(t);
    if (token.kind != SqlToken::Kind::Word && token.kind != SqlToken::Kind::QuotedName) {
        // Steps back so that Fail reports the offending token itself rather than the token after
        // it.
        t.Rewind(t.Position() - 1);
        t.Fail();
    }
    return token.text;
}

//! [database.][schema.]table: the last part.
std::string TableName(Tokens& t) {
    std::string name = Name(t);
    // Up to three dot-separated parts are read and only the last is kept. For example
    // master.dbo.items gives items. A fourth '.' is left unread, and Parse then fails on the
    // trailing tokens.
    for (int parts = 1; parts < 3 && t.AcceptPunct('.'); ++parts) name = Name(t);
    return name;
}

// Reads one value: a number, a signed number, a string (N'...' included), NULL or DEFAULT.
// Anything else, a variable for instance, throws a syntax error at that token.
Literal ReadLiteral(Tokens& c) {
    Literal l;
    const SqlToken& t = Take(c);
    l.offset = t.offset;
    if (t.kind == SqlToken::Kind::Number) {
        l.kind = Literal::Kind::Number;
        l.text = t.text;
    } else if (t.kind == SqlToken::Kind::Punct && (t.text == "-" || t.text == "+")) {
        const SqlToken& n = Take(c);
        if (n.kind != SqlToken::Kind::Number) c.Fail();
        l.kind = Literal::Kind::Number;
        l.text = (t.text == "-" ? "-" : "") + n.text;
    } else if (t.kind == SqlToken::Kind::String) {
        l.kind = Literal::Kind::Text;
        l.text = t.text;
    } else if (t.kind == SqlToken::Kind::Word && EqualsNoCase(t.text, "null")) {
        l.kind = Literal::Kind::Null;
    } else if (t.kind == SqlToken::Kind::Word && EqualsNoCase(t.text, "default")) {
        l.kind = Literal::Kind::Default;
    } else {
        throw StatementSyntaxError{t.text, t.offset};
    }
    return l;
}

using Error = TableResult::Error;

// Builds an error from its number, state, severity and message text, in that order.
Error Fault(std::int32_t number, std::uint8_t state, std::uint8_t severity, std::string text) {
    return Error{number, state, severity, std::move(text)};
}

//! A literal as a value of column `def`, or the conversion error a server reports.
std::optional<Error> Convert(const Database::Table::Def& def, const Literal& literal, Value& value) {
    // NULL converts to every type. Whether the column allows it is checked by the caller.
    if (literal.kind == Literal::Kind::Null) {
        value = std::monostate{};
        return std::nullopt;
    }
    switch (def.type) {
    case Column::Type::Int:
    case Column::Type::BigInt:
    case Column::Type::SmallInt: {
        // Number and Text literals both arrive here as text. A string such as '12' therefore
        // converts to an int as a number would.
        std::string digits = literal.text;
        // A whole number written with a fraction of zeros still converts.
        if (const auto dot = digits.find('.');
            dot != std::string::npos && digits.find_first_not_of('0', dot + 1) == std::string::npos)
            digits.resize(dot);
        std::int64_t v = 0;
        // The whole string must parse. For example '12.00' and '12.' become 12, '12.5' stops at
        // '.' and fails, and a value beyond the 64-bit range fails with errc::result_out_of_range.
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (ec != std::errc() || end != digits.data() + digits.size()) {
            // A failed string reports 245 with its text. A failed number reports 8114.
            if (literal.kind == Literal::Kind::Text)
                return Fault(245, 1, 16,
                             "Conversion failed when converting the nvarchar value '" + literal.text +
                                 "' to data type " + def.typeName + ".");
            return Fault(8114, 5, 16, "Error converting data type numeric to " + def.typeName + ".");
        }
        // Only Int columns are checked against the 32-bit range here. For example 2147483648 gives
        // 8115.
        if (def.type == Column::Type::Int &&
            (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()))
            return Fault(8115, 2, 16, "Arithmetic overflow error converting expression to data type int.");
        value = v;
        return std::nullopt;
    }
    case Column::Type::NVarChar:
        // The length is counted in UTF-16 code units, as nvarchar's limit is, so a name of 41
        // characters is too long for items.name (40).
        if (Utf8ToUtf16(literal.text).size() > def.maxChars)
            return Fault(8152, 13, 16, "String or binary data would be truncated.");
        value = literal.text;
        return std::nullopt;
    case Column::Type::DateTime:
        // A datetime accepts only a string that ParseDateTime reads. A number literal fails the
        // date pattern and reports 241.
        if (const auto ticks = ParseDateTime(literal.text)) {
            value = *ticks;
            return std::nullopt;
        }
        return Fault(241, 1, 16, "Conversion failed when converting date and/or time from character string.");
    }
    return std::nullopt;
}

// Equality as a WHERE clause or a unique check sees it. Values of different alternatives, such as
// an int and a string, are never equal.
bool Equal(const Value& a, const Value& b) {
    if (std::holds_alternative<std::monostate>(a) || std::holds_alternative<std::monostate>(b))
        return false;  // NULL equals nothing
    if (std::holds_alternative<std::string>(a) && std::holds_alternative<std::string>(b))
        return EqualsNoCase(std::get<std::string>(a), std::get<std::string>(b));  // the collation is case-insensitive
    return a == b;
}

// Ordering for ORDER BY. Values are compared first by their variant alternative. Strings compare
// bytewise, so unlike Equal this ordering tells case apart. A datetime is stored as an int64 tick
// count, so it sorts chronologically.
bool Less(const Value& a, const Value& b) {
    // NULL sorts first, as on the server.
    if (a.index() != b.index()) return a.index() < b.index();
    if (std::holds_alternative<std::int64_t>(a)) return std::get<std::int64_t>(a) < std::get<std::int64_t>(b);
    if (std::holds_alternative<std::string>(a)) return std::get<std::string>(a) < std::get<std::string>(b);
    return false;
}

// The value as the duplicate-key message prints it.
std::string Shown(const Value& v) {
    if (std::holds_alternative<std::int64_t>(v)) return std::to_string(std::get<std::int64_t>(v));
    if (std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
    return "<NULL>";
}

//! The column list of a select, insert or output: names, or * for all.
void ReadColumns(Tokens& c, const Database::Table& table, std::vector<std::size_t>& columns, std::string& unknown,
                 const char* prefix) {
    // With a prefix, as for OUTPUT, every item must be written inserted.<name> or inserted.*. A
    // '*' adds every column, identity included. Only the first unknown name is remembered, and it
    // adds no index.
    do {
        if (prefix != nullptr) {
            if (!c.AcceptWord(prefix)) c.Fail();
            c.ExpectPunct('.');
        }
        if (c.AcceptPunct('*')) {
            for (std::size_t i = 0; i < table.columns.size(); ++i) columns.push_back(i);
            continue;
        }
        const std::string name = Name(c);
        if (const auto i = table.Column(name))
            columns.push_back(*i);
        else if (unknown.empty())
            unknown = name;
    } while (c.AcceptPunct(','));
}

// Reads terms of the form column = literal, column IS NULL, or column IS NOT NULL, joined by AND.
// An unknown column leaves the term on column 0, but Run reports 207 before it evaluates any term.
void ReadWhere(Tokens& c, const Database::Table& table, TableStatement& s) {
    if (!c.AcceptWord("where")) return;
    do {
        Term term;
        const std::string name = Name(c);
        if (const auto i = table.Column(name))
            term.column = *i;
        else if (s.unknownColumn.empty())
            s.unknownColumn = name;
        if (c.AcceptWord("is")) {
            term.op = c.AcceptWord("not") ? Term::Op::IsNotNull : Term::Op::IsNull;
            ExpectWord(c, "null");
        } else {
            c.ExpectPunct('=');
            term.value = ReadLiteral(c);
            // DEFAULT has no meaning in a comparison and is refused as a syntax error.
            if (term.value.kind == Literal::Kind::Default) c.Fail();
        }
        s.where.push_back(std::move(term));
    } while (c.AcceptWord("and"));
}

}  // namespace

// ---------------------------------------------------------------- Database

Database::Database() {
    // Builds items: id is the int identity column and primary key, name is a unique nvarchar(40),
    // qty defaults to 1, created defaults to the current time, and only note (nvarchar(200))
    // allows NULL.
    auto items = std::make_unique<Table>();
    items->name = "items";
    items->keyName = "PK_items";
    items->uniqueName = "UQ_items_name";
    using T = Column::Type;
    // Each field follows Def's order: name, type, maxChars, nullable, identity, defaultNumber,
    // defaultNow, defaultText and typeName. The typeName values appear in conversion messages and
    // in sp_columns.
    items->columns = {
        {"id", T::Int, 0, false, true, std::nullopt, false, "", "int identity"},
        {"name", T::NVarChar, 40, false, false, std::nullopt, false, "", "nvarchar"},
        {"qty", T::Int, 0, false, false, 1, false, "((1))", "int"},
        {"created", T::DateTime, 0, false, false, std::nullopt, true, "(getdate())", "datetime"},
        {"note", T::NVarChar, 200, true, false, std::nullopt, false, "", "nvarchar"},
    };
    items->key = 0;
    items->unique = 1;
    m_tables.push_back(std::move(items));
}

Database::~Database() = default;

// Table names compare without regard to ASCII case. An unknown name gives nullptr.
Database::Table* Database::Find(const std::string& name) const {
    for (const auto& t : m_tables)
        if (EqualsNoCase(t->name, name)) return t.get();
    return nullptr;
}

// Tells whether a statement is a select, insert, update or delete on a known table. Any syntax
// error while looking, including running out of tokens, reads as false.
bool Database::Names(const std::vector<SqlToken>& tokens) const {
    if (tokens.empty()) return false;
    Tokens c(tokens);
    try {
        // A select's table is the first FROM at parenthesis depth 0, so a FROM inside a subquery
        // or function call is skipped. A select with no such FROM gives false.
        if (c.AcceptWord("select")) {
            // The first FROM outside parentheses names the table.
            int depth = 0;
            while (!c.AtEnd()) {
                if (c.IsPunct('('))
                    ++depth;
                else if (c.IsPunct(')'))
                    --depth;
                else if (depth == 0 && c.IsWord("from")) {
                    Take(c);
                    return Find(TableName(c)) != nullptr;
                }
                Take(c);
            }
            return false;
        }
        // INTO after INSERT and FROM after DELETE are optional, as in T-SQL.
        if (c.AcceptWord("insert")) {
            c.AcceptWord("into");
        } else if (c.AcceptWord("delete")) {
            c.AcceptWord("from");
        } else if (!c.AcceptWord("update")) {
            return false;
        }
        return Find(TableName(c)) != nullptr;
    } catch (const StatementSyntaxError&) {
        return false;
    }
}

// Builds the statement from its tokens or throws StatementSyntaxError at the first token that does
// not fit. For insert, update and delete, Find's result is used without a check, so the table must
// exist.
std::shared_ptr<const TableStatement> Database::Parse(const std::vector<SqlToken>& tokens) const {
    // The table definitions never change, so no lock is needed to read them.
    auto s = std::make_shared<TableStatement>();
    Tokens c(tokens);
    if (c.AcceptWord("select")) {
        s->kind = TableStatement::Kind::Select;
        // The list is read once the table is known.
        Tokens scan(tokens);
        while (!scan.IsWord("from")) Take(scan);
        // A second cursor finds the table first, so that the select list, which comes before FROM,
        // can be resolved against the table's columns. Unlike Names, this scan stops at the first
        // FROM at any depth, and running out of tokens before a FROM is a syntax error.
        Take(scan);
        s->table = TableName(scan);
        // If the first FROM names no known table, the statement is refused at the token after that
        // table name.
        if (Find(s->table) == nullptr) scan.Fail();  // the first FROM is a subquery's
        const Table& table = *Find(s->table);
        // Only column names and '*' are accepted in the select list. An expression fails at its
        // first unexpected token.
        ReadColumns(c, table, s->columns, s->unknownColumn, nullptr);
        ExpectWord(c, "from");
        // The table name is read again only to move past it. The scan above has already resolved
        // it.
        TableName(c);
        ReadWhere(c, table, *s);
        // ORDER BY takes column names with an optional ASC or DESC, and ASC is the default.
        if (c.AcceptWord("order")) {
            ExpectWord(c, "by");
            do {
                Order o;
                const std::string name = Name(c);
                if (const auto i = table.Column(name))
                    o.column = *i;
                else if (s->unknownColumn.empty())
                    s->unknownColumn = name;
                if (c.AcceptWord("desc"))
                    o.descending = true;
                else
                    c.AcceptWord("asc");
                s->order.push_back(o);
            } while (c.AcceptPunct(','));
        }
    } else if (c.AcceptWord("insert")) {
        s->kind = TableStatement::Kind::Insert;
        c.AcceptWord("into");
        s->table = TableName(c);
        const Table& table = *Find(s->table);
        if (c.AcceptPunct('(')) {
            ReadColumns(c, table, s->columns, s->unknownColumn, nullptr);
            c.ExpectPunct(')');
        } else {
            // Without a column list, VALUES gives every column except the identity column, in
            // table order. For items this is name, qty, created and note.
            for (std::size_t i = 0; i < table.columns.size(); ++i)
                if (!table.columns[i].identity) s->columns.push_back(i);
        }
        // OUTPUT must come before VALUES or DEFAULT VALUES, because it is read here.
        if (c.AcceptWord("output")) ReadColumns(c, table, s->output, s->unknownColumn, "inserted");
        // DEFAULT VALUES inserts one row with no values given, so every column takes its default.
        // Any column list read above is dropped.
        if (c.AcceptWord("default")) {
            ExpectWord(c, "values");
            s->columns.clear();
            s->values.emplace_back();
        } else {
            ExpectWord(c, "values");
            // Several parenthesised rows may follow VALUES, separated by commas. Run checks each
            // row's length against the column list.
            do {
                c.ExpectPunct('(');
                std::vector<Literal> row;
                do row.push_back(ReadLiteral(c));
                while (c.AcceptPunct(','));
                c.ExpectPunct(')');
                s->values.push_back(std::move(row));
            } while (c.AcceptPunct(','));
        }
    } else if (c.AcceptWord("update")) {
        s->kind = TableStatement::Kind::Update;
        s->table = TableName(c);
        const Table& table = *Find(s->table);
        ExpectWord(c, "set");
        do {
            const std::string name = Name(c);
            std::size_t column = 0;
            if (const auto i = table.Column(name))
                column = *i;
            else if (s->unknownColumn.empty())
                s->unknownColumn = name;
            c.ExpectPunct('=');
            s->set.emplace_back(column, ReadLiteral(c));
        } while (c.AcceptPunct(','));
        ReadWhere(c, table, *s);
    } else if (c.AcceptWord("delete")) {
        s->kind = TableStatement::Kind::Delete;
        c.AcceptWord("from");
        s->table = TableName(c);
        ReadWhere(c, *Find(s->table), *s);
    } else {
        c.Fail();
    }
    // Any token left over, a trailing semicolon included, makes the statement a syntax error.
    if (!c.AtEnd()) c.Fail();
    return s;
}

// The summary word that RunBatch reports for a table statement.
std::string TableKind(const TableStatement& s) {
    using K = TableStatement::Kind;
    return s.kind == K::Select ? "select_table"
        : s.kind == K::Insert  ? "insert"
        : s.kind == K::Update  ? "update"
                               : "delete";
}

// Runs a parsed statement. Every check happens before the table is changed, so a statement that
// fails leaves the rows as they were, except that identity values are still used up.
TableResult Database::Run(const TableStatement& s, Session& session) {
    // A single lock covers the whole statement, so the WHERE scan, the checks and the changes see
    // one consistent table.
    std::lock_guard lock(m_mutex);
    Table& table = *Find(s.table);
    TableResult result;
    using K = TableStatement::Kind;
    result.kind = TableKind(s);
    result.curCmd = s.kind == K::Select ? CmdSelect
        : s.kind == K::Insert           ? CmdInsert
        : s.kind == K::Update           ? CmdUpdate
                                        : CmdDelete;
    const std::string qualified = "master.dbo." + table.name;
    // An unknown column is reported before anything else runs.
    if (!s.unknownColumn.empty()) {
        result.error = Fault(207, 1, 16, "Invalid column name '" + s.unknownColumn + "'.");
        return result;
    }

    // The rows the WHERE clause picks, by position.
    std::vector<std::size_t> picked;
    {
        // The Equal literals are converted to their columns' types once, up front. A literal that
        // does not convert fails the statement even when no row would match. For example WHERE qty
        // = 'x' gives 245.
        std::vector<Value> wanted(s.where.size());
        for (std::size_t k = 0; k < s.where.size(); ++k) {
            if (s.where[k].op != Term::Op::Equal) continue;
            if (auto e = Convert(table.columns[s.where[k].column], s.where[k].value, wanted[k])) {
                result.error = e;
                return result;
            }
        }
        // picked holds row positions in table order, which is insertion order. Since NULL equals
        // nothing, WHERE note = NULL picks no rows, while WHERE note IS NULL picks rows whose note
        // is NULL.
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            const auto& values = table.rows[r].values;
            bool match = true;
            for (std::size_t k = 0; k < s.where.size() && match; ++k) {
                const Value& v = values[s.where[k].column];
                const bool null = std::holds_alternative<std::monostate>(v);
                switch (s.where[k].op) {
                case Term::Op::IsNull:
                    match = null;
                    break;
                case Term::Op::IsNotNull:
                    match = !null;
                    break;
                case Term::Op::Equal:
                    match = Equal(v, wanted[k]);
                    break;
                }
            }
            if (match) picked.push_back(r);
        }
    }
    // The unique-constraint error (2627, severity 14) for a clashing value of the unique column.
    auto duplicate = [&](const Value& v) {
        return Fault(2627, 1, 14,
                     "Violation of UNIQUE KEY constraint '" + table.uniqueName +
                         "'. Cannot insert duplicate key in object 'dbo." + table.name +
                         "'. The duplicate key value is (" + Shown(v) + ").");
    };
    // The 515 error for a NULL in a column that does not allow it. The verb completes its closing
    // sentence.
    auto notNull = [&](std::size_t column, const char* verb) {
        return Fault(515, 2, 16,
                     "Cannot insert the value NULL into column '" + table.columns[column].name + "', table '" +
                         qualified + "'; column does not allow nulls. " + verb + " fails.");
    };
    // Undo closures are recorded only while a transaction is open. Outside one, a change cannot be
    // taken back.
    const bool logged = session.tranCount > 0;

    switch (s.kind) {
    case K::Select: {
        // A select always returns a result set, even when it has no rows.
        result.hasRows = true;
        for (std::size_t i : s.columns) {
            result.columns.push_back(table.Describe(i));
            // Each column is recorded with the value 1 and with whether it is the table's primary
            // key column.
            result.origins.push_back(ColumnOrigin{1, i == table.key});
        }
        result.baseTables.push_back(table.name);
        // The stable sort keeps insertion order among rows that tie on every key. For example
        // ORDER BY qty DESC, name over (2,'b'), (2,'a') and (5,'c') yields c, a, b.
        std::vector<std::size_t> order = picked;
        if (!s.order.empty())
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                // The first key on which two rows differ decides their order, and DESC flips that
                // decision. Rows equal on every key compare as not less.
                for (const Order& o : s.order) {
                    const Value& x = table.rows[a].values[o.column];
                    const Value& y = table.rows[b].values[o.column];
                    if (Less(x, y)) return !o.descending;
                    if (Less(y, x)) return o.descending;
                }
                return false;
            });
        // Each output row holds the selected columns in the order of the select list.
        for (std::size_t r : order) {
            std::vector<Value> row;
            for (std::size_t i : s.columns) row.push_back(table.rows[r].values[i]);
            result.rows.push_back(std::move(row));
        }
        // For a select, the affected count is the number of rows returned.
        result.affected = result.rows.size();
        return result;
    }
    case K::Insert: {
        // fresh collects the new rows. They join the table only after every row has passed its
        // checks, so a multi-row insert is all or nothing.
        std::vector<Table::Row> fresh;
        // Identity values handed out stay used, whether or not the insert
        // succeeds or is rolled back, as on a real server.
        struct UsedUp {
            // next refers to the table's counter and value is the working copy. The destructor
            // copies the working copy back on every return path, error returns included.
            std::int64_t& next;
            std::int64_t value;
            ~UsedUp() { next = value; }
        } used{table.nextIdentity, table.nextIdentity};
        // Example: with nextIdentity 3, VALUES ('a'),('a') gives the first row 3 and the second 4,
        // then fails on the duplicate. No row is added and nextIdentity becomes 5.
        std::int64_t& identity = used.value;
        for (const auto& literals : s.values) {
            // Too few values give 109 and too many give 110. For example (name, qty) VALUES ('a')
            // gives 109.
            if (literals.size() != s.columns.size()) {
                result.error = literals.size() < s.columns.size()
                    ? Fault(109, 1, 15,
                            "There are more columns in the INSERT statement than values specified in the "
                            "VALUES clause. The number of values in the VALUES clause must match the number "
                            "of columns specified in the INSERT statement.")
                    : Fault(110, 1, 15,
                            "There are fewer columns in the INSERT statement than values specified in the "
                            "VALUES clause. The number of values in the VALUES clause must match the number "
                            "of columns specified in the INSERT statement.");
                return result;
            }
            Table::Row row;
            row.values.resize(table.columns.size());
            std::vector<bool> given(table.columns.size(), false);
            for (std::size_t k = 0; k < literals.size(); ++k) {
                const std::size_t column = s.columns[k];
                const auto& def = table.columns[column];
                // Naming the identity column gives 544 even when its value is DEFAULT, because
                // this check comes before the DEFAULT skip.
                if (def.identity) {
                    result.error = Fault(544, 1, 16,
                                         "Cannot insert explicit value for identity column in table '" + table.name +
                                             "' when IDENTITY_INSERT is set to OFF.");
                    return result;
                }
                // A DEFAULT value leaves the column unset, so the loop below fills in its default.
                if (literals[k].kind == Literal::Kind::Default) continue;
                if (auto e = Convert(def, literals[k], row.values[column])) {
                    result.error = e;
                    return result;
                }
                given[column] = true;
            }
            // The identity column always takes the next number. Columns not given take their
            // numeric or time default, and any other column stays NULL. An explicit NULL counts as
            // given, so qty = NULL does not fall back to 1 and reports 515.
            for (std::size_t i = 0; i < table.columns.size(); ++i) {
                const auto& def = table.columns[i];
                if (def.identity)
                    row.values[i] = identity++;
                else if (!given[i] && def.defaultNumber)
                    row.values[i] = *def.defaultNumber;
                else if (!given[i] && def.defaultNow)
                    row.values[i] = Now();
                // For example, an insert that omits name leaves it NULL, and name does not allow
                // NULL, so the statement fails with 515.
                if (!def.nullable && std::holds_alternative<std::monostate>(row.values[i])) {
                    result.error = notNull(i, "INSERT");
                    return result;
                }
            }
            // The unique value is checked against the table's rows and against earlier rows of the
            // same statement. Equal ignores case, so 'Apple' clashes with 'apple'.
            const Value& key = row.values[table.unique];
            auto holds = [&](const Table::Row& other) { return Equal(other.values[table.unique], key); };
            if (std::any_of(table.rows.begin(), table.rows.end(), holds) ||
                std::any_of(fresh.begin(), fresh.end(), holds)) {
                result.error = duplicate(key);
                return result;
            }
            fresh.push_back(std::move(row));
        }
        // OUTPUT columns describe the inserted values and are marked not writable.
        if (!s.output.empty()) {
            result.hasRows = true;
            for (std::size_t i : s.output) {
                result.columns.push_back(table.Describe(i));
                result.columns.back().writable = false;
            }
        }
        // Sequences are handed out only to rows that are actually added, in order, so a failed
        // insert consumes none.
        for (auto& row : fresh) {
            row.sequence = table.nextSequence++;
            if (!s.output.empty()) {
                std::vector<Value> out;
                for (std::size_t i : s.output) out.push_back(row.values[i]);
                result.rows.push_back(std::move(out));
            }
            // The undo of an insert removes the row by its sequence. It takes the lock itself
            // because it runs after Run has returned.
            if (logged)
                session.undo.push_back([this, &table, sequence = row.sequence] {
                    std::lock_guard undoLock(m_mutex);
                    if (const auto it = table.Find(sequence); it != table.rows.end()) table.rows.erase(it);
                });
            table.rows.push_back(std::move(row));
        }
        // For an insert, the affected count is the number of rows added.
        result.affected = fresh.size();
        return result;
    }
    case K::Update: {
        // The first pass computes the new values of every picked row without touching the table,
        // so a later error leaves all rows unchanged.
        std::vector<std::vector<Value>> changed;
        for (std::size_t r : picked) {
            std::vector<Value> values = table.rows[r].values;
            for (const auto& [column, literal] : s.set) {
                const auto& def = table.columns[column];
                if (def.identity) {
                    result.error = Fault(8102, 1, 16, "Cannot update identity column '" + def.name + "'.");
                    return result;
                }
                // SET col = DEFAULT uses the numeric default, then the current time, and otherwise
                // NULL. For example name = DEFAULT becomes NULL and then reports 515.
                if (literal.kind == Literal::Kind::Default) {
                    values[column] = def.defaultNumber ? Value(*def.defaultNumber)
                        : def.defaultNow               ? Value(Now())
                                                       : Value(std::monostate{});
                } else if (auto e = Convert(def, literal, values[column])) {
                    result.error = e;
                    return result;
                }
                // The NULL check runs after each assignment, so it covers both an explicit NULL
                // and a DEFAULT that resolves to NULL.
                if (!def.nullable && std::holds_alternative<std::monostate>(values[column])) {
                    result.error = notNull(column, "UPDATE");
                    return result;
                }
            }
            changed.push_back(std::move(values));
        }
        // The second pass compares each row's new unique value with every other row as it will be
        // after the update. Picked rows use their changed values and the other rows their current
        // ones. For example, setting name = 'y' where name = 'x' clashes with an existing 'y', and
        // setting one name on two rows clashes between the two.
        for (std::size_t k = 0; k < picked.size(); ++k) {
            const Value& v = changed[k][table.unique];
            bool clash = false;
            for (std::size_t r = 0; r < table.rows.size() && !clash; ++r) {
                // A row's position in picked is also its index in changed, because both were
                // filled in the same order.
                const auto at = std::find(picked.begin(), picked.end(), r);
                const Value& other = at == picked.end()
                    ? table.rows[r].values[table.unique]
                    : changed[static_cast<std::size_t>(at - picked.begin())][table.unique];
                // A row is never compared with itself.
                clash = r != picked[k] && Equal(other, v);
            }
            if (clash) {
                result.error = duplicate(v);
                return result;
            }
        }
        // The third pass applies the changes. Each undo closure keeps the row's old values and
        // restores them by sequence.
        for (std::size_t k = 0; k < picked.size(); ++k) {
            Table::Row& row = table.rows[picked[k]];
            // The old values are captured before the assignment below replaces them.
            if (logged)
                session.undo.push_back([this, &table, sequence = row.sequence, old = row.values] {
                    std::lock_guard undoLock(m_mutex);
                    if (const auto it = table.Find(sequence); it != table.rows.end()) it->values = old;
                });
            row.values = std::move(changed[k]);
        }
        result.affected = picked.size();
        return result;
    }
    case K::Delete: {
        // Rows are erased from the highest position down, so erasing one does not shift the
        // positions of the rows still to be erased.
        for (auto it = picked.rbegin(); it != picked.rend(); ++it) {
            const auto at = table.rows.begin() + static_cast<std::ptrdiff_t>(*it);
            // The undo of a delete keeps a copy of the whole row, sequence included.
            if (logged)
                session.undo.push_back([this, &table, row = *at] {
                    std::lock_guard undoLock(m_mutex);
                    // The row goes back before the first row with a larger sequence, which returns
                    // it to its place in insertion order. When no such row exists, it goes at the
                    // end.
                    const auto place = std::find_if(table.rows.begin(), table.rows.end(),
                                                    [&](const Table::Row& r) { return r.sequence > row.sequence; });
                    table.rows.insert(place, row);
                });
            table.rows.erase(at);
        }
        result.affected = picked.size();
        return result;
    }
    }
    return result;
}

// ---------------------------------------------------------------- catalog

namespace {

// A catalog text column: nvarchar(128), nullable unless stated.
Column Text(const char* name, bool nullable = true) {
    Column c;
    c.name = name;
    c.type = Column::Type::NVarChar;
    c.maxChars = 128;
    c.nullable = nullable;
    return c;
}

// A catalog number column, smallint and nullable unless stated.
Column Number(const char* name, Column::Type type = Column::Type::SmallInt, bool nullable = true) {
    Column c;
    c.name = name;
    c.type = type;
    c.nullable = nullable;
    return c;
}

//! A catalog procedure's answer: a result set, its columns and rows to come.
TableResult CatalogResult(const char* procedure) {
    // Every catalog answer is a result set reported as a select, with the procedure's name as its
    // kind.
    TableResult r;
    r.kind = procedure;
    r.curCmd = CmdSelect;
    r.hasRows = true;
    return r;
}

//! A LIKE pattern of the catalog procedures: % any run, _ one character.
bool Like(std::string_view pattern, std::string_view text) {
    // An empty pattern matches only empty text.
    if (pattern.empty()) return text.empty();
    // '%' tries every split of the text, the whole remainder and the empty string included. For
    // example, 'n%e' against 'name' matches 'n', then tries 'ame', 'me' and 'e', and the pattern
    // rest 'e' matches the final 'e'.
    if (pattern[0] == '%') {
        for (std::size_t i = 0; i <= text.size(); ++i)
            if (Like(pattern.substr(1), text.substr(i))) return true;
        return false;
    }
    if (text.empty()) return false;
    // '_' matches any one character. Any other pattern character must match the text's character
    // without regard to ASCII case.
    const bool one = pattern[0] == '_' ||
        std::tolower(static_cast<unsigned char>(pattern[0])) == std::tolower(static_cast<unsigned char>(text[0]));
    return one && Like(pattern.substr(1), text.substr(1));
}

}  // namespace

// One row for the table's primary key column, with KEY_SEQ 1. An unknown table gives the columns
// with no rows.
TableResult Database::PrimaryKeys(const std::string& tableName) const {
    std::lock_guard lock(m_mutex);
    TableResult r = CatalogResult("sp_pkeys");
    r.columns = {Text("TABLE_QUALIFIER"),
                 Text("TABLE_OWNER"),
                 Text("TABLE_NAME", false),
                 Text("COLUMN_NAME", false),
                 Number("KEY_SEQ", Column::Type::SmallInt, false),
                 Text("PK_NAME")};
    // Qualifier and owner are always master and dbo.
    if (const Table* t = Find(tableName))
        r.rows.push_back(
            {std::string("master"), std::string("dbo"), t->name, t->columns[t->key].name, std::int64_t{1}, t->keyName});
    r.affected = r.rows.size();
    return r;
}

TableResult Database::Statistics(const std::string& tableName, bool uniqueOnly) const {
    std::lock_guard lock(m_mutex);
    TableResult r = CatalogResult("sp_statistics");
    r.columns = {Text("TABLE_QUALIFIER"),
                 Text("TABLE_OWNER"),
                 Text("TABLE_NAME", false),
                 Number("NON_UNIQUE"),
                 Text("INDEX_QUALIFIER"),
                 Text("INDEX_NAME"),
                 Number("TYPE", Column::Type::SmallInt, false),
                 Number("SEQ_IN_INDEX"),
                 Text("COLUMN_NAME"),
                 Text("COLLATION"),
                 Number("CARDINALITY", Column::Type::Int),
                 Number("PAGES", Column::Type::Int),
                 Text("FILTER_CONDITION")};
    // An unknown table gives the columns with no rows.
    const Table* t = Find(tableName);
    if (t != nullptr) {
        const std::int64_t count = static_cast<std::int64_t>(t->rows.size());
        // The table's own row (SQL_TABLE_STAT), then one row per index column:
        // the key's clustered index, the unique column's other index.
        r.rows.push_back({std::string("master"), std::string("dbo"), t->name, std::monostate{}, std::monostate{},
                          std::monostate{}, std::int64_t{0}, std::monostate{}, std::monostate{}, std::monostate{},
                          count, std::int64_t{1}, std::monostate{}});
        // TYPE 1 and TYPE 3 mark the clustered index and the other index. CARDINALITY is the
        // current row count, and PAGES is always 1.
        r.rows.push_back({std::string("master"), std::string("dbo"), t->name, std::int64_t{0}, t->name, t->keyName,
                          std::int64_t{1}, std::int64_t{1}, t->columns[t->key].name, std::string("A"), count,
                          std::int64_t{1}, std::monostate{}});
        r.rows.push_back({std::string("master"), std::string("dbo"), t->name, std::int64_t{0}, t->name, t->uniqueName,
                          std::int64_t{3}, std::int64_t{1}, t->columns[t->unique].name, std::string("A"), count,
                          std::int64_t{1}, std::monostate{}});
    }
    (void)uniqueOnly;  // every index of these tables is unique
    r.affected = r.rows.size();
    return r;
}

TableResult Database::ColumnsOf(const std::string& tableName, const std::string& columnPattern) const {
    std::lock_guard lock(m_mutex);
    TableResult r = CatalogResult("sp_columns");
    r.columns = {Text("TABLE_QUALIFIER"),
                 Text("TABLE_OWNER"),
                 Text("TABLE_NAME", false),
                 Text("COLUMN_NAME", false),
                 Number("DATA_TYPE", Column::Type::SmallInt, false),
                 Text("TYPE_NAME", false),
                 Number("PRECISION", Column::Type::Int),
                 Number("LENGTH", Column::Type::Int),
                 Number("SCALE"),
                 Number("RADIX"),
                 Number("NULLABLE", Column::Type::SmallInt, false),
                 Text("REMARKS"),
                 Text("COLUMN_DEF"),
                 Number("SQL_DATA_TYPE", Column::Type::SmallInt, false),
                 Number("SQL_DATETIME_SUB"),
                 Number("CHAR_OCTET_LENGTH", Column::Type::Int),
                 Number("ORDINAL_POSITION", Column::Type::Int, false),
                 Text("IS_NULLABLE"),
                 Number("SS_DATA_TYPE")};
    const Table* t = Find(tableName);
    for (std::size_t i = 0; t != nullptr && i < t->columns.size(); ++i) {
        const Table::Def& d = t->columns[i];
        if (!columnPattern.empty() && !Like(columnPattern, d.name)) continue;
        // The starting values describe an int. nvarchar and datetime columns override them, and a
        // column of any other type reports them unchanged.
        std::int64_t dataType = 4, precision = 10, length = 4, sqlType = 4, ssType = 56;
        std::optional<std::int64_t> scale = 0, radix = 10, sub, octets;
        // An empty pattern lists every column. Otherwise only names that match the LIKE pattern
        // are listed.
        if (d.type == Column::Type::NVarChar) {
            dataType = sqlType = -9;  // SQL_WVARCHAR
            precision = d.maxChars;
            // Lengths are in bytes, two per character. For example name, an nvarchar(40), reports
            // PRECISION 40, LENGTH 80 and CHAR_OCTET_LENGTH 80.
            length = d.maxChars * 2;
            scale.reset();
            radix.reset();
            octets = length;
            ssType = 39;
        } else if (d.type == Column::Type::DateTime) {
            // datetime reports precision 23 and scale 3, with a 16-byte length.
            dataType = 93;  // SQL_TYPE_TIMESTAMP
            sqlType = 9;  // SQL_DATETIME
            sub = 3;
            precision = 23;
            length = 16;
            scale = 3;
            radix.reset();
            ssType = 111;
        }
        // An unset optional becomes NULL in the row.
        auto maybe = [](const std::optional<std::int64_t>& v) { return v ? Value(*v) : Value(); };
        // COLUMN_DEF is NULL when the column has no default. ORDINAL_POSITION counts columns from
        // 1 in table order.
        r.rows.push_back({std::string("master"), std::string("dbo"), t->name, d.name, dataType, d.typeName, precision,
                          length, maybe(scale), maybe(radix), std::int64_t{d.nullable ? 1 : 0}, Value(),
                          d.defaultText.empty() ? Value() : Value(d.defaultText), sqlType, maybe(sub), maybe(octets),
                          static_cast<std::int64_t>(i + 1), std::string(d.nullable ? "YES" : "NO"), ssType});
    }
    r.affected = r.rows.size();
    return r;
}

// A copy of the table's row values in insertion order, taken under the lock. An unknown table
// gives no rows.
std::vector<std::vector<Value>> Database::Rows(const std::string& table) const {
    std::lock_guard lock(m_mutex);
    std::vector<std::vector<Value>> rows;
    if (const Table* t = Find(table))
        for (const auto& row : t->rows) rows.push_back(row.values);
    return rows;
}

}  // namespace tdsserver
