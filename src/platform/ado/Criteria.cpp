/*
 * Compiles a parsed filter tree and a list of sort keys against the columns of one RowStore, so
 * that rows can then be tested and ordered without looking up names again. The CompiledCriteria
 * constructor resolves each field name to a column index and converts each literal once into the
 * form that column's kind compares against; Matches then walks the compiled And/Or tree, calling
 * Check for each clause. CompiledSort resolves its keys in the same way, and Less compares two
 * rows key by key through CompareRows. Text comparisons ignore case, Null is handled before any
 * value is read, and only a Null literal can be tested against a binary column.
 */
#include "platform/ado/Criteria.h"

#include "platform/ado/AdoConsts.h"
#include "platform/core/Exceptions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ado {

namespace {

// Folds only ASCII A–Z, so field names match without regard to ASCII case and other letters must
// match exactly.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameName(const core::WideString& a, const core::WideString& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// Uses only operator<, giving -1, 0 or 1; for doubles a NaN on either side compares as 0.
template <class T>
int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Maps a three-way result onto a comparison operator; Like never holds here, because Check handles
// it on text columns before calling this.
bool Holds(filter::Op op, int c) {
    switch (op) {
        case filter::Op::Equal: return c == 0;
        case filter::Op::NotEqual: return c != 0;
        case filter::Op::Less: return c < 0;
        case filter::Op::Greater: return c > 0;
        case filter::Op::LessEqual: return c <= 0;
        case filter::Op::GreaterEqual: return c >= 0;
        case filter::Op::Like: return false;
    }
    return false;
}

//! Compares two non-Null values of one column.
int CompareRows(const RowStore& store, int column, RowId a, RowId b) {
    // Booleans and dates are read through Real, so they order by their double value.
    switch (store.KindOf(column)) {
        case RowStore::Kind::Integer: return Sign(store.Integer(a, column), store.Integer(b, column));
        case RowStore::Kind::Unsigned: return Sign(store.Unsigned(a, column), store.Unsigned(b, column));
        case RowStore::Kind::Real:
        case RowStore::Kind::Boolean:
        case RowStore::Kind::Date: return Sign(store.Real(a, column), store.Real(b, column));
        case RowStore::Kind::Decimal: {
            bool ra = false, rb = false;
            double da = 0, db = 0;
            const core::Decimal& x = store.DecimalValue(a, column, ra, da);
            const core::Decimal& y = store.DecimalValue(b, column, rb, db);
            // Two decimals compare exactly; if either row holds its value as a double, both sides
            // are compared as doubles.
            if (!ra && !rb) return Compare(x, y);
            return Sign(ra ? da : x.ToDouble(), rb ? db : y.ToDouble());
        }
        case RowStore::Kind::Text: {
            std::size_t na = 0, nb = 0;
            const char16_t* x = store.Text(a, column, na);
            const char16_t* y = store.Text(b, column, nb);
            return filter::CompareTextNoCase(x, na, y, nb);
        }
        case RowStore::Kind::Binary: {
            std::size_t na = 0, nb = 0;
            const unsigned char* x = store.Bytes(a, column, na);
            const unsigned char* y = store.Bytes(b, column, nb);
            // Bytes are compared up to the shorter length, then the length decides: "ab" against
            // "abc" compares 2 equal bytes, and Sign(2, 3) gives -1. An empty value sorts first.
            const int c = na == 0 || nb == 0 ? 0 : std::memcmp(x, y, std::min(na, nb));
            return c != 0 ? (c < 0 ? -1 : 1) : Sign(na, nb);
        }
    }
    return 0;
}

}  // namespace

// Returns the first column whose name matches regardless of ASCII case, or -1; callers turn -1
// into their own error.
int ColumnOfName(const RowStore& store, const core::WideString& name) {
    const auto& columns = store.Columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (SameName(columns[i].name, name)) return static_cast<int>(i);
    return -1;
}

// The whole tree is compiled here, so an unknown field or a literal of the wrong kind raises its
// syntax error when the object is built, not when rows are tested.
CompiledCriteria::CompiledCriteria(const filter::Node& tree, const RowStore& store, const core::WideString& text)
    : root_(Compile(tree, store, text)) {}

// And/Or nodes copy their shape and compile each child; a clause becomes a Test that holds its
// column index and the literal already converted for that column's kind.
CompiledCriteria::Node CompiledCriteria::Compile(const filter::Node& node, const RowStore& store,
                                                 const core::WideString& text) const {
    Node out;
    out.kind = node.kind;
    if (node.kind != filter::Node::Kind::Clause) {
        for (const auto& child : node.children) out.children.push_back(Compile(child, store, text));
        return out;
    }
    const filter::Clause& clause = node.clause;
    Test& t = out.test;
    t.column = ColumnOfName(store, clause.field);
    if (t.column < 0) filter::SyntaxError("no field of that name", text, clause.offset);
    t.op = clause.op;
    const filter::Literal& value = clause.value;
    using LK = filter::Literal::Kind;
    // A Null literal needs no conversion; Check then tests only whether the row is Null.
    if (value.kind == LK::Null) {
        t.nullValue = true;
        return out;
    }
    const RowStore::Kind kind = store.KindOf(t.column);
    // LIKE against any non-Null literal is refused unless the column holds text.
    if (t.op == filter::Op::Like && kind != RowStore::Kind::Text)
        filter::SyntaxError("LIKE applies to text fields only", text, clause.offset);
    switch (kind) {
        case RowStore::Kind::Integer:
        case RowStore::Kind::Unsigned:
        case RowStore::Kind::Real:
        case RowStore::Kind::Boolean:
        case RowStore::Kind::Decimal: {
            std::string spelling;
            if (value.kind == LK::Number) {
                spelling = core::WideToUtf8(value.text);
            } else if (value.kind == LK::Text) {
                // A quoted number may carry spaces at either end: ' 42 ' is read as 42.
                spelling = core::WideToUtf8(value.text);
                while (!spelling.empty() && spelling.back() == ' ') spelling.pop_back();
                while (!spelling.empty() && spelling.front() == ' ') spelling.erase(0, 1);
            } else {
                filter::SyntaxError("a date compared with a number field", text, clause.offset);
            }
            char* end = nullptr;
            // The whole spelling must be consumed and finite, so "12abc", "" and "1e999" are all
            // refused.
            t.real = std::strtod(spelling.c_str(), &end);
            if (spelling.empty() || end != spelling.c_str() + spelling.size() || !std::isfinite(t.real))
                filter::SyntaxError("not a number for a number field", text, clause.offset);
            // The bound keeps the cast within int64: 5.0 becomes integer 5, while 5.5 or 1e19 is
            // compared only as a double.
            t.integral = std::floor(t.real) == t.real && std::fabs(t.real) < 9.2e18;
            if (t.integral) t.integer = static_cast<std::int64_t>(t.real);
            // A decimal column gets an exact decimal when TryParse accepts the spelling with '.'
            // as separator; otherwise the double is converted.
            if (kind == RowStore::Kind::Decimal && !core::Decimal::TryParse(spelling, '.', t.decimal))
                t.decimal = core::Decimal::FromDouble(t.real);
            break;
        }
        // A date literal is used as it is, a number is taken as the date's double value, and text
        // must parse as a date literal.
        case RowStore::Kind::Date:
            if (value.kind == LK::Date) t.real = value.date;
            else if (value.kind == LK::Number) t.real = value.number;
            else if (!filter::ParseDateLiteral(value.text, t.real))
                filter::SyntaxError("not a date for a date field", text, clause.offset);
            break;
        case RowStore::Kind::Text:
            if (value.kind == LK::Date) filter::SyntaxError("a date compared with a text field", text, clause.offset);
            t.text = value.text;
            break;
        case RowStore::Kind::Binary: filter::SyntaxError("a binary field compares only with Null", text, clause.offset);
    }
    return out;
}

bool CompiledCriteria::Matches(const RowStore& store, RowId row) const { return Evaluate(root_, store, row); }

bool CompiledCriteria::Evaluate(const Node& node, const RowStore& store, RowId row) {
    switch (node.kind) {
        case filter::Node::Kind::Clause: return Check(node.test, store, row);
        case filter::Node::Kind::And:
            for (const Node& child : node.children)
                if (!Evaluate(child, store, row)) return false;
            return true;
        case filter::Node::Kind::Or:
            for (const Node& child : node.children)
                if (Evaluate(child, store, row)) return true;
            return false;
    }
    return false;
}

// Null is settled first: with a Null literal, "= Null" matches Null rows and any other operator
// matches non-Null rows; with any other literal, a Null row never matches.
bool CompiledCriteria::Check(const Test& t, const RowStore& store, RowId row) {
    const bool isNull = store.IsNull(row, t.column);
    if (t.nullValue) return (t.op == filter::Op::Equal) == isNull;
    if (isNull) return false;
    const int column = t.column;
    switch (store.KindOf(column)) {
        case RowStore::Kind::Integer: {
            const std::int64_t v = store.Integer(row, column);
            // An integral literal compares exactly as int64; otherwise the row is widened to
            // double, so 3 < 3.5 holds.
            return Holds(t.op, t.integral ? Sign(v, t.integer) : Sign(static_cast<double>(v), t.real));
        }
        case RowStore::Kind::Unsigned: {
            const std::uint64_t v = store.Unsigned(row, column);
            // A negative or fractional literal cannot be compared as uint64, so both sides become
            // doubles: 5 > -1 is then 5.0 against -1.0.
            if (t.integral && t.integer >= 0) return Holds(t.op, Sign(v, static_cast<std::uint64_t>(t.integer)));
            return Holds(t.op, Sign(static_cast<double>(v), t.real));
        }
        case RowStore::Kind::Real:
        case RowStore::Kind::Boolean:
        case RowStore::Kind::Date: return Holds(t.op, Sign(store.Real(row, column), t.real));
        case RowStore::Kind::Decimal: {
            bool isReal = false;
            double real = 0;
            const core::Decimal& d = store.DecimalValue(row, column, isReal, real);
            // The column may hold an exact decimal or a double for each row; the literal was
            // prepared in both forms so either can be compared.
            return Holds(t.op, isReal ? Sign(real, t.real) : Compare(d, t.decimal));
        }
        case RowStore::Kind::Text: {
            std::size_t n = 0;
            const char16_t* s = store.Text(row, column, n);
            // LIKE matches the pattern against the whole text; the other operators compare without
            // regard to case.
            if (t.op == filter::Op::Like) return filter::LikeMatches(t.text, s, n);
            return Holds(t.op, filter::CompareTextNoCase(s, n, t.text.data(), t.text.size()));
        }
        case RowStore::Kind::Binary: return false;
    }
    return false;
}

// Every key is resolved now; an unknown field raises ADO's item-not-found error before any sorting
// takes place.
CompiledSort::CompiledSort(const std::vector<sort::Key>& keys, const RowStore& store) {
    for (const auto& k : keys) {
        const int column = ColumnOfName(store, k.field);
        if (column < 0)
            throw core::EOleException(
                "Item cannot be found in the collection corresponding to the requested name or ordinal.",
                adErrItemNotFound, "ADODB.Recordset");
        keys_.push_back({column, k.descending});
    }
}

bool CompiledSort::Less(const RowStore& store, RowId a, RowId b) const {
    for (const Key& k : keys_) {
        const bool na = store.IsNull(a, k.column), nb = store.IsNull(b, k.column);
        int c = 0;
        // Nulls come before any value when ascending; two Nulls are equal on this key.
        if (na || nb) c = na == nb ? 0 : (na ? -1 : 1);
        else c = CompareRows(store, k.column, a, b);
        // Descending only reverses the outcome of a key that differs, so Nulls come last in it.
        if (c != 0) return k.descending ? c > 0 : c < 0;
    }
    // Rows that are equal on every key keep their RowId order, which keeps the sort stable and the
    // ordering strict.
    return a < b;
}

}  // namespace ado
