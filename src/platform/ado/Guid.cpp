/*
 * Converts GUIDs between the 36-character hyphenated text, with or without braces, and the
 * four-part struct. Parsing yields nothing or raises on malformed text. Formatting writes
 * upper-case hex within braces.
 */
#include "platform/ado/Guid.h"

#include "platform/core/Exceptions.h"

#include <cstdio>

namespace ado {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `digits` hex digits at `pos`; false if any is not a hex digit.
bool ReadHex(std::string_view text, std::size_t pos, int digits, std::uint64_t& out) {
    // No bounds check: TryParse has already confirmed a 36-character text, so every position read
    // lies inside it.
    out = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = HexDigit(text[pos + static_cast<std::size_t>(i)]);
        if (d < 0) return false;
        out = (out << 4) | static_cast<std::uint64_t>(d);
    }
    return true;
}

}  // namespace

std::optional<Guid> Guid::TryParse(std::string_view text) {
    // A 38-character text must be braced. Any other length, 37 with one brace included, must
    // already be exactly 36 to pass.
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}') return std::nullopt;
        text = text.substr(1, 36);
    }
    if (text.size() != 36) return std::nullopt;
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
    Guid g;
    std::uint64_t v = 0;
    if (!ReadHex(text, 0, 8, v)) return std::nullopt;
    g.data1 = static_cast<std::uint32_t>(v);
    if (!ReadHex(text, 9, 4, v)) return std::nullopt;
    g.data2 = static_cast<std::uint16_t>(v);
    if (!ReadHex(text, 14, 4, v)) return std::nullopt;
    g.data3 = static_cast<std::uint16_t>(v);
    // The fourth group holds two bytes and the fifth six, so the offsets skip the dash at 23.
    // Example: 00112233-4455-6677-8899-AABBCCDDEEFF gives data1 0x00112233, data2 0x4455, data3
    // 0x6677 and data4 bytes 88 99 AA BB CC DD EE FF.
    const std::size_t bytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, bytePos[i], 2, v)) return std::nullopt;
        g.data4[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
    }
    return g;
}

Guid Guid::Parse(std::string_view text) {
    if (auto g = TryParse(text)) return *g;
    throw core::EConvertError("'" + std::string(text) + "' is not a valid GUID");
}

std::string Guid::ToString() const {
    // 38 characters plus the terminator.
    char buf[39];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1,
                  static_cast<unsigned>(data2), static_cast<unsigned>(data3), data4[0], data4[1], data4[2], data4[3],
                  data4[4], data4[5], data4[6], data4[7]);
    return buf;
}

}  // namespace ado
