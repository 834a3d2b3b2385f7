/*
 * Converts text between UTF-8 and the UTF-16LE that TDS puts on the wire, reads little-endian
 * fields from a received message, and builds the token stream of server replies. Reader throws
 * ProtocolError whenever a read would pass the end of the message, so malformed client input ends
 * in that exception instead of an out-of-range read. TokenWriter appends every token to one byte
 * buffer. Tokens that carry a length first write a zero placeholder, then their body, then
 * PatchU16 fills in the body's byte count. Fields whose width depends on the TDS version
 * (UserType, message line number, DONE row count, collation) follow the version given to the
 * constructor.
 */
#include "TdsWire.h"

#include <algorithm>

namespace tdsserver {

namespace {

// Picks 1 to 4 bytes by the code point's range; e.g. U+00E9 becomes 0xC0|3 = 0xC3, then 0x80|0x29
// = 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

// Decodes byteCount/2 code units, so an odd trailing byte is ignored. A high surrogate followed by
// a low one is combined: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
std::string Utf16LeToUtf8(const std::uint8_t* data, std::size_t byteCount) {
    std::string out;
    out.reserve(byteCount / 2);
    const std::size_t units = byteCount / 2;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t u = static_cast<char32_t>(data[2 * i] | (data[2 * i + 1] << 8));
        // The i + 1 < units test keeps the lookahead at the low unit inside the data.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            char32_t low = static_cast<char32_t>(data[2 * i + 2] | (data[2 * i + 3] << 8));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                // The low unit was consumed with the high one.
                ++i;
                continue;
            }
        }
        // A surrogate without its partner cannot be encoded as UTF-8, so it becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        AppendUtf8(out, u);
    }
    return out;
}

// The lead byte sets the sequence length. A byte that cannot start a sequence (a stray
// continuation byte, or 0xF8 and above) keeps len 1 and cp U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            // A sequence cut off by the end of the input consumes only its lead byte and yields
            // U+FFFD.
            if (i + len > utf8.size()) {
                len = 1;
            } else {
                // 0x7F >> len keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07. E.g. C3 A9:
                // 0xC3 & 0x1F = 3, and (3 << 6) | 0x29 = 0xE9.
                cp = b & (0x7F >> len);
                for (std::size_t k = 1; k < len; ++k) {
                    const auto c = static_cast<unsigned char>(utf8[i + k]);
                    // Only the lead byte is consumed, so the offending byte is decoded afresh on
                    // the next pass.
                    if ((c & 0xC0) != 0x80) {
                        cp = 0xFFFD;
                        len = 1;
                        break;
                    }
                    cp = (cp << 6) | (c & 0x3F);
                }
            }
        }
        i += len;
        // Code points above the BMP become a surrogate pair: 0x1F600 - 0x10000 = 0xF600 gives D800
        // + 0x3D = D83D and DC00 + 0x200 = DE00.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            // A 4-byte sequence can decode above 0x10FFFF; such a value becomes U+FFFD.
            out.push_back(static_cast<char16_t>(cp > 0x10FFFF ? 0xFFFD : cp));
        }
    }
    return out;
}

// Writes each code unit low byte first.
void AppendUtf16Le(Bytes& out, std::u16string_view text) {
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
}

// ---------------------------------------------------------------- Reader

void Reader::Need(std::size_t count) const {
    // Written as count > m_size - m_pos so the test cannot overflow. This relies on m_pos never
    // exceeding m_size, which Seek and every advance through Need maintain.
    if (count > m_size - m_pos)
        throw ProtocolError("message truncated: need " + std::to_string(count) + " bytes at offset " +
                            std::to_string(m_pos) + " of " + std::to_string(m_size));
}

// Seek may go backwards, or to exactly the end, but not past it.
void Reader::Seek(std::size_t pos) {
    if (pos > m_size)
        throw ProtocolError("offset " + std::to_string(pos) + " beyond message of " + std::to_string(m_size));
    m_pos = pos;
}

void Reader::Skip(std::size_t count) {
    Need(count);
    m_pos += count;
}

std::uint8_t Reader::U8() {
    Need(1);
    return m_data[m_pos++];
}

std::uint16_t Reader::U16() {
    Need(2);
    const std::uint16_t v = static_cast<std::uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
    m_pos += 2;
    return v;
}

// The same two bytes as U16, most significant first.
std::uint16_t Reader::U16BE() {
    Need(2);
    const std::uint16_t v = static_cast<std::uint16_t>((m_data[m_pos] << 8) | m_data[m_pos + 1]);
    m_pos += 2;
    return v;
}

std::uint32_t Reader::U32() {
    Need(4);
    std::uint32_t v = 0;
    // Builds the value from the highest byte down; e.g. bytes 04 00 00 74 give 0x74000004.
    for (int i = 3; i >= 0; --i) v = (v << 8) | m_data[m_pos + static_cast<std::size_t>(i)];
    m_pos += 4;
    return v;
}

// Two little-endian halves, low first. Each half is checked separately, so a truncated high half
// throws after the low half has already been consumed.
std::uint64_t Reader::U64() {
    const std::uint64_t low = U32();
    const std::uint64_t high = U32();
    return low | (high << 32);
}

// Returns a pointer into the caller's buffer without copying; it is valid only while that buffer
// lives.
const std::uint8_t* Reader::Take(std::size_t count) {
    Need(count);
    const std::uint8_t* p = m_data + m_pos;
    m_pos += count;
    return p;
}

// ---------------------------------------------------------------- TokenWriter

const Bytes& TokenWriter::Collation() {
    // LCID 0x0409, case-insensitive, kana- and width-insensitive, sort id 52:
    // the usual Latin1 general CI/AS default.
    static const Bytes collation{0x09, 0x04, 0xD0, 0x00, 0x34};
    return collation;
}

void TokenWriter::U16(std::uint16_t v) {
    m_out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    m_out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void TokenWriter::U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) m_out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void TokenWriter::U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v));
    U32(static_cast<std::uint32_t>(v >> 32));
}

// Truncates to 255 UTF-16 code units, because the prefix counts characters, not bytes.
void TokenWriter::BVarchar(std::string_view utf8) {
    std::u16string text = Utf8ToUtf16(utf8);
    if (text.size() > 255) text.resize(255);
    U8(static_cast<std::uint8_t>(text.size()));
    AppendUtf16Le(m_out, text);
}

void TokenWriter::UsVarchar(std::string_view utf8) {
    std::u16string text = Utf8ToUtf16(utf8);
    if (text.size() > 0xFFFF) text.resize(0xFFFF);
    U16(static_cast<std::uint16_t>(text.size()));
    AppendUtf16Le(m_out, text);
}

// The stored length is at most 16 bits; a longer body throws std::length_error instead of being
// written wrong.
void TokenWriter::PatchU16(std::size_t at, std::size_t value) {
    if (value > 0xFFFF) throw std::length_error("token longer than 65535 bytes");
    m_out[at] = static_cast<std::uint8_t>(value & 0xFF);
    m_out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void TokenWriter::EnvChange(std::uint8_t type, std::string_view newValue, std::string_view oldValue) {
    U8(token::EnvChange);
    const std::size_t lengthAt = m_out.size();
    U16(0);
    U8(type);
    BVarchar(newValue);
    BVarchar(oldValue);
    // The length excludes its own two bytes, hence the - 2.
    PatchU16(lengthAt, m_out.size() - lengthAt - 2);
}

void TokenWriter::EnvChangeBinary(std::uint8_t type, const Bytes& newValue, const Bytes& oldValue) {
    U8(token::EnvChange);
    const std::size_t lengthAt = m_out.size();
    U16(0);
    U8(type);
    // Each value is preceded by a single byte holding its size in bytes.
    U8(static_cast<std::uint8_t>(newValue.size()));
    m_out.insert(m_out.end(), newValue.begin(), newValue.end());
    U8(static_cast<std::uint8_t>(oldValue.size()));
    m_out.insert(m_out.end(), oldValue.begin(), oldValue.end());
    PatchU16(lengthAt, m_out.size() - lengthAt - 2);
}

void TokenWriter::Message(bool error, std::int32_t number, std::uint8_t state, std::uint8_t severity,
                          std::string_view text, std::string_view server, std::string_view proc, std::int32_t line) {
    U8(error ? token::Error : token::Info);
    const std::size_t lengthAt = m_out.size();
    U16(0);
    U32(static_cast<std::uint32_t>(number));
    U8(state);
    U8(severity);
    UsVarchar(text);
    BVarchar(server);
    BVarchar(proc);
    // The line number is 4 bytes from TDS 7.2 on and 2 bytes before.
    if (AtLeast72())
        U32(static_cast<std::uint32_t>(line));
    else
        U16(static_cast<std::uint16_t>(line));
    PatchU16(lengthAt, m_out.size() - lengthAt - 2);
}

void TokenWriter::LoginAck(std::uint32_t version, std::string_view progName, std::uint32_t progVersion) {
    U8(token::LoginAck);
    const std::size_t lengthAt = m_out.size();
    U16(0);
    U8(1);  // SQL_TSQL
    // Unlike LOGIN7, LOGINACK carries the version most significant byte first.
    for (int i = 3; i >= 0; --i) U8(static_cast<std::uint8_t>(version >> (8 * i)));
    BVarchar(progName);
    // Like the TDS version, the program version is written most significant byte first.
    for (int i = 3; i >= 0; --i) U8(static_cast<std::uint8_t>(progVersion >> (8 * i)));
    PatchU16(lengthAt, m_out.size() - lengthAt - 2);
}

void TokenWriter::FeatureExtAckEmpty() {
    U8(token::FeatureExtAck);
    U8(0xFF);  // terminator: no feature acknowledged
}

void TokenWriter::Done(std::uint8_t tokenType, std::uint16_t status, std::uint16_t curCmd, std::uint64_t rowCount) {
    U8(tokenType);
    U16(status);
    U16(curCmd);
    // From TDS 7.2 the row count is 8 bytes. Older versions get only its low 32 bits.
    if (AtLeast72())
        U64(rowCount);
    else
        U32(static_cast<std::uint32_t>(rowCount));
}

void TokenWriter::ReturnStatus(std::int32_t status) {
    U8(token::ReturnStatus);
    U32(static_cast<std::uint32_t>(status));
}

// All three integer types share INTN and differ in their length byte (4, 8, 2). An NVarChar
// column's maximum is given in bytes, at least 2; e.g. maxChars 50 gives 100. The collation
// follows only from TDS 7.1 on.
void TokenWriter::TypeInfo(const Column& c) {
    switch (c.type) {
    case Column::Type::Int:
        U8(0x26);  // INTN
        U8(4);
        break;
    case Column::Type::BigInt:
        U8(0x26);
        U8(8);
        break;
    case Column::Type::SmallInt:
        U8(0x26);
        U8(2);
        break;
    case Column::Type::NVarChar:
        U8(0xE7);  // NVARCHAR
        U16(static_cast<std::uint16_t>(std::max<std::uint16_t>(c.maxChars, 1) * 2));
        if (AtLeast71()) m_out.insert(m_out.end(), Collation().begin(), Collation().end());
        break;
    case Column::Type::DateTime:
        U8(0x6F);  // DATETIMN
        U8(8);
        break;
    }
}

void TokenWriter::Cell(const Column& column, const Value& v) {
    // Only std::monostate counts as null here.
    const bool null = !std::holds_alternative<std::int64_t>(v) && !std::holds_alternative<std::string>(v);
    switch (column.type) {
    case Column::Type::Int:
    case Column::Type::BigInt:
    case Column::Type::SmallInt: {
        // A NULL or a text value in an integer column is sent as length 0, which marks NULL.
        if (!std::holds_alternative<std::int64_t>(v)) {
            U8(0);
            break;
        }
        const auto n = std::get<std::int64_t>(v);
        if (column.type == Column::Type::Int) {
            U8(4);
            // The cast narrows the value to the column's width, wrapping; e.g. 70000 in a SmallInt
            // is sent as 4464.
            U32(static_cast<std::uint32_t>(static_cast<std::int32_t>(n)));
        } else if (column.type == Column::Type::SmallInt) {
            U8(2);
            U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(n)));
        } else {
            U8(8);
            U64(static_cast<std::uint64_t>(n));
        }
        break;
    }
    case Column::Type::NVarChar:
        if (std::holds_alternative<std::string>(v)) {
            const std::u16string text = Utf8ToUtf16(std::get<std::string>(v));
            // The length is in bytes; the length 0xFFFF marks NULL.
            U16(static_cast<std::uint16_t>(text.size() * 2));
            AppendUtf16Le(m_out, text);
        } else {
            U16(0xFFFF);
        }
        break;
    case Column::Type::DateTime: {
        if (null || !std::holds_alternative<std::int64_t>(v)) {
            U8(0);
            break;
        }
        // Days since 1900-01-01, then the time of day in 1/300 seconds.
        const std::int64_t ticks = std::get<std::int64_t>(v);
        // 86400 * 300 = 25,920,000 ticks per day.
        const std::int64_t dayTicks = 86400 * 300;
        std::int64_t days = ticks / dayTicks;
        std::int64_t rest = ticks % dayTicks;
        // C++ division truncates toward zero, so a time before 1900 leaves a negative remainder.
        // For example, ticks -300 give days 0 and rest -300, which this step turns into days -1
        // and rest 25,919,700.
        if (rest < 0) {
            rest += dayTicks;
            --days;
        }
        U8(8);
        U32(static_cast<std::uint32_t>(static_cast<std::int32_t>(days)));
        U32(static_cast<std::uint32_t>(rest));
        break;
    }
    }
}

// For each column it writes UserType (4 bytes from 7.2, else 2), the flags (0x0001 nullable,
// 0x0010 identity), the type info and the name, in that order.
void TokenWriter::ColMetadata(const std::vector<Column>& columns) {
    U8(token::ColMetadata);
    U16(static_cast<std::uint16_t>(columns.size()));
    for (const Column& c : columns) {
        if (AtLeast72())
            U32(0);  // UserType
        else
            U16(0);
        std::uint16_t flags = 0;
        if (c.nullable) flags |= 0x0001;
        if (c.writable) flags |= 0x0008;  // usUpdateable: read/write
        if (c.identity) flags |= 0x0010;
        U16(flags);
        TypeInfo(c);
        BVarchar(c.name);
    }
}

void TokenWriter::Row(const std::vector<Column>& columns, const std::vector<Value>& values) {
    U8(token::Row);
    // values.at throws std::out_of_range if there are fewer values than columns; extra values are
    // ignored.
    for (std::size_t i = 0; i < columns.size(); ++i) Cell(columns[i], values.at(i));
}

void TokenWriter::TabName(const std::vector<std::string>& tables) {
    U8(token::TabName);
    const std::size_t lengthAt = m_out.size();
    U16(0);
    for (const std::string& table : tables) {
        // Before TDS 7.1 the name has no part count.
        if (AtLeast71()) U8(1);  // NumParts: the name as one part
        UsVarchar(table);
    }
    PatchU16(lengthAt, m_out.size() - lengthAt - 2);
}

void TokenWriter::ColInfo(const std::vector<ColumnOrigin>& columns) {
    U8(token::ColInfo);
    const std::size_t lengthAt = m_out.size();
    U16(0);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Column numbers are 1-based. A table index of 0 marks an expression.
        U8(static_cast<std::uint8_t>(i + 1));
        U8(columns[i].table);
        // 0x04 expression, 0x08 key; the base column name is the result's own.
        U8(static_cast<std::uint8_t>((columns[i].table == 0 ? 0x04 : 0) | (columns[i].key ? 0x08 : 0)));
    }
    PatchU16(lengthAt, m_out.size() - lengthAt - 2);
}

// After the ordinal, name and status byte, the layout matches one ColMetadata column (UserType,
// flags, type info) followed by its cell.
void TokenWriter::ReturnValue(std::uint16_t ordinal, std::string_view name, const Column& column, const Value& value) {
    U8(token::ReturnValue);
    U16(ordinal);
    BVarchar(name);
    U8(0x01);  // an output parameter
    if (AtLeast72())
        U32(0);
    else
        U16(0);
    U16(column.nullable ? 0x0001 : 0);
    TypeInfo(column);
    Cell(column, value);
}

}  // namespace tdsserver
