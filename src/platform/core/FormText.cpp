// Form text <-> binary form. The text is UTF-8; a quoted string may hold
// UTF-8 characters as they are, and #nnn (or #$hh) gives one UTF-16 code
// unit. The writer quotes printable ASCII only and writes every other
// character as #nnn, so the text it produces is plain ASCII.
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/core/Currency.h"
#include "platform/core/Filer.h"
#include "platform/core/Strings.h"

namespace core {

namespace {

// Nesting limit shared by objects and values. Both the parser and the converter count every nested
// object, list, set, collection and value against it, so a deeply nested input fails with an error
// instead of exhausting the stack.
constexpr int kMaxDepth = 200;
// Characters of a string per line of text; longer strings continue with '+'.
constexpr std::size_t kStringLineLength = 64;
// Bytes of a binary value per line of text. Each such line is two hex digits per byte, so 64
// characters.
constexpr std::size_t kBinaryBytesPerLine = 32;

// Only ASCII letters and underscore may start an identifier; a byte of a UTF-8 character never
// matches, so non-ASCII names are not identifiers here.
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Returns -1 for any character that is not a hex digit; callers use the sign both to stop a run of
// digits and to reject a character.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "Font.Name", "Owner.Component": identifiers joined by dots.
bool IsDottedIdent(std::string_view text) {
    // Each dot-separated part must be a valid identifier, so "Font.Name" passes while "Font.",
    // ".Name" and "A..B" fail on their empty part. When no dot is left, dot - start is huge and
    // substr clamps it to the rest of the text.
    if (text.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        if (!IsValidIdent(text.substr(start, dot - start))) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// ---------------------------------------------------------------------------
// Text to binary

enum class Tok { End, Ident, Integer, Float, String, Symbol };

// Recursive-descent parser of form text that writes the binary format as it goes. It keeps exactly
// one token of lookahead (tok_ and its tokText_/tokWide_/tokInt_/suffix_), so pos_ always sits
// just past the current token.
class TextParser {
public:
    TextParser(std::string_view text, TWriter& writer, TStream& output, TLineMap* lines, std::string source)
        : text_(text), writer_(writer), output_(output), lines_(lines), source_(std::move(source)) {
        // Primes the first token, so every Parse method can start by inspecting tok_.
        Next();
    }

    // Writes the signature, then exactly one root object; any token after the root's closing "end"
    // is an error.
    void Run() {
        writer_.WriteSignature();
        ParseObject();
        if (tok_ != Tok::End) Fail("End of text expected");
    }

private:
    // The message reads as "source(line): message", with the line of the current token rather than
    // of the scan position.
    [[noreturn]] void Fail(const std::string& message) const {
        throw EParserError(source_ + "(" + std::to_string(tokLine_) + "): " + message);
    }

    // Keywords are plain identifiers matched case-insensitively, so "OBJECT" and "End" are
    // recognised as well.
    bool IsKeyword(std::string_view word) const { return tok_ == Tok::Ident && SameText(tokText_, word); }
    bool IsSymbol(char c) const { return tok_ == Tok::Symbol && tokText_.size() == 1 && tokText_[0] == c; }
    // Consumes the expected one-character symbol or fails, naming it.
    void Expect(char c) {
        if (!IsSymbol(c)) Fail(std::string("'") + c + "' expected");
        Next();
    }
    // Returns the current identifier and advances. The identifier may contain dots; callers that
    // need a plain name check it again.
    std::string ExpectIdent() {
        if (tok_ != Tok::Ident) Fail("Identifier expected");
        std::string ident = tokText_;
        Next();
        return ident;
    }

    // Every byte up to space counts as blank, including tab and '\r'. Only '\n' advances the line
    // counter, so CRLF text is counted correctly.
    void SkipBlanks() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (static_cast<unsigned char>(c) <= ' ') {
                ++pos_;
            } else {
                break;
            }
        }
    }

    void Next() {
        SkipBlanks();
        // Taken after the blanks, so errors and the line map name the line where the token starts.
        tokLine_ = line_;
        tokText_.clear();
        tokWide_.clear();
        if (pos_ >= text_.size()) {
            tok_ = Tok::End;
            return;
        }
        const char c = text_[pos_];
        if (IsIdentStart(c)) {
            const std::size_t start = pos_;
            // A dot joins identifiers only when an identifier start follows it, so "Font.Name" is
            // one token while a dot before a digit or at the end of the text is left as a symbol.
            while (pos_ < text_.size() &&
                   (IsIdentChar(text_[pos_]) ||
                    (text_[pos_] == '.' && pos_ + 1 < text_.size() && IsIdentStart(text_[pos_ + 1]))))
                ++pos_;
            tok_ = Tok::Ident;
            tokText_ = text_.substr(start, pos_ - start);
            return;
        }
        if (c == '\'' || c == '#') {
            ReadString();
            return;
        }
        // A '$' hex literal is parsed as unsigned 64-bit, so more than 16 significant digits fail.
        // The cast below turns values above the signed maximum into negative numbers, e.g.
        // $FFFFFFFFFFFFFFFF becomes -1.
        if (c == '$') {
            ++pos_;
            const std::size_t start = pos_;
            while (pos_ < text_.size() && HexValue(text_[pos_]) >= 0) ++pos_;
            if (pos_ == start) Fail("Hexadecimal digits expected");
            std::uint64_t value = 0;
            const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, value, 16);
            if (ec != std::errc()) Fail("Number out of range");
            tok_ = Tok::Integer;
            tokInt_ = static_cast<std::int64_t>(value);
            return;
        }
        // A sign starts a number only when a digit follows it; otherwise "+" is a symbol, as in
        // string concatenation.
        if (IsDigit(c) || ((c == '-' || c == '+') && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]))) {
            ReadNumber();
            return;
        }
        tok_ = Tok::Symbol;
        tokText_ = std::string(1, c);
        ++pos_;
    }

    void ReadNumber() {
        const std::size_t start = pos_;
        // The sign is kept in the token's start and handled when the number's text is cut out
        // below.
        if (text_[pos_] == '-' || text_[pos_] == '+') ++pos_;
        bool isFloat = false;
        while (pos_ < text_.size()) {
            const char d = text_[pos_];
            if (IsDigit(d)) {
                ++pos_;
            } else if (d == '.' && !isFloat && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1])) {
                isFloat = true;
                ++pos_;
            } else if ((d == 'e' || d == 'E') && pos_ + 1 < text_.size() &&
                       (IsDigit(text_[pos_ + 1]) ||
                        ((text_[pos_ + 1] == '-' || text_[pos_ + 1] == '+') && pos_ + 2 < text_.size() &&
                         IsDigit(text_[pos_ + 2])))) {
                isFloat = true;
                // Steps over the 'e' and the sign or first exponent digit; the loop then takes the
                // remaining digits.
                pos_ += 2;
            } else {
                break;
            }
        }
        std::string_view number = text_.substr(start, pos_ - start);
        // std::from_chars does not accept a leading '+', so it is dropped here, e.g. "+5" becomes
        // "5".
        if (!number.empty() && number[0] == '+') number.remove_prefix(1);
        tokText_ = std::string(number);
        suffix_ = 0;
        // A trailing s, c or d selects single, currency or date, but only when no identifier
        // character follows. So "12s" takes the suffix, while in "12sx" the letters start the next
        // token.
        if (pos_ < text_.size() &&
            (text_[pos_] == 's' || text_[pos_] == 'S' || text_[pos_] == 'c' || text_[pos_] == 'C' ||
             text_[pos_] == 'd' || text_[pos_] == 'D') &&
            !(pos_ + 1 < text_.size() && IsIdentChar(text_[pos_ + 1]))) {
            // ORing in 0x20 lowercases the ASCII letter, e.g. 'S' (0x53) becomes 's' (0x73). Any
            // suffix makes the token a Float, so even "5c" reaches WriteFloatToken.
            suffix_ = static_cast<char>(text_[pos_] | 0x20);
            ++pos_;
            isFloat = true;
        }
        if (isFloat) {
            tok_ = Tok::Float;
            return;
        }
        tok_ = Tok::Integer;
        // Integers that do not fit in 64 signed bits fail here rather than being truncated.
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), tokInt_);
        if (ec != std::errc()) Fail("Number out of range");
    }

    // Gathers adjacent quoted pieces and #codes with no blanks between them into one token, e.g.
    // 'It''s'#10'ok' becomes "It's", a line feed, and "ok". The token ends at the first other
    // character.
    void ReadString() {
        tok_ = Tok::String;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\'') {
                ++pos_;
                std::string piece;
                while (true) {
                    // A quoted piece must close on the same line; a line break or the end of the
                    // text inside quotes is an error.
                    if (pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '\r') Fail("Unterminated string");
                    if (text_[pos_] == '\'') {
                        // Two quotes in a row stand for one quote character inside the string.
                        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                            piece += '\'';
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    piece += text_[pos_++];
                }
                // Quoted text is UTF-8 and is validated before it is converted to UTF-16 code
                // units.
                if (FindInvalidUtf8(piece) != std::string::npos) Fail("Invalid UTF-8 in string");
                tokWide_ += Utf8ToWide(piece);
            } else if (c == '#') {
                ++pos_;
                std::uint32_t code = 0;
                std::size_t digits = 0;
                const bool hex = pos_ < text_.size() && text_[pos_] == '$';
                if (hex) ++pos_;
                while (pos_ < text_.size() && (hex ? HexValue(text_[pos_]) >= 0 : IsDigit(text_[pos_]))) {
                    code = code * (hex ? 16 : 10) +
                        static_cast<std::uint32_t>(hex ? HexValue(text_[pos_]) : text_[pos_] - '0');
                    // Checked after each digit, so the value never exceeds one UTF-16 code unit
                    // and the 32-bit accumulator cannot overflow on a long run of digits.
                    if (code > 0xFFFF) Fail("Character code out of range");
                    ++pos_;
                    ++digits;
                }
                if (digits == 0) Fail("Character code expected");
                tokWide_ += static_cast<char16_t>(code);
            } else {
                break;
            }
        }
    }

    // Records the output offset and the current token's line, so reading errors in the binary
    // result can name the text line. It is called before anything of the component or property is
    // written.
    void MarkLine() {
        if (lines_ != nullptr) lines_->emplace_back(output_.Position(), tokLine_);
    }

    // Reads one "object|inherited|inline [Name:] Class [index]" header, the properties, the nested
    // objects and "end". It writes the optional flags byte, the class name, the name, the
    // properties, vaNull, the children and a closing vaNull.
    void ParseObject() {
        if (++depth_ > kMaxDepth) Fail("Form nested too deeply");
        int flags = 0;
        if (IsKeyword("inherited"))
            flags |= ffInherited;
        else if (IsKeyword("inline"))
            flags |= ffInline;
        else if (!IsKeyword("object"))
            Fail("'object' expected");
        // The offset recorded is where the component's flags byte or class name will begin.
        MarkLine();
        Next();
        std::string name;
        // With no colon the single identifier is the class and the name stays empty. With "A: TB"
        // the first identifier becomes the name.
        std::string className = ExpectIdent();
        if (IsSymbol(':')) {
            Next();
            name = std::move(className);
            className = ExpectIdent();
        }
        std::int64_t childPos = -1;
        if (IsSymbol('[')) {
            Next();
            if (tok_ != Tok::Integer) Fail("Number expected");
            childPos = tokInt_;
            // The child position is stored as an integer right after the flags byte, as ReadPrefix
            // expects.
            flags |= ffChildPos;
            Next();
            Expect(']');
        }
        // The tokenizer admits dotted identifiers, so a dotted class or component name is refused
        // here.
        if (!IsValidIdent(className) || (!name.empty() && !IsValidIdent(name))) Fail("Identifier expected");
        // The flags byte is written only when a flag is set; an ordinary "object" has none and
        // starts directly with its class name.
        if (flags != 0) {
            const std::uint8_t prefix = static_cast<std::uint8_t>(0xF0 | flags);
            output_.WriteBuffer(&prefix, 1);
            if ((flags & ffChildPos) != 0) writer_.WriteInteger(childPos);
        }
        writer_.WriteStr(className);
        writer_.WriteStr(name);
        // Properties run until a keyword that starts a nested object or ends this one. This is why
        // such keywords cannot be used as property names.
        while (!IsKeyword("end") && !IsKeyword("object") && !IsKeyword("inherited") && !IsKeyword("inline"))
            ParseProperty();
        // Closes the property list; the nested objects follow, and the second vaNull after "end"
        // closes them.
        writer_.WriteListEnd();
        while (!IsKeyword("end")) ParseObject();
        Next();
        writer_.WriteListEnd();
        --depth_;
    }

    void ParseProperty() {
        if (tok_ != Tok::Ident) Fail("Identifier expected");
        // WriteStr holds at most 255 bytes, so longer names are refused with a text error.
        if (tokText_.size() > 255) Fail("Property name too long");
        MarkLine();
        writer_.WriteStr(tokText_);
        Next();
        Expect('=');
        ParseValue();
    }

    void ParseValue() {
        // Lists nest through ParseList and this method, so each value level counts against the
        // shared depth limit.
        if (++depth_ > kMaxDepth) Fail("Form nested too deeply");
        switch (tok_) {
        case Tok::Integer:
            writer_.WriteInteger(tokInt_);
            Next();
            break;
        case Tok::Float:
            WriteFloatToken();
            break;
        case Tok::String: {
            std::u16string value = tokWide_;
            Next();
            // Strings joined by '+' are concatenated into one value; the writer uses this for
            // strings longer than one line.
            while (IsSymbol('+')) {
                Next();
                if (tok_ != Tok::String) Fail("String expected");
                value += tokWide_;
                Next();
            }
            WriteText(value);
            break;
        }
        case Tok::Ident:
            if (tokText_.size() > 255) Fail("Identifier too long");
            writer_.WriteIdent(tokText_);
            Next();
            break;
        case Tok::Symbol:
            if (IsSymbol('['))
                ParseSet();
            else if (IsSymbol('('))
                ParseList();
            else if (IsSymbol('<'))
                ParseCollection();
            else if (IsSymbol('{'))
                ParseBinary();
            else
                Fail("Invalid property value");
            break;
        case Tok::End:
            Fail("Property value expected");
        }
        --depth_;
    }

    // When every code unit is below 0x80 the text is written 8-bit, otherwise UTF-16. The
    // narrowing copy is exact because each unit fits in one ASCII byte.
    void WriteText(const std::u16string& value) {
        bool ascii = true;
        for (char16_t u : value) ascii = ascii && u < 0x80;
        if (!ascii) {
            writer_.WriteWideString(value);
            return;
        }
        std::string bytes(value.begin(), value.end());
        writer_.WriteString(bytes);
    }

    void WriteFloatToken() {
        // Copied before Next, which overwrites tokText_ and suffix_.
        const std::string number = tokText_;
        const char suffix = suffix_;
        Next();
        if (suffix == 'c') {
            writer_.WriteCurrency(ParseCurrency(number));
            return;
        }
        if (suffix == 's') {
            // Straight to float: through a double could round twice.
            float single = 0;
            const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), single);
            // The whole text must be consumed and the result finite; an overflow to infinity is
            // rejected.
            if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(single))
                Fail("Invalid floating point number " + number);
            writer_.WriteSingle(single);
            return;
        }
        double value = 0;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
            Fail("Invalid floating point number " + number);
        // A date is stored as the double value of its number, with the vaDate tag.
        if (suffix == 'd')
            writer_.WriteDate(value);
        else
            writer_.WriteFloat(value);
    }

    // Exact: currency is a scaled integer and must not pass through a double.
    std::int64_t ParseCurrency(const std::string& number) {
        // The value is split at the dot into whole and fraction; at most 4 fraction digits are
        // allowed, and both parts must be all digits.
        std::string_view text = number;
        const bool negative = !text.empty() && text[0] == '-';
        if (negative) text.remove_prefix(1);
        const auto dot = text.find('.');
        std::string_view whole = text.substr(0, dot);
        std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        if (whole.empty() || fraction.size() > 4 || whole.find_first_not_of("0123456789") != std::string_view::npos ||
            fraction.find_first_not_of("0123456789") != std::string_view::npos)
            Fail("Invalid currency value " + number);
        std::string digits(whole);
        digits += fraction;
        // The fraction is padded to 4 places, so "12.5" becomes "125" plus "000", i.e. 125000 as
        // the scaled value.
        digits.append(4 - fraction.size(), '0');
        std::int64_t scaled = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), scaled);
        if (ec != std::errc()) Fail("Invalid currency value " + number);
        return negative ? -scaled : scaled;
    }

    // Accepts "[]" and "[A, B]"; each member must be an identifier of at most 255 bytes. The
    // closing ']' is consumed after the loop.
    void ParseSet() {
        Next();
        std::vector<std::string> members;
        if (!IsSymbol(']')) {
            while (true) {
                std::string member = ExpectIdent();
                if (member.size() > 255) Fail("Identifier too long");
                members.push_back(std::move(member));
                if (IsSymbol(']')) break;
                Expect(',');
            }
        }
        Next();
        writer_.WriteSet(members);
    }

    // Each value up to ')' is parsed in turn, between vaList and vaNull.
    void ParseList() {
        Next();
        writer_.WriteListBegin();
        while (!IsSymbol(')')) ParseValue();
        Next();
        writer_.WriteListEnd();
    }

    // Syntax is "< item [n] Prop = v ... end ... >". The optional index is written as an integer
    // before each item's property list, and a final vaNull ends the collection.
    void ParseCollection() {
        Next();
        writer_.WriteValue(vaCollection);
        while (!IsSymbol('>')) {
            if (!IsKeyword("item")) Fail("'item' expected");
            Next();
            if (IsSymbol('[')) {
                Next();
                if (tok_ != Tok::Integer) Fail("Number expected");
                writer_.WriteInteger(tokInt_);
                Next();
                Expect(']');
            }
            writer_.WriteListBegin();
            while (!IsKeyword("end")) ParseProperty();
            Next();
            writer_.WriteListEnd();
        }
        Next();
        writer_.WriteListEnd();
    }

    // The digits are read straight from the text: the tokenizer does not
    // know hex runs such as "0A0B" or "FF".
    void ParseBinary() {
        // high holds the first hex digit of a pair until its second arrives; -1 means no digit is
        // pending.
        std::string bytes;
        int high = -1;
        while (true) {
            // pos_ is just past the '{' token, because the tokenizer has not looked beyond it.
            if (pos_ >= text_.size()) Fail("'}' expected");
            const char c = text_[pos_++];
            if (c == '}') break;
            if (c == '\n') {
                ++line_;
                continue;
            }
            if (static_cast<unsigned char>(c) <= ' ') continue;
            const int v = HexValue(c);
            if (v < 0) Fail("Invalid binary value");
            if (high < 0) {
                high = v;
            } else {
                bytes += static_cast<char>(high * 16 + v);
                high = -1;
            }
        }
        // An odd number of hex digits leaves half a byte and is refused.
        if (high >= 0) Fail("Invalid binary value");
        writer_.WriteBinary(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        // Fetches the token after '}' so the parser's lookahead is restored.
        Next();
    }

    std::string_view text_;
    TWriter& writer_;
    TStream& output_;
    TLineMap* lines_;
    std::string source_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int depth_ = 0;

    Tok tok_ = Tok::End;
    int tokLine_ = 1;
    std::string tokText_;
    std::u16string tokWide_;
    std::int64_t tokInt_ = 0;
    char suffix_ = 0;
};

// ---------------------------------------------------------------------------
// Binary to text

class TextWriter {
public:
    // Converts a binary form to form text by walking it with the reader's own value readers. The
    // text is indented two spaces per level, and any reading error is raised by TReader.
    TextWriter(TReader& reader, std::string& out) : reader_(reader), out_(out) {}

    void Run() {
        reader_.ReadSignature();
        ConvertObject(0);
    }

private:
    void Indent(int n) { out_.append(static_cast<std::size_t>(n), ' '); }

    // What the text parser would not read back the same is refused here.
    std::string Ident(std::string text) {
        // Values written as identifiers (enum names, references, set members) may be dotted but
        // must reparse as a single Ident token.
        if (!IsDottedIdent(text)) reader_.Error("Invalid identifier in form");
        return text;
    }
    std::string Name(std::string text) {
        // Class and component names must be plain identifiers, as ParseObject requires.
        if (!IsValidIdent(text)) reader_.Error("Invalid identifier in form");
        return text;
    }
    // A property named like one of these keywords would be read back as the start or end of an
    // object, so it is refused.
    std::string PropName(std::string text) {
        for (const char* keyword : {"object", "inherited", "inline", "end"})
            if (SameText(text, keyword)) reader_.Error("Invalid property name in form");
        return Ident(std::move(text));
    }

    void ConvertObject(int indent) {
        if (++depth_ > kMaxDepth) reader_.Error("Form nested too deeply");
        // Set by ReadPrefix only when ffChildPos is present; it is used only under that flag.
        std::int64_t childPos;
        const int flags = reader_.ReadPrefix(childPos);
        Indent(indent);
        // When both flags are present, "inherited" is written, and the inline flag is not shown.
        out_ += (flags & ffInherited) != 0 ? "inherited " : (flags & ffInline) != 0 ? "inline " : "object ";
        const std::string className = Name(reader_.ReadStr());
        // An empty name is written with no "Name: " part, which ParseObject reads back as an empty
        // name.
        const std::string name = reader_.ReadStr();
        if (!name.empty()) out_ += Name(name) + ": ";
        out_ += className;
        if ((flags & ffChildPos) != 0) out_ += " [" + std::to_string(childPos) + "]";
        out_ += '\n';
        ConvertProperties(indent + 2);
        while (!reader_.EndOfList()) ConvertObject(indent + 2);
        reader_.ReadListEnd();
        Indent(indent);
        out_ += "end\n";
        --depth_;
    }

    // Writes each "Name = value" line until vaNull, then consumes that terminator.
    void ConvertProperties(int indent) {
        while (!reader_.EndOfList()) {
            Indent(indent);
            out_ += PropName(reader_.ReadStr()) + " = ";
            ConvertValue(indent);
            out_ += '\n';
        }
        reader_.ReadListEnd();
    }

    static void AppendFloat(std::string& out, double value) {
        char buffer[64];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        std::string text(buffer, end);
        // Adds ".0" when the shortest form has neither a point nor an exponent, e.g. 3 becomes
        // "3.0", so the parser reads it back as a Float rather than an Integer.
        if (text.find_first_of(".e") == std::string::npos) text += ".0";
        out += text;
    }

    void ConvertValue(int indent) {
        if (++depth_ > kMaxDepth) reader_.Error("Form nested too deeply");
        switch (reader_.NextValue()) {
        case vaList:
            reader_.ReadListBegin();
            out_ += '(';
            while (!reader_.EndOfList()) {
                out_ += '\n';
                Indent(indent + 2);
                ConvertValue(indent + 2);
            }
            reader_.ReadListEnd();
            out_ += ')';
            break;
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64:
            out_ += std::to_string(reader_.ReadInteger());
            break;
        case vaExtended:
        case vaDouble:
        case vaSingle:
        case vaDate: {
            // The tag is peeked before ReadFloat consumes it, to choose the suffix.
            const TValueType type = reader_.NextValue();
            const double value = reader_.ReadFloat();
            // The text parser refuses non-finite numbers, so they are refused here too rather than
            // written as text that cannot be read back.
            if (!std::isfinite(value)) reader_.Error("A form cannot hold this floating point value");
            if (type == vaSingle) {
                char buffer[64];
                // Printing as float gives the shortest digits that read back to the same single,
                // which the parser then parses straight to float.
                const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value));
                out_.append(buffer, end);
                out_ += 's';
            } else {
                AppendFloat(out_, value);
                if (type == vaDate) out_ += 'd';
            }
            break;
        }
        case vaCurrency: {
            // Read as the scaled integer, so no digit is lost.
            const std::int64_t scaled = reader_.ReadCurrency();
            const bool negative = scaled < 0;
            const std::uint64_t magnitude =
                negative ? ~static_cast<std::uint64_t>(scaled) + 1 : static_cast<std::uint64_t>(scaled);
            if (negative) out_ += '-';
            out_ += std::to_string(magnitude / Currency::kScale);
            if (const auto fraction = magnitude % Currency::kScale; fraction != 0) {
                // Adding the scale keeps leading zeros, then the first digit is dropped. With the
                // 10,000 scale ReadCurrency states, a fraction of 50 gives "10050", then "0050",
                // and after trimming trailing zeros ".005".
                std::string digits = std::to_string(fraction + Currency::kScale).substr(1);
                while (digits.back() == '0') digits.pop_back();
                out_ += '.' + digits;
            }
            out_ += 'c';
            break;
        }
        case vaString:
        case vaLString:
        case vaWString:
        case vaUTF8String:
            WriteString(reader_.ReadWideString(), indent);
            break;
        case vaIdent:
        case vaFalse:
        case vaTrue:
        case vaNil:
        case vaNull:
            // Booleans, nil and Null tags go through ReadIdent like identifiers, and the result
            // must pass the same identifier check.
            out_ += Ident(reader_.ReadIdent());
            break;
        case vaSet: {
            // Consumes the vaSet tag; members follow as short strings up to an empty one.
            reader_.ReadValue();
            out_ += '[';
            bool first = true;
            for (std::string member = reader_.ReadStr(); !member.empty(); member = reader_.ReadStr()) {
                if (!first) out_ += ", ";
                out_ += Ident(member);
                first = false;
            }
            out_ += ']';
            break;
        }
        case vaBinary: {
            TMemoryStream data;
            reader_.ReadBinary(data);
            const auto* bytes = static_cast<const std::uint8_t*>(data.Memory());
            static const char kHex[] = "0123456789ABCDEF";
            out_ += '{';
            for (std::int64_t i = 0; i < data.Size(); ++i) {
                // Starts a new indented line every 32 bytes, including before the first byte.
                if (i % kBinaryBytesPerLine == 0) {
                    out_ += '\n';
                    Indent(indent + 2);
                }
                out_ += kHex[bytes[i] >> 4];
                out_ += kHex[bytes[i] & 15];
            }
            out_ += '}';
            break;
        }
        case vaCollection: {
            reader_.ReadValue();
            out_ += '<';
            while (!reader_.EndOfList()) {
                out_ += '\n';
                Indent(indent + 2);
                out_ += "item";
                // An index stored in 8, 16 or 32 bits is printed as "[n]" after "item". Any other
                // tag is left for ReadListBegin.
                switch (reader_.NextValue()) {
                case vaInt8:
                case vaInt16:
                case vaInt32:
                    out_ += " [" + std::to_string(reader_.ReadInteger()) + "]";
                    break;
                default:
                    break;
                }
                out_ += '\n';
                reader_.ReadListBegin();
                ConvertProperties(indent + 4);
                Indent(indent + 2);
                out_ += "end";
            }
            reader_.ReadListEnd();
            out_ += '>';
            break;
        }
        default:
            reader_.Error("Invalid property value");
        }
        --depth_;
    }

    // Splits the text into lines of 64 code units joined by " +". Each line opens and closes its
    // own quotes, so printable ASCII is quoted (with quotes doubled) and every other unit becomes
    // #nnn. For example, "It's" followed by a line feed becomes 'It''s'#10.
    void WriteString(const std::u16string& value, int indent) {
        if (value.empty()) {
            out_ += "''";
            return;
        }
        for (std::size_t start = 0; start < value.size(); start += kStringLineLength) {
            if (start > 0) {
                out_ += " +\n";
                Indent(indent + 2);
            }
            bool quoted = false;
            const std::size_t end = std::min(value.size(), start + kStringLineLength);
            for (std::size_t i = start; i < end; ++i) {
                const char16_t u = value[i];
                if (u >= 0x20 && u < 0x7F) {
                    if (!quoted) out_ += '\'';
                    quoted = true;
                    out_ += static_cast<char>(u);
                    if (u == '\'') out_ += '\'';
                } else {
                    if (quoted) out_ += '\'';
                    quoted = false;
                    out_ += '#' + std::to_string(static_cast<unsigned>(u));
                }
            }
            if (quoted) out_ += '\'';
        }
    }

    TReader& reader_;
    std::string& out_;
    int depth_ = 0;
};

// Reads the rest of the stream in 4 KB pieces until Read returns no more bytes.
std::string ReadAll(TStream& input) {
    std::string bytes;
    char buffer[4096];
    for (std::int64_t n; (n = input.Read(buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

}  // namespace

// Parses the whole text into a memory stream and returns its bytes. Errors propagate as
// EParserError, and the output stream is discarded.
std::string ObjectTextToBinary(std::string_view text, TLineMap* lines, const std::string& sourceName) {
    TMemoryStream output;
    TWriter writer(output);
    TextParser(text, writer, output, lines, sourceName).Run();
    return std::string(static_cast<const char*>(output.Memory()), static_cast<std::size_t>(output.Size()));
}

// Uses the default source name and builds no line map.
void ObjectTextToBinary(TStream& input, TStream& output) {
    const std::string binary = ObjectTextToBinary(ReadAll(input));
    output.WriteBuffer(binary.data(), static_cast<std::int64_t>(binary.size()));
}

// The copy is rewound to position 0 so the reader starts at the signature.
std::string ObjectBinaryToText(std::string_view binary) {
    TMemoryStream input;
    input.WriteBuffer(binary.data(), static_cast<std::int64_t>(binary.size()));
    input.SetPosition(0);
    TReader reader(input);
    std::string text;
    TextWriter(reader, text).Run();
    return text;
}

// Converts everything left in input and writes the text, with no trailing terminator.
void ObjectBinaryToText(TStream& input, TStream& output) {
    const std::string text = ObjectBinaryToText(ReadAll(input));
    output.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

}  // namespace core
