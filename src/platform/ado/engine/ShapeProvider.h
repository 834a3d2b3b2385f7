// The data-shaping provider: runs a SHAPE command (ShapeParser.h) on a
// connection opened with Provider=MSDataShape.
//
// The parent statement and every child statement run once, each into a
// client cursor of its own. The parent's cursor gets one chapter column per
// APPEND clause (type adChapter, named by ChapterName); its value is a child
// Recordset over the child's rows that shows only those related to the
// parent's current row (every RELATE pair equal; a Null on either side
// relates nothing) and moves to its first related row whenever the parent
// moves to another row. The child rows are indexed by their relation values
// once, so following the parent costs one look-up per move.
#pragma once

#include "platform/core/Strings.h"

#include <memory>

namespace ado {

class Command;
class Connection;
class Recordset;

//! Runs `text` on `connection` and gives `target` the parent rows. The
//! statements run under `commandTimeout`; `target`'s lock type applies to
//! the parent and children. Raises the parser's DB_E_ERRORSINCOMMAND,
//! DB_E_ERRORSINCOMMAND for a RELATE column a result does not have, and the
//! driver's error for a failing statement.
void ExecuteShape(const std::shared_ptr<Connection>& connection, const core::WideString& text, Recordset& target,
                  std::weak_ptr<Command> command, int commandTimeout);

}  // namespace ado
