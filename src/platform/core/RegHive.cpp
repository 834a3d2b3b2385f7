/*
 * Reads, edits and writes a registry held in memory, using the text format of .reg export files.
 * Parse decodes the bytes to UTF-8, joins continued lines and applies each key and value line in
 * order to a RegHive of five fixed roots, so later lines override or delete what earlier ones
 * made. RegKey keeps subkeys and values in insertion order with case-insensitive names, and stores
 * values as raw bytes tagged with a type number. Serialize walks the tree back into the same
 * format, and Save writes it through a temporary file that replaces the target only once fully
 * written.
 */
#include "platform/core/RegHive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/core/Exceptions.h"
#include "platform/core/FileContents.h"
#include "platform/core/Strings.h"

namespace core {

namespace {

// Paired by index with kRootNames: the handle at position r belongs to the root named at position
// r, and RegHive's roots_ use the same order.
constexpr std::uint32_t kRootHandles[] = {0x80000000u, 0x80000001u, 0x80000002u, 0x80000003u, 0x80000005u};
constexpr const char* kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                                      "HKEY_CURRENT_CONFIG"};

constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;

std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        auto end = path.find('\\', pos);
        if (end == std::string_view::npos) end = path.size();
        if (end > pos) parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts from 1 to maxDigits hex digits of either case. With maxDigits 8 the result always fits
// in 32 bits, and an empty or over-long token fails rather than being truncated.
bool ParseHexNumber(std::string_view text, std::size_t maxDigits, std::uint32_t& out) {
    if (text.empty() || text.size() > maxDigits) return false;
    out = 0;
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        out = out * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
}

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// One line of the text, or several joined by trailing backslashes.
struct LogicalLine {
    std::string text;
    int number = 0;  // of its first physical line
};

// The constructor turns the whole file into logical lines, so decoding and continuation errors
// surface before any key is created. Run then applies those lines to a fresh hive, with line_
// tracking the current line for error messages.
class Parser {
public:
    Parser(std::string_view content, const std::string& fileName) : fileName_(fileName) { SplitLines(Decode(content)); }

    RegHive Run() {
        RegHive hive;
        std::size_t i = 0;
        while (i < lines_.size() && TrimView(lines_[i].text).empty()) ++i;
        // Leading blank lines are skipped before the header is looked for, and a file of only
        // blank lines gives an empty hive rather than an error.
        if (i == lines_.size()) return hive;  // an empty file is an empty registry
        const std::string_view header = TrimView(lines_[i].text);
        // Both header spellings are accepted, and the lines after them are parsed the same way.
        if (header != "Windows Registry Editor Version 5.00" && header != "REGEDIT4")
            Fail(lines_[i].number, "expected \"Windows Registry Editor Version 5.00\"");
        // current is null after a deletion line, so the values that follow it are still checked
        // but not stored; haveKey tells that case apart from having seen no key at all.
        RegKey* current = nullptr;
        bool haveKey = false;
        for (++i; i < lines_.size(); ++i) {
            line_ = lines_[i].number;
            const std::string_view text = TrimView(lines_[i].text);
            if (text.empty() || text.front() == ';') continue;
            if (text.front() == '[') {
                current = KeyLine(hive, text);
                haveKey = true;
                continue;
            }
            if (!haveKey) Fail(line_, "value outside a key");
            ValueLine(current, text);
        }
        return hive;
    }

private:
    [[noreturn]] void Fail(int line, const std::string& reason) const {
        throw ERegistryException("Invalid registry file \"" + fileName_ + "\", line " + std::to_string(line) + ": " +
                                 reason);
    }

    //! The text as UTF-8. Names and strings of a hive are text, so bytes that
    //! are not (8-bit text of a code page, a binary file) are refused at the
    //! line they are on rather than turned into other characters.
    std::string Decode(std::string_view content) const {
        // A leading FF FE byte order mark means UTF-16 little-endian text. Anything else is
        // treated as UTF-8, with an optional EF BB BF mark removed.
        if (content.size() >= 2 && static_cast<unsigned char>(content[0]) == 0xFF &&
            static_cast<unsigned char>(content[1]) == 0xFE) {
            const std::u16string wide = LittleEndianBytesToWide(content.substr(2));
            for (std::size_t i = 0; i < wide.size(); ++i) {
                const char16_t c = wide[i];
                const bool high = c >= 0xD800 && c <= 0xDBFF;
                // A high surrogate followed by a low one is a valid pair, and both units are
                // skipped. Any other surrogate unit is unpaired and is reported at the line that
                // holds it.
                const bool pairs = high && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF;
                if (pairs)
                    ++i;
                else if (c >= 0xD800 && c <= 0xDFFF)
                    Fail(LineAt(std::u16string_view(wide).substr(0, i)), "invalid UTF-16 text");
            }
            // LittleEndianBytesToWide drops a trailing odd byte, so the byte count is checked
            // separately and reported at the last line.
            if (content.size() % 2 != 0)
                Fail(LineAt(std::u16string_view(wide)), "invalid UTF-16 text (an odd number of bytes)");
            return WideToUtf8(wide);
        }
        if (content.size() >= 3 && content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
        if (const std::size_t bad = FindInvalidUtf8(content); bad != std::string_view::npos)
            Fail(LineAt(content.substr(0, bad)), "invalid UTF-8 text");
        return std::string(content);
    }
    //! The number of the line that follows `before`.
    template <typename Char>
    static int LineAt(std::basic_string_view<Char> before) {
        return 1 + static_cast<int>(std::count(before.begin(), before.end(), Char('\n')));
    }

    void SplitLines(const std::string& text) {
        std::vector<std::string_view> physical;
        std::size_t pos = 0;
        const std::string_view all(text);
        while (pos < all.size()) {
            auto end = all.find_first_of("\r\n", pos);
            if (end == std::string_view::npos) end = all.size();
            physical.push_back(all.substr(pos, end - pos));
            pos = end;
            // Accepts CRLF, lone CR and lone LF endings; a CR immediately followed by LF is
            // consumed as one break.
            if (pos < all.size() && all[pos] == '\r') ++pos;
            if (pos < all.size() && all[pos] == '\n') ++pos;
        }
        for (std::size_t i = 0; i < physical.size(); ++i) {
            LogicalLine line{std::string(physical[i]), static_cast<int>(i) + 1};
            auto continues = [](std::string_view s) {
                s = TrimView(s);
                // A comment line that ends in a backslash does not continue onto the next line.
                return !s.empty() && s.front() != ';' && s.back() == '\\';
            };
            while (continues(line.text)) {
                if (i + 1 == physical.size()) Fail(line.number, "the file ends inside a continued line");
                const std::string_view trimmed = TrimView(line.text);
                // The backslash is dropped and the next line is appended with its surrounding
                // blanks trimmed, so "hex:01,\" followed by "  02" becomes "hex:01,02". The
                // logical line keeps the number of its first physical line.
                line.text = std::string(trimmed.substr(0, trimmed.size() - 1));
                line.text += TrimView(physical[++i]);
            }
            lines_.push_back(std::move(line));
        }
    }

    RegKey* KeyLine(RegHive& hive, std::string_view text) {
        if (text.back() != ']') Fail(line_, "key line without closing ']'");
        // Run has already checked that text starts with '['. The brackets are stripped here, and a
        // leading '-' marks the key for deletion.
        std::string_view path = text.substr(1, text.size() - 2);
        const bool remove = !path.empty() && path.front() == '-';
        if (remove) path.remove_prefix(1);
        const auto parts = SplitPath(path);
        if (parts.empty()) Fail(line_, "empty key name");
        std::uint32_t root = 0;
        for (std::size_t r = 0; r < std::size(kRootNames); ++r)
            if (SameText(parts[0], kRootNames[r])) root = kRootHandles[r];
        if (root == 0) Fail(line_, "unknown root key \"" + std::string(parts[0]) + "\"");
        const auto below = path.find('\\');
        // Everything after the first backslash is the path below the root and is passed on
        // unsplit; CreateKey and DeleteKey split it again, dropping empty components.
        const std::string_view subPath = below == std::string_view::npos ? std::string_view() : path.substr(below + 1);
        if (remove) {
            // "[-HKEY_CURRENT_USER]" or a path of only backslashes would name the root itself,
            // which cannot be removed. Deleting a key that does not exist is not an error, because
            // DeleteKey's result is ignored.
            if (subPath.empty() || SplitPath(subPath).empty()) Fail(line_, "a root key cannot be deleted");
            hive.DeleteKey(root, subPath);
            return nullptr;
        }
        return hive.CreateKey(root, subPath);
    }

    // Reads a quoted string at text[pos] (pos on the opening quote); returns
    // the unescaped UTF-8 text and leaves pos after the closing quote.
    std::string QuotedString(std::string_view text, std::size_t& pos) {
        std::string out;
        ++pos;
        while (true) {
            if (pos >= text.size()) Fail(line_, "missing closing quote");
            const char c = text[pos++];
            if (c == '"') return out;
            if (c == '\\') {
                if (pos >= text.size()) Fail(line_, "missing closing quote");
                const char e = text[pos++];
                if (e != '\\' && e != '"') Fail(line_, std::string("unknown escape \"\\") + e + "\"");
                out += e;
            } else {
                out += c;
            }
        }
    }

    std::string HexBytes(std::string_view text) {
        std::string out;
        text = TrimView(text);
        if (text.empty()) return out;
        std::size_t pos = 0;
        while (true) {
            auto end = text.find(',', pos);
            const std::string_view token =
                TrimView(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
            std::uint32_t byte = 0;
            if (!ParseHexNumber(token, 2, byte)) Fail(line_, "invalid hex byte \"" + std::string(token) + "\"");
            out.push_back(static_cast<char>(byte));
            if (end == std::string_view::npos) break;
            pos = end + 1;
        }
        return out;
    }

    void ValueLine(RegKey* key, std::string_view text) {
        std::string name;
        std::size_t pos = 0;
        // '@' names the default value, which is stored under the empty name.
        if (text.front() == '@') {
            pos = 1;
        } else if (text.front() == '"') {
            name = QuotedString(text, pos);
        } else {
            Fail(line_, "expected a key, a value or a comment");
        }
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        if (pos >= text.size() || text[pos] != '=') Fail(line_, "expected '=' after the value name");
        const std::string_view data = TrimView(text.substr(pos + 1));
        if (data.empty()) Fail(line_, "missing value data");

        // "name"=- removes the value, and a value that is not there is not an error.
        if (data == "-") {
            if (key != nullptr) key->DeleteValue(name);
            return;
        }
        std::uint32_t type = 0;
        std::string bytes;
        if (data.front() == '"') {
            std::size_t p = 0;
            const std::string value = QuotedString(data, p);
            if (!TrimView(data.substr(p)).empty()) Fail(line_, "text after the closing quote");
            type = kRegSz;
            bytes = WideToLittleEndianBytes(Utf8ToWide(value));
            // REG_SZ data is stored as UTF-16 little-endian plus a two-byte zero terminator, so
            // "ab" becomes 61 00 62 00 00 00.
            bytes.append(2, '\0');
        } else if (data.starts_with("dword:")) {
            std::uint32_t number = 0;
            if (!ParseHexNumber(data.substr(6), 8, number)) Fail(line_, "invalid dword value");
            type = kRegDword;
            // The number is stored least significant byte first, so dword:00000102 becomes 02 01
            // 00 00.
            for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>((number >> (8 * b)) & 0xFF));
        } else if (data.starts_with("hex:")) {
            type = kRegBinary;
            bytes = HexBytes(data.substr(4));
        } else if (data.starts_with("hex(")) {
            // The type is the hex number between "hex(" and "):", so hex(7): gives type 7, and the
            // data follows it.
            const auto close = data.find("):");
            if (close == std::string_view::npos || !ParseHexNumber(data.substr(4, close - 4), 8, type))
                Fail(line_, "invalid hex(type) prefix");
            bytes = HexBytes(data.substr(close + 2));
            // Strings are stored as UTF-16: an odd count means the data was cut off.
            const bool text = type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
            if (text && bytes.size() % 2 != 0) Fail(line_, "truncated string data (an odd number of bytes)");
        } else {
            Fail(line_, "unknown value data \"" + std::string(data.substr(0, 20)) + "\"");
        }
        // SetValue replaces a same-named value in place rather than adding a second one.
        if (key != nullptr) key->SetValue(name, type, std::move(bytes));
    }

    std::string fileName_;
    std::vector<LogicalLine> lines_;
    int line_ = 0;
};

// --- writing -----------------------------------------------------------------

std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Only backslash and double quote are escaped, matching exactly what QuotedString accepts.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// True when REG_SZ data can be written as "text" and read back unchanged.
bool PrintableString(const std::string& data, std::string& utf8) {
    // Falls back to hex unless the data is whole UTF-16 units ending in one zero unit. It must
    // also hold no other zero, CR or LF that a quoted line could not carry, and must convert to
    // UTF-8 and back unchanged.
    if (data.size() < 2 || data.size() % 2 != 0) return false;
    const std::u16string wide = LittleEndianBytesToWide(data);
    if (wide.back() != 0) return false;
    const std::u16string_view body(wide.data(), wide.size() - 1);
    if (std::any_of(body.begin(), body.end(), [](char16_t c) { return c == 0 || c == '\r' || c == '\n'; }))
        return false;
    utf8 = WideToUtf8(body);
    return Utf8ToWide(utf8) == body;
}

void AppendHex(std::string& out, std::size_t prefixLength, std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::size_t column = prefixLength;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
        column += 2;
        if (i + 1 < bytes.size()) {
            out += ',';
            ++column;
            // Once a line passes 76 columns, it ends with a backslash and continues on a new line
            // indented by two spaces, which SplitLines joins back. A break never follows the last
            // byte.
            if (column > 76) {
                out += "\\\r\n  ";
                column = 2;
            }
        }
    }
}

void WriteValue(std::string& out, const RegValue& value) {
    std::string line = value.name.empty() ? std::string("@") : Quote(value.name);
    line += '=';
    std::string text;
    if (value.type == kRegSz && PrintableString(value.data, text)) {
        line += Quote(text);
    } else if (value.type == kRegDword && value.data.size() == 4) {
        std::uint32_t n = 0;
        // Rebuilds the number from its little-endian bytes, the inverse of the parser: 02 01 00 00
        // prints as dword:00000102. Only data of exactly four bytes qualifies; other sizes are
        // written as hex(4).
        for (int b = 3; b >= 0; --b) n = (n << 8) | static_cast<unsigned char>(value.data[static_cast<std::size_t>(b)]);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", n);
        line += buf;
    } else {
        char prefix[24];
        if (value.type == kRegBinary)
            std::snprintf(prefix, sizeof prefix, "hex:");
        else
            std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
        line += prefix;
        AppendHex(line, line.size(), value.data);
    }
    out += line;
    out += "\r\n";
}

void WriteKey(std::string& out, const RegKey& key, const std::string& path, bool isRoot) {
    // A root with no values gets no header of its own, but every non-root key does, even when
    // empty, so empty keys survive a save and load.
    if (!isRoot || !key.values.empty()) {
        out += "[" + path + "]\r\n";
        for (const RegValue& v : key.values) WriteValue(out, v);
        out += "\r\n";
    }
    // Children follow their parent depth-first in insertion order, with paths built from the
    // stored names.
    for (const auto& sub : key.subkeys) WriteKey(out, *sub, path + "\\" + sub->name, false);
}

}  // namespace

std::string WideToLittleEndianBytes(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

std::u16string LittleEndianBytesToWide(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    // A trailing odd byte is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return out;
}

// --- RegKey --------------------------------------------------------------------

RegKey* RegKey::FindSubKey(std::string_view keyName) const {
    for (const auto& k : subkeys)
        if (SameText(k->name, keyName)) return k.get();
    return nullptr;
}

RegKey& RegKey::SubKey(std::string_view keyName) {
    // Lookup ignores letter case, and the spelling first used is the one kept.
    if (RegKey* k = FindSubKey(keyName)) return *k;
    auto key = std::make_unique<RegKey>();
    key->name = std::string(keyName);
    subkeys.push_back(std::move(key));
    return *subkeys.back();
}

const RegValue* RegKey::FindValue(std::string_view valueName) const {
    for (const RegValue& v : values)
        if (SameText(v.name, valueName)) return &v;
    return nullptr;
}

void RegKey::SetValue(std::string_view valueName, std::uint32_t type, std::string data) {
    for (RegValue& v : values)
        if (SameText(v.name, valueName)) {
            v.type = type;
            v.data = std::move(data);
            return;
        }
    // A new value goes to the end; an existing one keeps its position and its original name
    // spelling.
    values.push_back(RegValue{std::string(valueName), type, std::move(data)});
}

bool RegKey::DeleteValue(std::string_view valueName) {
    // Removes every value whose name matches, ignoring case, and reports whether any was removed.
    return std::erase_if(values, [&](const RegValue& v) { return SameText(v.name, valueName); }) > 0;
}

bool RegKey::DeleteSubKey(std::string_view keyName) {
    return std::erase_if(subkeys, [&](const auto& k) { return SameText(k->name, keyName); }) > 0;
}

// --- RegHive -------------------------------------------------------------------

RegHive::RegHive() {
    // Each root is named from kRootNames so that Serialize can write it; roots_ is indexed the
    // same way as kRootHandles.
    for (std::size_t i = 0; i < kRootCount; ++i) roots_[i].name = kRootNames[i];
}

RegKey* RegHive::Root(std::uint32_t rootKey) {
    for (std::size_t i = 0; i < kRootCount; ++i)
        if (kRootHandles[i] == rootKey) return &roots_[i];
    // An unknown handle gives null, which FindKey, CreateKey and DeleteKey pass through as
    // failure.
    return nullptr;
}

RegKey* RegHive::FindKey(std::uint32_t rootKey, std::string_view path) {
    RegKey* key = Root(rootKey);
    for (std::string_view part : SplitPath(path)) {
        if (key == nullptr) break;
        // Becomes null as soon as any component is missing; an empty path returns the root itself.
        key = key->FindSubKey(part);
    }
    return key;
}

RegKey* RegHive::CreateKey(std::uint32_t rootKey, std::string_view path) {
    RegKey* key = Root(rootKey);
    if (key == nullptr) return nullptr;
    // Creates missing components along the way; an empty path returns the root.
    for (std::string_view part : SplitPath(path)) key = &key->SubKey(part);
    return key;
}

bool RegHive::DeleteKey(std::uint32_t rootKey, std::string_view path) {
    auto parts = SplitPath(path);
    // An empty path would mean a root, which is never removed.
    if (parts.empty()) return false;
    const std::string_view last = parts.back();
    parts.pop_back();
    RegKey* parent = Root(rootKey);
    for (std::string_view part : parts) {
        if (parent == nullptr) return false;
        parent = parent->FindSubKey(part);
    }
    // The whole subtree goes with the key, since each key owns its subkeys through unique_ptr.
    return parent != nullptr && parent->DeleteSubKey(last);
}

RegHive RegHive::Parse(std::string_view content, const std::string& fileName) {
    return Parser(content, fileName).Run();
}

std::string RegHive::Serialize() const {
    std::string out = "Windows Registry Editor Version 5.00\r\n\r\n";
    for (const RegKey& root : roots_) WriteKey(out, root, root.name, true);
    return out;
}

RegHive RegHive::Load(const std::string& fileName) {
    std::string content;
    try {
        content = ReadFileContents(fileName, kMaxHiveFileSize);
    } catch (const EFileReadError& e) {
        // Only a missing file becomes an empty hive; any other read error is reported as a
        // registry error.
        if (e.Missing()) return RegHive();  // a missing hive is an empty registry
        throw ERegistryException("Cannot read registry file \"" + fileName + "\": " + e.Reason());
    }
    return Parse(content, fileName);
}

void RegHive::Save(const std::string& fileName) const {
    namespace fs = std::filesystem;
    const fs::path target(fileName);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    auto fail = [&](const std::string& what) {
        throw ERegistryException("Cannot write registry file \"" + fileName + "\": " + what);
    };
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) fail(ec.message());

    // The temporary file sits in the target's directory, so the final rename stays on the same
    // file system.
    std::string temp = (dir / (target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) fail(std::strerror(errno));
    struct stat existing {};
    // Keeps the permission bits of an existing file, and a new file gets 0644.
    const mode_t mode = ::stat(fileName.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    const std::string text = Serialize();
    bool ok = ::fchmod(fd, mode) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted write is retried, and a write of zero bytes counts as failure so the loop
        // cannot spin.
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    const int savedErrno = errno;
    // The data is flushed to disk before the rename. close runs even after an earlier failure, so
    // the descriptor is always released.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // Only a fully written and flushed file replaces the target. On any failure the temporary file
    // is removed and the old file is left as it was.
    if (ok) ok = ::rename(temp.c_str(), fileName.c_str()) == 0;
    if (!ok) {
        // The errno of the failing step is used when it is nonzero; otherwise the value saved
        // right after the write loop is used.
        const std::string reason = std::strerror(errno ? errno : savedErrno);
        ::unlink(temp.c_str());
        fail(reason);
    }
}

}  // namespace core
