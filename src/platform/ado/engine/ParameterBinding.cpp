/*
 * Turns ADO parameter descriptions into ODBC parameter bindings and reads output values back. Bind
 * runs Convert on every parameter first, filling bound_ completely, and only then calls
 * SQLBindParameter with pointers into each Bound's buffer and indicator. bound_ must therefore
 * stay untouched until the statement is done with it. Long input values are bound with a token in
 * place of a buffer; after an execute returns SQL_NEED_DATA, SendLongData streams their buffers in
 * pieces. After execution, OutputValue decodes each output buffer according to the C type Convert
 * chose.
 */
#include "platform/ado/engine/ParameterBinding.h"

#include "platform/ado/AdoConsts.h"
#include "platform/ado/AdoErrors.h"
#include "platform/ado/engine/Decoders.h"
#include "platform/ado/Guid.h"
#include "platform/ado/engine/Statement.h"
#include "platform/ado/engine/TypeMapping.h"
#include "platform/core/CodePage.h"
#include "platform/core/DateTime.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ado::odbc {

namespace {

// The source for conversion and definition errors raised here; driver failures use kProviderSource
// instead.
constexpr const char* kCommandSource = "ADODB.Command";
// Above these lengths text and binary go as long values, in pieces.
constexpr std::size_t kLongWideChars = 4000;
// Compared against the UTF-16 length of the text, since every text type is sent as wide
// characters.
constexpr std::size_t kLongNarrowChars = 8000;
constexpr std::size_t kLongBytes = 8000;
// Room for an output value whose parameter gives no size.
constexpr std::size_t kDefaultOutputUnits = 8000;
// 262,144 bytes, an even count, so a piece of UTF-16 text never cuts a code unit in half.
constexpr std::size_t kPieceBytes = 256 * 1024;

core::EOleException WrongType(const std::string& name) {
    return core::EOleException(
        "Application uses a value of the wrong type for the current operation. (parameter '" + name + "')",
        adErrDataConversion, kCommandSource);
}

core::EOleException BadDefinition(const std::string& name) {
    return core::EOleException(
        "Parameter object is improperly defined. Inconsistent or incomplete information was provided. (parameter '" +
            name + "')",
        adErrInvalidParamInfo, kCommandSource);
}

bool IsNullish(const core::Variant& v) {
    // The missing-argument value stands for "no value" as Empty does.
    return v.IsNull() || v.IsEmpty() || v.VType() == core::varError;
}

// Used only for adEmpty and adVariant; Null and output-only parameters pass an empty Variant and
// so end up as adVarWChar. Any variant type not listed, strings included, also maps to adVarWChar.
int TypeOfValue(const core::Variant& v) {
    switch (v.VType()) {
    case core::varSmallint:
        return adSmallInt;
    case core::varInteger:
        return adInteger;
    case core::varSingle:
        return adSingle;
    case core::varDouble:
        return adDouble;
    case core::varCurrency:
        return adCurrency;
    case core::varDate:
        return adDate;
    case core::varBoolean:
        return adBoolean;
    case core::varDecimal:
        return adDecimal;
    case core::varShortInt:
        return adTinyInt;
    case core::varByte:
        return adUnsignedTinyInt;
    case core::varWord:
        return adUnsignedSmallInt;
    case core::varLongWord:
        return adUnsignedInt;
    case core::varInt64:
        return adBigInt;
    case core::varUInt64:
        return adUnsignedBigInt;
    case core::varArray | core::varByte:
        return adVarBinary;
    default:
        return adVarWChar;  // text, and Null of no stated type
    }
}

template <class T>
void Store(std::vector<unsigned char>& buffer, const T& value) {
    buffer.resize(sizeof(T));
    std::memcpy(buffer.data(), &value, sizeof(T));
}

template <class T>
T Load(const std::vector<unsigned char>& buffer) {
    T value{};
    // Copies at most buffer.size() bytes; a shorter buffer leaves the rest of the value zero.
    std::memcpy(&value, buffer.data(), std::min(sizeof(T), buffer.size()));
    return value;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    // -1 marks a character that is not a hex digit, which BytesOf treats as a conversion error.
    return -1;
}

// The bytes of a binary parameter's value: a byte array as it is; 8-bit text
// as its bytes; UTF-16 text as hexadecimal digits, two per byte (the OLE DB
// conversion from text to bytes).
std::vector<unsigned char> BytesOf(const core::Variant& v, const std::string& name) {
    if (v.VType() == (core::varArray | core::varByte)) {
        const auto& array = v.ArrayRef();
        const auto* data = static_cast<const unsigned char*>(array.Data());
        // Copies ElementCount bytes from the array data, whatever its lower bound.
        return std::vector<unsigned char>(data, data + array.ElementCount());
    }
    if (v.VType() == core::varString) return std::vector<unsigned char>(v.AnsiRef().begin(), v.AnsiRef().end());
    if (v.VType() == core::varOleStr) {
        const auto& text = v.WideRef();
        // Example: u"0aFF" yields {0x0A, 0xFF}; an odd count of digits or any non-hex character
        // raises WrongType.
        if (text.size() % 2 != 0) throw WrongType(name);
        std::vector<unsigned char> bytes(text.size() / 2);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
            if (hi < 0 || lo < 0) throw WrongType(name);
            bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
        }
        return bytes;
    }
    // Any other variant type, numbers included, has no byte form.
    throw WrongType(name);
}

// Counts digits and the digits after the point, ignoring the sign and other characters. Example:
// "-123.45" gives 5 digits and scale 2.
std::size_t DigitsOf(const std::string& text, std::size_t& scale) {
    std::size_t digits = 0;
    scale = 0;
    bool fraction = false;
    for (char c : text) {
        if (c == '.')
            fraction = true;
        else if (c >= '0' && c <= '9') {
            ++digits;
            if (fraction) ++scale;
        }
    }
    return digits;
}

}  // namespace

// Fills b with the effective ADO type, SQL type, C type, column size, decimal digits, buffer and
// indicator. Input covers Input, InputOutput and Unknown. Output covers every direction except
// Input and Unknown, so InputOutput counts as both and Output and ReturnValue count only as
// output.
void ParameterBindings::Convert(const ParameterDesc& desc, Bound& b) {
    const bool isNull = IsNullish(desc.value);
    const bool input =
        desc.direction == adParamInput || desc.direction == adParamInputOutput || desc.direction == adParamUnknown;
    const bool output = desc.direction != adParamInput && desc.direction != adParamUnknown;
    int type = desc.type;
    if (type == adEmpty || type == adVariant) type = TypeOfValue(isNull || !input ? core::Variant() : desc.value);
    // Bytes for a parameter described as text (a driver that types every
    // marker as text, as SQLite's does) go as binary rather than as text.
    if (IsTextType(type) && input && desc.value.VType() == (core::varArray | core::varByte))
        type = IsLongType(type) ? adLongVarBinary : adVarBinary;
    b.type = type;
    b.direction = desc.direction;
    // Starts with the short SQL type; the text and binary cases pick it again once the value's
    // length is known.
    b.sqlType = SqlTypeOfAdo(type, false);

    // Scalars: a value of the C type, converted by the platform's rules.
    auto convert = [&](auto&& fn) {
        try {
            fn();
        } catch (const core::EVariantError&) {
            throw WrongType(desc.name);
        } catch (const core::EConvertError&) {
            throw WrongType(desc.name);
        }
    };
    // Every signed and small unsigned integer travels as a 64-bit signed value and is checked
    // against the ADO type's range. Example: 200 for adTinyInt exceeds 127 and raises WrongType.
    // precisionDigits becomes the column size.
    auto integer = [&](SQLBIGINT lo, SQLBIGINT hi, SQLBIGINT precisionDigits) {
        b.cType = SQL_C_SBIGINT;
        b.columnSize = static_cast<SQLULEN>(precisionDigits);
        SQLBIGINT v = 0;
        if (input && !isNull) {
            convert([&] { v = desc.value.AsInt64(); });
            if (v < lo || v > hi) throw WrongType(desc.name);
        }
        // Null and output-only parameters still get an 8-byte buffer the driver can write into.
        Store(b.buffer, v);
    };

    switch (type) {
    case adTinyInt:
        integer(-128, 127, 3);
        break;
    case adUnsignedTinyInt:
        integer(0, 255, 3);
        break;
    case adSmallInt:
        integer(-32768, 32767, 5);
        break;
    case adUnsignedSmallInt:
        integer(0, 65535, 5);
        break;
    case adInteger:
        integer(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 10);
        break;
    case adUnsignedInt:
        integer(0, std::numeric_limits<std::uint32_t>::max(), 10);
        break;
    case adBigInt:
        integer(std::numeric_limits<SQLBIGINT>::min(), std::numeric_limits<SQLBIGINT>::max(), 19);
        break;
    // Kept apart because the uint64 range exceeds SQLBIGINT; no range check is made beyond
    // AsUInt64's own conversion.
    case adUnsignedBigInt: {
        b.cType = SQL_C_UBIGINT;
        b.columnSize = 20;
        SQLUBIGINT v = 0;
        if (input && !isNull) convert([&] { v = desc.value.AsUInt64(); });
        Store(b.buffer, v);
        break;
    }
    case adSingle: {
        b.cType = SQL_C_FLOAT;
        b.columnSize = 7;
        float v = 0;
        // Narrowed from double with no range check.
        if (input && !isNull) convert([&] { v = static_cast<float>(desc.value.AsDouble()); });
        Store(b.buffer, v);
        break;
    }
    case adDouble: {
        b.cType = SQL_C_DOUBLE;
        b.columnSize = 15;
        double v = 0;
        if (input && !isNull) convert([&] { v = desc.value.AsDouble(); });
        Store(b.buffer, v);
        break;
    }
    case adBoolean: {
        b.cType = SQL_C_BIT;
        b.columnSize = 1;
        unsigned char v = 0;
        if (input && !isNull) convert([&] { v = desc.value.AsBoolean() ? 1 : 0; });
        Store(b.buffer, v);
        break;
    }
    case adCurrency:
    case adDecimal:
    case adNumeric:
    case adVarNumeric: {
        // Exact decimals travel as their text, which every driver parses.
        b.cType = SQL_C_CHAR;
        std::string text;
        if (input && !isNull) {
            convert([&] {
                text = type == adCurrency ? core::Decimal::FromCurrency(desc.value.AsCurrency()).ToString()
                                          : desc.value.AsDecimal().ToString();
            });
        }
        std::size_t scale = 0;
        const std::size_t digits = DigitsOf(text, scale);
        // Worked example: Decimal "123.45" with precision 5 and numericScale 4 gives digits 5 and
        // scale 2, so wantScale is 4. precision is max(5, 5) = 5, then max(5, 5 − 2 + 4) = 7. The
        // column size becomes 7 with 4 decimal digits, so the integer part still fits at the wider
        // scale. Currency always asks for scale 4 and precision of at least 19.
        const std::size_t wantScale =
            type == adCurrency ? 4 : std::max<std::size_t>(scale, std::max(desc.numericScale, 0));
        std::size_t precision = type == adCurrency ? 19 : std::max<std::size_t>(std::max(desc.precision, 1), digits);
        precision = std::max(precision, digits - scale + wantScale);
        // The column size is capped at 38, and digits is capped at the column size.
        b.columnSize = std::min<std::size_t>(precision, 38);
        b.digits = static_cast<SQLSMALLINT>(std::min<std::size_t>(wantScale, b.columnSize));
        b.buffer.assign(text.begin(), text.end());
        // One extra zero is added as a terminator; output parameters get room for at least 64
        // characters of the driver's text.
        b.buffer.resize(std::max<std::size_t>(b.buffer.size(), output ? 64 : 0) + 1, 0);
        // The byte length of the text, not counting the terminator.
        b.indicator = static_cast<SQLLEN>(text.size());
        break;
    }
    case adDate:
    case adDBTimeStamp:
    case adFileTime:
    case adDBFileTime:
    case adDBDate:
    case adDBTime: {
        core::TDateTime value = 0;
        // Null and output-only parameters decode the value 0; their buffer content is never read
        // as input.
        if (input && !isNull) convert([&] { value = desc.value.AsDateTime(); });
        int y = 1899, m = 12, d = 30, h = 0, n = 0, s = 0, ms = 0;
        core::DecodeDate(value, y, m, d);
        core::DecodeTime(value, h, n, s, ms);
        // adDBDate is sent as a date struct, adDBTime as a time struct, and every other date type
        // as a timestamp with 3 fractional digits.
        if (type == adDBDate) {
            b.cType = SQL_C_TYPE_DATE;
            b.columnSize = 10;
            Store(b.buffer,
                  SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m),
                                  static_cast<SQLUSMALLINT>(d)});
        } else if (type == adDBTime) {
            b.cType = SQL_C_TYPE_TIME;
            b.columnSize = 8;
            Store(b.buffer,
                  SQL_TIME_STRUCT{static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(n),
                                  static_cast<SQLUSMALLINT>(s)});
        } else {
            b.cType = SQL_C_TYPE_TIMESTAMP;
            b.columnSize = 23;
            b.digits = 3;
            Store(b.buffer,
                  SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m),
                                       static_cast<SQLUSMALLINT>(d), static_cast<SQLUSMALLINT>(h),
                                       static_cast<SQLUSMALLINT>(n), static_cast<SQLUSMALLINT>(s),
                                       static_cast<SQLUINTEGER>(ms) * 1000000u});
        }
        break;
    }
    case adGUID: {
        b.cType = SQL_C_WCHAR;
        b.columnSize = 38;
        core::WideString text;
        if (input && !isNull) {
            convert([&] { text = desc.value.AsWideString(); });
            // Text is parsed and re-formatted, so the driver gets the form Guid::ToString
            // produces; unparsable text raises WrongType.
            const auto guid = Guid::TryParse(core::WideToUtf8(text));
            if (!guid) throw WrongType(desc.name);
            text = core::Utf8ToWide(guid->ToString());
        }
        // Output parameters get room for 38 characters, padded with zeros.
        text.resize(std::max<std::size_t>(text.size(), output ? 38 : 0));
        b.buffer.resize((text.size() + 1) * 2, 0);
        std::memcpy(b.buffer.data(), text.data(), text.size() * 2);
        // Counts only up to the first zero, so the padding does not count; an output-only
        // parameter starts at 0.
        b.indicator = static_cast<SQLLEN>(std::char_traits<char16_t>::length(text.c_str()) * 2);
        break;
    }
    case adChar:
    case adVarChar:
    case adLongVarChar:
    case adWChar:
    case adVarWChar:
    case adLongVarWChar:
    case adBSTR: {
        b.cType = SQL_C_WCHAR;
        core::WideString text;
        if (input && !isNull) convert([&] { text = desc.value.AsWideString(); });
        const bool wide = IsWideTextType(type);
        // Example: 5,000 characters are long for adVarWChar (limit 4,000) but not for adVarChar
        // (limit 8,000).
        const bool isLong = IsLongType(type) || text.size() > (wide ? kLongWideChars : kLongNarrowChars);
        b.sqlType = SqlTypeOfAdo(type, isLong);
        const std::size_t declared = desc.size > 0 ? static_cast<std::size_t>(desc.size) : 0;
        // The column size is the largest of the value's length, the declared Size and 1.
        b.columnSize = std::max<std::size_t>({text.size(), declared, 1});
        std::size_t units = text.size();
        // Output parameters get room for the declared Size, or 8,000 characters when none is
        // given, plus a terminator.
        if (output) units = std::max(units, declared > 0 ? declared : kDefaultOutputUnits);
        b.buffer.assign((units + 1) * 2, 0);
        std::memcpy(b.buffer.data(), text.data(), text.size() * 2);
        b.indicator = static_cast<SQLLEN>(text.size() * 2);
        // Only non-null, input-only long values are sent at execution; output parameters keep
        // their data in the bound buffer.
        b.atExecution = isLong && !output && !isNull;
        break;
    }
    case adBinary:
    case adVarBinary:
    case adLongVarBinary: {
        b.cType = SQL_C_BINARY;
        std::vector<unsigned char> bytes;
        if (input && !isNull) bytes = BytesOf(desc.value, desc.name);
        const bool isLong = IsLongType(type) || bytes.size() > kLongBytes;
        b.sqlType = SqlTypeOfAdo(type, isLong);
        const std::size_t declared = desc.size > 0 ? static_cast<std::size_t>(desc.size) : 0;
        b.columnSize = std::max<std::size_t>({bytes.size(), declared, 1});
        // Set before the output padding, so it counts only the input bytes.
        b.indicator = static_cast<SQLLEN>(bytes.size());
        if (output) bytes.resize(std::max(bytes.size(), declared > 0 ? declared : kDefaultOutputUnits));
        b.buffer = std::move(bytes);
        // The buffer is never empty, so data() always points at storage.
        if (b.buffer.empty()) b.buffer.resize(1);
        b.atExecution = isLong && !output && !isNull;
        break;
    }
    default:
        // Interfaces, chapters and the like have no ODBC form; only "no value" passes.
        if (!isNull || output) throw BadDefinition(desc.name);
        b.cType = SQL_C_WCHAR;
        b.sqlType = SQL_WVARCHAR;
        b.buffer.assign(2, 0);
        break;
    }
    // Null input gets SQL_NULL_DATA. Fixed-size C types get their buffer size. Text and binary
    // keep the byte length set above. Output-only parameters start at 0 until the driver writes a
    // length.
    if (isNull && input)
        b.indicator = SQL_NULL_DATA;
    else if (b.cType != SQL_C_WCHAR && b.cType != SQL_C_CHAR && b.cType != SQL_C_BINARY)
        b.indicator = static_cast<SQLLEN>(b.buffer.size());
    if (!input) b.indicator = 0;
}

// Every parameter is converted before any is bound, so a conversion error throws before the first
// SQLBindParameter call. Earlier bindings are discarded.
void ParameterBindings::Bind(SQLHSTMT statement, std::vector<ParameterDesc> descs) {
    bound_.clear();
    bound_.resize(descs.size());
    for (std::size_t i = 0; i < descs.size(); ++i) Convert(descs[i], bound_[i]);
    for (std::size_t i = 0; i < bound_.size(); ++i) {
        Bound& b = bound_[i];
        SQLSMALLINT io = SQL_PARAM_INPUT;
        // Output and ReturnValue bind as OUTPUT, InputOutput as INPUT_OUTPUT, and any other
        // direction as INPUT.
        if (b.direction == adParamOutput || b.direction == adParamReturnValue)
            io = SQL_PARAM_OUTPUT;
        else if (b.direction == adParamInputOutput)
            io = SQL_PARAM_INPUT_OUTPUT;
        SQLPOINTER value = b.buffer.data();
        if (b.atExecution) {
            // The value pointer is only a token that SQLParamData hands back.
            value = reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(i + 1));
            // The real byte count is kept here because the indicator is overwritten with the
            // at-execution marker.
            b.atExecutionBytes = static_cast<std::size_t>(b.indicator);
            b.indicator = SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(b.indicator));
        }
        const SQLRETURN rc =
            SQLBindParameter(statement, static_cast<SQLUSMALLINT>(i + 1), io, b.cType, b.sqlType, b.columnSize,
                             b.digits, value, static_cast<SQLLEN>(b.buffer.size()), &b.indicator);
        if (!Ok(rc)) throw Failure(Diagnostics(SQL_HANDLE_STMT, statement));
    }
}

// Each SQLParamData that returns SQL_NEED_DATA hands back the token of the next parameter wanting
// data. After the last one, it returns the execute's final result, which this method returns.
SQLRETURN ParameterBindings::SendLongData(Statement& statement, SQLRETURN rc) {
    while (rc == SQL_NEED_DATA) {
        SQLPOINTER token = nullptr;
        rc = SQLParamData(statement.Handle(), &token);
        if (rc != SQL_NEED_DATA) break;
        const auto index = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(token)) - 1;
        // A token that maps to no binding cancels the statement.
        if (index >= bound_.size()) {
            SQLCancel(statement.Handle());
            RaiseAdoError(AdoError::ParameterNotSent, kProviderSource);
        }
        const Bound& b = bound_[index];
        const std::size_t length = b.atExecutionBytes;
        std::size_t sent = 0;
        do {
            // Example: 600,000 bytes go as 262,144, 262,144 and 75,712.
            std::size_t piece = std::min(kPieceBytes, length - sent);
            if (b.cType == SQL_C_WCHAR && sent + piece < length) {
                // Never split a surrogate pair between two pieces.
                char16_t last = 0;
                std::memcpy(&last, b.buffer.data() + sent + piece - 2, 2);
                // If the piece ends on a high surrogate, it is cut by one code unit so the pair
                // travels together in the next piece.
                if (last >= 0xD800 && last <= 0xDBFF) piece -= 2;
            }
            const SQLRETURN put = SQLPutData(statement.Handle(), const_cast<unsigned char*>(b.buffer.data()) + sent,
                                             static_cast<SQLLEN>(piece));
            if (!Ok(put)) {
                try {
                    statement.Check(put);
                } catch (...) {  // a refused piece cancels the statement before it is reported
                    SQLCancel(statement.Handle());
                    throw;
                }
            }
            sent += piece;
        } while (sent < length);
    }
    return rc;
}

bool ParameterBindings::IsOutput(std::size_t index) const {
    // at() throws std::out_of_range for an index past the bindings.
    const int d = bound_.at(index).direction;
    return d == adParamOutput || d == adParamInputOutput || d == adParamReturnValue;
}

core::Variant ParameterBindings::OutputValue(std::size_t index) const {
    const Bound& b = bound_.at(index);
    // The driver returned NULL.
    if (b.indicator == SQL_NULL_DATA) return core::Null();
    switch (b.cType) {
    case SQL_C_SBIGINT:
        return IntegerVariant(Load<SQLBIGINT>(b.buffer), b.type);
    case SQL_C_UBIGINT:
        return core::Variant(static_cast<std::uint64_t>(Load<SQLUBIGINT>(b.buffer)));
    case SQL_C_FLOAT:
        return core::Variant(Load<float>(b.buffer));
    case SQL_C_DOUBLE:
        return core::Variant(Load<double>(b.buffer));
    case SQL_C_BIT:
        return core::Variant(Load<unsigned char>(b.buffer) != 0);
    case SQL_C_CHAR: {
        // Decimals came back as text; strnlen stops at the first zero or at the buffer's end.
        const std::string text(reinterpret_cast<const char*>(b.buffer.data()),
                               strnlen(reinterpret_cast<const char*>(b.buffer.data()), b.buffer.size()));
        // A value that is no number comes back as the text the driver gave.
        Numeric n;
        if (!TryDecodeNumeric(text, b.type, n)) return core::Variant(core::Utf8ToWide(text));
        return NumericVariant(n, b.type);
    }
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT buffer{};  // the largest of the three
        // All three date C types are read into a timestamp-sized struct, and a shorter buffer
        // leaves the remaining fields zero; DecodeDateTime reads the fields that cType names.
        std::memcpy(&buffer, b.buffer.data(), std::min(sizeof buffer, b.buffer.size()));
        return core::VarFromDateTime(DecodeDateTime(b.cType, &buffer));
    }
    case SQL_C_BINARY: {
        const std::size_t n =
            std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLLEN>(b.indicator, 0)), b.buffer.size());
        // With n = 0 the bounds are {0, -1}, an empty byte array.
        core::Variant v = core::VarArrayCreate({0, static_cast<std::int32_t>(n) - 1}, core::varByte);
        if (n > 0) std::memcpy(v.ArrayRef().Data(), b.buffer.data(), n);
        return v;
    }
    default: {
        // The default case covers SQL_C_WCHAR; room leaves out the terminator. The indicator
        // counts bytes and is halved into characters, SQL_NO_TOTAL takes the whole room, and
        // longer values are capped at room. Example: a 16,002-byte buffer gives room 8,000, and an
        // indicator of 20 gives 10 characters.
        const std::size_t room = b.buffer.size() / 2 - 1;
        const std::size_t n = b.indicator == SQL_NO_TOTAL
            ? room
            : std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLLEN>(b.indicator, 0)) / 2, room);
        core::WideString text(n, u'\0');
        std::memcpy(text.data(), b.buffer.data(), n * 2);
        return core::Variant(std::move(text));
    }
    }
}

}  // namespace ado::odbc
