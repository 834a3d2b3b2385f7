/*
 * Parses and writes two connection-string grammars as pure text. ConnectionAttributes::Parse turns
 * OLE DB text into an ordered list of key/value pairs, and ToString writes such a list back using
 * EscapeKey and, only where the parser needs it, QuoteConnectionValue. ParseOdbcConnectionString
 * and FormatOdbcConnectionString do the same for ODBC text, which only knows braced values, and
 * use QuoteOdbcValue to keep each value inside its attribute. Every syntax error raises one
 * EOleException through Malformed, with the 1-based character where the bad part starts.
 */
#include "platform/ado/ConnectionString.h"

#include "platform/ado/AdoConsts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SecureMemory.h"
#include "platform/core/Strings.h"

namespace ado {

namespace {

// The one message every OLE DB and ODBC syntax error carries; the diagnostic record says what was
// wrong and where.
constexpr const char* kMalformedText = "Format of the initialization string does not conform to the OLE DB rules.";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Turns a 0-based offset into the 1-based character of the record, so an error at offset 0 reads
// "at character 1".
[[noreturn]] void Malformed(std::size_t position, const std::string& what) {
    core::DiagnosticRecord record;
    record.sqlState = "HY000";
    record.message = what + " at character " + std::to_string(position + 1);
    throw core::EOleException(kMalformedText, E_FAIL, "ADODB.Connection", {record});
}

// Trims only the four blanks of IsBlank from both ends; a string of blanks becomes empty.
std::string TrimBlanks(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// Reads a value enclosed by `open`/`close` starting at text[pos] == open;
// a doubled `close` inside stands for itself. Leaves pos after the closing char.
bool ReadEnclosed(std::string_view text, std::size_t& pos, char close, std::string& out) {
    // The caller has text[pos] on the opening character, so this step skips it before reading; the
    // same routine serves quotes and braces.
    ++pos;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == close) {
            // A doubled close stands for itself: reading 'it''s' yields it's and leaves pos after
            // the final quote.
            if (pos + 1 < text.size() && text[pos + 1] == close) {
                out += close;
                pos += 2;
                continue;
            }
            ++pos;
            return true;
        }
        out += c;
        ++pos;
    }
    // The text ended before a lone closing character; pos is then text.size() and out holds what
    // was read.
    return false;
}

// True where writing the value bare would not parse back the same: blanks at either end would be
// trimmed, a leading quote or brace would open an enclosed value, a leading '=' would join the '='
// after the key into a '==' escape, and ';' would end the value. An empty value stays bare,
// because "Key=" already parses to "".
bool NeedsOleDbQuotes(std::string_view v) {
    if (v.empty()) return false;
    if (IsBlank(v.front()) || IsBlank(v.back())) return true;
    if (v.front() == '"' || v.front() == '\'' || v.front() == '{' || v.front() == '=') return true;
    return v.find(';') != std::string_view::npos;
}

// Doubles each '=' so the parser reads it back as part of the key: "a=b" becomes "a==b".
std::string EscapeKey(std::string_view key) {
    std::string out;
    for (char c : key) {
        out += c;
        if (c == '=') out += '=';
    }
    return out;
}

}  // namespace

// Scans left to right with one position: skip blanks and ';', read a key up to its single '=',
// then read a value either enclosed or up to the next ';'.
ConnectionAttributes ConnectionAttributes::Parse(std::string_view text) {
    ConnectionAttributes result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (IsBlank(text[pos]) || text[pos] == ';')) ++pos;
        if (pos >= text.size()) break;

        // Key: up to a single '='; '==' is a literal '='.
        const std::size_t keyStart = pos;
        std::string key;
        bool haveEquals = false;
        while (pos < text.size()) {
            const char c = text[pos];
            if (c == '=') {
                if (pos + 1 < text.size() && text[pos + 1] == '=') {
                    key += '=';
                    pos += 2;
                    continue;
                }
                haveEquals = true;
                ++pos;
                break;
            }
            if (c == ';') break;
            key += c;
            ++pos;
        }
        // A key ended by ';' or by the end of the text has no '=': "Foo;Bar=1" fails at character
        // 1.
        if (!haveEquals) Malformed(keyStart, "keyword without '='");
        // Trimming comes after unescaping, so blanks around the key are dropped while an escaped
        // '=' stays inside it.
        key = TrimBlanks(key);
        if (key.empty()) Malformed(keyStart, "empty keyword");

        // Value.
        while (pos < text.size() && IsBlank(text[pos])) ++pos;
        std::string value;
        // Both quote kinds close with themselves and a brace closes with '}'; the other quote
        // kind, ';' and blanks stay in the value.
        if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'' || text[pos] == '{')) {
            const std::size_t quoteAt = pos;
            const char open = text[pos];
            const char close = open == '{' ? '}' : open;
            if (!ReadEnclosed(text, pos, close, value)) Malformed(quoteAt, "unclosed quote");
            while (pos < text.size() && IsBlank(text[pos])) ++pos;
            // Only blanks may follow the closing character before ';' or the end: "K='a'b" fails
            // at the 'b'.
            if (pos < text.size() && text[pos] != ';') Malformed(pos, "text after a quoted value");
        } else {
            const std::size_t start = pos;
            while (pos < text.size() && text[pos] != ';') ++pos;
            // An unenclosed value runs to the next ';' and loses its outer blanks: "K= a b ;"
            // gives "a b".
            value = TrimBlanks(text.substr(start, pos - start));
        }

        // Duplicates: last value wins, except Provider (first wins).
        bool seen = false;
        // A repeated key keeps the place and spelling of its first occurrence; "A=1;a=2" leaves
        // A=2, while "Provider=x;provider=y" keeps x.
        for (auto& item : result.items_) {
            if (core::SameText(item.key, key)) {
                if (!core::SameText(key, "Provider")) item.value = value;
                seen = true;
                break;
            }
        }
        if (!seen) result.items_.push_back({std::move(key), std::move(value)});
    }
    return result;
}

// A linear, case-insensitive search; the pointer points into items_ and is valid only until the
// set changes.
const std::string* ConnectionAttributes::Find(std::string_view key) const {
    for (const auto& item : items_)
        if (core::SameText(item.key, key)) return &item.value;
    return nullptr;
}

std::string ConnectionAttributes::Get(std::string_view key, std::string_view fallback) const {
    const std::string* v = Find(key);
    return v ? *v : std::string(fallback);
}

// An existing key keeps its place and its first spelling and only the value changes; a new key
// goes to the end.
void ConnectionAttributes::Set(std::string_view key, std::string_view value) {
    for (auto& item : items_) {
        if (core::SameText(item.key, key)) {
            item.value = std::string(value);
            return;
        }
    }
    items_.push_back({std::string(key), std::string(value)});
}

// Drops every pair whose key matches regardless of case; an absent key changes nothing.
void ConnectionAttributes::Remove(std::string_view key) {
    std::erase_if(items_, [&](const ConnectionAttribute& a) { return core::SameText(a.key, key); });
}

// Each string is overwritten before clear(), since clear alone would leave the text in the freed
// buffers.
void ConnectionAttributes::Wipe() noexcept {
    for (ConnectionAttribute& item : items_) {
        core::WipeString(item.key);
        core::WipeString(item.value);
    }
    items_.clear();
}

// Pairs are joined by ';' with no trailing ';'; an empty set gives "".
std::string ConnectionAttributes::ToString() const {
    std::string out;
    for (const auto& item : items_) {
        if (!out.empty()) out += ';';
        out += EscapeKey(item.key);
        out += '=';
        out += NeedsOleDbQuotes(item.value) ? QuoteConnectionValue(item.value) : item.value;
    }
    return out;
}

// Always quotes, even an empty value ("" becomes two quote characters); a value of a"b becomes
// "a""b".
std::string QuoteConnectionValue(std::string_view value) {
    std::string out = "\"";
    for (char c : value) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
    return out;
}

std::string QuoteOdbcValue(std::string_view value) {
    // A value is plain when it is empty, or has no blank at either end and none of the listed
    // characters: "abc" stays, "a;b" becomes {a;b} and "x}y" becomes {x}}y}.
    bool plain = value.empty() || (!IsBlank(value.front()) && !IsBlank(value.back()));
    for (char c : value) {
        if (std::string_view("[]{}(),;?*=!@'\"").find(c) != std::string_view::npos) plain = false;
    }
    if (plain) return std::string(value);
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    out += '}';
    return out;
}

// Unlike the OLE DB parser, only braces enclose a value, '==' has no meaning in a key, and
// repeated keys are all kept in order.
std::vector<OdbcAttribute> ParseOdbcConnectionString(std::string_view text) {
    std::vector<OdbcAttribute> result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (IsBlank(text[pos]) || text[pos] == ';')) ++pos;
        if (pos >= text.size()) break;
        const std::size_t keyStart = pos;
        while (pos < text.size() && text[pos] != '=' && text[pos] != ';') ++pos;
        std::string key = TrimBlanks(text.substr(keyStart, pos - keyStart));
        // A key must be followed by '='; "DSN;UID=u" fails at character 1.
        if (pos >= text.size() || text[pos] != '=') Malformed(keyStart, "ODBC keyword without '='");
        ++pos;
        while (pos < text.size() && IsBlank(text[pos])) ++pos;
        std::string value;
        // A braced value keeps ';', '=' and blanks; "}}" inside it reads as one '}'.
        if (pos < text.size() && text[pos] == '{') {
            const std::size_t braceAt = pos;
            if (!ReadEnclosed(text, pos, '}', value)) Malformed(braceAt, "unclosed brace");
            while (pos < text.size() && IsBlank(text[pos])) ++pos;
            if (pos < text.size() && text[pos] != ';') Malformed(pos, "text after a braced value");
        } else {
            const std::size_t start = pos;
            while (pos < text.size() && text[pos] != ';') ++pos;
            value = TrimBlanks(text.substr(start, pos - start));
        }
        // The key keeps the case in which it was written.
        result.push_back({std::move(key), std::move(value)});
    }
    return result;
}

// Each attribute becomes key=quoted value followed by ';', so an empty list gives "" and one
// attribute gives "K=v;".
std::string FormatOdbcConnectionString(const std::vector<OdbcAttribute>& attributes) {
    std::string out;
    for (const auto& a : attributes) {
        // ODBC cannot quote a keyword: one holding a delimiter would split the
        // string differently, so it is refused rather than passed on.
        const bool badKey = a.key.empty() || IsBlank(a.key.front()) || IsBlank(a.key.back()) ||
            a.key.find_first_of("[]{}(),;?*=!@") != std::string::npos;
        if (badKey) {
            throw core::EOleException("'" + a.key + "' cannot be passed to an ODBC driver as a keyword.",
                                      adErrInvalidArgument, "ADODB.Connection");
        }
        out += a.key;
        out += '=';
        out += QuoteOdbcValue(a.value);
        // The ';' after every attribute, including the last, keeps a value closing in '}' from
        // being the final character of the string.
        out += ';';
    }
    return out;
}

}  // namespace ado
