/*
 * Finds the single table a plain SELECT reads, working on tokens rather than a dialect grammar.
 * Tokens turns the text into names, quoted names, literals and one-character punctuation, dropping
 * comments and whitespace. GetTableNameFromSQL then looks for a FROM outside any parentheses and
 * reads a possibly dotted name with an optional alias. It returns the name only when the text ends
 * there, or a semicolon or clause keyword follows.
 */
#include "platform/data/SqlText.h"

#include <cctype>
#include <vector>

#include "platform/core/Strings.h"

namespace data {

namespace {

// Single-quoted literals come out with quoted set and word unset, so they never match a keyword
// and never count as a table name.
struct Token {
    std::string text;  //!< names without their quotes
    bool word = false;  //!< a name or keyword (quoted or not)
    bool quoted = false;
};

//! Splits SQL into names, quoted names, literals and single punctuation;
//! comments are skipped.
std::vector<Token> Tokens(std::string_view sql) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            while (i < sql.size() && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            // An unclosed block comment swallows the rest of the text.
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else if (c == '"' || c == '[' || c == '`' || c == '\'') {
            const char close = c == '[' ? ']' : c;
            std::string text;
            ++i;
            while (i < sql.size()) {
                if (sql[i] == close) {
                    // A doubled closing character is an escape, so "a""b" yields a"b. An unclosed
                    // quote takes everything up to the end.
                    if (i + 1 < sql.size() && sql[i + 1] == close) {
                        text += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += sql[i++];
            }
            tokens.push_back({std::move(text), c != '\'', true});
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#' ||
                   static_cast<unsigned char>(c) >= 0x80) {
            // The dollar sign is accepted only after the first character. Bytes from 0x80 up are
            // kept whole, so UTF-8 names stay one token.
            const std::size_t start = i;
            while (i < sql.size() &&
                   (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_' || sql[i] == '@' ||
                    sql[i] == '#' || sql[i] == '$' || static_cast<unsigned char>(sql[i]) >= 0x80))
                ++i;
            tokens.push_back({std::string(sql.substr(start, i - start)), true, false});
        } else {
            // Operators are split into characters, so "<=" becomes two tokens.
            tokens.push_back({std::string(1, c), false, false});
            ++i;
        }
    }
    return tokens;
}

// A quoted token never counts as a keyword, so "from" in quotes is read as a name.
bool Is(const Token& token, const char* keyword) {
    return token.word && !token.quoted && core::SameText(token.text, keyword);
}

}  // namespace

std::string GetTableNameFromSQL(std::string_view sql) {
    const std::vector<Token> tokens = Tokens(sql);
    if (tokens.empty() || !Is(tokens[0], "select")) return {};
    // FROM at the outer level (not inside a sub-query of the select list).
    std::size_t i = 1;
    int depth = 0;
    for (; i < tokens.size(); ++i) {
        if (!tokens[i].word && tokens[i].text == "(")
            ++depth;
        else if (!tokens[i].word && tokens[i].text == ")")
            --depth;
        else if (depth == 0 && Is(tokens[i], "from"))
            break;
    }
    // When no outer FROM was found, i is already at the end and the result is "". A parenthesised
    // sub-query after FROM is not a word, so it is rejected too.
    if (++i >= tokens.size() || !tokens[i].word) return {};
    // schema.table: the name keeps its prefix.
    std::string name = tokens[i].text;
    while (i + 2 < tokens.size() && tokens[i + 1].text == "." && !tokens[i + 1].word && tokens[i + 2].word) {
        name += "." + tokens[i + 2].text;
        i += 2;
    }
    ++i;
    // An alias may follow; then only the end or a clause that does not add tables.
    if (i < tokens.size() && Is(tokens[i], "as")) ++i;
    static const char* const kClauses[] = {"where", "order", "group", "having", "union", "limit", "for"};
    const auto clause = [&](const Token& token) {
        for (const char* k : kClauses)
            if (Is(token, k)) return true;
        return false;
    };
    // Any other word is taken as the alias. A JOIN keyword is left in place so the check below
    // rejects it.
    if (i < tokens.size() && tokens[i].word && !clause(tokens[i]) && !Is(tokens[i], "join") &&
        !Is(tokens[i], "inner") && !Is(tokens[i], "left") && !Is(tokens[i], "right") && !Is(tokens[i], "full") &&
        !Is(tokens[i], "cross") && !Is(tokens[i], "natural"))
        ++i;  // the alias
    // For SELECT id FROM [dbo].[Orders] o WHERE id=1, the name is dbo.Orders, o is skipped and
    // WHERE ends it. In FROM a, b the comma fails this check, so "" is returned.
    if (i == tokens.size() || clause(tokens[i]) || (!tokens[i].word && tokens[i].text == ";")) return name;
    return {};
}

}  // namespace data
