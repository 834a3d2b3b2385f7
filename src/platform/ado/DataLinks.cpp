/*
 * Reads and writes data-link files, which hold one OLE DB connection string. ParseDataLinkFile
 * decodes the bytes (UTF-16LE with its byte-order mark, or UTF-8) and returns the first setting
 * line under [oledb]. DataLinks::LoadStringFromStorage reads a file through it and turns read and
 * format errors into OLE errors. WriteStringToStorage writes the layout the parser expects: the
 * section header, a comment line, then the string, in UTF-16LE.
 */
#include "platform/ado/DataLinks.h"

#include "platform/ado/AdoConsts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileContents.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ado {

namespace {

constexpr const char* kSource = "Microsoft Data Link";
//! A data link holds one connection string; a bigger file is not one.
constexpr std::size_t kMaxDataLinkFileSize = 1024 * 1024;
// Starts with ';', so ParseDataLinkFile skips it when it reads back a file written here.
constexpr const char* kInitStringComment = "; Everything after this line is an OLE DB initstring";

// Bytes FF FE start UTF-16LE, decoded two bytes at a time with the low byte first; FE FF is
// refused; anything else is read as UTF-8, with a UTF-8 byte-order mark dropped.
std::string Decode(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // The byte-order mark is two bytes and every unit is two more, so an odd total cannot be
        // UTF-16.
        if (bytes.size() % 2 != 0) throw core::EConvertError("odd length for UTF-16 text");
        std::u16string wide;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
        return core::WideToUtf8(wide);
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF)
        throw core::EConvertError("big-endian UTF-16 is not a data-link encoding");
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // Through the converters so malformed UTF-8 becomes U+FFFD, not bytes.
    return core::WideToUtf8(core::Utf8ToWide(bytes));
}

}  // namespace

// Blank lines and lines starting with ';' are skipped, and any section header other than [oledb]
// is refused; the first other line after [oledb] is returned trimmed, and later lines are never
// read.
std::string ParseDataLinkFile(std::string_view bytes) {
    const std::string text = Decode(bytes);
    std::istringstream lines(text);
    std::string line;
    bool inSection = false;
    while (std::getline(lines, line)) {
        const std::string trimmed = core::Trim(line);
        if (trimmed.empty() || trimmed.front() == ';') continue;
        if (trimmed.front() == '[') {
            inSection = core::SameText(trimmed, "[oledb]");
            if (!inSection) throw core::EConvertError("unknown section " + trimmed);
            continue;
        }
        // A setting before any section header has no [oledb] section to belong to.
        if (!inSection) throw core::EConvertError("the [oledb] section is missing");
        return trimmed;
    }
    if (!inSection) throw core::EConvertError("the [oledb] section is missing");
    return {};  // a data link without settings: an empty connection string
}

// The read is capped at kMaxDataLinkFileSize; a missing file is reported as STG_E_FILENOTFOUND and
// any other read failure as adErrOpeningFile.
core::WideString DataLinks::LoadStringFromStorage(const core::WideString& fileName) const {
    const std::string name = core::WideToUtf8(fileName);
    std::string bytes;
    try {
        bytes = core::ReadFileContents(name, kMaxDataLinkFileSize);
    } catch (const core::EFileReadError& e) {
        throw core::EOleException("Data link file '" + name + "' cannot be opened: " + e.Reason() + ".",
                                  e.Missing() ? STG_E_FILENOTFOUND : adErrOpeningFile, kSource);
    }
    try {
        return core::Utf8ToWide(ParseDataLinkFile(bytes));
    } catch (const core::EConvertError& e) {
        // Encoding and layout errors from the parser become adErrReadFile, naming the file.
        throw core::EOleException("'" + name + "' is not a data link file: " + e.Message() + ".", adErrReadFile,
                                  kSource);
    }
}

// Lines end in CR LF and the text is UTF-16LE after its byte-order mark, which is the form Decode
// reads first.
void DataLinks::WriteStringToStorage(const core::WideString& fileName, const core::WideString& initString,
                                     bool overwrite) const {
    const std::string name = core::WideToUtf8(fileName);
    std::error_code ec;
    // exists reports errors through ec and then returns false, so a path it cannot check is
    // written anyway.
    if (!overwrite && std::filesystem::exists(name, ec))
        throw core::EOleException("Data link file '" + name + "' already exists.", adErrWriteFile, kSource);
    const core::WideString text =
        u"[oledb]\r\n" + core::Utf8ToWide(kInitStringComment) + u"\r\n" + initString + u"\r\n";
    std::string bytes = "\xFF\xFE";
    // Each UTF-16 unit is stored low byte first: 'A' (0x0041) becomes bytes 41 00.
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream's state covers both the open and the write, so either failure raises
    // adErrWriteFile.
    if (!out)
        throw core::EOleException("Data link file '" + name + "' cannot be written: " + std::strerror(errno) + ".",
                                  adErrWriteFile, kSource);
}

}  // namespace ado
