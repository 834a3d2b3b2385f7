// The text of a Recordset's Filter and Find criteria, parsed.
//
// Grammar (ADO's criteria syntax):
//   criteria := group { (AND | OR) group }      AND binds tighter than OR
//   group    := '(' criteria ')' | clause
//   clause   := field op value
//   field    := name | '[' name ']'              "]]" stands for "]" inside brackets
//   op       := = | <> | < | > | <= | >= | LIKE
//   value    := 'text' | #date# | number | $number | NULL
//                                                "''" stands for "'" inside quotes
// Keywords are matched without regard to case.
//
// Rejected as ADO rejects them: a parenthesised group holding OR joined to
// anything by AND ("(a = 1 OR a = 2) AND b = 3"; write it as an OR of AND
// groups), NULL with anything but = and <>, LIKE on anything but text, and
// a LIKE wildcard (* or %) other than at the start or end of the pattern.
// Every rejection raises EOleException adErrInvalidArgument whose message
// names the offending text and its position. Accepted beyond ADO's
// documented forms, with the obvious meaning: a wildcard at the start of a
// pattern only ("*ab", ADO documents "ab*" and "*ab*").
// NOTE: Find's documentation also lets '#' delimit text ("state = #WA#");
// here #...# is always a date, and text that is none is refused.
// ADO's documentation gives AND and OR no precedence over each other; here
// AND binds tighter, so "a OR b AND c" is "a OR (b AND c)".
//
// Pure functions: no ODBC, no store; the cursor engine binds the parsed
// names to columns and the values to the columns' types.
#pragma once

#include "platform/core/DateTime.h"
#include "platform/core/Strings.h"

#include <cstddef>
#include <vector>

namespace ado::filter {

enum class Op { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Like };

struct Literal {
    enum class Kind { Null, Text, Number, Date };
    Kind kind = Kind::Null;
    core::WideString text;  //!< Text: the value; Number: its spelling
    double number = 0;
    core::TDateTime date = 0;
};

struct Clause {
    core::WideString field;
    Op op = Op::Equal;
    Literal value;
    std::size_t offset = 0;  //!< where the clause starts in the text
};

struct Node {
    enum class Kind { Clause, And, Or };
    Kind kind = Kind::Clause;
    Clause clause;  //!< Kind::Clause
    std::vector<Node> children;  //!< And, Or: two or more
    std::size_t offset = 0;
};

//! Parses criteria text; raises EOleException (adErrInvalidArgument) with
//! the position and the offending text when it is malformed or empty.
Node ParseCriteria(const core::WideString& text);

//! A date as written between # signs: yyyy-mm-dd or m/d/yyyy, optionally
//! followed by hh:nn[:ss] [AM|PM]. A year of one or two digits lies in
//! 1930..2029.
bool ParseDateLiteral(const core::WideString& text, core::TDateTime& out);

//! ASCII case-insensitive comparison of two texts: <0, 0, >0. Either side
//! may be UTF-16 or 8-bit code units holding Latin-1 (the store's narrow form).
template <class A, class B>
int CompareTextNoCase(const A* a, std::size_t an, const B* b, std::size_t bn) {
    auto fold = [](char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; };
    const std::size_t n = an < bn ? an : bn;
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t x = fold(static_cast<char32_t>(a[i])), y = fold(static_cast<char32_t>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return an == bn ? 0 : (an < bn ? -1 : 1);
}

//! "(LIKE pattern)" matching of ADO: '*' and '%' match any run of
//! characters at the start and end; letters compare without case (ASCII).
template <class C>
bool LikeMatches(const core::WideString& pattern, const C* value, std::size_t length) {
    auto wild = [](char16_t c) { return c == u'*' || c == u'%'; };
    std::size_t begin = 0, end = pattern.size();
    const bool leading = end > 0 && wild(pattern[0]);
    if (leading) begin = 1;
    const bool trailing = end > begin && wild(pattern[end - 1]);
    if (trailing) --end;
    const std::size_t n = end - begin;
    const char16_t* p = pattern.data() + begin;
    if (n > length) return false;
    auto equalAt = [&](std::size_t at) { return CompareTextNoCase(p, n, value + at, n) == 0; };
    if (leading && trailing) {
        for (std::size_t at = 0; at + n <= length; ++at)
            if (equalAt(at)) return true;
        return false;
    }
    if (leading) return equalAt(length - n);
    if (trailing) return equalAt(0);
    return n == length && equalAt(0);
}

//! Raises adErrInvalidArgument for `text` with a message pointing at `offset`.
[[noreturn]] void SyntaxError(const char* what, const core::WideString& text, std::size_t offset);

//! Reads a name in brackets starting at text[pos] == '[' ("]]" stands for
//! one "]") into `name` and moves `pos` past the closing bracket. False when
//! the text ends before it (pos and name are then unspecified).
bool ReadBracketedName(const core::WideString& text, std::size_t& pos, core::WideString& name);

}  // namespace ado::filter
