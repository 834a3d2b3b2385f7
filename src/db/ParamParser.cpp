#include "db/ParamParser.h"

#include "platform/core/CodePage.h"

namespace db {

namespace {

bool IsQuote(char c) { return c == '"' || c == '\'' || c == '`'; }

bool EndsName(char c) { return c == '\n' || c == '\r' || c == ' ' || c == ')' || c == ',' || c == ';'; }

//! True when the last byte of `text` is a character of its own, not the
//! second byte of a double-byte character (GBK trail bytes include '`').
bool EndsWithSingleByte(std::string_view text) {
    return !text.empty() && core::ByteType(text, text.size() - 1) == core::mbSingleByte;
}

}  // namespace

std::string ReplaceParamMarkers(std::string_view sql, std::vector<std::string>* names) {
    std::string result;
    result.reserve(sql.size());
    // The quote that opened the literal we are in, or 0 outside literals.
    // Only the same quote closes it: a password statement's N'x"y:z' must
    // reach the server whole, not be split at the '"'.
    char openQuote = 0;
    const auto passQuote = [&openQuote](char c) {
        if (openQuote == 0)
            openQuote = c;
        else if (openQuote == c)
            openQuote = 0;
    };
    std::size_t i = 0;
    while (i < sql.size()) {
        const std::size_t length = core::CharLength(sql, i);
        if (length > 1) {
            result.append(sql.substr(i, length));
            i += length;
            continue;
        }
        const char c = sql[i];
        const bool nextIsColon = i + 1 < sql.size() && sql[i + 1] == ':';
        if (c == ':' && openQuote == 0 && !nextIsColon) {
            const std::size_t start = i + 1;
            std::size_t end = start;
            char nameQuote = 0;
            while (end < sql.size()) {
                const std::size_t step = core::CharLength(sql, end);
                if (step == 1) {
                    const char n = sql[end];
                    if (IsQuote(n)) {
                        if (end == start) nameQuote = n;
                        passQuote(n);
                    } else if (openQuote == 0 && EndsName(n)) {
                        break;
                    }
                }
                end += step;
            }
            if (names != nullptr) {
                std::string name(sql.substr(start, end - start));
                if (nameQuote != 0) {
                    name.erase(0, 1);
                    if (EndsWithSingleByte(name) && name.back() == nameQuote) name.pop_back();
                }
                names->push_back(std::move(name));
            }
            result.push_back('?');
            // The character that ended the name is a delimiter (or the end):
            // it is copied by the next round like any other text.
            i = end;
            continue;
        }
        if (c == ':' && openQuote == 0 && nextIsColon) {
            result.push_back(':');
            i += 2;
            continue;
        }
        if (IsQuote(c)) passQuote(c);
        result.push_back(c);
        ++i;
    }
    return result;
}

}  // namespace db
