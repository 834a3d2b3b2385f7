// The text of a Recordset's Filter and Find criteria, parsed.
//
// Grammar (ADO's criteria syntax):
//   criteria := group { (AND | OR) group }      AND binds tighter than OR
//   group    := '(' criteria ')' | clause
//   clause   := field op value
//   field    := name | '[' name ']'              "]]" stands for "]" inside brackets
//   op       := = | <> | < | > | <= | >= | LIKE
//   value    := 'text' | #date# | number | NULL   "''" stands for "'" inside quotes
// Keywords are matched without regard to case.
//
// Rejected as ADO rejects them: a parenthesised group holding OR joined to
// anything by AND ("(a = 1 OR a = 2) AND b = 3"; write it as an OR of AND
// groups), NULL with anything but = and <>, LIKE on anything but text, and
// a LIKE wildcard (* or %) other than at the start or end of the pattern.
// Every rejection raises EOleException adErrInvalidArgument whose message
// names the offending text and its position.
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
    Clause clause;               //!< Kind::Clause
    std::vector<Node> children;  //!< And, Or: two or more
    std::size_t offset = 0;
};

//! Parses criteria text; raises EOleException (adErrInvalidArgument) with
//! the position and the offending text when it is malformed or empty.
Node ParseCriteria(const core::WideString& text);

//! "(LIKE pattern)" matching of ADO: '*' and '%' match any run of
//! characters at the start and end; letters compare without case (ASCII).
bool LikeMatches(const core::WideString& pattern, const char16_t* value, std::size_t length);

//! A date as written between # signs: yyyy-mm-dd or m/d/yyyy, optionally
//! followed by hh:nn[:ss] [AM|PM].
bool ParseDateLiteral(const core::WideString& text, core::TDateTime& out);

//! ASCII case-insensitive comparison of two texts: <0, 0, >0.
int CompareTextNoCase(const char16_t* a, std::size_t an, const char16_t* b, std::size_t bn);

//! Raises adErrInvalidArgument for `text` with a message pointing at `offset`.
[[noreturn]] void SyntaxError(const char* what, const core::WideString& text, std::size_t offset);

}  // namespace ado::filter
