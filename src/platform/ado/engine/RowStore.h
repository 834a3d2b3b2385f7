// The client cursor's rows: a columnar store filled from an ODBC result.
//
// Each column keeps its values in one typed array (64-bit integers,
// doubles, OLE dates, decimals) or, for text and binary, in one arena with
// an offset per row; a bitmap per column marks Nulls. Nothing becomes a
// Variant until a caller reads a value (Value), and sort, filter and find
// compare the typed values directly (Compare*).
//
// Rows are fetched through bound row arrays (SQL_ATTR_ROW_ARRAY_SIZE,
// column-wise binding). Long text and binary (and any column whose size the
// driver does not bound) stay unbound and are read whole with SQLGetData,
// one row per fetch, unless the driver can read unbound columns inside a
// block (SQL_GD_BLOCK).
//
// Row ids are the row's index in the store; they never change while the
// store lives, so they serve as bookmarks and are shared by every view
// (clone) over the store. The arrays hold the rows' current values, so
// sort, filter and find see changes at once; a changed row keeps the values
// it was read with beside them (OriginalValue) until its change is written,
// and its RecordStatusEnum in Status(). New rows are appended.
#pragma once

#include "platform/ado/engine/ColumnArray.h"
#include "platform/ado/Cursor.h"
#include "platform/core/Assert.h"
#include "platform/core/Decimal.h"
#include "platform/core/Variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ado {

namespace odbc {
class Statement;
}

using RowId = std::uint32_t;

class RowStore {
public:
    //! How a column's values are kept.
    enum class Kind { Integer, Unsigned, Real, Boolean, Decimal, Date, Text, Binary };

    explicit RowStore(std::vector<ColumnInfo> columns);
    //! How values of an ADO type are kept.
    static Kind KindOfType(int type);

    //! Reads the rows of the statement's current result (at most
    //! `maxRecords`, 0: all) and leaves the statement on that result,
    //! unbound, for the rest of a batch.
    void Fetch(odbc::Statement& statement, std::int64_t maxRecords);
    //! The same, telling `progress` the count of rows read so far every
    //! few thousand rows (FetchProgress).
    void Fetch(odbc::Statement& statement, std::int64_t maxRecords, const std::function<void(std::size_t)>& progress);

    //! Moves every row of `more` (a store of the same columns, filled by
    //! Fetch from the rest of the same result, nothing changed in it) to
    //! the end of this one. Rows already here keep their ids; `more` is
    //! left empty. A background fetch (BackgroundFetch.h) fills `more` on
    //! its worker and the owning thread appends it here.
    void Append(RowStore& more);

    const std::vector<ColumnInfo>& Columns() const { return columns_; }
    std::size_t RowCount() const { return rows_; }
    Kind KindOf(int column) const { return data_[static_cast<std::size_t>(column)].kind; }

    bool IsNull(RowId row, int column) const;
    //! The value as ADO gives it for the column's type.
    core::Variant Value(RowId row, int column) const;

    // Typed access for comparisons; only for the matching kind and a non-Null value.
    std::int64_t Integer(RowId row, int column) const;
    std::uint64_t Unsigned(RowId row, int column) const;
    //! Real, Date and Boolean columns (a Boolean is 0 or 1).
    double Real(RowId row, int column) const;
    //! Decimal columns; `isReal` tells the value did not fit a decimal and lives in RealOfDecimal.
    const core::Decimal& DecimalValue(RowId row, int column, bool& isReal, double& real) const;
    //! Text columns: the characters of a row, in one of the two forms.
    struct TextRef {
        const char16_t* wide = nullptr;  //!< UTF-16, or
        const unsigned char* narrow = nullptr;  //!< Latin-1 code units
        std::size_t length = 0;
    };
    TextRef Text(RowId row, int column) const;
    //! Binary columns: the bytes and their count.
    const unsigned char* Bytes(RowId row, int column, std::size_t& length) const;

    //! Raw access to one column's arrays for tight loops (sort, filter,
    //! find). Valid until the store changes (Fetch, Refresh).
    struct ColumnView {
        Kind kind = Kind::Text;
        const std::int64_t* integers = nullptr;
        const std::uint64_t* unsignedValues = nullptr;
        const double* reals = nullptr;
        const core::Decimal* decimals = nullptr;
        const std::unordered_map<RowId, double>* wideDecimals = nullptr;
        const char16_t* text = nullptr;  //!< wide arena, or
        const unsigned char* narrowText = nullptr;  //!< narrow arena (wide == false)
        bool wide = false;
        const unsigned char* bytes = nullptr;
        const std::uint64_t* offsets = nullptr;
        //! The end of each row's value once a value was replaced (it then
        //! lives at the arena's end); nullptr: a row ends where the next starts.
        const std::uint64_t* ends = nullptr;
        const std::uint64_t* nulls = nullptr;
        std::size_t nullWords = 0;

        bool IsNull(RowId row) const { return row / 64 < nullWords && (nulls[row / 64] >> (row % 64) & 1u) != 0; }
        //! Text and Binary: where a row's value starts and how long it is.
        std::uint64_t Start(RowId row) const { return offsets[row]; }
        std::size_t Length(RowId row) const {
            return static_cast<std::size_t>((ends != nullptr ? ends[row] : offsets[row + 1]) - offsets[row]);
        }
    };
    ColumnView View(int column) const;

    //! RecordStatusEnum of a row.
    int Status(RowId row) const {
        TARVO_ASSERT(row < status_.size(), "a row of the store");
        int status = status_[row] | (gone_.count(row) != 0 ? adRecDBDeleted : 0);
        if (!flags_.empty())
            if (const auto it = flags_.find(row); it != flags_.end()) status |= it->second;
        return status;
    }
    //! Marks a row deleted locally (batch mode): it keeps its values, which
    //! a batch update later needs to find it in the data source.
    //! A new row never written is only dropped; any other deletion is pending.
    void MarkDeleted(RowId row) {
        TARVO_ASSERT(row < status_.size(), "a row of the store");
        if (status_[row] == adRecDeleted) return;
        if ((status_[row] & adRecNew) != 0)
            pending_.erase(row);
        else
            pending_.insert(row);
        status_[row] = adRecDeleted;
        ++deletions_;
    }
    bool IsDeleted(RowId row) const {
        TARVO_ASSERT(row < status_.size(), "a row of the store");
        return (status_[row] & adRecDeleted) != 0;
    }
    //! How many rows were marked deleted; views compare it with what they
    //! last left out.
    std::uint64_t Deletions() const { return deletions_; }
    //! Grows whenever a value already in the store changes (SetValue,
    //! Refresh, RejectChanges): a view sorted at one count knows its order
    //! still holds while the count is the same.
    std::uint64_t ValueChanges() const { return valueChanges_; }

    // --- rows changed here ------------------------------------------------
    // A row's values in the arrays are its current ones; the first change
    // of a column keeps the value it had (its original) beside them, until
    // the change is written (AcceptChanges) or undone (RejectChanges).
    // Values handed in must already have the column's kind (Coerce).

    //! `value` as column `column` keeps it (its kind), or Null. Raises
    //! adErrDataConversion naming the column for a value of another type,
    //! out of the type's range, too long for the column, or Null where the
    //! column takes none.
    core::Variant Coerce(int column, const core::Variant& value) const;
    //! Whether the catalog was asked which columns take no Null
    //! (Recordset::ConfirmNullability), once for the store and its clones.
    bool NullabilityConfirmed() const { return nullabilityConfirmed_; }
    //! Records the catalog's answer: the columns in `notNull` take no Null.
    void ConfirmNullability(const std::vector<int>& notNull);
    //! A new row holding `values` (one per column), Status adRecNew.
    RowId AppendRow(const std::vector<core::Variant>& values);
    //! Replaces one value in place (sort, filter and find see it at once).
    void SetValue(RowId row, int column, const core::Variant& value);
    //! Before a column of a row changes: keeps the value it has as its
    //! original (once; a new row has none).
    void KeepOriginal(RowId row, int column);
    //! Whether a new row's column was given a value (Null included) rather
    //! than left to the data source; true for every column of other rows.
    bool Given(RowId row, int column) const {
        const auto it = given_.find(row);
        return it == given_.end() || it->second[static_cast<std::size_t>(column)];
    }
    //! The original values of the columns of `row` changed since it was
    //! last written (unset for the others); nullptr when none changed.
    const std::vector<std::optional<core::Variant>>* Originals(RowId row) const {
        const auto it = originals_.find(row);
        return it == originals_.end() ? nullptr : &it->second;
    }
    //! The value the row had before its pending change (Null for a new row).
    core::Variant OriginalValue(RowId row, int column) const;
    //! The row's change is in the data source: its values are its originals
    //! now and it is unmodified (a deleted row stays deleted, not pending).
    void AcceptChanges(RowId row);
    //! Undoes a pending change: original values back, a deleted row shown
    //! again (views rebuilt after it show it), a new row deleted.
    void RejectChanges(RowId row);
    //! Base status bits (adRecNew, adRecModified, adRecUnmodified); a
    //! deleted row stays deleted.
    void SetStatus(RowId row, int status);
    //! Whether the row has a change not yet in the data source.
    bool IsPending(RowId row) const { return pending_.count(row) != 0; }
    const std::unordered_set<RowId>& PendingRows() const { return pending_; }
    //! Extra RecordStatusEnum bits reported with the row (adRecConcurrencyViolation ...); 0 clears.
    void SetFlags(RowId row, int flags) {
        if (flags == 0)
            flags_.erase(row);
        else
            flags_[row] = flags;
    }

    //! Resync: every row takes the values of the row of `fresh` with the
    //! same key (`keys`: column indices, the same in both stores); a row
    //! whose key `fresh` lacks keeps its values and is marked
    //! adRecDBDeleted. Row ids do not change. Returns how many of the rows
    //! refreshed were not found. `affected` (when given) limits the rows
    //! refreshed; without `takeValues` rows are only looked for (and marked).
    std::size_t Refresh(const RowStore& fresh, const std::vector<int>& keys,
                        const std::function<bool(RowId)>& affected = {}, bool takeValues = true);

    //! Bytes held, for the benchmark.
    std::size_t MemoryUsed() const;

private:
    struct Binding;
    struct FetchPlan;
    class BoundRowArray;

    // Fetch's phases: which columns go into the row array and how many rows
    // a block holds; the rows of one fetched block appended; one bound
    // value appended (false: it did not fit its buffer and must be read
    // whole); the arrays' slack given back.
    FetchPlan PlanFetch(odbc::Statement& statement, std::int64_t maxRecords) const;
    void AppendBlock(odbc::Statement& statement, const FetchPlan& plan, std::size_t take);
    bool AppendBound(const Binding& b, const unsigned char* p, std::intptr_t indicator);
    void ShrinkToFit();

    struct ColumnData {
        Kind kind = Kind::Text;
        ColumnArray<std::int64_t> integers;  //!< Integer
        ColumnArray<std::uint64_t> unsignedValues;
        ColumnArray<double> reals;  //!< Real, Date, Boolean
        ColumnArray<core::Decimal> decimals;  //!< Decimal
        //! Decimal values beyond an OLE decimal's 28 digits, as doubles.
        std::unordered_map<RowId, double> wideDecimals;
        //! Text arena: 8-bit (Latin-1 code units) until a character beyond
        //! U+00FF arrives, then UTF-16; half the memory for most text.
        ColumnArray<char> narrow;
        ColumnArray<char16_t> text;
        bool wide = false;
        ColumnArray<unsigned char> bytes;  //!< Binary arena
        ColumnArray<std::uint64_t> offsets;  //!< Text, Binary: start of each row, plus the end
        //! Text, Binary: end of each row, kept once a value was replaced.
        ColumnArray<std::uint64_t> ends;
        ColumnArray<std::uint64_t> nulls;  //!< bit per row
    };

    //! The column's data, for a row and column of the store.
    const ColumnData& Column(RowId row, int column) const;
    void AppendNull(ColumnData& c);
    static void AppendText(ColumnData& c, const char16_t* chars, std::size_t n);
    //! Text bound as UTF-8 (SQL_C_CHAR); false (read it whole) for a value
    //! with a Nul or bytes that are not UTF-8.
    static bool AppendUtf8(ColumnData& c, const char* bytes, std::size_t n);
    //! Adds characters at the end of the text arena (widening it when
    //! needed) and returns where they start.
    static std::uint64_t AppendChars(ColumnData& c, const char16_t* chars, std::size_t n);
    //! Where a Text or Binary row's value ends.
    static std::uint64_t End(const ColumnData& c, RowId row) {
        return c.ends.empty() ? c.offsets[row + 1] : c.ends[row];
    }
    static std::size_t TextSize(const ColumnData& c) { return c.wide ? c.text.size() : c.narrow.size(); }
    void MarkNull(ColumnData& c, std::size_t row);
    //! Appends a Variant as Statement::GetData produced it (unbound columns).
    void AppendVariant(ColumnData& c, const ColumnInfo& info, const core::Variant& v);

    std::vector<ColumnInfo> columns_;
    bool nullabilityConfirmed_ = false;
    std::vector<ColumnData> data_;
    std::vector<std::uint8_t> status_;
    std::unordered_set<RowId> gone_;  //!< rows Resync no longer found
    std::unordered_map<RowId, std::vector<std::optional<core::Variant>>> originals_;
    //! For each new row not yet written: which columns were given a value
    //! (Null included); the others are the data source's to fill.
    std::unordered_map<RowId, std::vector<bool>> given_;
    std::unordered_set<RowId> pending_;  //!< rows changed here, not yet written
    std::unordered_map<RowId, int> flags_;
    std::uint64_t deletions_ = 0;
    std::uint64_t valueChanges_ = 0;
    std::size_t rows_ = 0;
};

}  // namespace ado
