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

}  // namespace core
