/*
 * Converts text between UTF-8 and UTF-16 and provides ASCII-only trimming, case mapping and
 * comparison. Both conversions go through code points. DecodeUtf8At reads one UTF-8 sequence and
 * reports its code point, length and validity, and Utf8ToWide and FindInvalidUtf8 step through the
 * text by those lengths. WideToUtf8 pairs surrogates itself before AppendUtf8 encodes each code
 * point. Malformed input of either kind becomes U+FFFD and never raises an error.
 */
#include "platform/core/Strings.h"

#include <cstdint>
#include <type_traits>

namespace core {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// A code point at or above 0x10000 is split into a surrogate pair. For U+1F600, subtracting
// 0x10000 leaves 0xF600, giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00. Callers pass only
// decoded valid values or U+FFFD.
void AppendUtf16(WideString& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// Chooses 1 to 4 bytes by range. For example, U+00E9 gives 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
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

namespace {

// The UTF-8 sequence at text[i]: its code point and length. A malformed
// sequence (a stray byte, a short sequence, an overlong form, a surrogate, a
// value past U+10FFFF) is not `valid`; its length is then what a reader
// skips: the whole sequence when its continuation bytes are all there,
// otherwise the one byte.
struct Utf8Sequence {
    // These defaults (length 1, not valid) are what a stray continuation byte, a lead byte above
    // 0xF7 or a truncated sequence returns.
    char32_t cp = 0;
    std::size_t length = 1;
    bool valid = false;
};

// The lead byte's high bits fix the number of continuation bytes and the smallest code point that
// length may encode. For example, C0 80 decodes to 0, which is below 0x80, so it is invalid with
// length 2.
Utf8Sequence DecodeUtf8At(std::string_view text, std::size_t i) {
    Utf8Sequence seq;
    const auto b0 = static_cast<std::uint8_t>(text[i]);
    if (b0 < 0x80) return {b0, 1, true};
    int extra = 0;
    char32_t minimum = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        seq.cp = b0 & 0x1F;
        minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        seq.cp = b0 & 0x0F;
        minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        seq.cp = b0 & 0x07;
        minimum = 0x10000;
    } else
        return seq;
    std::size_t j = i + 1;
    for (int k = 0; k < extra; ++k, ++j) {
        // A missing or non-continuation byte returns with length 1, so the reader resumes at the
        // next byte and tests it as a fresh start.
        if (j >= text.size() || (static_cast<std::uint8_t>(text[j]) & 0xC0) != 0x80) return seq;
        seq.cp = (seq.cp << 6) | (static_cast<std::uint8_t>(text[j]) & 0x3F);
    }
    seq.length = j - i;
    // This rejects overlong forms, values above U+10FFFF and surrogates.
    seq.valid = seq.cp >= minimum && seq.cp <= 0x10FFFF && !(seq.cp >= 0xD800 && seq.cp <= 0xDFFF);
    return seq;
}

}  // namespace

WideString Utf8ToWide(std::string_view text) {
    WideString out;
    // The input length is an upper bound, since each UTF-8 byte yields at most one UTF-16 unit.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const Utf8Sequence seq = DecodeUtf8At(text, i);
        if (seq.valid)
            AppendUtf16(out, seq.cp);
        else
            out.push_back(kReplacement);
        i += seq.length;
    }
    return out;
}

// Returns the offset where the first invalid sequence starts, stepping over valid ones by their
// length.
std::size_t FindInvalidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Sequence seq = DecodeUtf8At(text, i);
        if (!seq.valid) return i;
        i += seq.length;
    }
    return std::string_view::npos;
}

std::string WideToUtf8(std::u16string_view text) {
    // Most text is ASCII: copied in one pass until the first character
    // that is not, and encoded from there.
    // Blocks of 16 are tested and narrowed without a branch per character,
    // which the compiler turns into vector instructions.
    std::string out(text.size(), '\0');
    const char16_t* in = text.data();
    char* to = out.data();
    constexpr std::size_t kBlock = 16;
    std::size_t ascii = 0;
    for (; ascii + kBlock <= text.size(); ascii += kBlock) {
        char16_t any = 0;
        for (std::size_t k = 0; k < kBlock; ++k) any |= in[ascii + k];
        // OR-ing the block lets one test detect any unit of 0x80 or more.
        if (any >= 0x80) break;
        for (std::size_t k = 0; k < kBlock; ++k) to[ascii + k] = static_cast<char>(in[ascii + k]);
    }
    for (; ascii < text.size() && in[ascii] < 0x80; ++ascii) to[ascii] = static_cast<char>(in[ascii]);
    if (ascii == text.size()) return out;
    // The buffer is cut to the ASCII prefix, and the rest is appended encoded.
    out.resize(ascii);
    for (std::size_t i = ascii; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate followed by a low one combines into one code point: D83D DE00 gives
        // 0x10000+0xF400+0x200 = U+1F600. A lone high surrogate becomes U+FFFD, and the next unit
        // is handled on its own.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else {
                cp = kReplacement;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

namespace {

// The cast to unsigned keeps bytes of 0x80 and above, which are negative in a signed char, from
// counting as trimmed.
template <typename Char>
bool IsTrimmed(Char c) {
    return static_cast<std::make_unsigned_t<Char>>(c) <= 0x20;
}

template <typename View>
std::size_t FirstKept(View text) {
    std::size_t i = 0;
    while (i < text.size() && IsTrimmed(text[i])) ++i;
    return i;
}

template <typename View>
std::size_t EndKept(View text, std::size_t from) {
    // Stopping at from makes an all-blank text come out empty: for "  ", begin and end are both 2.
    std::size_t end = text.size();
    while (end > from && IsTrimmed(text[end - 1])) --end;
    return end;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string Trim(std::string_view text) {
    const std::size_t begin = FirstKept(text);
    return std::string(text.substr(begin, EndKept(text, begin) - begin));
}

std::string TrimLeft(std::string_view text) { return std::string(text.substr(FirstKept(text))); }

std::string TrimRight(std::string_view text) { return std::string(text.substr(0, EndKept(text, 0))); }

WideString Trim(std::u16string_view text) {
    const std::size_t begin = FirstKept(text);
    return WideString(text.substr(begin, EndKept(text, begin) - begin));
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

// Bytes are compared unsigned after ASCII uppercasing. When one text is a prefix of the other, the
// shorter sorts first: "ab" against "ABC" gives -1.
int CompareText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
        const auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

}  // namespace core
