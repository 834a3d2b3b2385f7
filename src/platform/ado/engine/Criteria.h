// Filter, Find and Sort text compiled against a row store.
//
// The parsers (FilterParser.h, SortParser.h) turn text into a tree; here
// each name is bound to its column (ASCII letters without case) and each
// value converted once to the column's kind, so evaluating a row compares
// typed values from the store and builds no Variant.
//
// Comparison rules: text compares without regard to ASCII case; a Null
// value satisfies only "= Null" ("<> Null" is its negation) and sorts
// before every other value; numbers compare numerically across integer,
// real and decimal kinds; dates as OLE dates. A binary column can only be
// compared with Null (and sorted, byte by byte).
#pragma once

#include "platform/ado/engine/FilterParser.h"
#include "platform/ado/engine/RowStore.h"
#include "platform/ado/engine/SortParser.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ado {

class CompiledCriteria {
public:
    //! Raises adErrInvalidArgument (pointing into `text`) for a name that is
    //! no column or a value the column's type cannot take.
    CompiledCriteria(const filter::Node& tree, const RowStore& store, const core::WideString& text);

    //! Takes the store's current arrays; call before a run of Matches or Keep.
    void Bind(const RowStore& store) const;
    bool Matches(RowId row) const { return Evaluate(root_, row); }
    //! Removes the rows that do not match, keeping the order of the rest.
    //! A set at a time: each condition of an AND runs as one loop over the
    //! rows the conditions before it kept.
    void Keep(std::vector<RowId>& rows) const { Keep(root_, rows); }
    //! The rows [0, count) that match, in order: Keep over every row
    //! without listing them all first.
    std::vector<RowId> Select(RowId count) const { return Select(root_, count); }
    //! Walks the indexes from `from` in steps of `step` (1 or -1) while they
    //! lie in [0, size) and returns the first whose row matches, or the
    //! index where the walk left the range. `order` maps an index to its
    //! row (none: the index is the row).
    std::int64_t Search(const std::vector<RowId>* order, std::int64_t size, std::int64_t from, int step) const;
    //! A sort key of a view: its column and direction.
    struct SortColumn {
        int column = 0;
        bool descending = false;
    };
    //! For `order` sorted by CompiledSort on `keys`: the indexes [first,
    //! last) of the rows that match, found by bisection, when the matches
    //! lie together in that order; none otherwise, and the caller walks.
    //! They do for one condition on the first key, or an AND of conditions
    //! on the first keys in their order, each "=" except the last, which
    //! may also be "LIKE 'prefix*'".
    std::optional<std::pair<std::int64_t, std::int64_t>> SortedRange(const std::vector<RowId>& order,
                                                                     const std::vector<SortColumn>& keys) const;

private:
    struct Test {
        int column = 0;
        filter::Op op = filter::Op::Equal;
        bool nullValue = false;
        bool integral = false;  //!< the number is an integer that fits int64
        std::int64_t integer = 0;
        double real = 0;
        core::Decimal decimal;
        core::WideString text;
    };
    struct Node {
        filter::Node::Kind kind = filter::Node::Kind::Clause;
        Test test;
        std::vector<Node> children;
    };

    Node Compile(const filter::Node& node, const RowStore& store, const core::WideString& text) const;
    bool Evaluate(const Node& node, RowId row) const;
    bool Check(const Test& test, RowId row) const;
    void Keep(const Node& node, std::vector<RowId>& rows) const;
    std::vector<RowId> Select(const Node& node, RowId count) const;
    void KeepClause(const Test& test, std::vector<RowId>& rows) const;
    template <class Use>
    decltype(auto) WithPredicate(const Test& test, Use&& use) const;
    //! Where a row stands against a condition in CompiledSort's ascending
    //! order of its column; empty when the condition's matches need not lie
    //! together (`last`: the last condition of a bisected AND, which may be
    //! a prefix).
    std::function<int(RowId)> Rank(const Test& test, bool last) const;

    Node root_;
    mutable std::vector<RowStore::ColumnView> views_;
};

//! The column of `name` (ASCII letters without case), or -1.
int ColumnOfName(const RowStore& store, const core::WideString& name);

class CompiledSort {
public:
    //! Raises adErrItemNotFound for a key that names no column.
    CompiledSort(const std::vector<sort::Key>& keys, const RowStore& store);

    //! Strict weak order of two rows; equal keys fall back to row id, so
    //! the order is total and repeatable.
    bool Less(RowId a, RowId b) const;

private:
    struct Key {
        RowStore::ColumnView view;
        bool descending = false;
    };
    std::vector<Key> keys_;
};

}  // namespace ado
