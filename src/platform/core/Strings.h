// String types and the UTF-8/UTF-16 conversions everything else builds on.
// AnsiString holds bytes in the system code page (see CodePage.h);
// WideString is UTF-16, what the ADO layer takes and returns.
#pragma once

#include <string>
#include <string_view>

namespace core {

using AnsiString = std::string;
using WideString = std::u16string;

//! UTF-8 to UTF-16. Malformed sequences become U+FFFD; never throws.
WideString Utf8ToWide(std::string_view text);
//! UTF-16 to UTF-8. Unpaired surrogates become U+FFFD; never throws.
std::string WideToUtf8(std::u16string_view text);
//! The offset of the first byte that does not begin a well-formed UTF-8
//! sequence; npos when the whole text is UTF-8.
std::size_t FindInvalidUtf8(std::string_view text);

//! Removes spaces and control characters (bytes <= 0x20) from both ends / one end.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
WideString Trim(std::u16string_view text);

//! ASCII-only case mapping; other bytes (including lead and trail bytes of
//! double-byte characters) are left alone.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
//! ASCII-only case-insensitive comparison (<0, 0, >0) and equality.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

}  // namespace core
