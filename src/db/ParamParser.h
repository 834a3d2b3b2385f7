// The colon-marker parser behind TMSParams::ExtractParams: turns SQL text
// with ":name" markers into the driver's "?" form and lists the names.
//
// The text is 8-bit, in the system code page, and is walked character by
// character (a double-byte character is stepped over whole, so its second
// byte never counts as a colon or a quote). The double quote, the single
// quote and the back quote toggle one common "inside a literal" state; a
// colon inside a literal is text. "::" stands for one literal colon. A name
// runs to a line break, blank, ')', ',' or ';' outside quotes, or to the end
// of the text; a name that starts with a quote is quoted: one leading and
// one trailing quote character are dropped, so it may hold blanks.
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
