/*
 * Runs a parsed SHAPE command into client cursors. Shaper::Build runs the parent source, or builds
 * a nested shape first. For each APPEND clause in order, it builds the child recursively, indexes
 * the child rows by the text key KeyOf makes from the RELATE columns, and adds a chapter column to
 * the parent. Opening a chapter clones the child cursor and makes the clone follow its owner by
 * looking up the owner row's key in that index. The child cursor, index and column positions are
 * shared by every chapter view opened later.
 */
#include "platform/ado/engine/ShapeProvider.h"

#include "platform/ado/engine/ClientCursor.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/engine/ShapeParser.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ado {

namespace {

constexpr const char* kSource = "MSDataShape";

//! The child rows of one relation, by the text key of their relation values.
using RelationIndex = std::unordered_map<std::string, std::shared_ptr<const std::vector<RowId>>>;

//! One value as part of a relation key: numbers by value whatever their
//! kind (an integer parent column relates to a decimal child column), text
//! by its characters; nullopt for Null, which relates nothing.
std::optional<std::string> KeyPart(const core::Variant& v) {
    // Empty counts like Null, so a row with either in a RELATE column is left out of the index and
    // relates nothing.
    if (v.IsNull() || v.IsEmpty()) return std::nullopt;
    std::string part;
    // Booleans take the integer form, with true as -1, so they relate to integer columns holding
    // -1 or 0.
    if (v.VType() == core::varBoolean) {
        part = v.AsBoolean() ? "i-1" : "i0";
    } else if (core::VarIsNumeric(v) && !core::VarIsFloat(v)) {
        part = "i" + std::to_string(v.AsInt64());
    } else if (core::VarIsNumeric(v) || v.VType() == core::varDate) {
        const double d = v.AsDouble();
        // A whole double below 9.0e15 in size is exactly an integer, so it takes the integer form:
        // 42.0 and the integer 42 both give "i42". Other values keep 17 significant digits, enough
        // to tell any two doubles apart.
        if (std::floor(d) == d && std::fabs(d) < 9.0e15) {
            part = "i" + std::to_string(static_cast<std::int64_t>(d));
        } else {
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "r%.17g", d);
            part = buffer;
        }
    } else {
        part = "s" + core::WideToUtf8(core::VarToWideStr(v));
    }
    // The length prefix keeps joined parts apart: the texts "ab","c" give "3:sab2:sc", while
    // "a","bc" give "2:sa3:sbc".
    return std::to_string(part.size()) + ":" + part;
}

// Joins the parts of the listed columns in their order; one Null part makes the whole key nullopt.
std::optional<std::string> KeyOf(const RowStore& store, RowId row, const std::vector<int>& columns) {
    std::string key;
    for (int column : columns) {
        const auto part = KeyPart(store.Value(row, column));
        if (!part) return std::nullopt;
        key += *part;
    }
    return key;
}

// Compares names with SameText on their UTF-8 form and takes the first match; a name that no
// column has raises DB_E_ERRORSINCOMMAND.
int ColumnIndex(const ClientCursor& cursor, const core::WideString& name) {
    const auto& columns = cursor.Store()->Columns();
    const std::string wanted = core::WideToUtf8(name);
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (core::SameText(core::WideToUtf8(columns[i].name), wanted)) return static_cast<int>(i);
    throw core::EOleException("Column '" + wanted + "' named in RELATE is not in the rows it relates.",
                              DB_E_ERRORSINCOMMAND, kSource);
}

class Shaper {
public:
    Shaper(std::shared_ptr<Connection> connection, int lockType, int commandTimeout)
        : connection_(std::move(connection)), lockType_(lockType), commandTimeout_(commandTimeout) {}

    //! The rows of `command` with their chapters, on a view of their own.
    std::shared_ptr<ClientCursor> Build(const shape::Command& command) {
        // A nested shape is built whole, its own chapters included, before this level's relations
        // add theirs; the relation's position i becomes its number in ChapterName.
        std::shared_ptr<ClientCursor> cursor = command.nested ? Build(*command.nested) : Run(command.statement);
        for (std::size_t i = 0; i < command.relations.size(); ++i) Append(*cursor, command.relations[i], i);
        return cursor;
    }

private:
    std::shared_ptr<ClientCursor> Run(const core::WideString& statement) {
        auto run = std::make_shared<ado::Command>();
        run->SetActiveConnection(connection_);
        run->SetCommandText(statement);
        run->SetCommandTimeout(commandTimeout_);
        auto rows = std::make_shared<Recordset>();
        rows->SetCursorLocation(adUseClient);
        // Opened as a client-side static cursor so the result can be a ClientCursor; a result
        // whose cursor is not one raises below.
        rows->Open(core::Variant(std::static_pointer_cast<core::IInterface>(run)), core::EmptyParam(), adOpenStatic,
                   lockType_, adCmdText);
        auto client = std::dynamic_pointer_cast<ClientCursor>(rows->Cursor());
        if (!client)
            throw core::EOleException(
                "A statement of the SHAPE command returned no rows: " + core::WideToUtf8(statement),
                DB_E_ERRORSINCOMMAND, kSource);
        // A view of its own, free of the statement the fetch left behind.
        return client->Clone(lockType_);
    }

    void Append(ClientCursor& parent, const shape::Relation& relation, std::size_t number) {
        // The child is built and its RELATE columns resolved before any index work, so an unknown
        // column raises before rows are grouped.
        std::shared_ptr<ClientCursor> child = Build(*relation.child);
        std::vector<int> parentColumns, childColumns;
        for (const auto& [parentName, childName] : relation.columns) {
            parentColumns.push_back(ColumnIndex(parent, parentName));
            childColumns.push_back(ColumnIndex(*child, childName));
        }
        auto index = std::make_shared<RelationIndex>();
        {
            std::unordered_map<std::string, std::vector<RowId>> rows;
            const RowStore& store = *child->Store();
            // Rows are grouped in store order, so each key's list keeps the child's row order; the
            // lists then move into shared const vectors that every chapter view reads.
            for (RowId r = 0; r < store.RowCount(); ++r)
                if (auto key = KeyOf(store, r, childColumns)) rows[*key].push_back(r);
            for (auto& [key, list] : rows)
                index->emplace(key, std::make_shared<const std::vector<RowId>>(std::move(list)));
        }

        ClientCursor::Chapter chapter;
        chapter.info.name = shape::ChapterName(relation, number);
        chapter.info.type = adChapter;
        chapter.info.definedSize = 4;
        chapter.info.attributes = adFldIsChapter;
        // Copies of the members, so the closure, which is kept by the parent after this Shaper (a
        // local of ExecuteShape) is gone, holds no pointer to it.
        const auto connection = connection_;
        const int lockType = lockType_;
        // Empty when the child source is a nested shape.
        const core::WideString source = relation.child->statement;
        chapter.open = [child, index, parentColumns, connection, lockType,
                        source](const std::shared_ptr<ClientCursor>& owner) {
            // Each opening gets a fresh view of the same child rows, narrowed by the owner's
            // current row through the index; a parent row with a Null key part or no matching key
            // gets the shared empty list.
            auto view = child->Clone(lockType);
            view->FollowParent(owner, [index, parentColumns](const ClientCursor& p, RowId row) {
                static const auto none = std::make_shared<const std::vector<RowId>>();
                const auto key = KeyOf(*p.Store(), row, parentColumns);
                if (!key) return none;
                const auto found = index->find(*key);
                return found == index->end() ? none : found->second;
            });
            auto recordset = std::make_shared<Recordset>();
            recordset->AttachShaped(std::move(view), connection, source, {});
            return recordset;
        };
        parent.AddChapter(std::move(chapter));
    }

    std::shared_ptr<Connection> connection_;
    int lockType_;
    int commandTimeout_;
};

}  // namespace

void ExecuteShape(const std::shared_ptr<Connection>& connection, const core::WideString& text, Recordset& target,
                  std::weak_ptr<Command> command, int commandTimeout) {
    // Parsing comes first, so malformed text raises before any statement runs.
    const shape::Command parsed = shape::ParseShape(text);
    // An unspecified lock type means read-only; the chosen one applies to the parent and to every
    // child view.
    const int lockType = target.LockType() == adLockUnspecified ? adLockReadOnly : target.LockType();
    Shaper shaper(connection, lockType, commandTimeout);
    target.AttachShaped(shaper.Build(parsed), connection, text, std::move(command));
}

}  // namespace ado
