/*
 * Parses Sort text into keys and writes keys back as canonical text. ParseSort walks the text
 * once, one key up to each comma, and reads bracketed names with the filter parser's
 * ReadBracketedName. Malformed text is reported through filter::SyntaxError with the position of
 * the fault. SortText brackets every name, so its output parses back to the same fields and
 * directions.
 */
#include "platform/ado/engine/SortParser.h"

#include "platform/ado/engine/FilterParser.h"

namespace ado::sort {

namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

//! True when `s` ends with the word `word` (lower case) preceded by a space.
bool EndsWithWord(const core::WideString& s, const char16_t* word, std::size_t n) {
    // The word needs at least one character before it and a space right before it: "desc" alone is
    // a field named desc, and "Xdesc" is not descending.
    if (s.size() <= n || !IsSpace(s[s.size() - n - 1])) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (Fold(s[s.size() - n + i]) != word[i]) return false;
    return true;
}

core::WideString TrimRight(core::WideString s) {
    while (!s.empty() && IsSpace(s.back())) s.pop_back();
    return s;
}

}  // namespace

std::vector<Key> ParseSort(const core::WideString& text) {
    std::vector<Key> keys;
    std::size_t pos = 0;
    auto skip = [&] {
        while (pos < text.size() && IsSpace(text[pos])) ++pos;
    };
    skip();
    // Text of only spaces gives no keys.
    if (pos >= text.size()) return keys;
    for (;;) {
        skip();
        Key key;
        key.offset = pos;
        if (pos >= text.size() || text[pos] == u',') filter::SyntaxError("expected a field name", text, pos);
        core::WideString direction;
        if (text[pos] == u'[') {
            if (!filter::ReadBracketedName(text, pos, key.field)) filter::SyntaxError("missing ']'", text, key.offset);
            if (key.field.empty()) filter::SyntaxError("empty field name", text, key.offset);
            const std::size_t after = pos;
            const std::size_t comma = text.find(u',', pos);
            // After a bracketed name, whatever runs to the next comma, trimmed at both ends, is
            // the direction; the comma search starts past the name ReadBracketedName read.
            direction = TrimRight(text.substr(pos, comma == core::WideString::npos ? comma : comma - pos));
            std::size_t lead = 0;
            while (lead < direction.size() && IsSpace(direction[lead])) ++lead;
            direction = direction.substr(lead);
            pos = comma == core::WideString::npos ? text.size() : comma;
            core::WideString folded;
            for (char16_t c : direction) folded += Fold(c);
            if (folded == u"desc")
                key.descending = true;
            else if (!folded.empty() && folded != u"asc")
                filter::SyntaxError("expected ASC or DESC", text, after + lead);
        } else {
            const std::size_t comma = text.find(u',', pos);
            // Leading spaces were already skipped, so only the right is trimmed; "a b DESC" gives
            // the field "a b", descending.
            core::WideString item = TrimRight(text.substr(pos, comma == core::WideString::npos ? comma : comma - pos));
            if (item.find(u'[') != core::WideString::npos || item.find(u']') != core::WideString::npos)
                filter::SyntaxError("a bracket inside an unbracketed name", text, pos);
            if (EndsWithWord(item, u"desc", 4)) {
                key.descending = true;
                item = TrimRight(item.substr(0, item.size() - 4));
            } else if (EndsWithWord(item, u"asc", 3)) {
                item = TrimRight(item.substr(0, item.size() - 3));
            }
            if (item.empty()) filter::SyntaxError("expected a field name", text, pos);
            key.field = std::move(item);
            pos = comma == core::WideString::npos ? text.size() : comma;
        }
        keys.push_back(std::move(key));
        // A comma must be followed by another key: "a," raises.
        if (pos >= text.size()) break;
        ++pos;  // the comma
        skip();
        if (pos >= text.size()) filter::SyntaxError("expected a field name after ','", text, pos);
    }
    return keys;
}

core::WideString SortText(const std::vector<Key>& keys) {
    core::WideString out;
    for (const Key& k : keys) {
        if (!out.empty()) out += u", ";
        out += u"[";
        for (char16_t c : k.field) {
            out += c;
            // Doubles a ']' inside the name, so "c]d" becomes "[c]]d]".
            if (c == u']') out += u']';
        }
        out += k.descending ? u"] DESC" : u"] ASC";
    }
    return out;
}

}  // namespace ado::sort
