// The colon-marker parser behind TMSParams::ExtractParams: turns SQL text
// with ":name" markers into the driver's "?" form and lists the names.
//
// The text is 8-bit, in the system code page, and is walked character by
// character (a double-byte character is stepped over whole, so its second
// byte never counts as a colon or a quote). A double quote, single quote or
// back quote opens a literal that only the same quote closes (a doubled
// quote inside closes and reopens it); a colon inside a literal is text.
// "::" stands for one literal colon. A name runs to a line break, blank,
// ')', ',' or ';' outside quotes, or to the end of the text; a name that
// starts with a quote is quoted: that quote and the same quote at its end
// are dropped, so it may hold blanks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db {

//! Returns `sql` with every marker and its name replaced by "?" and every
//! "::" outside quotes by ":"; appends the marker names, in the order of the
//! markers, to `names` when it is given (a name used twice appears twice).
std::string ReplaceParamMarkers(std::string_view sql, std::vector<std::string>* names);

}  // namespace db
