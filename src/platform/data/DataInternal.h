// Helpers shared by the framework's sources; not part of the public API.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/Format.h"
#include "platform/core/Strings.h"

namespace data::detail {

//! A name in the system code page as UTF-8 message text.
inline std::string MsgText(std::string_view ansi) { return core::WideToUtf8(core::AnsiToWide(ansi)); }

//! Splits "A;B;C" into trimmed names; empty parts are skipped.
inline std::vector<std::string> SplitFieldNames(std::string_view names) {
    std::vector<std::string> result;
    std::size_t pos = 0;
    while (pos <= names.size()) {
        std::size_t end = names.find(';', pos);
        if (end == std::string_view::npos) end = names.size();
        std::string part = core::Trim(names.substr(pos, end - pos));
        if (!part.empty()) result.push_back(std::move(part));
        pos = end + 1;
    }
    return result;
}

}  // namespace data::detail
