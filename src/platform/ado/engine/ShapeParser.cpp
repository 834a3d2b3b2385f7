/*
 * Parses the text of an ADO SHAPE command into a tree of Command and Relation values, writes such
 * a tree back out as text, and names the chapter column of each relation. One Parser walks the
 * text by recursive descent with a single shared cursor, pos_: each rule skips blanks, consumes
 * its tokens, and calls the rules nested inside it. Any error throws at once through Fail, with
 * DB_E_ERRORSINCOMMAND, a 1-based position and an excerpt of the text, so no partly built tree is
 * ever returned. ShapeText emits uppercase keywords and puts every alias and column name in
 * brackets.
 */
#include "platform/ado/engine/ShapeParser.h"

#include "platform/ado/AdoConsts.h"
#include "platform/ado/engine/FilterParser.h"
#include "platform/core/Exceptions.h"

#include <algorithm>
#include <string>

namespace ado::shape {

namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
// Folds only ASCII letters, so keywords match in any case but must be given to Keyword in lower
// case.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
// Any code unit above 0x7F counts as part of a word, so names in other scripts read as one word.
bool IsWordChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' ||
        c == u'#' || c == u'@' || c > 0x7F;
}

// Shows at most 24 code units from the offset, with "..." only when more text follows them; an
// offset of 0 is reported as position 1.
[[noreturn]] void Fail(const char* what, const core::WideString& text, std::size_t offset) {
    constexpr std::size_t kShown = 24;
    core::WideString at = text.substr(std::min(offset, text.size()), kShown);
    if (offset + kShown < text.size()) at += u"...";
    throw core::EOleException("Syntax error in SHAPE command: " + std::string(what) + " at position " +
                                  std::to_string(offset + 1) + ": \"" + core::WideToUtf8(at) + "\"",
                              DB_E_ERRORSINCOMMAND, "MSDataShape");
}

// Keeps a reference to the text, so the text must outlive the parser; ParseShape builds it as a
// temporary for a single call.
class Parser {
public:
    explicit Parser(const core::WideString& text) : text_(text) {}

    Command ParseAll() {
        Command command = ParseShape();
        Skip();
        // Only blanks may follow the outermost command; anything else is rejected rather than
        // ignored.
        if (pos_ < text_.size()) Fail("unexpected text after the command", text_, pos_);
        return command;
    }

private:
    // Nesting is bounded so that hostile text cannot exhaust the stack.
    static constexpr int kMaxDepth = 32;

    void Skip() {
        while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    }

    //! True (and consumed) when the next word is `word` (lower case).
    bool Keyword(const char16_t* word) {
        // Blanks are skipped even when the word then fails to match; pos_ advances past the word
        // only on a match.
        Skip();
        std::size_t n = 0;
        while (word[n]) ++n;
        if (pos_ + n > text_.size()) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (Fold(text_[pos_ + i]) != word[i]) return false;
        // Requires a word boundary, so "shaped" or "append_x" does not count as the keyword.
        if (pos_ + n < text_.size() && IsWordChar(text_[pos_ + n])) return false;
        pos_ += n;
        return true;
    }

    void Expect(char16_t c, const char* what) {
        Skip();
        if (pos_ >= text_.size() || text_[pos_] != c) Fail(what, text_, pos_);
        ++pos_;
    }

    bool Peek(char16_t c) {
        Skip();
        return pos_ < text_.size() && text_[pos_] == c;
    }

    Command ParseShape() {
        // Fail throws, so depth_ needs restoring only on the normal return path.
        if (++depth_ > kMaxDepth) Fail("commands nested too deeply", text_, pos_);
        Skip();
        if (!Keyword(u"shape")) Fail("expected SHAPE", text_, pos_);
        Command command;
        ParseSource(command);
        command.alias = OptionalAlias();
        if (Keyword(u"append")) {
            // The comma test consumes the comma only when one is there, so the loop ends on
            // anything else.
            do command.relations.push_back(ParseRelation());
            while (Peek(u',') && (++pos_, true));
        }
        --depth_;
        return command;
    }

    void ParseSource(Command& command) {
        Skip();
        if (Peek(u'{')) {
            command.statement = Statement();
        } else if (Peek(u'(')) {
            ++pos_;
            command.nested = std::make_unique<Command>(ParseShape());
            Expect(u')', "expected ')' after the nested command");
        } else {
            Fail("expected '{' or '('", text_, pos_);
        }
    }

    //! `{...}` with quoted text skipped; returns the text between the braces.
    core::WideString Statement() {
        // Starts on the '{' that ParseSource found with Peek.
        const std::size_t open = pos_++;
        while (pos_ < text_.size() && text_[pos_] != u'}') {
            const char16_t c = text_[pos_];
            // Inside quotes a '}' does not end the statement, and a doubled quote stays in the
            // text: for {select '}''x' from t} the braces close only after t.
            if (c == u'\'' || c == u'"') {
                const std::size_t quote = pos_++;
                for (;;) {
                    if (pos_ >= text_.size()) Fail("unterminated quoted text", text_, quote);
                    if (text_[pos_] == c) {
                        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == c) {
                            pos_ += 2;
                            continue;
                        }
                        break;
                    }
                    ++pos_;
                }
            }
            // After a quoted run this steps past the closing quote; otherwise it steps past an
            // ordinary character.
            ++pos_;
        }
        if (pos_ >= text_.size()) Fail("missing '}'", text_, open);
        core::WideString statement = text_.substr(open + 1, pos_ - open - 1);
        ++pos_;
        // The statement is returned untrimmed; only text made entirely of blanks is rejected.
        const auto first = statement.find_first_not_of(u" \t\r\n");
        if (first == core::WideString::npos) Fail("empty statement", text_, open);
        return statement;
    }

    //! `[AS] alias`, or "" when the next word is a keyword or punctuation.
    core::WideString OptionalAlias() {
        const bool as = Keyword(u"as");
        Skip();
        const std::size_t start = pos_;
        // Without AS, a following word counts as an alias only if it is not APPEND, RELATE or TO;
        // on a match Keyword has consumed that word, so pos_ is put back for the caller.
        if (!as) {
            if (pos_ >= text_.size()) return {};
            if (text_[pos_] != u'[' && !IsWordChar(text_[pos_])) return {};
            if (Keyword(u"append") || Keyword(u"relate") || Keyword(u"to")) {
                pos_ = start;
                return {};
            }
        }
        core::WideString name = Name("expected an alias");
        return name;
    }

    core::WideString Name(const char* what) {
        Skip();
        const std::size_t start = pos_;
        core::WideString name;
        if (pos_ < text_.size() && text_[pos_] == u'[') {
            // The bracket form is read by filter::ReadBracketedName; a false return is reported as
            // a missing ']'.
            if (!filter::ReadBracketedName(text_, pos_, name)) Fail("missing ']'", text_, start);
        } else {
            while (pos_ < text_.size() && IsWordChar(text_[pos_])) name += text_[pos_++];
        }
        if (name.empty()) Fail(what, text_, start);
        return name;
    }

    Relation ParseRelation() {
        Expect(u'(', "expected '(' before a child command");
        Relation relation;
        relation.child = std::make_unique<Command>();
        Skip();
        const std::size_t childStart = pos_;
        // A child may be {statement}, (nested shape), or a bare SHAPE; in the bare case the
        // consumed keyword is given back so that ParseShape can read it again.
        if (Peek(u'(') || Peek(u'{')) {
            ParseSource(*relation.child);
        } else if (Keyword(u"shape")) {
            pos_ = childStart;
            relation.child->nested = std::make_unique<Command>(ParseShape());
        } else {
            Fail("expected a child command", text_, pos_);
        }
        relation.childAlias = OptionalAlias();
        if (!Keyword(u"relate")) Fail("expected RELATE", text_, pos_);
        // Each RELATE pair is parent TO child, separated by commas up to the closing ')'.
        do {
            core::WideString parent = Name("expected a parent column");
            if (!Keyword(u"to")) Fail("expected TO", text_, pos_);
            core::WideString child = Name("expected a child column");
            relation.columns.emplace_back(std::move(parent), std::move(child));
        } while (Peek(u',') && (++pos_, true));
        Expect(u')', "expected ')' after the relation");
        // The chapter alias follows the ')', so the relation's closing parenthesis marks where the
        // child part ends.
        relation.chapterAlias = OptionalAlias();
        return relation;
    }

    const core::WideString& text_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

}  // namespace

// Checks only the first word: after leading blanks, "shape" in any case followed by the end or by
// a non-word character, so "  Shape{..." passes and "shaper" does not; the rest of the text is not
// checked.
bool IsShapeCommand(const core::WideString& text) {
    std::size_t pos = 0;
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    static constexpr char16_t kWord[] = u"shape";
    for (std::size_t i = 0; i < 5; ++i)
        if (pos + i >= text.size() || Fold(text[pos + i]) != kWord[i]) return false;
    return pos + 5 == text.size() || !IsWordChar(text[pos + 5]);
}

Command ParseShape(const core::WideString& text) { return Parser(text).ParseAll(); }

namespace {

// Doubles each ']' inside the name: a]b becomes [a]]b].
core::WideString Bracketed(const core::WideString& name) {
    core::WideString out = u"[";
    for (char16_t c : name) {
        out += c;
        if (c == u']') out += u']';
    }
    return out + u"]";
}

core::WideString SourceText(const Command& command) {
    // A nested command takes precedence over any statement text.
    return command.nested ? u"(" + ShapeText(*command.nested) + u")" : u"{" + command.statement + u"}";
}

}  // namespace

core::WideString ShapeText(const Command& command) {
    // The statement text is copied between braces exactly as it is stored.
    core::WideString out = u"SHAPE " + SourceText(command);
    if (!command.alias.empty()) out += u" AS " + Bracketed(command.alias);
    for (std::size_t i = 0; i < command.relations.size(); ++i) {
        const Relation& r = command.relations[i];
        out += i == 0 ? u" APPEND (" : u", (";
        out += SourceText(*r.child);
        if (!r.childAlias.empty()) out += u" AS " + Bracketed(r.childAlias);
        out += u" RELATE ";
        for (std::size_t j = 0; j < r.columns.size(); ++j) {
            if (j) out += u", ";
            out += Bracketed(r.columns[j].first) + u" TO " + Bracketed(r.columns[j].second);
        }
        out += u")";
        if (!r.chapterAlias.empty()) out += u" AS " + Bracketed(r.chapterAlias);
    }
    return out;
}

// The chapter alias comes first, then the child alias, then a name built from the 1-based index:
// index 0 gives "Chapter1".
core::WideString ChapterName(const Relation& relation, std::size_t index) {
    if (!relation.chapterAlias.empty()) return relation.chapterAlias;
    if (!relation.childAlias.empty()) return relation.childAlias;
    const std::string n = std::to_string(index + 1);
    // The digits are ASCII, so copying them unit by unit into the wide string is enough.
    return u"Chapter" + core::WideString(n.begin(), n.end());
}

}  // namespace ado::shape
