// The text of a data-shaping command, parsed.
//
//   shape    := SHAPE source [[AS] alias] [APPEND child {',' child}]
//   source   := '{' provider statement '}' | '(' shape ')'
//   child    := '(' source [[AS] alias] RELATE pair {',' pair} ')' [[AS] alias]
//   pair     := column TO column
//   column   := name | '[' name ']'  ("]]" inside brackets stands for "]")
// Keywords are matched without regard to ASCII case. A provider statement
// runs to its closing brace; quoted text ('...' or "...", doubled quotes
// inside) may hold braces. Malformed text raises EOleException
// DB_E_ERRORSINCOMMAND naming the offending text and its position. A pure
// function: statements are run and columns bound by the shaping provider.
#pragma once

#include "platform/core/Strings.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace ado::shape {

struct Command;

//! One APPEND clause: the child rows and how they relate to a parent row.
struct Relation {
    std::unique_ptr<Command> child;
    core::WideString childAlias;  //!< the alias inside the parentheses, or ""
    //! (parent column, child column) pairs, in the order written.
    std::vector<std::pair<core::WideString, core::WideString>> columns;
    core::WideString chapterAlias;  //!< the alias after the parentheses, or ""
};

struct Command {
    //! The provider statement of `{...}`; empty when the source is a
    //! nested shape.
    core::WideString statement;
    //! The nested shape of `(SHAPE ...)`; null for a provider statement.
    std::unique_ptr<Command> nested;
    core::WideString alias;
    std::vector<Relation> relations;
};

//! True when the text starts with the word SHAPE (after spaces).
bool IsShapeCommand(const core::WideString& text);

Command ParseShape(const core::WideString& text);

//! The canonical text of a command (names bracketed, keywords upper case);
//! parsing it gives the same command back.
core::WideString ShapeText(const Command& command);

//! The name of relation `index` (0-based) in the parent's columns: its
//! chapter alias, else the child's alias, else "Chapter" and the number.
core::WideString ChapterName(const Relation& relation, std::size_t index);

}  // namespace ado::shape
