/*
 * Parses Filter and Find criteria by recursive descent. Parse calls Or, which joins And chains,
 * which join Groups; a Group is either a parenthesised Or or one clause read as field, operator
 * and value. The only state is pos_, an index into the borrowed text that every reader advances
 * and only PeekKeyword restores, plus depth_, the count of open parentheses. Every malformed input
 * goes through SyntaxError, which throws with a 1-based position and up to 24 characters of text
 * from there. ParseDate is public and static so ParseDateLiteral can reuse it without a Parser.
 */
#include "platform/ado/engine/FilterParser.h"

#include "platform/ado/AdoConsts.h"
#include "platform/ado/AdoErrors.h"
#include "platform/core/Exceptions.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace ado::filter {

namespace {

// Only ASCII A-Z are folded; every other character compares as it stands.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

class Parser {
public:
    // Only a reference is kept, so the text must outlive the Parser.
    explicit Parser(const core::WideString& text) : text_(text) {}

    static constexpr int kMaxDepth = 100;

    Node Parse() {
        SkipSpace();
        // Text holding only whitespace is rejected here at offset 0.
        if (pos_ >= text_.size()) SyntaxError("empty criteria", text_, 0);
        Node node = Or();
        SkipSpace();
        // Anything left after the outermost Or, such as a stray ')', is an error at the point
        // where it starts.
        if (pos_ < text_.size()) SyntaxError("unexpected text", text_, pos_);
        return node;
    }

private:
    void SkipSpace() {
        while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    }

    //! True (and consumed) when the next word is `word`, followed by a non-letter.
    bool Keyword(const char* word) {
        SkipSpace();
        std::size_t i = 0;
        for (; word[i] != '\0'; ++i) {
            // `word` is ASCII; `| 0x20` lowercases its letters, so "or" matches "OR" or "Or" in
            // the text.
            if (pos_ + i >= text_.size() || Fold(text_[pos_ + i]) != static_cast<char16_t>(word[i] | 0x20))
                return false;
        }
        const std::size_t end = pos_ + i;
        if (end < text_.size()) {
            const char16_t c = text_[end];
            // A following letter, digit or underscore makes the word the start of a longer name,
            // so "orders" is not read as "or".
            if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || IsDigit(c) || c == u'_') return false;
        }
        pos_ = end;
        return true;
    }

    Node Or() {
        const std::size_t start = pos_;
        Node first = And();
        // A lone And result is returned as it is, so an Or node is built only when there are at
        // least two children.
        if (!PeekKeyword("or")) return first;
        Node node;
        node.kind = Node::Kind::Or;
        node.offset = start;
        node.children.push_back(std::move(first));
        while (Keyword("or")) node.children.push_back(And());
        return node;
    }

    bool PeekKeyword(const char* word) {
        const std::size_t save = pos_;
        // Keyword moves pos_ past leading spaces even when it fails, so the saved position is
        // restored either way.
        const bool yes = Keyword(word);
        pos_ = save;
        return yes;
    }

    Node And() {
        SkipSpace();
        const std::size_t start = pos_;
        Node first = Group();
        if (!PeekKeyword("and")) return first;
        Node node;
        node.kind = Node::Kind::And;
        node.offset = start;
        node.children.push_back(std::move(first));
        while (Keyword("and")) {
            SkipSpace();
            node.children.push_back(Group());
        }
        // ADO does not join an OR group to anything with AND.
        for (const Node& child : node.children)
            if (child.kind == Node::Kind::Or) SyntaxError("an OR group cannot be joined with AND", text_, child.offset);
        return node;
    }

    Node Group() {
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == u'(') {
            // Each level of parentheses is a level of this recursion, so
            // hostile text could otherwise exhaust the stack.
            if (++depth_ > kMaxDepth) SyntaxError("parentheses nested too deeply", text_, pos_);
            const std::size_t open = pos_++;
            SkipSpace();
            // "()" is rejected at the opening parenthesis rather than as a missing field name.
            if (pos_ < text_.size() && text_[pos_] == u')') SyntaxError("empty parentheses", text_, open);
            Node inner = Or();
            SkipSpace();
            if (pos_ >= text_.size() || text_[pos_] != u')') SyntaxError("missing ')'", text_, open);
            ++pos_;
            --depth_;
            // The group takes the offset of its '(' so later errors, such as the OR-under-AND
            // check, point at the parenthesis.
            inner.offset = open;
            return inner;
        }
        Node node;
        node.kind = Node::Kind::Clause;
        node.offset = pos_;
        node.clause = ParseClause();
        return node;
    }

    core::WideString FieldName() {
        SkipSpace();
        const std::size_t start = pos_;
        core::WideString name;
        // Only a bracketed name may hold spaces or operator characters; "]]" inside is unescaped
        // by ReadBracketedName.
        if (pos_ < text_.size() && text_[pos_] == u'[') {
            if (!ReadBracketedName(text_, pos_, name)) SyntaxError("missing ']'", text_, start);
            if (name.empty()) SyntaxError("empty field name", text_, start);
            return name;
        }
        while (pos_ < text_.size()) {
            const char16_t c = text_[pos_];
            // An unbracketed name stops at whitespace or any character that begins an operator,
            // value or group, so "a=1" yields the name "a".
            if (IsSpace(c) || c == u'=' || c == u'<' || c == u'>' || c == u'(' || c == u')' || c == u'\'' ||
                c == u'#' || c == u'[' || c == u']')
                break;
            name += c;
            ++pos_;
        }
        if (name.empty()) SyntaxError("expected a field name", text_, start);
        return name;
    }

    Op Operator() {
        SkipSpace();
        const std::size_t start = pos_;
        // Past the end, next yields NUL, so text that ends right after '<' is read safely.
        auto next = [&](std::size_t k) { return pos_ + k < text_.size() ? text_[pos_ + k] : u'\0'; };
        switch (next(0)) {
        case u'=':
            ++pos_;
            return Op::Equal;
        case u'<':
            // Two-character operators are tested first so that "<>" and "<=" are not read as "<".
            if (next(1) == u'>') {
                pos_ += 2;
                return Op::NotEqual;
            }
            if (next(1) == u'=') {
                pos_ += 2;
                return Op::LessEqual;
            }
            ++pos_;
            return Op::Less;
        case u'>':
            if (next(1) == u'=') {
                pos_ += 2;
                return Op::GreaterEqual;
            }
            ++pos_;
            return Op::Greater;
        default:
            break;
        }
        if (Keyword("like")) return Op::Like;
        // SyntaxError never returns, so no value follows it.
        SyntaxError("expected an operator (=, <>, <, >, <=, >=, LIKE)", text_, start);
    }

    Literal Value(Op op) {
        SkipSpace();
        const std::size_t start = pos_;
        Literal value;
        if (pos_ >= text_.size()) SyntaxError("expected a value", text_, start);
        const char16_t c = text_[pos_];
        if (c == u'\'') {
            ++pos_;
            for (;;) {
                if (pos_ >= text_.size()) SyntaxError("missing closing quote", text_, start);
                if (text_[pos_] == u'\'') {
                    // A doubled quote adds one quote and the string continues, so 'O''Brien'
                    // yields O'Brien.
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == u'\'') {
                        value.text += u'\'';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                value.text += text_[pos_++];
            }
            value.kind = Literal::Kind::Text;
        } else if (c == u'#') {
            // The date runs to the next '#' and its content must satisfy ParseDate in full.
            const std::size_t close = text_.find(u'#', pos_ + 1);
            if (close == core::WideString::npos) SyntaxError("missing closing '#'", text_, start);
            if (!ParseDate(text_.substr(pos_ + 1, close - pos_ - 1), value.date))
                SyntaxError("not a date", text_, start);
            value.kind = Literal::Kind::Date;
            pos_ = close + 1;
        } else if (IsDigit(c) || c == u'-' || c == u'+' || c == u'.' || c == u'$') {
            // A currency amount ("$50.00") is its number.
            if (c == u'$') ++pos_;
            std::string digits;
            while (pos_ < text_.size()) {
                const char16_t d = text_[pos_];
                // A sign is taken only as the first character or right after an 'e' or 'E', so
                // "1e-5" stays one number while "5-3" stops at the '-'.
                const bool exponentSign =
                    (d == u'-' || d == u'+') && !digits.empty() && (digits.back() == 'e' || digits.back() == 'E');
                if (!(IsDigit(d) || d == u'.' || d == u'e' || d == u'E' || exponentSign ||
                      ((d == u'-' || d == u'+') && digits.empty())))
                    break;
                digits += static_cast<char>(d);
                ++pos_;
            }
            char* end = nullptr;
            value.number = std::strtod(digits.c_str(), &end);
            // The whole spelling must be consumed and finite: "1.2.3" fails because strtod stops
            // after "1.2", and "1e999" fails as infinite.
            if (digits.empty() || end != digits.c_str() + digits.size() || !std::isfinite(value.number))
                SyntaxError("not a number", text_, start);
            value.kind = Literal::Kind::Number;
            // The exact spelling is kept next to the double, in `text`.
            value.text = core::Utf8ToWide(digits);
        } else if (Keyword("null")) {
            value.kind = Literal::Kind::Null;
        } else {
            SyntaxError("expected a value ('text', #date#, a number or NULL)", text_, start);
        }
        // These checks run after the value is read, so their errors point at the value's start.
        if (value.kind == Literal::Kind::Null && op != Op::Equal && op != Op::NotEqual)
            SyntaxError("NULL can only be compared with = or <>", text_, start);
        if (op == Op::Like) {
            if (value.kind != Literal::Kind::Text) SyntaxError("LIKE needs a quoted pattern", text_, start);
            // Wildcards only at the ends: "ab*", "*ab", "*ab*".
            const auto& t = value.text;
            // The first and last characters are skipped, so wildcards pass only at the ends:
            // "*ab*" is accepted and "a*b" is refused.
            for (std::size_t i = 1; i + 1 < t.size(); ++i)
                if (t[i] == u'*' || t[i] == u'%') SyntaxError("a LIKE wildcard inside the pattern", text_, start);
        }
        return value;
    }

    Clause ParseClause() {
        SkipSpace();
        Clause clause;
        clause.offset = pos_;
        clause.field = FieldName();
        clause.op = Operator();
        clause.value = Value(clause.op);
        return clause;
    }

public:
    //! yyyy-mm-dd or m/d/yyyy, optionally followed by hh:nn[:ss] [AM|PM].
    static bool ParseDate(const core::WideString& s, core::TDateTime& out) {
        std::size_t i = 0;
        std::size_t digits = 0;  // of the last number read
        // Skips spaces, then reads at most maxDigits digits into v and records how many were read
        // in `digits`.
        auto number = [&](int maxDigits, int& v) {
            while (i < s.size() && IsSpace(s[i])) ++i;
            const std::size_t start = i;
            v = 0;
            while (i < s.size() && IsDigit(s[i]) && static_cast<int>(i - start) < maxDigits)
                v = v * 10 + (s[i++] - u'0');
            digits = i - start;
            return i > start;
        };
        auto expect = [&](char16_t c) {
            if (i < s.size() && s[i] == c) {
                ++i;
                return true;
            }
            return false;
        };
        int a = 0, b = 0, c = 0;
        int year = 0, month = 0, day = 0;
        std::size_t yearDigits = 0;
        // The separator after the first number picks the form: '-' means year first, '/' means
        // month first.
        if (!number(4, a)) return false;
        if (expect(u'-')) {
            // yearDigits is taken right after the year is read, before the next number overwrites
            // `digits`.
            yearDigits = digits;
            if (!number(2, b) || !expect(u'-') || !number(2, c)) return false;
            year = a, month = b, day = c;
        } else if (expect(u'/')) {
            if (!number(2, b) || !expect(u'/') || !number(4, c)) return false;
            yearDigits = digits;
            month = a, day = b, year = c;
        } else {
            return false;
        }
        // A two-digit year falls in 1930..2029, the window OLE dates read text with.
        if (yearDigits <= 2) year += year < 30 ? 2000 : 1900;
        core::TDateTime date = 0, time = 0;
        if (!core::TryEncodeDate(year, month, day, date)) return false;
        while (i < s.size() && IsSpace(s[i])) ++i;
        // Anything after the date must be a time; text ending with the date means midnight.
        if (i < s.size()) {
            int hour = 0, minute = 0, second = 0;
            if (!number(2, hour) || !expect(u':') || !number(2, minute)) return false;
            // Seconds are optional, but a ':' must be followed by digits.
            if (expect(u':') && !number(2, second)) return false;
            while (i < s.size() && IsSpace(s[i])) ++i;
            if (i + 1 < s.size() + 0 && (Fold(s[i]) == u'a' || Fold(s[i]) == u'p') && Fold(s[i + 1]) == u'm') {
                // With AM or PM the hour must be 1..12; hour % 12 makes 12 AM hour 0, 12 PM hour
                // 12 and 1 PM hour 13.
                if (hour < 1 || hour > 12) return false;
                const bool pm = Fold(s[i]) == u'p';
                hour = hour % 12 + (pm ? 12 : 0);
                i += 2;
            }
            while (i < s.size() && IsSpace(s[i])) ++i;
            // Any text left after the time and its AM/PM rejects the whole date.
            if (i != s.size()) return false;
            if (!core::TryEncodeTime(hour, minute, second, 0, time)) return false;
        }
        out = core::ComposeDateTime(date, time);
        return true;
    }

private:
    // This is the caller's text, which is borrowed and not copied.
    const core::WideString& text_;
    int depth_ = 0;
    std::size_t pos_ = 0;
};

}  // namespace

bool ReadBracketedName(const core::WideString& text, std::size_t& pos, core::WideString& name) {
    // Called with pos at '['; "[a]]b]" yields the name "a]b" and leaves pos after the final ']'.
    ++pos;
    for (;;) {
        if (pos >= text.size()) return false;
        if (text[pos] == u']') {
            if (pos + 1 < text.size() && text[pos + 1] == u']') {
                name += u']';
                pos += 2;
                continue;
            }
            ++pos;
            return true;
        }
        name += text[pos++];
    }
}

void SyntaxError(const char* what, const core::WideString& text, std::size_t offset) {
    constexpr std::size_t kShown = 24;
    // The excerpt starts at the offset, clamped to the text's end, and is at most 24 characters;
    // "..." marks that more follows.
    core::WideString at = text.substr(std::min(offset, text.size()), kShown);
    if (offset + kShown < text.size()) at += u"...";
    throw core::EOleException(std::string(AdoErrorText(AdoError::InvalidArgument)) + " (" + what + " at position " +
                                  std::to_string(offset + 1) + ": \"" + core::WideToUtf8(at) + "\")",
                              adErrInvalidArgument, "ADODB.Recordset");
}

// The temporary Parser lives until the end of the full expression, so its reference to `text`
// stays valid throughout Parse.
Node ParseCriteria(const core::WideString& text) { return Parser(text).Parse(); }

bool ParseDateLiteral(const core::WideString& text, core::TDateTime& out) { return Parser::ParseDate(text, out); }

}  // namespace ado::filter
