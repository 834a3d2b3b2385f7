/*
 * Turns the parameters of an RPC request into T-SQL text. ReadRpcParams reads the reader to its
 * end, taking each parameter's name, flags and type, and renders the value as a literal, keeping
 * raw text for strings. At the first type it cannot read, it adds an entry marked unsupported and
 * stops. BindExecuteSql takes the first parameter as the statement and the second as the
 * declaration, and passes the rest as values. BindStatement then replaces each @name outside
 * quoted text with the literal of the value matched by its sent name or its declared position.
 * Bind errors come back as nullopt plus a message; a malformed date throws ProtocolError.
 */
#include "RpcParams.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace tdsserver {

namespace {

// Doubles each single quote and adds the N prefix. For example, O'Brien becomes N'O''Brien'.
std::string Quoted(const std::string& text) {
    std::string out = "N'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// A partially length-prefixed value: total length, then chunks until an empty one.
std::optional<Bytes> ReadPlp(Reader& r) {
    const std::uint64_t total = r.U64();
    // A total of all ones marks null. Any other total is not compared with the chunks actually
    // read.
    if (total == 0xFFFFFFFFFFFFFFFFull) return std::nullopt;
    Bytes out;
    for (;;) {
        const std::uint32_t chunk = r.U32();
        // A zero-length chunk ends the value.
        if (chunk == 0) break;
        const std::uint8_t* p = r.Take(chunk);
        out.insert(out.end(), p, p + chunk);
    }
    return out;
}

// Reads n bytes little-endian and, for n below 8, copies the last byte's top bit into all higher
// bits. For example, FE FF with n = 2 gives 0xFFFE, which extends to -2.
std::int64_t SignedLe(const std::uint8_t* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    if (n < 8 && n > 0 && (p[n - 1] & 0x80) != 0) v |= ~std::uint64_t{0} << (8 * n);  // sign-extend
    return static_cast<std::int64_t>(v);
}

//! A date and time as a T-SQL literal: `days` since 0001-01-01 and the time
//! of day in 100-nanosecond units.
std::string DateTimeLiteral(std::int64_t days, std::uint64_t time100ns) {
    // civil_from_days (H. Hinnant), from 0001-01-01 = day 0.
    const std::int64_t z = days + 306;
    // The day count is shifted by 306 so that each year is counted from March, which puts the leap
    // day last. The month index mp then maps 0..9 to March..December and 10..11 to
    // January..February, and those two months add one to the year. Tracing day 0: z = 306, doy =
    // 306, mp = 10, d = 1, m = 1, y = 1, which gives 0001-01-01.
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp + (mp < 10 ? 3 : -9);
    const std::int64_t y = yoe + era * 400 + (m <= 2);
    // The hour is not reduced modulo 24. The fraction is printed as seven digits of 100-nanosecond
    // units.
    const std::uint64_t seconds = time100ns / 10000000;
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "'%04lld-%02lld-%02lld %02llu:%02llu:%02llu.%07llu'",
                  static_cast<long long>(y), static_cast<long long>(m), static_cast<long long>(d),
                  static_cast<unsigned long long>(seconds / 3600), static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60), static_cast<unsigned long long>(time100ns % 10000000));
    return buffer;
}

//! Days from 0001-01-01 to 1900-01-01, where datetime counts from.
constexpr std::int64_t Days1900 = 693595;

// Used for the date and time bytes, which are never sign-extended.
std::uint64_t UnsignedLe(const std::uint8_t* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

}  // namespace

std::vector<RpcParam> ReadRpcParams(Reader& r) {
    std::vector<RpcParam> params;
    while (r.Remaining() > 0) {
        RpcParam p;
        // The name's length is counted in UTF-16 units, so twice as many bytes are taken.
        const std::uint8_t nameChars = r.U8();
        p.name = Utf16LeToUtf8(r.Take(2u * nameChars), 2u * nameChars);
        r.U8();  // status flags (by-reference, default value)
        const std::uint8_t type = r.U8();
        // A length of zero means null. Any other length is read as a signed little-endian integer.
        auto integer = [&](std::size_t length) {
            if (length == 0) {
                p.literal = "null";
                return;
            }
            p.literal = std::to_string(SignedLe(r.Take(length), length));
        };
        switch (type) {
        // One byte, read unsigned and never null.
        case 0x30:
            p.literal = std::to_string(*r.Take(1));
            break;  // INT1 (unsigned)
        case 0x34:
            integer(2);
            break;  // INT2
        case 0x38:
            integer(4);
            break;  // INT4
        case 0x7F:
            integer(8);
            break;  // INT8
        case 0x26: {  // INTN
            // The first byte is the type's maximum length and is skipped. The second is the actual
            // length.
            r.U8();
            integer(r.U8());
            break;
        }
        case 0x68: {  // BITN
            r.U8();
            const std::uint8_t length = r.U8();
            // Any nonzero first byte gives 1.
            p.literal = length == 0 ? "null" : std::to_string(*r.Take(length) != 0 ? 1 : 0);
            break;
        }
        case 0x6F: {  // DATETIMN
            r.U8();
            const std::uint8_t length = r.U8();
            if (length == 0) {
                p.literal = "null";
            } else if (length == 4) {  // smalldatetime: days, minutes
                const std::uint64_t days = r.U16();
                const std::uint64_t minutes = r.U16();
                // 600000000 is 60 seconds times 10^7 units of 100 ns.
                p.literal = DateTimeLiteral(Days1900 + static_cast<std::int64_t>(days), minutes * 600000000ull);
            } else {
                const auto days = static_cast<std::int32_t>(r.U32());
                const std::uint64_t ticks = r.U32();  // 1/300 seconds
                // Ticks of 1/300 s become ticks * 100000 / 3 units of 100 ns. The +1 rounds up the
                // one-third remainders: 1 tick gives 33333, 2 give 66667, and 3 give exactly
                // 100000.
                p.literal = DateTimeLiteral(Days1900 + days, (ticks * 100000 + 1) / 3);
            }
            break;
        }
        case 0x28:
        case 0x2A: {  // DATEN, DATETIME2N
            // DATEN has no scale byte and its 3 bytes are all days, so the time is 0. For
            // DATETIME2N, the bytes before the last 3 are the time in 10^-scale seconds.
            const std::uint8_t scale = type == 0x2A ? r.U8() : 0;
            const std::uint8_t length = r.U8();
            if (length == 0) {
                p.literal = "null";
                break;
            }
            if (length < 3) throw ProtocolError("date value of " + std::to_string(length) + " bytes");
            std::uint64_t time = UnsignedLe(r.Take(length - 3u), length - 3u);
            // Scaling up to 7 digits: scale 3, for example, multiplies by 10^4. A scale of 7 or
            // more is left as is.
            for (int k = scale; k < 7; ++k) time *= 10;  // to 100-nanosecond units
            p.literal = DateTimeLiteral(static_cast<std::int64_t>(UnsignedLe(r.Take(3), 3)), time);
            break;
        }
        case 0xE7:
        case 0xEF:
        case 0xA7:
        case 0xAF: {  // NVARCHAR, NCHAR, VARCHAR, CHAR
            // A maximum length of 0xFFFF marks a value sent in chunks. Otherwise a 2-byte length
            // follows, where 0xFFFF means null.
            const std::uint16_t maxLength = r.U16();
            r.Take(5);  // collation
            const bool wide = type == 0xE7 || type == 0xEF;
            std::optional<Bytes> value;
            if (maxLength == 0xFFFF) {
                value = ReadPlp(r);
            } else {
                const std::uint16_t length = r.U16();
                if (length != 0xFFFF) {
                    const std::uint8_t* data = r.Take(length);
                    value = Bytes(data, data + length);
                }
            }
            if (!value) {
                p.literal = "null";
            } else {
                // Wide types are converted from UTF-16LE. Narrow types are copied byte for byte
                // with no collation applied.
                p.text = wide ? Utf16LeToUtf8(value->data(), value->size()) : std::string(value->begin(), value->end());
                p.literal = Quoted(p.text);
            }
            break;
        }
        case 0x63:
        case 0x23: {  // NTEXT, TEXT
            // Skips the 4-byte maximum length, then the 5 collation bytes. The 4-byte length uses
            // all ones for null.
            r.U32();
            r.Take(5);
            const std::uint32_t length = r.U32();
            if (length == 0xFFFFFFFF) {
                p.literal = "null";
            } else {
                const std::uint8_t* data = r.Take(length);
                p.text = type == 0x63 ? Utf16LeToUtf8(data, length) : std::string(data, data + length);
                p.literal = Quoted(p.text);
            }
            break;
        }
        default:
            // Every other type ends the request: its length rules differ and
            // the server does not need them.
            p.supported = false;
            // Formats the type as two uppercase hex digits; 0xF1, for example, gives "type 0xF1".
            p.typeName = "type 0x" + std::string(1, "0123456789ABCDEF"[type >> 4]) + "0123456789ABCDEF"[type & 15];
            params.push_back(std::move(p));
            // The unsupported entry is kept so that binding can name its type. Bytes after it are
            // left unread.
            return params;
        }
        params.push_back(std::move(p));
    }
    return params;
}

std::optional<std::string> BindExecuteSql(const std::vector<RpcParam>& params, std::string& error) {
    // A null or non-string first parameter has empty text and is treated as not supplied.
    if (params.empty() || params[0].text.empty()) {
        error = "Procedure or function 'sp_executesql' expects parameter '@statement', which was not supplied.";
        return std::nullopt;
    }
    for (const RpcParam& p : params) {
        if (!p.supported) {
            error = "The test server cannot run a parameter of " + p.typeName + ".";
            return std::nullopt;
        }
    }
    // The values start after the statement and the declaration. The min keeps begin() + 2 in range
    // when only the statement was sent.
    const std::vector<RpcParam> values(
        params.begin() + std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(params.size())), params.end());
    return BindStatement(params[0].text, params.size() > 1 ? params[1].text : std::string(), values, error);
}

std::optional<std::string> BindStatement(const std::string& statement, const std::string& declaration,
                                         const std::vector<RpcParam>& values, std::string& error) {
    for (const RpcParam& p : values) {
        if (!p.supported) {
            error = "The test server cannot run a parameter of " + p.typeName + ".";
            return std::nullopt;
        }
    }
    // A value sent without a name takes the name declared at its position.
    std::vector<std::string> declared;
    {
        const std::string& d = declaration;
        // A name starts at an '@' that begins the text or follows a comma or whitespace. It runs
        // through letters, digits and '_', and keeps its '@'. For example, "@a int, @b
        // nvarchar(10)" gives @a and @b.
        for (std::size_t i = 0; i < d.size(); ++i) {
            if (d[i] != '@' || (i > 0 && d[i - 1] != ',' && !std::isspace(static_cast<unsigned char>(d[i - 1]))))
                continue;
            std::size_t j = i + 1;
            while (j < d.size() && (std::isalnum(static_cast<unsigned char>(d[j])) || d[j] == '_')) ++j;
            declared.push_back(d.substr(i, j - i));
        }
    }
    // Position k counts only among the values, which already exclude the statement and the
    // declaration, so it lines up with the k-th declared name.
    auto nameOf = [&](std::size_t k) -> std::string {
        if (!values[k].name.empty()) return values[k].name;
        return k < declared.size() ? declared[k] : std::string();
    };
    std::string out;
    for (std::size_t i = 0; i < statement.size();) {
        const char c = statement[i];
        // Text inside quotes is never scanned for parameters. A doubled quote simply closes one
        // run and opens the next, so it is copied intact. An unclosed quote copies the rest of the
        // statement.
        if (c == '\'') {  // copy literals untouched
            const std::size_t end = statement.find('\'', i + 1);
            const std::size_t stop = end == std::string::npos ? statement.size() : end + 1;
            out.append(statement, i, stop - i);
            i = stop;
            continue;
        }
        if (c == '@' && i + 1 < statement.size() && statement[i + 1] == '@') {
            // A system function such as @@version is no parameter: copied whole.
            std::size_t j = i + 2;
            while (j < statement.size() &&
                   (std::isalnum(static_cast<unsigned char>(statement[j])) || statement[j] == '_'))
                ++j;
            out.append(statement, i, j - i);
            i = j;
            continue;
        }
        // A lone '@' at the very end is copied as plain text.
        if (c == '@' && i + 1 < statement.size()) {
            std::size_t j = i + 1;
            while (j < statement.size() &&
                   (std::isalnum(static_cast<unsigned char>(statement[j])) || statement[j] == '_'))
                ++j;
            const std::string name = statement.substr(i, j - i);
            const RpcParam* match = nullptr;
            for (std::size_t k = 0; k < values.size() && match == nullptr; ++k) {
                const std::string candidate = nameOf(k);
                // Names are compared case-insensitively and must be the same length. The first
                // matching value wins.
                if (candidate.size() == name.size() && strncasecmp(candidate.c_str(), name.c_str(), name.size()) == 0)
                    match = &values[k];
            }
            // An unmatched name fails the whole binding rather than being left in place.
            if (match == nullptr) {
                error = "Must declare the scalar variable \"" + name + "\".";
                return std::nullopt;
            }
            // Each occurrence is replaced, so a parameter used twice gets its literal twice.
            out += match->literal;
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace tdsserver
