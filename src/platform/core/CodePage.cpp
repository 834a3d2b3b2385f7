/*
 * Converts text between UTF-16 and the process-wide ANSI code page, and walks and case-maps 8-bit
 * text by characters. UTF-8 goes through the Strings.h routines and GBK through per-thread iconv
 * descriptors; all-ASCII text skips both. CharLength is the single place that decides how many
 * bytes a character spans, and ByteType, NextCharIndex and the ASCII case mapping all step through
 * it. SetSystemCodePage re-encodes the FormatSettings strings before it publishes the new value,
 * so these strings match the code page readers see.
 */
#include "platform/core/CodePage.h"

#include <iconv.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/core/FormatSettings.h"

namespace core {

namespace {

// A relaxed atomic lets any thread read the setting without a data race; it orders nothing else.
std::atomic<unsigned> g_codePage{CP_UTF8};

// Native byte order lets iconv's output bytes be read directly as char16_t values, and lets
// char16_t input be handed to it as bytes.
constexpr const char* kWideCharset = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr const char* kGbkCharset = "CP936";

bool IsAscii(std::string_view text) noexcept {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool IsAscii(std::u16string_view text) noexcept {
    for (char16_t c : text)
        if (c >= 0x80) return false;
    return true;
}

// One iconv descriptor per direction and thread: opening one costs far more
// than a typical conversion, and descriptors carry shift state so they must
// not be shared between threads.
class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw EConvertError(std::string("Code page conversion ") + from + " -> " + to + " is not available");
    }
    ~IconvHandle() { iconv_close(cd_); }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    iconv_t get() noexcept {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset shift state
        return cd_;
    }

private:
    iconv_t cd_;
};

iconv_t GbkToWide() {
    thread_local IconvHandle handle(kWideCharset, kGbkCharset);
    return handle.get();
}

iconv_t WideToGbk() {
    thread_local IconvHandle handle(kGbkCharset, kWideCharset);
    return handle.get();
}

// Converts in 256-unit chunks and appends whatever each iconv call produced before looking at its
// result. A successful return means all input was consumed. E2BIG only means the chunk filled up,
// so the loop goes round again.
WideString GbkToWideString(std::string_view text) {
    WideString out;
    out.reserve(text.size());
    iconv_t cd = GbkToWide();
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char16_t buffer[256];
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(buffer);
        std::size_t outLeft = sizeof(buffer);
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, (sizeof(buffer) - outLeft) / sizeof(char16_t));
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ: a byte that starts no character; EINVAL: a lead byte cut
        // off at the end. Either way the byte stands for one U+FFFD.
        out.push_back(u'\uFFFD');
        // Skipping exactly one byte lets the byte after a bad lead byte start the next character.
        // For example, a lead byte followed by ASCII 'A' gives U+FFFD then 'A'.
        ++in;
        --inLeft;
        // Clears any partial state left by the rejected byte before conversion resumes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

// Same chunked loop as GbkToWideString, but in bytes. Input length is counted in bytes, two per
// UTF-16 unit.
AnsiString WideToGbkString(std::u16string_view text) {
    AnsiString out;
    out.reserve(text.size() * 2);
    iconv_t cd = WideToGbk();
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
    std::size_t inLeft = text.size() * sizeof(char16_t);
    char buffer[512];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof(buffer);
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof(buffer) - outLeft);
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // A character 936 cannot hold, or a lone surrogate: the platform's
        // default character '?' stands in for the whole character.
        out.push_back('?');
        std::size_t skip = sizeof(char16_t);
        const auto* unit = reinterpret_cast<const char16_t*>(in);
        // A high surrogate followed by a low surrogate is one character, so both units are skipped
        // behind one '?'. Any other unit, including a lone surrogate, skips one unit.
        if (inLeft >= 2 * sizeof(char16_t) && unit[0] >= 0xD800 && unit[0] <= 0xDBFF && unit[1] >= 0xDC00 &&
            unit[1] <= 0xDFFF)
            skip = 2 * sizeof(char16_t);
        // Keeps the pointer inside the input even if fewer bytes remain than the step wants.
        if (skip > inLeft) skip = inLeft;
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

// Every public conversion checks this first, so an unsupported code page fails before any work is
// done.
void CheckCodePage(unsigned codePage) {
    if (codePage != CP_UTF8 && codePage != CP_GBK)
        throw EConvertError("Unsupported code page " + std::to_string(codePage));
}

// Accepts only the lead-byte ranges that IsLeadByte uses for UTF-8. Any sequence that is invalid
// or cut short counts as one byte. For example, "\xE2\x82" at index 0 needs 3 bytes but has only
// 2, so the result is 1.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t index) noexcept {
    const auto b0 = static_cast<std::uint8_t>(text[index]);
    std::size_t need = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        need = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
        need = 3;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        need = 4;
    else
        return 1;
    if (index + need > text.size()) return 1;
    for (std::size_t k = 1; k < need; ++k)
        if ((static_cast<std::uint8_t>(text[index + k]) & 0xC0) != 0x80) return 1;
    return need;
}

// Steps by characters, so only single-byte characters are passed to map. For example, in GBK a
// trail byte 0x61 after a lead byte 0x81 stays 'a'.
template <typename Map>
AnsiString MapAsciiLetters(std::string_view text, Map map) {
    AnsiString out(text);
    std::size_t i = 0;
    while (i < out.size()) {
        const std::size_t len = CharLength(out, i);
        if (len == 1) out[i] = map(out[i]);
        i += len;
    }
    return out;
}

}  // namespace

unsigned SystemCodePage() noexcept { return g_codePage.load(std::memory_order_relaxed); }

void SetSystemCodePage(unsigned codePage) {
    CheckCodePage(codePage);
    const unsigned old = SystemCodePage();
    if (old == codePage) return;
    TFormatSettings& fs = FormatSettings();
    // Decodes with the old code page explicitly, because the global still holds the old value
    // until the store below.
    auto recode = [&](std::string& s) { s = WideToAnsi(AnsiToWide(s, old), codePage); };
    for (std::string* s : {&fs.ShortDateFormat, &fs.LongDateFormat, &fs.ShortTimeFormat, &fs.LongTimeFormat,
                           &fs.TimeAMString, &fs.TimePMString, &fs.CurrencyString, &fs.TrueBoolStr, &fs.FalseBoolStr})
        recode(*s);
    for (auto& s : fs.ShortMonthNames) recode(s);
    for (auto& s : fs.LongMonthNames) recode(s);
    for (auto& s : fs.ShortDayNames) recode(s);
    for (auto& s : fs.LongDayNames) recode(s);
    g_codePage.store(codePage, std::memory_order_relaxed);
}

WideString AnsiToWide(std::string_view text) { return AnsiToWide(text, SystemCodePage()); }
AnsiString WideToAnsi(std::u16string_view text) { return WideToAnsi(text, SystemCodePage()); }

WideString AnsiToWide(std::string_view text, unsigned codePage) {
    CheckCodePage(codePage);
    // ASCII bytes mean the same in both code pages and in UTF-16, so each byte is widened directly
    // without any converter.
    if (IsAscii(text)) return WideString(text.begin(), text.end());
    if (codePage == CP_UTF8) return Utf8ToWide(text);
    return GbkToWideString(text);
}

AnsiString WideToAnsi(std::u16string_view text, unsigned codePage) {
    CheckCodePage(codePage);
    if (IsAscii(text)) {
        AnsiString out(text.size(), '\0');
        for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(text[i]);
        return out;
    }
    if (codePage == CP_UTF8) return WideToUtf8(text);
    return WideToGbkString(text);
}

bool IsLeadByte(std::uint8_t byte) noexcept { return IsLeadByte(byte, SystemCodePage()); }

bool IsLeadByte(std::uint8_t byte, unsigned codePage) noexcept {
    // Any code page other than 936 is treated as UTF-8 here; no check is made.
    if (codePage == CP_GBK) return byte >= 0x81 && byte <= 0xFE;
    return byte >= 0xC2 && byte <= 0xF4;
}

std::size_t CharLength(std::string_view text, std::size_t index) noexcept {
    if (index >= text.size()) return 0;
    if (SystemCodePage() == CP_GBK) {
        const auto b = static_cast<std::uint8_t>(text[index]);
        // A GBK lead byte at the very end of the text counts as one byte, so the result never runs
        // past the text.
        return (b >= 0x81 && b <= 0xFE && index + 1 < text.size()) ? 2 : 1;
    }
    return Utf8SequenceLength(text, index);
}

// Scans from the start of the text because a byte alone cannot be classed. For example, in GBK
// text beginning with 0x81 0x61, index 1 falls inside the 2-byte character at 0, which gives
// mbTrailByte. An index past the end gives mbSingleByte.
TMbcsByteType ByteType(std::string_view text, std::size_t index) noexcept {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t len = CharLength(text, i);
        if (index < i + len) {
            if (len == 1) return mbSingleByte;
            return index == i ? mbLeadByte : mbTrailByte;
        }
        i += len;
    }
    return mbSingleByte;
}

AnsiString AnsiUpperCase(std::string_view text) {
    return MapAsciiLetters(text, [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
}

AnsiString AnsiLowerCase(std::string_view text) {
    return MapAsciiLetters(text, [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
}

// The raw compare result is narrowed to -1, 0 or 1.
int AnsiCompareText(std::string_view a, std::string_view b) {
    const AnsiString ua = AnsiUpperCase(a);
    const AnsiString ub = AnsiUpperCase(b);
    const int c = ua.compare(ub);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Upper-casing never changes the length, so texts of different sizes cannot match and skip the
// comparison.
bool AnsiSameText(std::string_view a, std::string_view b) { return a.size() == b.size() && AnsiCompareText(a, b) == 0; }

}  // namespace core
