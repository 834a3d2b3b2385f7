/*
 * RowStore holds a result set column by column. Each column keeps its values in one typed array
 * picked by KindOfType, plus a bitmap of null rows; text and binary values are packed into one
 * arena per column and found through per-row offsets. Fetch gets a plan from PlanFetch, binds a
 * row array through BoundRowArray for the length of the read, and appends each block with
 * AppendBlock and AppendBound. Values that do not fit their bound buffers are read whole with
 * SQLGetData and stored through AppendVariant. Edits go through Coerce, KeepOriginal, SetValue and
 * SetStatus, whose per-row bookkeeping AcceptChanges and RejectChanges clear again. Append,
 * Refresh and ShrinkToFit rebuild or tighten the arrays, and readers use Value, the typed getters,
 * or View for raw pointers.
 */
#include "platform/ado/engine/RowStore.h"

#include "platform/ado/engine/Decoders.h"
#include "platform/ado/engine/Odbc.h"
#include "platform/ado/engine/Statement.h"
#include "platform/ado/engine/TypeMapping.h"
#include "platform/core/Assert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ado {

namespace {

// Source name carried by the errors this file raises itself, in Coerce's refusals and
// AppendBlock's read failures.
constexpr const char* kSource = "ADODB.Recordset";

//! Widest text (characters) and binary (bytes) value bound in a row array;
//! wider columns are read whole with SQLGetData.
constexpr std::int64_t kBoundTextLimit = 4000;
constexpr std::int64_t kBoundBinaryLimit = 8000;
//! Bytes of row-array buffers aimed at per block.
constexpr std::size_t kBlockBytes = 4u << 20;
// PlanFetch clamps the block to between 16 and this many rows. A 100-byte row gives 4 MiB / 100 =
// 41943 rows, clamped to 1024; an 8000-byte row gives 524.
constexpr std::size_t kMaxBlockRows = 1024;
// Buffer width for decimals read as digits (SQL_C_CHAR). A value of this many bytes or more makes
// AppendBound return false, and the value is read whole instead.
constexpr std::size_t kDecimalChars = 96;

}  // namespace

// The kind comes from the ADO type's read C type, not from the C type finally bound. A text column
// that PlanFetch binds as UTF-8 SQL_C_CHAR is still Kind::Text.
RowStore::Kind RowStore::KindOfType(int type) {
    // A column keeps its values in the form its C type decodes to.
    switch (odbc::ReadCType(type)) {
    case SQL_C_SBIGINT:
        return Kind::Integer;
    case SQL_C_UBIGINT:
        return Kind::Unsigned;
    case SQL_C_DOUBLE:
        return Kind::Real;
    case SQL_C_BIT:
        return Kind::Boolean;
    // Here SQL_C_CHAR is the digit form that decimals are read in, so it maps to Decimal; text
    // arrives as SQL_C_WCHAR and falls to the default.
    case SQL_C_CHAR:
        return Kind::Decimal;
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TYPE_TIMESTAMP:
        return Kind::Date;
    case SQL_C_BINARY:
        return Kind::Binary;
    default:
        return Kind::Text;
    }
}

namespace {}  // namespace

//! One bound column of the row array.
struct RowStore::Binding {
    int column = 0;
    SQLSMALLINT cType = 0;
    // Zero means the column cannot be bound and is read with SQLGetData; for text the width
    // includes room for the terminator.
    std::size_t width = 0;  //!< bytes per row
    // Holds block × width bytes; row r of the block starts at r * width.
    std::vector<unsigned char> buffer;
    // One per block row: the value's length in bytes, SQL_NULL_DATA, or SQL_NO_TOTAL.
    std::vector<SQLLEN> indicators;
};

// Text and binary columns start with offset 0. Row r then spans offsets[r]..offsets[r+1], and
// offsets holds one entry more than there are rows.
RowStore::RowStore(std::vector<ColumnInfo> columns) : columns_(std::move(columns)) {
    data_.resize(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        data_[i].kind = KindOfType(columns_[i].type);
        if (data_[i].kind == Kind::Text || data_[i].kind == Kind::Binary) data_[i].offsets.push_back(0);
    }
}

// Row 130 sets bit 2 of word 2. The bitmap grows only as far as the highest null row, so callers
// pad it to cover every row later.
void RowStore::MarkNull(ColumnData& c, std::size_t row) {
    if (c.nulls.size() <= row / 64) c.nulls.resize(row / 64 + 1, 0);
    c.nulls[row / 64] |= std::uint64_t{1} << (row % 64);
}

// Pushes a placeholder so each value array keeps one entry per row; arena columns repeat the
// current end, which gives the row an empty span. rows_ is the row being built, and the caller
// increments it only after all columns are done.
void RowStore::AppendNull(ColumnData& c) {
    MarkNull(c, rows_);
    switch (c.kind) {
    case Kind::Integer:
        c.integers.push_back(0);
        break;
    case Kind::Unsigned:
        c.unsignedValues.push_back(0);
        break;
    case Kind::Real:
    case Kind::Boolean:
    case Kind::Date:
        c.reals.push_back(0);
        break;
    case Kind::Decimal:
        c.decimals.emplace_back();
        break;
    case Kind::Text:
        c.offsets.push_back(TextSize(c));
        break;
    case Kind::Binary:
        c.offsets.push_back(c.bytes.size());
        break;
    }
    // Once ends exist, the null row's end equals its start, so its span stays empty.
    if (!c.ends.empty()) c.ends.push_back(c.offsets[c.offsets.size() - 1]);
}

// Appends to whichever arena is active without pushing an offset and returns where the value
// starts; used where the caller sets start and end itself. OR-ing the units is above 0xFF exactly
// when some unit is.
std::uint64_t RowStore::AppendChars(ColumnData& c, const char16_t* chars, std::size_t n) {
    char16_t seen = 0;
    for (std::size_t i = 0; i < n; ++i) seen |= chars[i];
    // Widening turns each Latin-1 byte into one UTF-16 unit. Offsets count code units, so the
    // offsets already stored stay valid.
    if (!c.wide && seen > 0xFF) {
        c.text.reserve(c.narrow.size() + n);
        for (char b : c.narrow) c.text.push_back(static_cast<char16_t>(static_cast<unsigned char>(b)));
        c.narrow.release();
        c.wide = true;
    }
    // Taken after any widening, so the start is a position in the arena now in use.
    const std::uint64_t at = TextSize(c);
    if (c.wide) {
        c.text.append(chars, n);
    } else {
        char* out = c.narrow.extend(n);
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(chars[i]);
    }
    return at;
}

// Returns false, with nothing appended, when the caller must read the value again with SQLGetData.
bool RowStore::AppendUtf8(ColumnData& c, const char* bytes, std::size_t n) {
    unsigned char seen = 0;
    for (std::size_t i = 0; i < n; ++i) seen |= static_cast<unsigned char>(bytes[i]);
    // A Nul inside the value or bytes that are not UTF-8: the driver's own
    // reading of them (SQLGetData as UTF-16) stays the rule.
    if (std::memchr(bytes, 0, n) != nullptr) return false;
    // The shortcut applies only while the arena is narrow and no ends exist; otherwise AppendText
    // has to maintain the ends.
    if (seen < 0x80 && !c.wide && c.ends.empty()) {
        // ASCII into the 8-bit arena: its bytes are the Latin-1 code units.
        std::memcpy(c.narrow.extend(n), bytes, n);
        c.offsets.push_back(c.narrow.size());
        return true;
    }
    const std::string_view text(bytes, n);
    // A value whose bytes are all below 0x80 is ASCII and always valid UTF-8, so the scan runs
    // only when a byte is 0x80 or higher.
    if (seen >= 0x80 && core::FindInvalidUtf8(text) != std::string_view::npos) return false;
    // Non-ASCII UTF-8 can still stay narrow: "é" is two bytes that convert to the single unit
    // 0xE9, which AppendText keeps in the 8-bit arena.
    const core::WideString wide = core::Utf8ToWide(text);
    AppendText(c, wide.data(), wide.size());
    return true;
}

// Appends one row's text and its end offset, keeping the arena narrow while every unit fits in
// Latin-1.
void RowStore::AppendText(ColumnData& c, const char16_t* chars, std::size_t n) {
    // Once a value has been replaced, rows no longer adjoin, so a new row records its own end too.
    if (!c.ends.empty()) {
        AppendChars(c, chars, n);
        c.offsets.push_back(TextSize(c));
        c.ends.push_back(c.offsets[c.offsets.size() - 1]);
        return;
    }
    // Example: the narrow arena holds "ab" and u"xΩ" is appended. Ω does not fit, so the arena is
    // cut back to 2, widened to u"ab", and the value is appended wide, leaving offset 4.
    if (!c.wide) {
        // Copied and checked in one pass; taken back if a character does not fit.
        const std::size_t at = c.narrow.size();
        char* out = c.narrow.extend(n);
        char16_t seen = 0;
        for (std::size_t i = 0; i < n; ++i) {
            seen |= chars[i];
            out[i] = static_cast<char>(chars[i]);
        }
        if (seen <= 0xFF) {
            c.offsets.push_back(c.narrow.size());
            return;
        }
        // The truncated copy is dropped first; otherwise it would be widened along with the
        // earlier rows.
        c.narrow.resize(at);
        // The first character beyond Latin-1: the column goes to UTF-16 for good.
        c.text.reserve(c.narrow.size() + n);
        for (char b : c.narrow) c.text.push_back(static_cast<char16_t>(static_cast<unsigned char>(b)));
        c.narrow.release();
        c.wide = true;
    }
    c.text.append(chars, n);
    c.offsets.push_back(c.text.size());
}

// Stores a Variant as one new entry in the column's form, used both for values read whole and for
// rows built in memory. It never sets a null bit for a non-null value, so the bitmap's length is
// the caller's job.
void RowStore::AppendVariant(ColumnData& c, const ColumnInfo& info, const core::Variant& v) {
    if (v.IsNull()) return AppendNull(c);
    switch (c.kind) {
    case Kind::Integer:
        c.integers.push_back(v.AsInt64());
        break;
    case Kind::Unsigned:
        c.unsignedValues.push_back(v.AsUInt64());
        break;
    case Kind::Real:
    case Kind::Date:
        c.reals.push_back(v.AsDouble());
        break;
    case Kind::Boolean:
        c.reals.push_back(v.AsBoolean() ? 1.0 : 0.0);
        break;
    case Kind::Decimal:
        // A decimal that arrives as a double is kept exactly in wideDecimals under this row, with
        // an empty decimal as its placeholder; Value returns the double.
        if (v.VType() == core::varDouble) {
            c.wideDecimals[static_cast<RowId>(rows_)] = v.AsDouble();
            c.decimals.emplace_back();
        } else {
            c.decimals.push_back(info.type == adCurrency ? core::Decimal::FromCurrency(v.AsCurrency()) : v.AsDecimal());
        }
        break;
    case Kind::Text: {
        const core::WideString text = v.AsWideString();
        AppendText(c, text.data(), text.size());
        break;
    }
    // The Variant must hold an array; its elements are copied as bytes.
    case Kind::Binary: {
        const auto& array = v.ArrayRef();
        const auto* p = static_cast<const unsigned char*>(array.Data());
        const std::size_t n = array.ElementCount();
        c.bytes.append(p, n);
        c.offsets.push_back(c.bytes.size());
        if (!c.ends.empty()) c.ends.push_back(c.offsets[c.offsets.size() - 1]);
        break;
    }
    }
}

// Takes column indices. Clearing the two flags makes Coerce refuse Null for those columns unless
// they auto-increment.
void RowStore::ConfirmNullability(const std::vector<int>& notNull) {
    for (int column : notNull)
        columns_[static_cast<std::size_t>(column)].attributes &= ~(adFldIsNullable | adFldMayBeNull);
    nullabilityConfirmed_ = true;
}

// Checks a value against the column and converts it to the form SetValue stores, without storing
// anything. Null, Empty and varError all become Null, and are refused only for a column that is
// neither nullable nor may-be-null and does not auto-increment.
core::Variant RowStore::Coerce(int column, const core::Variant& value) const {
    const ColumnInfo& info = columns_[static_cast<std::size_t>(column)];
    // The field's name goes into the message only when a value is refused.
    auto refuse = [&](const std::string& why) -> core::EOleException {
        return core::EOleException("The value given for field '" + core::WideToUtf8(info.name) + "' " + why + ".",
                                   adErrDataConversion, kSource);
    };
    if (value.IsNull() || value.IsEmpty() || value.VType() == core::varError) {
        if ((info.attributes & (adFldIsNullable | adFldMayBeNull)) == 0 && !info.autoIncrement)
            throw refuse("is Null, which the field does not accept");
        return core::Null();
    }
    const Kind kind = KindOfType(info.type);
    try {
        switch (kind) {
        case Kind::Integer: {
            const std::int64_t v = value.AsInt64();
            // Types not listed below, such as 64-bit integers, accept the full int64 range.
            std::int64_t lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
            switch (info.type) {
            case adTinyInt:
                lo = -128, hi = 127;
                break;
            case adUnsignedTinyInt:
                lo = 0, hi = 255;
                break;
            case adSmallInt:
                lo = -32768, hi = 32767;
                break;
            case adUnsignedSmallInt:
                lo = 0, hi = 65535;
                break;
            case adInteger:
                lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
                break;
            case adUnsignedInt:
                lo = 0, hi = std::numeric_limits<std::uint32_t>::max();
                break;
            default:
                break;
            }
            // Example: 200 for adTinyInt, or 4294967296 for adUnsignedInt, is refused.
            if (v < lo || v > hi) throw refuse("is out of the range of its type");
            return core::Variant(v);
        }
        case Kind::Unsigned:
            return core::Variant(value.AsUInt64());
        case Kind::Real:
            return core::Variant(value.AsDouble());
        case Kind::Boolean:
            return core::Variant(value.AsBoolean());
        case Kind::Decimal:
            if (info.type == adCurrency) return core::Variant(value.AsCurrency());
            return core::Variant(value.AsDecimal());
        case Kind::Date:
            return core::VarFromDateTime(core::VarToDateTime(value));
        case Kind::Text: {
            core::WideString text = value.AsWideString();
            // The length is counted in UTF-16 units. Long types, GUIDs and columns without a
            // positive defined size skip the check.
            if (!odbc::IsLongType(info.type) && info.type != adGUID && info.definedSize > 0 &&
                static_cast<std::int64_t>(text.size()) > info.definedSize)
                throw refuse("is " + std::to_string(text.size()) + " characters long; the field holds at most " +
                             std::to_string(info.definedSize));
            return core::Variant(std::move(text));
        }
        case Kind::Binary: {
            if (!value.IsArray()) throw refuse("is not an array of bytes");
            const auto n = static_cast<std::int64_t>(value.ArrayRef().ElementCount());
            if (!odbc::IsLongType(info.type) && info.definedSize > 0 && n > info.definedSize)
                throw refuse("is " + std::to_string(n) + " bytes long; the field holds at most " +
                             std::to_string(info.definedSize));
            return value;
        }
        }
    } catch (const core::EOleException&) {
        throw;
    } catch (const core::Exception& e) {
        // Other conversion failures are raised again with the field's name and the library's
        // reason.
        throw refuse("cannot be converted to the field's type (" + e.Message() + ")");
    }
    return value;
}

// Adds a new row in memory; values must hold one entry per column. Empty values are stored as
// Null, and given_ records which columns received a non-Empty value.
RowId RowStore::AppendRow(const std::vector<core::Variant>& values) {
    const auto row = static_cast<RowId>(rows_);
    for (std::size_t i = 0; i < columns_.size(); ++i)
        AppendVariant(data_[i], columns_[i], values[i].IsEmpty() ? core::Null() : values[i]);
    status_.push_back(adRecNew);
    std::vector<bool> given(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) given[i] = !values[i].IsEmpty();
    given_.emplace(row, std::move(given));
    ++rows_;
    // AppendVariant marks only null rows, so each bitmap is padded to cover the new row; this
    // keeps SetValue's word access in range.
    for (ColumnData& c : data_)
        if (c.nulls.size() < (rows_ + 63) / 64) c.nulls.resize((rows_ + 63) / 64, 0);
    // The row is pending until AcceptChanges or RejectChanges takes it out.
    pending_.insert(row);
    return row;
}

// Overwrites one stored value in place and counts the change in valueChanges_. To keep the old
// value as the original, KeepOriginal must run first.
void RowStore::SetValue(RowId row, int column, const core::Variant& value) {
    TARVO_ASSERT(row < rows_ && column >= 0 && static_cast<std::size_t>(column) < data_.size(),
                 "a row and column of the store");
    ++valueChanges_;
    ColumnData& c = data_[static_cast<std::size_t>(column)];
    const ColumnInfo& info = columns_[static_cast<std::size_t>(column)];
    const bool null = value.IsNull() || value.IsEmpty();
    std::uint64_t& word = c.nulls[row / 64];
    const std::uint64_t bit = std::uint64_t{1} << (row % 64);
    // A Null only sets the bit; the stored value is left as it was, and a later non-null write
    // clears the bit again.
    if (null) {
        word |= bit;
        return;
    }
    switch (c.kind) {
    case Kind::Integer:
        c.integers[row] = value.AsInt64();
        break;
    case Kind::Unsigned:
        c.unsignedValues[row] = value.AsUInt64();
        break;
    case Kind::Real:
    case Kind::Date:
        c.reals[row] = value.AsDouble();
        break;
    case Kind::Boolean:
        c.reals[row] = value.AsBoolean() ? 1.0 : 0.0;
        break;
    case Kind::Decimal:
        // Erased first so that a decimal replacing a double is not hidden behind the old map
        // entry.
        c.wideDecimals.erase(row);
        if (value.VType() == core::varDouble)
            c.wideDecimals[row] = value.AsDouble();
        else
            c.decimals[row] =
                info.type == adCurrency ? core::Decimal::FromCurrency(value.AsCurrency()) : value.AsDecimal();
        break;
    case Kind::Text:
    case Kind::Binary: {
        // The new value goes to the arena's end; the row's start and
        // end point at it, and the old bytes stay unused until the
        // store goes (or Resync compacts it).
        if (c.ends.empty()) {
            c.ends.reserve(c.offsets.size());
            for (std::size_t r = 0; r < rows_; ++r) c.ends.push_back(c.offsets[r + 1]);
        }
        std::uint64_t start = 0;
        if (c.kind == Kind::Text) {
            const core::WideString text = value.AsWideString();
            start = AppendChars(c, text.data(), text.size());
        } else {
            const auto& array = value.ArrayRef();
            start = c.bytes.size();
            c.bytes.append(static_cast<const unsigned char*>(array.Data()), array.ElementCount());
        }
        const std::uint64_t end = c.kind == Kind::Text ? TextSize(c) : c.bytes.size();
        // Example: rows "ab" and "cd" with offsets [0,2,4]; setting row 0 to "xyz" gives ends
        // [2,4], arena "abcdxyz", offsets[0]=4, ends[0]=7 and offsets[2]=7, while row 1 still
        // spans 2..4.
        c.offsets[row] = start;
        c.ends[row] = end;
        c.offsets[rows_] = end;  // the next appended row starts after it
        break;
    }
    }
    // Cleared only after the write, so a row that was null now reads the new value.
    word &= ~bit;
}

// Saves a column's current value as its original before an edit, so it must run before SetValue.
// Only the first call per row and column saves anything, so the original stays the value from
// before the first edit.
void RowStore::KeepOriginal(RowId row, int column) {
    TARVO_ASSERT(row < status_.size(), "a row of the store");
    if ((status_[row] & adRecNew) != 0) {
        // A new row has no originals; the column now counts as given.
        if (const auto it = given_.find(row); it != given_.end()) it->second[static_cast<std::size_t>(column)] = true;
        return;
    }
    // Each row's originals are stored one slot per column; slots stay empty for columns that were
    // never edited.
    auto& originals = originals_[row];
    if (originals.empty()) originals.resize(columns_.size());
    auto& original = originals[static_cast<std::size_t>(column)];
    if (!original) original = Value(row, column);
}

// New rows have no original and give Null. An unedited column's original is simply its current
// value.
core::Variant RowStore::OriginalValue(RowId row, int column) const {
    if ((status_[row] & adRecNew) != 0) return core::Null();
    if (!originals_.empty())
        if (const auto it = originals_.find(row); it != originals_.end())
            if (const auto& original = it->second[static_cast<std::size_t>(column)]) return *original;
    return Value(row, column);
}

// A deleted row keeps its status whatever is asked. New or modified statuses put the row in
// pending_, while other statuses leave pending_ as it is.
void RowStore::SetStatus(RowId row, int status) {
    TARVO_ASSERT(row < status_.size(), "a row of the store");
    if (status_[row] == adRecDeleted) return;
    status_[row] = static_cast<std::uint8_t>(status);
    if ((status & (adRecNew | adRecModified)) != 0) pending_.insert(row);
}

// Drops all change bookkeeping for the row. A deleted row stays deleted; any other row becomes
// unmodified.
void RowStore::AcceptChanges(RowId row) {
    TARVO_ASSERT(row < status_.size(), "a row of the store");
    originals_.erase(row);
    given_.erase(row);
    pending_.erase(row);
    flags_.erase(row);
    if (status_[row] != adRecDeleted) status_[row] = adRecUnmodified;
}

// Writes the saved originals back through SetValue, which also counts as value changes, then
// settles the row's status.
void RowStore::RejectChanges(RowId row) {
    TARVO_ASSERT(row < status_.size(), "a row of the store");
    if (const auto it = originals_.find(row); it != originals_.end()) {
        const auto values = std::move(it->second);
        originals_.erase(it);
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i]) SetValue(row, static_cast<int>(i), *values[i]);
    }
    pending_.erase(row);
    flags_.erase(row);
    // The adRecNew bit is tested first, so a new row is dropped whatever else its status holds.
    if ((status_[row] & adRecNew) != 0) {
        given_.erase(row);
        // Never written: the row goes.
        status_[row] = adRecDeleted;
        ++deletions_;
    } else if (status_[row] == adRecDeleted) {
        status_[row] = adRecUnmodified;
        ++deletions_;  // views rebuild, and show the row again
    } else {
        status_[row] = adRecUnmodified;
    }
}

// Same read without a progress callback.
void RowStore::Fetch(odbc::Statement& statement, std::int64_t maxRecords) { Fetch(statement, maxRecords, {}); }

struct RowStore::FetchPlan {
    std::vector<Binding> bindings;
    //! Columns read with SQLGetData, in increasing order.
    std::vector<int> unbound;
    // Rows per SQLFetch. At 1, the fetched row is already current, so SQLGetData needs no
    // SQLSetPos.
    std::size_t block = 1;
    //! The driver reads a value of a row inside a block (SQL_GD_BLOCK).
    bool inBlock = false;
    //! The driver hands 8-bit text (SQL_C_CHAR) over as UTF-8.
    bool utf8Text = false;
    //! SQLFetch's row count and row statuses for the block.
    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> rowStatus;
};

//! The row array bound to the statement for as long as it lives: the
//! statement goes back to single unbound rows however the fetch ends, so
//! the next result of a batch (or a later reader) finds it clean.
class RowStore::BoundRowArray {
public:
    // Binds column-wise, then sizes each buffer to block × width and binds it with the 1-based
    // column number. The vectors handed in must keep their storage for as long as this object
    // lives, since each SQLFetch writes into them.
    BoundRowArray(odbc::Statement& statement, std::vector<Binding>& bindings, std::size_t block, SQLULEN& fetched,
                  std::vector<SQLUSMALLINT>& rowStatus)
        : handle_(statement.Handle()) {
        rowStatus.assign(block, SQL_ROW_NOROW);
        statement.Check(SQLSetStmtAttr(handle_, SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, 0));
        statement.Check(
            SQLSetStmtAttr(handle_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{block}), 0));
        statement.Check(SQLSetStmtAttr(handle_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
        statement.Check(SQLSetStmtAttr(handle_, SQL_ATTR_ROW_STATUS_PTR, rowStatus.data(), 0));
        for (Binding& b : bindings) {
            b.buffer.resize(b.width * block);
            b.indicators.resize(block);
            statement.Check(SQLBindCol(handle_, static_cast<SQLUSMALLINT>(b.column + 1), b.cType, b.buffer.data(),
                                       static_cast<SQLLEN>(b.width), b.indicators.data()));
        }
    }
    // Return codes are ignored here, because this also runs while an exception is unwinding.
    ~BoundRowArray() {
        SQLFreeStmt(handle_, SQL_UNBIND);
        SQLSetStmtAttr(handle_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
        SQLSetStmtAttr(handle_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        SQLSetStmtAttr(handle_, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    }
    BoundRowArray(const BoundRowArray&) = delete;
    BoundRowArray& operator=(const BoundRowArray&) = delete;

private:
    SQLHSTMT handle_;
};

// Reads until SQL_NO_DATA, or until the store holds maxRecords rows; a maxRecords of zero or less
// means no limit. rows_ includes rows already in the store, so the limit applies to the store's
// total.
void RowStore::Fetch(odbc::Statement& statement, std::int64_t maxRecords,
                     const std::function<void(std::size_t)>& progress) {
    FetchPlan plan = PlanFetch(statement, maxRecords);
    {
        const BoundRowArray bound(statement, plan.bindings, plan.block, plan.fetched, plan.rowStatus);
        // Progress at most once per block and per few thousand rows.
        const std::size_t progressStep = std::max<std::size_t>(plan.block, 4096);
        std::size_t nextProgress = rows_ + progressStep;
        std::size_t arraySize = plan.block;
        // Example: an empty store, maxRecords 2500 and a block of 1024 read 1024, then 1024, then
        // 452 after the array size is lowered; rows_ then reaches the limit and the loop ends.
        while (maxRecords <= 0 || static_cast<std::int64_t>(rows_) < maxRecords) {
            // The last block of a bounded read asks only for the rows still
            // wanted: a background fetch reads on from where this one stops.
            if (maxRecords > 0 && static_cast<std::size_t>(maxRecords) - rows_ < arraySize) {
                arraySize = static_cast<std::size_t>(maxRecords) - rows_;
                statement.Check(SQLSetStmtAttr(statement.Handle(), SQL_ATTR_ROW_ARRAY_SIZE,
                                               reinterpret_cast<SQLPOINTER>(SQLULEN{arraySize}), 0));
            }
            // Reset so that a count left from the previous block is never used for this one.
            plan.fetched = 0;
            if (statement.Check(SQLFetch(statement.Handle())) == SQL_NO_DATA) break;
            std::size_t take = static_cast<std::size_t>(plan.fetched);
            // Clipped as well, so the store never goes past maxRecords even if the driver returns
            // more rows.
            if (maxRecords > 0) take = std::min<std::size_t>(take, static_cast<std::size_t>(maxRecords) - rows_);
            AppendBlock(statement, plan, take);
            if (progress && rows_ >= nextProgress) {
                progress(rows_);
                nextProgress = rows_ + progressStep;
            }
        }
    }
    // Runs after the row array is unbound. It also pads each null bitmap to the final row count,
    // since AppendBlock grows the bitmaps only for null rows.
    ShrinkToFit();
}

// Chooses, column by column, between a bound buffer and SQLGetData, then sizes the block. If the
// SQL_GETDATA_EXTENSIONS query fails, the driver is treated as having no extensions.
RowStore::FetchPlan RowStore::PlanFetch(odbc::Statement& statement, std::int64_t maxRecords) const {
    SQLUINTEGER getData = 0;
    if (!odbc::Ok(SQLGetInfo(statement.Connection(), SQL_GETDATA_EXTENSIONS, &getData, sizeof getData, nullptr)))
        getData = 0;
    const bool anyColumn = (getData & SQL_GD_ANY_COLUMN) != 0;
    FetchPlan plan;
    plan.inBlock = (getData & SQL_GD_BLOCK) != 0;
    // NOTE: SQLite keeps text as UTF-8 and its driver hands SQL_C_CHAR over
    // as it is, where SQL_C_WCHAR costs a conversion in the driver that
    // outweighs ours (decoding UTF-8 is a copy for ASCII). Other drivers'
    // SQL_C_CHAR follows a client character set, so they keep UTF-16.
    plan.utf8Text = odbc::DialectOf(statement.Connection()) == odbc::Dialect::SQLite;

    std::size_t rowWidth = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const ColumnInfo& info = columns_[i];
        Binding b;
        b.column = static_cast<int>(i);
        b.cType = odbc::ReadCType(info.type);
        switch (b.cType) {
        case SQL_C_SBIGINT:
            b.width = sizeof(SQLBIGINT);
            break;
        case SQL_C_UBIGINT:
            b.width = sizeof(SQLUBIGINT);
            break;
        case SQL_C_DOUBLE:
            b.width = sizeof(double);
            break;
        case SQL_C_BIT:
            b.width = 1;
            break;
        case SQL_C_CHAR:
            b.width = kDecimalChars;
            break;
        case SQL_C_TYPE_DATE:
            b.width = sizeof(SQL_DATE_STRUCT);
            break;
        case SQL_C_TYPE_TIME:
            b.width = sizeof(SQL_TIME_STRUCT);
            break;
        case SQL_C_TYPE_TIMESTAMP:
            b.width = sizeof(SQL_TIMESTAMP_STRUCT);
            break;
        case SQL_C_BINARY:
            // Long types, columns without a positive size and columns over the limit keep width 0
            // and are read unbound.
            if (odbc::IsLongType(info.type) || info.definedSize <= 0 || info.definedSize > kBoundBinaryLimit) break;
            b.width = static_cast<std::size_t>(info.definedSize);
            break;
        default: {  // SQL_C_WCHAR
            // GUID columns bind a fixed number of characters and stay UTF-16, because AppendBound
            // formats them from UTF-16 with GuidText.
            const std::int64_t chars = info.type == adGUID ? 38 : info.definedSize;
            if (odbc::IsLongType(info.type) || chars <= 0 || chars > kBoundTextLimit) break;
            if (plan.utf8Text && info.type != adGUID) {
                // Up to four bytes a character, and the terminator.
                b.cType = SQL_C_CHAR;
                // Example: 50 characters give 50 × 4 + 1 = 201 bytes.
                b.width = static_cast<std::size_t>(chars) * 4 + 1;
            } else {
                // Example: 50 characters give (50 + 1) × 2 = 102 bytes, including the terminator.
                b.width = static_cast<std::size_t>(chars + 1) * sizeof(char16_t);
            }
            break;
        }
        }
        if (b.width == 0) {
            plan.unbound.push_back(b.column);
        } else {
            // Each bound column also costs one indicator per row. Example: a 64-bit integer and 50
            // UTF-16 characters give 8+8+102+8 = 126 bytes, and 4194304 / 126 = 33288 rows,
            // clamped to 1024.
            rowWidth += b.width + sizeof(SQLLEN);
            plan.bindings.push_back(std::move(b));
        }
    }
    // NOTE: without SQL_GD_ANY_COLUMN a driver reads unbound columns only
    // after the last bound one: then every column is read with SQLGetData.
    if (!plan.unbound.empty() && !anyColumn) {
        plan.bindings.clear();
        plan.unbound.clear();
        for (std::size_t i = 0; i < columns_.size(); ++i) plan.unbound.push_back(static_cast<int>(i));
    }
    plan.block = std::clamp<std::size_t>(kBlockBytes / std::max<std::size_t>(rowWidth, 1), 16, kMaxBlockRows);
    // NOTE: a value longer than its bound buffer (SQLite does not hold text
    // to its declared size) is read again whole with SQLGetData, which
    // inside a block needs SQL_GD_BLOCK. Without it, results with such
    // columns are fetched one row at a time (the columns stay bound): the
    // SQLite driver, which lacks it, also misplaces SQLSetPos inside a
    // block, so a positioned read there would take another row's value.
    const bool variable = std::any_of(plan.bindings.begin(), plan.bindings.end(), [](const Binding& b) {
        return b.cType == SQL_C_WCHAR || b.cType == SQL_C_BINARY || b.cType == SQL_C_CHAR;
    });
    if ((!plan.unbound.empty() || variable) && !plan.inBlock) plan.block = 1;
    // A block never asks for more rows than the whole read may take.
    if (maxRecords > 0) plan.block = std::min<std::size_t>(plan.block, static_cast<std::size_t>(maxRecords));
    return plan;
}

// Appends the first take rows of the block just fetched, with bound columns first and then unbound
// columns in increasing order. rows_ grows one row at a time, so MarkNull and wideDecimals see the
// right row index.
void RowStore::AppendBlock(odbc::Statement& statement, const FetchPlan& plan, std::size_t take) {
    for (std::size_t r = 0; r < take; ++r) {
        // Slots the driver did not fill are skipped.
        if (plan.rowStatus[r] == SQL_ROW_NOROW) continue;
        // A row the driver could not read is not left out quietly.
        if (plan.rowStatus[r] == SQL_ROW_ERROR)
            throw core::EOleException("The driver could not read row " + std::to_string(rows_ + 1) + " of the result.",
                                      E_FAIL, kSource);
        // Single-row blocks are already positioned. Otherwise SQLSetPos runs once per row, before
        // its first SQLGetData.
        bool positioned = plan.block == 1;
        // Reads column `index` of this row whole with SQLGetData.
        auto readWhole = [&](int index) {
            if (!positioned) {
                // Only a driver with SQL_GD_BLOCK reads a value of a row
                // inside a block; the others fetch single rows (PlanFetch).
                if (!plan.inBlock)
                    throw core::EOleException(
                        "A value is longer than its column's declared size and the driver cannot read it whole.",
                        adErrDataConversion, kSource);
                statement.Check(
                    SQLSetPos(statement.Handle(), static_cast<SQLSETPOSIROW>(r + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE));
                positioned = true;
            }
            const auto i = static_cast<std::size_t>(index);
            AppendVariant(data_[i], columns_[i], statement.GetData(index, columns_[i]));
        };
        for (const Binding& b : plan.bindings) {
            const SQLLEN ind = b.indicators[r];
            if (ind == SQL_NULL_DATA) {
                AppendNull(data_[static_cast<std::size_t>(b.column)]);
                continue;
            }
            // AppendBound appends nothing when it returns false, so readWhole adds exactly one
            // entry for the column.
            if (!AppendBound(b, b.buffer.data() + r * b.width, ind)) readWhole(b.column);
        }
        for (int col : plan.unbound) readWhole(col);
        status_.push_back(adRecUnmodified);
        ++rows_;
    }
}

// Decodes one bound value into the column. It returns false, with nothing appended, when the
// buffer may not hold the whole value or the UTF-8 is refused.
bool RowStore::AppendBound(const Binding& b, const unsigned char* p, std::intptr_t ind) {
    const auto column = static_cast<std::size_t>(b.column);
    ColumnData& c = data_[column];
    const ColumnInfo& info = columns_[column];
    switch (b.cType) {
    case SQL_C_SBIGINT:
        TARVO_ASSERT(c.kind == Kind::Integer && b.width == sizeof(SQLBIGINT),
                     "64-bit integers go to an integer column");
        c.integers.push_back(odbc::Load<SQLBIGINT>(p));
        return true;
    case SQL_C_UBIGINT:
        TARVO_ASSERT(c.kind == Kind::Unsigned && b.width == sizeof(SQLUBIGINT),
                     "unsigned integers go to an unsigned column");
        c.unsignedValues.push_back(odbc::Load<SQLUBIGINT>(p));
        return true;
    case SQL_C_DOUBLE:
        TARVO_ASSERT(c.kind == Kind::Real && b.width == sizeof(double), "doubles go to a real column");
        c.reals.push_back(odbc::Load<double>(p));
        return true;
    case SQL_C_BIT:
        TARVO_ASSERT(c.kind == Kind::Boolean, "bits go to a boolean column");
        c.reals.push_back(*p != 0 ? 1.0 : 0.0);
        return true;
    case SQL_C_CHAR: {
        // A length equal to the width means the terminator did not fit, so the value was cut
        // short. With width 96, an indicator of 96 or SQL_NO_TOTAL leads to a whole read.
        const std::size_t n = ind == SQL_NO_TOTAL ? b.width : static_cast<std::size_t>(ind);
        if (n >= b.width) return false;
        if (c.kind == Kind::Text) return AppendUtf8(c, reinterpret_cast<const char*>(p), n);
        TARVO_ASSERT(c.kind == Kind::Decimal, "digits go to a decimal or text column");
        const odbc::Numeric v = odbc::DecodeNumeric(std::string_view(reinterpret_cast<const char*>(p), n), info.type);
        // A decimal that decodes to a double goes into the map, while the pushed decimal keeps the
        // array aligned with the rows.
        if (v.isReal) c.wideDecimals[static_cast<RowId>(rows_)] = v.real;
        c.decimals.push_back(v.decimal);
        return true;
    }
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TYPE_TIMESTAMP:
        TARVO_ASSERT(c.kind == Kind::Date, "dates go to a date column");
        c.reals.push_back(odbc::DecodeDateTime(b.cType, p));
        return true;
    case SQL_C_BINARY:
        TARVO_ASSERT(c.kind == Kind::Binary, "bytes go to a binary column");
        // Binary values have no terminator, so a length equal to the width still fits.
        if (ind == SQL_NO_TOTAL || static_cast<std::size_t>(ind) > b.width) return false;
        c.bytes.append(p, static_cast<std::size_t>(ind));
        c.offsets.push_back(c.bytes.size());
        return true;
    default: {  // SQL_C_WCHAR
        TARVO_ASSERT(c.kind == Kind::Text && b.cType == SQL_C_WCHAR, "UTF-16 goes to a text column");
        // The room leaves out the UTF-16 terminator: width 102 gives room for 100 bytes, which is
        // 50 characters. The indicator counts bytes, so n is half of it.
        const std::size_t room = b.width - sizeof(char16_t);
        if (ind == SQL_NO_TOTAL || static_cast<std::size_t>(ind) > room) return false;
        const auto* chars = reinterpret_cast<const char16_t*>(p);
        const std::size_t n = static_cast<std::size_t>(ind) / sizeof(char16_t);
        if (info.type == adGUID) {
            const core::WideString shown = odbc::GuidText(std::u16string_view(chars, n));
            AppendText(c, shown.data(), shown.size());
        } else {
            AppendText(c, chars, n);
        }
        return true;
    }
    }
}

// Also pads each null bitmap to one word per 64 rows, so that every row has a word SetValue can
// address.
void RowStore::ShrinkToFit() {
    // The arrays grew by doubling; the store lives as long as the rows are
    // open, so it gives the slack back once (in place for the large ones).
    for (ColumnData& c : data_) {
        if (c.nulls.size() < (rows_ + 63) / 64) c.nulls.resize((rows_ + 63) / 64, 0);
        c.integers.shrink_to_fit();
        c.unsignedValues.shrink_to_fit();
        c.reals.shrink_to_fit();
        c.decimals.shrink_to_fit();
        c.text.shrink_to_fit();
        c.narrow.shrink_to_fit();
        c.bytes.shrink_to_fit();
        c.offsets.shrink_to_fit();
        c.nulls.shrink_to_fit();
    }
    status_.shrink_to_fit();
}

// Moves every row of more, which must have the same columns, onto the end of this store and leaves
// more empty with the same columns. Only row status travels with the rows.
void RowStore::Append(RowStore& more) {
    const std::size_t base = rows_;
    const std::size_t added = more.rows_;
    if (added == 0) return;
    for (std::size_t i = 0; i < data_.size(); ++i) {
        ColumnData& c = data_[i];
        ColumnData& m = more.data_[i];
        switch (c.kind) {
        case Kind::Integer:
            c.integers.append(m.integers.data(), m.integers.size());
            break;
        case Kind::Unsigned:
            c.unsignedValues.append(m.unsignedValues.data(), m.unsignedValues.size());
            break;
        case Kind::Real:
        case Kind::Boolean:
        case Kind::Date:
            c.reals.append(m.reals.data(), m.reals.size());
            break;
        case Kind::Decimal:
            c.decimals.append(m.decimals.data(), m.decimals.size());
            // Double-valued decimals keep their place by shifting their row keys by base.
            for (const auto& [row, value] : m.wideDecimals) c.wideDecimals[static_cast<RowId>(base + row)] = value;
            break;
        case Kind::Text:
        case Kind::Binary: {
            // The arena's end is where the first appended row starts.
            const std::uint64_t at = c.kind == Kind::Binary ? c.bytes.size() : TextSize(c);
            if (c.kind == Kind::Binary) {
                c.bytes.append(m.bytes.data(), m.bytes.size());
            } else if (!m.wide) {
                // Narrow rows entering a wide column are widened byte by byte. A wide source
                // instead widens this column first. Both arenas count code units, so the shifted
                // offsets stay right.
                if (c.wide) {
                    char16_t* out = c.text.extend(m.narrow.size());
                    for (std::size_t k = 0; k < m.narrow.size(); ++k)
                        out[k] = static_cast<char16_t>(static_cast<unsigned char>(m.narrow[k]));
                } else {
                    c.narrow.append(m.narrow.data(), m.narrow.size());
                }
            } else {
                if (!c.wide) {
                    // Text beyond Latin-1 arrived: the column goes to UTF-16 for good.
                    c.text.reserve(c.narrow.size() + m.text.size());
                    for (char b : c.narrow) c.text.push_back(static_cast<char16_t>(static_cast<unsigned char>(b)));
                    c.narrow.release();
                    c.wide = true;
                }
                c.text.append(m.text.data(), m.text.size());
            }
            std::uint64_t* offsets = c.offsets.extend(added);
            // Example: this arena holds 10 units and more has offsets [0,3,5]; the appended rows
            // get offsets 13 and 15.
            for (std::size_t r = 0; r < added; ++r) offsets[r] = at + m.offsets[r + 1];
            // A column with a replaced value keeps each row's end apart.
            if (!c.ends.empty())
                for (std::size_t r = 0; r < added; ++r) c.ends.push_back(at + m.offsets[r + 1]);
            break;
        }
        }
        const std::size_t words = (base + added + 63) / 64;
        if (c.nulls.size() < words) c.nulls.resize(words, 0);
        for (std::size_t w = 0; w < m.nulls.size(); ++w) {
            // Walks only the set bits. With base 100, bit 3 of more's word 0 becomes row 103,
            // which is bit 39 of word 1.
            for (std::uint64_t bits = m.nulls[w]; bits != 0; bits &= bits - 1) {
                const std::size_t row = base + w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
                c.nulls[row / 64] |= std::uint64_t{1} << (row % 64);
            }
        }
    }
    status_.insert(status_.end(), more.status_.begin(), more.status_.end());
    rows_ += added;
    more = RowStore(more.columns_);
}

// Copies the arrays' data pointers, not their values, so anything that grows the column's arrays
// can leave them stale. Ends is null until a value has been replaced; the offsets alone bound each
// row until then.
RowStore::ColumnView RowStore::View(int column) const {
    TARVO_ASSERT(column >= 0 && static_cast<std::size_t>(column) < data_.size(), "a column of the store");
    const ColumnData& c = data_[static_cast<std::size_t>(column)];
    ColumnView v;
    v.kind = c.kind;
    v.integers = c.integers.data();
    v.unsignedValues = c.unsignedValues.data();
    v.reals = c.reals.data();
    v.decimals = c.decimals.data();
    v.wideDecimals = &c.wideDecimals;
    v.text = c.text.data();
    v.narrowText = reinterpret_cast<const unsigned char*>(c.narrow.data());
    v.wide = c.wide;
    v.bytes = c.bytes.data();
    v.offsets = c.offsets.data();
    v.ends = c.ends.empty() ? nullptr : c.ends.data();
    v.nulls = c.nulls.data();
    v.nullWords = c.nulls.size();
    return v;
}

// Bounds-checked access shared by the typed getters and by Value.
const RowStore::ColumnData& RowStore::Column(RowId row, int column) const {
    TARVO_ASSERT(row < rows_ && column >= 0 && static_cast<std::size_t>(column) < data_.size(),
                 "a row and column of the store");
    return data_[static_cast<std::size_t>(column)];
}

// A row beyond the bitmap's words reads as not null; there is no row check here.
bool RowStore::IsNull(RowId row, int column) const {
    const auto& nulls = data_[static_cast<std::size_t>(column)].nulls;
    const std::size_t word = row / 64;
    return word < nulls.size() && (nulls[word] >> (row % 64) & 1u) != 0;
}

std::int64_t RowStore::Integer(RowId row, int column) const {
    const ColumnData& c = Column(row, column);
    TARVO_ASSERT(c.kind == Kind::Integer, "Integer reads an integer column");
    return c.integers[row];
}
std::uint64_t RowStore::Unsigned(RowId row, int column) const {
    const ColumnData& c = Column(row, column);
    TARVO_ASSERT(c.kind == Kind::Unsigned, "Unsigned reads an unsigned column");
    return c.unsignedValues[row];
}
double RowStore::Real(RowId row, int column) const {
    const ColumnData& c = Column(row, column);
    TARVO_ASSERT(c.kind == Kind::Real || c.kind == Kind::Date || c.kind == Kind::Boolean,
                 "Real reads a real, date or boolean column");
    return c.reals[row];
}

// When the row holds a double, isReal and real are set and the returned decimal is only a
// placeholder.
const core::Decimal& RowStore::DecimalValue(RowId row, int column, bool& isReal, double& real) const {
    const ColumnData& c = Column(row, column);
    TARVO_ASSERT(c.kind == Kind::Decimal, "DecimalValue reads a decimal column");
    isReal = false;
    if (!c.wideDecimals.empty()) {
        if (auto it = c.wideDecimals.find(row); it != c.wideDecimals.end()) {
            isReal = true;
            real = it->second;
        }
    }
    return c.decimals[row];
}

RowStore::TextRef RowStore::Text(RowId row, int column) const {
    const ColumnData& c = Column(row, column);
    TARVO_ASSERT(c.kind == Kind::Text, "Text reads a text column");
    TextRef t;
    // The length is in code units of the active arena, and exactly one of wide or narrow is set.
    t.length = static_cast<std::size_t>(End(c, row) - c.offsets[row]);
    if (c.wide)
        t.wide = c.text.data() + c.offsets[row];
    else
        t.narrow = reinterpret_cast<const unsigned char*>(c.narrow.data()) + c.offsets[row];
    return t;
}

const unsigned char* RowStore::Bytes(RowId row, int column, std::size_t& length) const {
    const ColumnData& c = Column(row, column);
    TARVO_ASSERT(c.kind == Kind::Binary, "Bytes reads a binary column");
    length = static_cast<std::size_t>(End(c, row) - c.offsets[row]);
    return c.bytes.data() + c.offsets[row];
}

// Rebuilds a Variant from the stored form and the declared type: adSingle is narrowed back to
// float, currency goes through ToCurrency, and narrow text is widened from Latin-1.
core::Variant RowStore::Value(RowId row, int column) const {
    const ColumnData& c = Column(row, column);
    if (IsNull(row, column)) return core::Null();
    const int type = columns_[static_cast<std::size_t>(column)].type;
    switch (c.kind) {
    case Kind::Integer:
        return odbc::IntegerVariant(c.integers[row], type);
    case Kind::Unsigned:
        return core::Variant(c.unsignedValues[row]);
    case Kind::Real:
        if (type == adSingle) return core::Variant(static_cast<float>(c.reals[row]));
        return core::Variant(c.reals[row]);
    case Kind::Boolean:
        return core::Variant(c.reals[row] != 0);
    case Kind::Decimal: {
        if (!c.wideDecimals.empty())
            if (auto it = c.wideDecimals.find(row); it != c.wideDecimals.end()) return core::Variant(it->second);
        if (type == adCurrency) return core::Variant(c.decimals[row].ToCurrency());
        return core::Variant(c.decimals[row]);
    }
    case Kind::Date:
        return core::VarFromDateTime(c.reals[row]);
    case Kind::Text: {
        const auto n = static_cast<std::size_t>(End(c, row) - c.offsets[row]);
        if (c.wide) return core::Variant(std::u16string_view(c.text.data() + c.offsets[row], n));
        return core::Variant::FromLatin1(std::string_view(c.narrow.data() + c.offsets[row], n));
    }
    case Kind::Binary: {
        // Returns a zero-based byte array. An empty value gives bounds 0..-1 and skips the copy.
        const auto n = static_cast<std::int32_t>(End(c, row) - c.offsets[row]);
        core::Variant v = core::VarArrayCreate({0, n - 1}, core::varByte);
        if (n > 0) std::memcpy(v.ArrayRef().Data(), c.bytes.data() + c.offsets[row], static_cast<std::size_t>(n));
        return v;
    }
    }
    return core::Null();
}

// Rebuilds the rows, matching this store's rows to fresh ones by the text of their key columns.
// Rows that affected excludes are copied as they are. A matched row takes fresh's values only when
// takeValues is set, while status, row ids and originals stay this store's. The return value
// counts affected rows that found no match.
std::size_t RowStore::Refresh(const RowStore& fresh, const std::vector<int>& keys,
                              const std::function<bool(RowId)>& affected, bool takeValues) {
    auto keyOf = [&](const RowStore& store, RowId row) {
        core::WideString key;
        for (int k : keys) {
            // Null keys use a fixed marker, and each part ends with a separator, so adjacent key
            // columns cannot run together.
            key += store.IsNull(row, k) ? core::WideString(u"\x1\x1") : core::VarToWideStr(store.Value(row, k));
            key += u'\x1F';
        }
        return key;
    };
    std::unordered_map<core::WideString, RowId> byKey;
    byKey.reserve(fresh.RowCount());
    // If fresh has duplicate keys, emplace keeps the first row.
    for (RowId r = 0; r < fresh.RowCount(); ++r) byKey.emplace(keyOf(fresh, r), r);

    RowStore merged(columns_);
    std::unordered_set<RowId> gone;
    std::size_t missing = 0;
    for (RowId r = 0; r < rows_; ++r) {
        const bool refresh = !affected || affected(r);
        // A row outside this refresh keeps the gone mark an earlier refresh gave it.
        if (!refresh && gone_.count(r) != 0) gone.insert(r);
        const auto it = refresh ? byKey.find(keyOf(*this, r)) : byKey.end();
        if (!refresh) {
            for (std::size_t c = 0; c < columns_.size(); ++c)
                merged.AppendVariant(merged.data_[c], columns_[c], Value(r, static_cast<int>(c)));
            merged.status_.push_back(status_[r]);
            ++merged.rows_;
            continue;
        }
        const bool found = it != byKey.end();
        const RowStore& source = found && takeValues ? fresh : *this;
        const RowId from = found && takeValues ? it->second : r;
        if (!found) {
            gone.insert(r);
            ++missing;
        }
        for (std::size_t c = 0; c < columns_.size(); ++c)
            merged.AppendVariant(merged.data_[c], columns_[c], source.Value(from, static_cast<int>(c)));
        merged.status_.push_back(status_[r]);
        ++merged.rows_;
    }
    for (ColumnData& c : merged.data_)
        if (c.nulls.size() < (merged.rows_ + 63) / 64) c.nulls.resize((merged.rows_ + 63) / 64, 0);
    // The rebuilt columns start without ends, so space left by replaced values is dropped. rows_
    // is unchanged, since each row is copied exactly once.
    data_ = std::move(merged.data_);
    status_ = std::move(merged.status_);
    ++valueChanges_;
    gone_ = std::move(gone);
    return missing;
}

// Estimates the store's memory from capacities at 8 bytes per 64-bit element and 2 per UTF-16
// unit. Each double-valued decimal is counted at a flat size per entry.
std::size_t RowStore::MemoryUsed() const {
    std::size_t total = status_.capacity();
    for (const ColumnData& c : data_) {
        total += c.integers.capacity() * 8 + c.unsignedValues.capacity() * 8 + c.reals.capacity() * 8 +
            c.decimals.capacity() * sizeof(core::Decimal) + c.text.capacity() * 2 + c.narrow.capacity() +
            c.bytes.capacity() + c.offsets.capacity() * 8 + c.ends.capacity() * 8 + c.nulls.capacity() * 8 +
            c.wideDecimals.size() * 32;
    }
    return total;
}

}  // namespace ado
