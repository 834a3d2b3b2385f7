/*
 * Compiles a filter tree against a RowStore into tests whose literals are already parsed for each
 * column's kind, then applies them to rows. It can check one row, narrow a row list in place, scan
 * all rows, walk a view forward or backward to the next match, or bisect a sorted view for the
 * contiguous range that matches. WithPredicate is the shared core: it picks one kind's comparison
 * once and hands a row predicate to the caller's loop. Every test reads `views_` by column number,
 * so Bind must fill it before any Check, Select, Search or SortedRange. CompiledSort turns sort
 * keys into a row order in which Nulls come first.
 */
#include "platform/ado/engine/Criteria.h"

#include "platform/ado/AdoConsts.h"
#include "platform/ado/AdoErrors.h"
#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ado {

namespace {

// Folds ASCII A–Z only; other letters are unchanged, so 'N' (0x4E + 32) becomes 'n', but accented
// capitals do not match their lowercase forms.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameName(const core::WideString& a, const core::WideString& b) {
    // Different lengths can never match, so the per-character loop runs only on equal sizes.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// Uses only operator<, never subtraction, so int64, uint64 and size_t values give -1, 0 or 1
// without overflow; for example, INT64_MIN against 1 gives -1.
template <class T>
int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A NaN (PostgreSQL's float types hold it) equals itself and follows every
// number, as in PostgreSQL; without that no order is total and "= 5" would
// match it.
int Sign(double a, double b) {
    const bool na = std::isnan(a), nb = std::isnan(b);
    // Both NaN gives 0; a NaN on the left gives 1 (after); a NaN on the right gives -1.
    if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Inlined into every row loop, where the operator is the same on each row.
[[gnu::always_inline]] inline bool Holds(filter::Op op, int c) {
    // Folds a three-way result into the clause's operator. Like is always false here, because text
    // predicates handle LIKE before calling this and Compile rejects LIKE on other kinds.
    switch (op) {
    case filter::Op::Equal:
        return c == 0;
    case filter::Op::NotEqual:
        return c != 0;
    case filter::Op::Less:
        return c < 0;
    case filter::Op::Greater:
        return c > 0;
    case filter::Op::LessEqual:
        return c <= 0;
    case filter::Op::GreaterEqual:
        return c >= 0;
    case filter::Op::Like:
        return false;
    }
    return false;
}

//! Compares two non-Null values of one column.
int CompareRows(const RowStore::ColumnView& v, RowId a, RowId b) {
    // Callers must rule out Null first, as CompiledSort::Less does, because Null slots hold no
    // meaningful value.
    switch (v.kind) {
    case RowStore::Kind::Integer:
        return Sign(v.integers[a], v.integers[b]);
    case RowStore::Kind::Unsigned:
        return Sign(v.unsignedValues[a], v.unsignedValues[b]);
    case RowStore::Kind::Real:
    case RowStore::Kind::Boolean:
    case RowStore::Kind::Date:
        return Sign(v.reals[a], v.reals[b]);
    case RowStore::Kind::Decimal: {
        // Decimals listed in wideDecimals are kept as doubles; if either row is one, both sides
        // compare as doubles, otherwise the exact Decimal compare is used.
        if (v.wideDecimals->empty()) return Compare(v.decimals[a], v.decimals[b]);
        const auto wa = v.wideDecimals->find(a), wb = v.wideDecimals->find(b);
        const bool ra = wa != v.wideDecimals->end(), rb = wb != v.wideDecimals->end();
        if (!ra && !rb) return Compare(v.decimals[a], v.decimals[b]);
        return Sign(ra ? wa->second : v.decimals[a].ToDouble(), rb ? wb->second : v.decimals[b].ToDouble());
    }
    case RowStore::Kind::Text: {
        const auto na = v.Length(a);
        const auto nb = v.Length(b);
        if (v.wide) return filter::CompareTextNoCase(v.text + v.offsets[a], na, v.text + v.offsets[b], nb);
        return filter::CompareTextNoCase(v.narrowText + v.offsets[a], na, v.narrowText + v.offsets[b], nb);
    }
    case RowStore::Kind::Binary: {
        const auto na = v.Length(a);
        const auto nb = v.Length(b);
        // memcmp runs only on the common prefix and is skipped when either length is 0. A tie
        // falls to length, so "AB" against "ABC" gives memcmp 0, then Sign(2,3) = -1.
        const int c =
            na == 0 || nb == 0 ? 0 : std::memcmp(v.bytes + v.offsets[a], v.bytes + v.offsets[b], std::min(na, nb));
        return c != 0 ? (c < 0 ? -1 : 1) : Sign(na, nb);
    }
    }
    return 0;
}

}  // namespace

// Returns the first column whose name matches case-insensitively, or -1; with duplicate names the
// earlier column wins.
int ColumnOfName(const RowStore& store, const core::WideString& name) {
    const auto& columns = store.Columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (SameName(columns[i].name, name)) return static_cast<int>(i);
    return -1;
}

CompiledCriteria::CompiledCriteria(const filter::Node& tree, const RowStore& store, const core::WideString& text)
    : root_(Compile(tree, store, text)) {}

CompiledCriteria::Node CompiledCriteria::Compile(const filter::Node& node, const RowStore& store,
                                                 const core::WideString& text) const {
    // And and Or nodes copy their kind and compile each child in order; only Clause nodes resolve
    // a column and parse a literal. Errors are reported through filter::SyntaxError at the
    // clause's offset in `text`.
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
    // A Null literal is accepted on any column, Binary included, before any kind or LIKE check.
    if (value.kind == LK::Null) {
        t.nullValue = true;
        return out;
    }
    const RowStore::Kind kind = store.KindOf(t.column);
    if (t.op == filter::Op::Like && kind != RowStore::Kind::Text)
        filter::SyntaxError("LIKE applies to text fields only", text, clause.offset);
    switch (kind) {
    case RowStore::Kind::Integer:
    case RowStore::Kind::Unsigned:
    case RowStore::Kind::Real:
    case RowStore::Kind::Boolean:
    case RowStore::Kind::Decimal: {
        // For number kinds, a quoted text literal has its spaces trimmed, so ' 5 ' becomes "5".
        // strtod must then consume the whole spelling and give a finite value, so "5x", "" and
        // "inf" are all rejected.
        std::string spelling;
        if (value.kind == LK::Number) {
            spelling = core::WideToUtf8(value.text);
        } else if (value.kind == LK::Text) {
            spelling = core::WideToUtf8(value.text);
            while (!spelling.empty() && spelling.back() == ' ') spelling.pop_back();
            while (!spelling.empty() && spelling.front() == ' ') spelling.erase(0, 1);
        } else {
            filter::SyntaxError("a date compared with a number field", text, clause.offset);
        }
        char* end = nullptr;
        t.real = std::strtod(spelling.c_str(), &end);
        if (spelling.empty() || end != spelling.c_str() + spelling.size() || !std::isfinite(t.real))
            filter::SyntaxError("not a number for a number field", text, clause.offset);
        // The value counts as integral only if it is whole and below 9.2e18 in magnitude, which
        // keeps the int64 cast in range. Thus 3.0 sets integer 3, while 3.5 compares as a double.
        t.integral = std::floor(t.real) == t.real && std::fabs(t.real) < 9.2e18;
        if (t.integral) t.integer = static_cast<std::int64_t>(t.real);
        // A Decimal column gets an exact parse with '.' as the separator, falling back to
        // converting the double.
        if (kind == RowStore::Kind::Decimal && !core::Decimal::TryParse(spelling, '.', t.decimal))
            t.decimal = core::Decimal::FromDouble(t.real);
        break;
    }
    case RowStore::Kind::Date:
        // A date literal is used as is, a number is taken as the date's stored real, and text must
        // parse as a date.
        if (value.kind == LK::Date)
            t.real = value.date;
        else if (value.kind == LK::Number)
            t.real = value.number;
        else if (!filter::ParseDateLiteral(value.text, t.real))
            filter::SyntaxError("not a date for a date field", text, clause.offset);
        break;
    case RowStore::Kind::Text:
        if (value.kind == LK::Date) filter::SyntaxError("a date compared with a text field", text, clause.offset);
        t.text = value.text;
        break;
    case RowStore::Kind::Binary:
        filter::SyntaxError("a binary field compares only with Null", text, clause.offset);
    }
    return out;
}

void CompiledCriteria::Bind(const RowStore& store) const {
    // Rebuilds one view per column in column order, because Test::column indexes this vector
    // directly.
    views_.clear();
    for (std::size_t i = 0; i < store.Columns().size(); ++i) views_.push_back(store.View(static_cast<int>(i)));
}

// Short-circuits: an empty And is true and an empty Or is false.
bool CompiledCriteria::Evaluate(const Node& node, RowId row) const {
    switch (node.kind) {
    case filter::Node::Kind::Clause:
        return Check(node.test, row);
    case filter::Node::Kind::And:
        for (const Node& child : node.children)
            if (!Evaluate(child, row)) return false;
        return true;
    case filter::Node::Kind::Or:
        for (const Node& child : node.children)
            if (Evaluate(child, row)) return true;
        return false;
    }
    return false;
}

namespace {

//! Keeps, in order, the rows for which `keep` holds.
template <class Predicate>
void Compact(std::vector<RowId>& rows, Predicate keep) {
    // Compacts in place and keeps order; the write index never passes the read index, so no row is
    // overwritten before it is read.
    std::size_t out = 0;
    for (const RowId r : rows)
        if (keep(r)) rows[out++] = r;
    rows.resize(out);
}

}  // namespace

void CompiledCriteria::Keep(const Node& node, std::vector<RowId>& rows) const {
    switch (node.kind) {
    case filter::Node::Kind::Clause:
        KeepClause(node.test, rows);
        return;
    case filter::Node::Kind::And:
        for (const Node& child : node.children) {
            // Each And child thins what the previous one left, and the loop stops once nothing
            // remains. An Or cannot be split this way, so each row is judged by the whole subtree.
            if (rows.empty()) return;
            Keep(child, rows);
        }
        return;
    case filter::Node::Kind::Or:
        Compact(rows, [&](RowId r) { return Evaluate(node, r); });
        return;
    }
}

// The comparison rules of one condition, as a predicate over rows that
// `use` receives; the column's kind and the value's form are decided here,
// once, so a loop inside `use` runs one kind's code only.
template <class Use>
decltype(auto) CompiledCriteria::WithPredicate(const Test& t, Use&& use) const {
    const RowStore::ColumnView& v = views_[static_cast<std::size_t>(t.column)];
    const filter::Op op = t.op;
    if (t.nullValue) {
        // "= Null" keeps the Null rows; any other operator with Null keeps the non-Null rows.
        const bool wantNull = op == filter::Op::Equal;
        return use([&](RowId r) { return v.IsNull(r) == wantNull; });
    }
    switch (v.kind) {
    case RowStore::Kind::Integer:
        // An integral literal compares exactly in int64; otherwise the column value becomes a
        // double, so 2 against 2.5 compares 2.0 < 2.5.
        if (t.integral) return use([&](RowId r) { return !v.IsNull(r) && Holds(op, Sign(v.integers[r], t.integer)); });
        return use(
            [&](RowId r) { return !v.IsNull(r) && Holds(op, Sign(static_cast<double>(v.integers[r]), t.real)); });
    case RowStore::Kind::Unsigned:
        // A negative literal such as -1 takes the double path, so every unsigned value compares
        // greater than it.
        if (t.integral && t.integer >= 0)
            return use([&](RowId r) {
                return !v.IsNull(r) && Holds(op, Sign(v.unsignedValues[r], static_cast<std::uint64_t>(t.integer)));
            });
        return use(
            [&](RowId r) { return !v.IsNull(r) && Holds(op, Sign(static_cast<double>(v.unsignedValues[r]), t.real)); });
    case RowStore::Kind::Real:
    case RowStore::Kind::Boolean:
    case RowStore::Kind::Date:
        return use([&](RowId r) { return !v.IsNull(r) && Holds(op, Sign(v.reals[r], t.real)); });
    case RowStore::Kind::Decimal:
        return use([&](RowId r) {
            if (v.IsNull(r)) return false;
            // The wideDecimals lookup runs only when the map is non-empty; rows found there
            // compare as doubles against t.real.
            if (!v.wideDecimals->empty())
                if (const auto it = v.wideDecimals->find(r); it != v.wideDecimals->end())
                    return Holds(op, Sign(it->second, t.real));
            return Holds(op, Compare(v.decimals[r], t.decimal));
        });
    case RowStore::Kind::Text:
        if (v.wide)
            return use([&](RowId r) {
                if (v.IsNull(r)) return false;
                const char16_t* s = v.text + v.offsets[r];
                const auto n = v.Length(r);
                // A Null row never matches a non-Null test, whatever the operator.
                if (op == filter::Op::Like) return filter::LikeMatches(t.text, s, n);
                return Holds(op, filter::CompareTextNoCase(s, n, t.text.data(), t.text.size()));
            });
        return use([&](RowId r) {
            if (v.IsNull(r)) return false;
            const unsigned char* s = v.narrowText + v.offsets[r];
            const auto n = v.Length(r);
            if (op == filter::Op::Like) return filter::LikeMatches(t.text, s, n);
            return Holds(op, filter::CompareTextNoCase(s, n, t.text.data(), t.text.size()));
        });
    case RowStore::Kind::Binary:
        break;  // compares only with Null, handled above
    }
    // Reached only for Binary with a non-Null literal, which Compile already reports; every row
    // then fails.
    return use([](RowId) { return false; });
}

bool CompiledCriteria::Check(const Test& t, RowId row) const {
    // Rebuilds the predicate, including the kind switch, on each call, so bulk work should go
    // through KeepClause or Select instead.
    return WithPredicate(t, [row](auto matches) { return matches(row); });
}

void CompiledCriteria::KeepClause(const Test& t, std::vector<RowId>& rows) const {
    WithPredicate(t, [&rows](auto matches) { Compact(rows, matches); });
}

std::vector<RowId> CompiledCriteria::Select(const Node& node, RowId count) const {
    std::vector<RowId> rows;
    // Visits rows 0 to count-1 in ascending order, so the result is sorted by row id.
    auto scan = [&](auto matches) {
        for (RowId r = 0; r < count; ++r)
            if (matches(r)) rows.push_back(r);
    };
    switch (node.kind) {
    case filter::Node::Kind::Clause:
        WithPredicate(node.test, scan);
        break;
    case filter::Node::Kind::And:
        // The first condition picks the rows, the others thin them out.
        if (node.children.empty()) {
            scan([](RowId) { return true; });
            break;
        }
        // Recursion lets a clause as the first child use its specialized scan; an empty And keeps
        // every row.
        rows = Select(node.children.front(), count);
        for (std::size_t i = 1; i < node.children.size() && !rows.empty(); ++i) Keep(node.children[i], rows);
        break;
    case filter::Node::Kind::Or:
        scan([&](RowId r) { return Evaluate(node, r); });
        break;
    }
    return rows;
}

std::int64_t CompiledCriteria::Search(const std::vector<RowId>* order, std::int64_t size, std::int64_t from,
                                      int step) const {
    auto walk = [&](auto matches) {
        // Moves from `from` by `step` across view positions, mapping each through `order` when one
        // is given. It returns the first matching position, or the index where it left the range
        // (-1 or size) when nothing matches.
        std::int64_t i = from;
        if (order) {
            for (; i >= 0 && i < size; i += step)
                if (matches((*order)[static_cast<std::size_t>(i)])) break;
        } else {
            for (; i >= 0 && i < size; i += step)
                if (matches(static_cast<RowId>(i))) break;
        }
        return i;
    };
    // Only a single-clause root gets a specialized predicate; any other tree goes row by row
    // through Matches.
    if (root_.kind == filter::Node::Kind::Clause) return WithPredicate(root_.test, walk);
    return walk([this](RowId r) { return Matches(r); });
}

std::function<int(RowId)> CompiledCriteria::Rank(const Test& t, bool last) const {
    // The returned functions hold references to this view and to `t` inside root_, so they are
    // valid only while this object and its views_ stay unchanged.
    const RowStore::ColumnView& v = views_[static_cast<std::size_t>(t.column)];
    // Null sorts first: before every value, and the only match of "= Null".
    if (t.nullValue) {
        // Only Equal and LIKE give a contiguous block in a sorted view; any other operator returns
        // an empty function, which makes SortedRange give up.
        if (t.op != filter::Op::Equal) return {};
        return [&v](RowId r) { return v.IsNull(r) ? 0 : 1; };
    }
    const bool like = t.op == filter::Op::Like;
    if (t.op != filter::Op::Equal && !like) return {};
    switch (v.kind) {
    case RowStore::Kind::Integer:
        if (t.integral) return [&v, &t](RowId r) { return v.IsNull(r) ? -1 : Sign(v.integers[r], t.integer); };
        return [&v, &t](RowId r) { return v.IsNull(r) ? -1 : Sign(static_cast<double>(v.integers[r]), t.real); };
    case RowStore::Kind::Unsigned:
        if (t.integral && t.integer >= 0)
            return [&v, &t](RowId r) {
                return v.IsNull(r) ? -1 : Sign(v.unsignedValues[r], static_cast<std::uint64_t>(t.integer));
            };
        return [&v, &t](RowId r) { return v.IsNull(r) ? -1 : Sign(static_cast<double>(v.unsignedValues[r]), t.real); };
    case RowStore::Kind::Real:
    case RowStore::Kind::Boolean:
    case RowStore::Kind::Date:
        return [&v, &t](RowId r) { return v.IsNull(r) ? -1 : Sign(v.reals[r], t.real); };
    case RowStore::Kind::Decimal:
        // Values beyond a decimal's digits compare as doubles: no single order to bisect.
        if (!v.wideDecimals->empty()) return {};
        return [&v, &t](RowId r) { return v.IsNull(r) ? -1 : Compare(v.decimals[r], t.decimal); };
    case RowStore::Kind::Text: {
        // LIKE 'x*' matches the rows that start with x, which sort
        // together; without wildcards it is "=". A leading wildcard walks.
        auto wild = [](char16_t c) { return c == u'*' || c == u'%'; };
        const core::WideString& p = t.text;
        std::size_t n = p.size();
        bool prefix = false;
        if (like) {
            if (n > 0 && wild(p[0])) return {};
            prefix = n > 0 && wild(p[n - 1]);
            if (prefix) {
                if (!last) return {};  // rows sharing a prefix are not sorted on the next key
                --n;
            }
        }
        // For a prefix, the row text is cut to the pattern's length: with pattern "ab*" (n = 2),
        // "abc" compares "ab" to "ab" and ranks 0, while "b" ranks after.
        return [&v, &p, n, prefix](RowId r) {
            if (v.IsNull(r)) return -1;
            const std::size_t length = prefix ? std::min(v.Length(r), n) : v.Length(r);
            return v.wide ? filter::CompareTextNoCase(v.text + v.offsets[r], length, p.data(), n)
                          : filter::CompareTextNoCase(v.narrowText + v.offsets[r], length, p.data(), n);
        };
    }
    case RowStore::Kind::Binary:
        break;  // compares only with Null, handled above
    }
    return {};
}

std::optional<std::pair<std::int64_t, std::int64_t>> CompiledCriteria::SortedRange(
    const std::vector<RowId>& order, const std::vector<SortColumn>& keys) const {
    // Only a single clause, or an And made only of clauses, can map onto sort keys; an Or root
    // leaves `tests` empty.
    std::vector<const Test*> tests;
    if (root_.kind == filter::Node::Kind::Clause) {
        tests.push_back(&root_.test);
    } else if (root_.kind == filter::Node::Kind::And) {
        for (const Node& child : root_.children) {
            if (child.kind != filter::Node::Kind::Clause) return std::nullopt;
            tests.push_back(&child.test);
        }
    }
    if (tests.empty() || tests.size() > keys.size()) return std::nullopt;
    // `rank` places a row against the criteria in the view's order:
    // negative before the matches, 0 a match, positive after; so along
    // `order` it never falls. The conditions compare in the keys' order.
    std::vector<std::function<int(RowId)>> ranks;
    for (std::size_t i = 0; i < tests.size(); ++i) {
        // The i-th test must be on the i-th sort key's column, so the criteria cover a leading run
        // of the keys.
        if (tests[i]->column != keys[i].column) return std::nullopt;
        ranks.push_back(Rank(*tests[i], i + 1 == tests.size()));
        if (!ranks.back()) return std::nullopt;
    }
    auto rank = [&](RowId r) {
        for (std::size_t i = 0; i < ranks.size(); ++i)
            if (const int c = ranks[i](r); c != 0) return keys[i].descending ? -c : c;
        return 0;
    };
    // Both searches bisect: `first` is the first position ranked 0 or more, and `last` is the
    // first ranked above 0. Ranks -1,-1,0,0,1 give the range (2,4).
    const auto first = std::partition_point(order.begin(), order.end(), [&](RowId r) { return rank(r) < 0; });
    const auto last = std::partition_point(first, order.end(), [&](RowId r) { return rank(r) <= 0; });
    return std::pair<std::int64_t, std::int64_t>(first - order.begin(), last - order.begin());
}

CompiledSort::CompiledSort(const std::vector<sort::Key>& keys, const RowStore& store) {
    for (const auto& k : keys) {
        const int column = ColumnOfName(store, k.field);
        // An unknown field raises ItemNotFound rather than a syntax error.
        if (column < 0) RaiseAdoError(AdoError::ItemNotFound, "ADODB.Recordset");
        keys_.push_back({store.View(column), k.descending});
    }
}

bool CompiledSort::Less(RowId a, RowId b) const {
    for (const Key& k : keys_) {
        // Null ranks below every value, so it comes first ascending and last descending. For
        // example, a Null `a` against a value gives c = -1, and Less returns false when the key is
        // descending.
        const bool na = k.view.IsNull(a), nb = k.view.IsNull(b);
        int c = 0;
        if (na || nb)
            c = na == nb ? 0 : (na ? -1 : 1);
        else
            c = CompareRows(k.view, a, b);
        if (c != 0) return k.descending ? c > 0 : c < 0;
    }
    // Ties on every key fall back to row id, which makes the order strict and total, so equal rows
    // keep their store order.
    return a < b;
}

}  // namespace ado
