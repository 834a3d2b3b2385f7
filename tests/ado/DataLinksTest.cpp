/*
 * Checks how data link files are read and written. Reading accepts UTF-16LE with a byte-order
 * mark, and UTF-8 with or without one. In each case it returns only the init string that follows
 * the [oledb] header and its comment line. Writing refuses an existing name unless overwrite is
 * asked for. A missing path, a directory or a FIFO raises EOleException with the path and a reason
 * in the message. ParseDataLinkFile raises EConvertError for content it cannot read.
 */
#include "TempDir.h"

#include "platform/ado/AdoConsts.h"
#include "platform/ado/AdoObjects.h"
#include "platform/ado/DataLinks.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace {

using namespace ado;

void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Puts a little-endian byte-order mark first, then each UTF-16 code unit low byte first. For
// example u'A' (0x0041) becomes 0x41 then 0x00.
std::string Utf16LeWithBom(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// The password is quoted because it holds a semicolon, and the catalog name is non-ASCII, so the
// split on semicolons and the encoding round trip are both exercised.
const std::u16string kUdl =
    u"[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
    u"Provider=SQLOLEDB.1;Password=\"p;w\";User ID=sa;Initial Catalog=主库;Data Source=.\r\n";

TEST(DataLinks, ReadsTheStandardUtf16File) {
    TempDir dir;
    WriteBytes(dir.File("a.udl"), Utf16LeWithBom(kUdl));
    // The object is made through the class registry, so this also checks that CLSID_DataLinks
    // yields a DataLinks.
    auto links = std::dynamic_pointer_cast<DataLinks>(CreateADOObject(CLSID_DataLinks));
    ASSERT_NE(links, nullptr);
    // The header, the comment line and the trailing CRLF are all dropped from the result.
    EXPECT_EQ(links->LoadStringFromStorage(core::Utf8ToWide(dir.File("a.udl"))),
              u"Provider=SQLOLEDB.1;Password=\"p;w\";User ID=sa;Initial Catalog=主库;Data Source=.");
}

TEST(DataLinks, ReadsUtf8WithAndWithoutBom) {
    TempDir dir;
    // Both files hold the same UTF-8 text and differ only by the three-byte UTF-8 mark in front.
    const std::string text = core::WideToUtf8(kUdl);
    WriteBytes(dir.File("plain.udl"), text);
    WriteBytes(dir.File("bom.udl"), "\xEF\xBB\xBF" + text);
    DataLinks links;
    const std::u16string expected =
        u"Provider=SQLOLEDB.1;Password=\"p;w\";User ID=sa;Initial Catalog=主库;Data Source=.";
    EXPECT_EQ(links.LoadStringFromStorage(core::Utf8ToWide(dir.File("plain.udl"))), expected);
    EXPECT_EQ(links.LoadStringFromStorage(core::Utf8ToWide(dir.File("bom.udl"))), expected);
}

TEST(DataLinks, WrittenFilesReadBack) {
    TempDir dir;
    DataLinks links;
    const auto name = core::Utf8ToWide(dir.File("w.udl"));
    links.WriteStringToStorage(name, u"Driver={SQLite3};Database=x", false);
    EXPECT_EQ(links.LoadStringFromStorage(name), u"Driver={SQLite3};Database=x");
    // The name now exists, so writing with overwrite false raises. With true the contents are
    // replaced, as the next read shows.
    EXPECT_THROW(links.WriteStringToStorage(name, u"x=1", false), core::EOleException);
    links.WriteStringToStorage(name, u"x=2", true);
    EXPECT_EQ(links.LoadStringFromStorage(name), u"x=2");
}

TEST(DataLinks, MissingFileIsNamedInTheError) {
    TempDir dir;
    const std::string missing = dir.File("nowhere.udl");
    try {
        DataLinks().LoadStringFromStorage(core::Utf8ToWide(missing));
        FAIL() << "no exception";
    } catch (const core::EOleException& e) {
        // The message holds the narrow path exactly as TempDir made it, and the code is
        // STG_E_FILENOTFOUND.
        EXPECT_NE(e.Message().find(missing), std::string::npos) << e.Message();
        EXPECT_EQ(e.ErrorCode(), STG_E_FILENOTFOUND);
    }
}

// A path that is no file gives ADO's error naming it, never a stream
// library's own exception.
TEST(DataLinks, ADirectoryOrAFifoIsRefusedWithTheReason) {
    TempDir dir;
    const std::string fifo = dir.File("pipe.udl");
    // A FIFO with mode 0600, which the loader must refuse with adErrOpeningFile instead of trying
    // to read from it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& [path, reason] : std::vector<std::pair<std::string, std::string>>{
             {dir.File(""), "it is a directory"}, {fifo, "it is not a regular file"}}) {
        try {
            DataLinks().LoadStringFromStorage(core::Utf8ToWide(path));
            ADD_FAILURE() << path << ": no exception";
        } catch (const core::EOleException& e) {
            EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(reason), std::string::npos) << e.Message();
            EXPECT_EQ(e.ErrorCode(), adErrOpeningFile);
        }
    }
}

TEST(DataLinks, FileFormatErrors) {
    struct Case {
        std::string bytes;
        const char* why;
    };
    // Bad inputs: no section header, a section other than oledb, a big-endian mark, and a
    // little-endian mark followed by 3 bytes, an odd count.
    const Case cases[] = {
        {"Provider=SQLOLEDB.1", "section is missing"},
        {"[other]\r\nProvider=x", "unknown section"},
        {"\xFE\xFF\x00[", "big-endian"},
        {"\xFF\xFE[\x00o", "odd length"},
    };
    for (const auto& c : cases) {
        try {
            ParseDataLinkFile(c.bytes);
            ADD_FAILURE() << "accepted: " << c.why;
        } catch (const core::EConvertError& e) {
            EXPECT_NE(e.Message().find(c.why), std::string::npos) << e.Message();
        }
    }
    // A header with only a comment yields an empty string, not an error, unlike a file with no
    // header at all.
    EXPECT_EQ(ParseDataLinkFile("[oledb]\n; comment only\n"), "");
}

}  // namespace
