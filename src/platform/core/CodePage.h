// The system ANSI code page: which bytes an AnsiString holds.
//
// It is one process setting, UTF-8 (65001) unless the program selects 936
// (simplified Chinese, GBK). Conversions to and from UTF-16 go through iconv
// for 936 and through the UTF-8 routines of Strings.h for 65001.
//
// Code that walks 8-bit text byte by byte must step by characters
// (CharLength / NextCharIndex) or test IsLeadByte, so that the second byte of
// a double-byte character never counts as a quote, colon or letter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/Strings.h"

namespace core {

inline constexpr unsigned CP_UTF8 = 65001;
inline constexpr unsigned CP_GBK = 936;

//! The current system code page (65001 or 936).
unsigned SystemCodePage() noexcept;
//! Selects the system code page; only 65001 and 936 are accepted, anything
//! else raises EConvertError. FormatSettings text (separators, names,
//! currency string) is re-encoded into the new code page.
void SetSystemCodePage(unsigned codePage);

//! Bytes in the system code page to UTF-16. Bytes that do not form a
//! character (a truncated or invalid sequence) become U+FFFD; never throws.
WideString AnsiToWide(std::string_view text);
//! UTF-16 to the system code page. A character the code page cannot
//! represent becomes '?', as the platform's default character; unpaired
//! surrogates become '?' (936) or U+FFFD (UTF-8). Never throws.
AnsiString WideToAnsi(std::u16string_view text);
//! Same conversions for an explicit code page (65001 or 936).
WideString AnsiToWide(std::string_view text, unsigned codePage);
AnsiString WideToAnsi(std::u16string_view text, unsigned codePage);

//! True when the byte starts a multi-byte character in the system code page:
//! 0x81-0xFE for 936; 0xC2-0xF4 (lead bytes of 2- to 4-byte sequences) for UTF-8.
bool IsLeadByte(std::uint8_t byte) noexcept;
bool IsLeadByte(std::uint8_t byte, unsigned codePage) noexcept;
inline bool IsLeadByte(char byte) noexcept { return IsLeadByte(static_cast<std::uint8_t>(byte)); }

//! Number of bytes of the character starting at text[index] (1 when index is
//! at a single byte, an invalid or truncated sequence, or past the end is 0).
//! Never reports more bytes than remain.
std::size_t CharLength(std::string_view text, std::size_t index) noexcept;
//! Index just after the character starting at text[index].
inline std::size_t NextCharIndex(std::string_view text, std::size_t index) noexcept {
    return index + (index < text.size() ? CharLength(text, index) : 1);
}

enum TMbcsByteType { mbSingleByte, mbLeadByte, mbTrailByte };
//! What the byte at text[index] is, scanning characters from the start of the
//! text (trail bytes cannot be told apart from lead bytes in isolation).
TMbcsByteType ByteType(std::string_view text, std::size_t index) noexcept;

//! Case mapping in the system code page: ASCII letters change, every byte of
//! a multi-byte character is left as it is (a GBK trail byte may lie in the
//! ASCII letter range, so plain UpperCase must not be used on such text).
AnsiString AnsiUpperCase(std::string_view text);
AnsiString AnsiLowerCase(std::string_view text);
//! Case-insensitive comparison on the same terms (<0, 0, >0) and equality.
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);

}  // namespace core
