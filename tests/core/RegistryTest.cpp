/*
 * Tests TRegistry against a text hive file in the registry editor's export format. A fixture
 * points TARVO_REGISTRY at a fresh file for each test. Tests write the file directly or through
 * TRegistry, then open keys and read typed values, names and subkeys. Paths and names match in any
 * case, and text crosses in the system code page. Other tests cover parse errors that name the
 * file and line, and deletion lines. They also cover UTF-16 files, access rights on read-only
 * files, a reader seeing another instance's writes, and how the hive's location follows the
 * environment.
 */
#include "platform/core/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/RegHive.h"
#include "platform/core/StringList.h"

namespace {

namespace fs = std::filesystem;
using core::TRegistry;

// Gives each test its own hive file through TARVO_REGISTRY.
class Registry : public ::testing::Test {
protected:
    // The directory is named after the current test and emptied first, so leftovers from an
    // earlier run cannot leak into this one; any prior TARVO_REGISTRY is kept for TearDown.
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
            ("registry_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        hive_ = (dir_ / "hive.reg").string();
        if (const char* old = std::getenv("TARVO_REGISTRY")) saved_ = old;
        ::setenv("TARVO_REGISTRY", hive_.c_str(), 1);
    }
    // Puts the environment back as it was, then gives the owner full rights on the directory
    // before removing it along with the hive.
    void TearDown() override {
        if (saved_)
            ::setenv("TARVO_REGISTRY", saved_->c_str(), 1);
        else
            ::unsetenv("TARVO_REGISTRY");
        fs::permissions(dir_, fs::perms::owner_all);
        fs::remove_all(dir_);
    }
    // header=false leaves out the editor's first lines, for the test that expects a file without
    // them to be rejected.
    void WriteHive(const std::string& body, bool header = true) {
        std::ofstream out(hive_, std::ios::binary | std::ios::trunc);
        if (header) out << "Windows Registry Editor Version 5.00\r\n\r\n";
        out << body;
    }
    // Reads the file as raw bytes so CR LF pairs and non-ASCII text are compared exactly as saved.
    std::string ReadHive() const {
        std::ifstream in(hive_, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    fs::path dir_;
    std::string hive_;
    // Empty means the variable was unset, so TearDown unsets it rather than setting it to an empty
    // string.
    std::optional<std::string> saved_;
};

// MSSQLSERVER and SQLEXPRESS as the platform stores a multi-string: UTF-16LE,
// each name ended by a zero, the list by one more; split over two lines.
const char* kServerKey =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SQL Server]\r\n"
    "\"InstalledInstances\"=hex(7):4d,00,53,00,53,00,51,00,4c,00,53,00,45,00,52,00,56,00,45,00,\\\r\n"
    "  52,00,00,00,53,00,51,00,4c,00,45,00,58,00,50,00,52,00,45,00,53,00,53,00,00,00,00,00\r\n"
    "\"Empty\"=hex(7):00,00\r\n"
    "\"Nothing\"=hex(7):\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\Services\\SQL Server]\r\n"
    "\"Name\"=\"SQLEXPRESS\"\r\n"
    "\"Port\"=dword:00000599\r\n"
    "@=\"default \\\"quoted\\\" C:\\\\path\"\r\n"
    "\"Path\"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,00,00\r\n"
    "\"Blob\"=hex:01,02,ff\r\n"
    "\"Big\"=hex(b):01,00,00,00,00,00,00,00\r\n";

TEST_F(Registry, MultiStringComesBackAsZeroSeparatedBytes) {
    WriteHive(kServerKey);
    TRegistry reg(core::KEY_READ);
    reg.SetRootKey(core::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("Software\\Microsoft\\Microsoft SQL Server", false));  // any case
    std::uint32_t type = 0;
    std::string data;
    ASSERT_EQ(reg.QueryValue("installedinstances", &type, &data), core::ERROR_SUCCESS);
    EXPECT_EQ(type, core::REG_MULTI_SZ);
    // The stored UTF-16 comes back as single-byte text: 11 characters, a zero, 10 characters, a
    // zero, and the closing zero make 24 bytes.
    EXPECT_EQ(data, std::string("MSSQLSERVER\0SQLEXPRESS\0\0", 24));

    ASSERT_EQ(reg.QueryValue("Empty", &type, &data), core::ERROR_SUCCESS);
    // One UTF-16 zero in the file becomes one zero byte.
    EXPECT_EQ(data, std::string(1, '\0'));
    ASSERT_EQ(reg.QueryValue("Nothing", &type, &data), core::ERROR_SUCCESS);
    EXPECT_EQ(type, core::REG_MULTI_SZ);
    // A value with no data keeps its multi-string type but reads as an empty string.
    EXPECT_EQ(data, "");
    EXPECT_EQ(reg.QueryValue("Absent", &type, &data), core::ERROR_FILE_NOT_FOUND);
    // Multi-strings have no rd data type, so they report rdUnknown, while the size is the 24
    // converted bytes and an absent value gives -1.
    EXPECT_EQ(reg.GetDataType("InstalledInstances"), core::rdUnknown);
    EXPECT_EQ(reg.GetDataSize("InstalledInstances"), 24);
    EXPECT_EQ(reg.GetDataSize("Absent"), -1);
}

TEST_F(Registry, TypedReadsAndTheirErrors) {
    WriteHive(kServerKey);
    TRegistry reg(core::KEY_READ);
    reg.SetRootKey(core::HKEY_LOCAL_MACHINE);
    // A leading backslash opens from the root rather than from the current key, and every part of
    // the path matches in any case.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\MICROSOFT\\microsoft sql server\\Services\\SQL Server", false));
    EXPECT_EQ(reg.ReadString("name"), "SQLEXPRESS");
    EXPECT_EQ(reg.ReadString(""), "default \"quoted\" C:\\path");
    EXPECT_EQ(reg.ReadString("Path"), "%PATH%");  // expand strings are read, not expanded
    EXPECT_EQ(reg.GetDataType("Path"), core::rdExpandString);
    EXPECT_EQ(reg.ReadString("Absent"), "");
    // dword:00000599 is 1433 in decimal.
    EXPECT_EQ(reg.ReadInteger("Port"), 1433);
    EXPECT_EQ(reg.GetDataType("Port"), core::rdInteger);
    unsigned char blob[3] = {};
    // Returns the number of bytes copied; an absent value returns 0 instead of raising.
    EXPECT_EQ(reg.ReadBinaryData("Blob", blob, 3), 3);
    EXPECT_EQ(blob[2], 0xFF);
    EXPECT_EQ(reg.ReadBinaryData("Absent", blob, 3), 0);

    struct Case {
        std::function<void()> read;
        const char* message;
    };
    // Reading with the wrong typed method raises, and so does ReadBinaryData with a 2-byte buffer
    // for 3 bytes of data. ReadInteger also raises on an absent value, unlike ReadString, which
    // returns an empty string.
    const Case cases[] = {
        {[&] { reg.ReadString("Port"); }, "Invalid data type for 'Port'"},
        {[&] { reg.ReadString("Blob"); }, "Invalid data type for 'Blob'"},
        {[&] { reg.ReadInteger("Name"); }, "Invalid data type for 'Name'"},
        {[&] { reg.ReadInteger("Absent"); }, "Failed to get data for 'Absent'"},
        {[&] { reg.ReadBinaryData("Blob", blob, 2); }, "Invalid data type for 'Blob'"},
        {[&] { reg.ReadBinaryData("Name", blob, 3); }, "Invalid data type for 'Name'"},
    };
    for (const Case& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const core::ERegistryException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }

    core::TStringList names;
    reg.GetValueNames(names);
    // Names come in file order, the default value as an empty name, each line ended by CR LF.
    EXPECT_EQ(names.Text(), "Name\r\nPort\r\n\r\nPath\r\nBlob\r\nBig\r\n");
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Microsoft", false));
    reg.GetKeyNames(names);
    // Only direct subkeys are listed, not deeper ones.
    EXPECT_EQ(names.Text(), "Microsoft SQL Server\r\n");
    ASSERT_TRUE(reg.OpenKey("Microsoft SQL Server\\Services", false));  // relative to the open key
    // The current path has no leading backslash and no root key name, even after a relative open.
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Microsoft\\Microsoft SQL Server\\Services");
}

TEST_F(Registry, MissingHiveIsAnEmptyRegistry) {
    ASSERT_FALSE(fs::exists(hive_));
    TRegistry reg(core::KEY_READ);
    reg.SetRootKey(core::HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.OpenKey("Control Panel\\International", false));
    // Creating the key needs write rights, so the open returns false instead of raising under
    // KEY_READ.
    EXPECT_FALSE(reg.OpenKey("Control Panel\\International", true));  // no rights to create
    EXPECT_FALSE(reg.KeyExists("Control Panel"));
    EXPECT_TRUE(reg.OpenKey("", false));  // the root itself is always there
    EXPECT_FALSE(reg.ValueExists("sCurrency"));
    EXPECT_FALSE(fs::exists(hive_));  // reading never creates the file
}

TEST_F(Registry, MalformedLinesNameFileAndLine) {
    struct Case {
        std::string body;
        int line;
        const char* reason;
    };
    const Case cases[] = {
        {"[HKEY_CURRENT_USER\\X]\r\n\"a\"=\"unterminated\r\n", 4, "missing closing quote"},
        {"\"orphan\"=\"x\"\r\n", 3, "value outside a key"},
        {"[HKEY_NOWHERE\\X]\r\n", 3, "unknown root key"},
        {"[HKEY_CURRENT_USER\\X\r\n", 3, "closing ']'"},
        {"[HKEY_CURRENT_USER\\X]\r\n; fine\r\n\"n\"=dword:123456789\r\n", 5, "invalid dword"},
        // An error inside continued hex data is reported at the value's first line.
        {"[HKEY_CURRENT_USER\\X]\r\n\"h\"=hex:01,\\\r\n  zz\r\n", 4, "invalid hex byte"},
        {"[HKEY_CURRENT_USER\\X]\r\n\"p\"=\"C:\\temp\"\r\n", 4, "unknown escape"},
        {"[HKEY_CURRENT_USER\\X]\r\nname=\"x\"\r\n", 4, "expected a key, a value or a comment"},
    };
    for (const Case& c : cases) {
        WriteHive(c.body);
        TRegistry reg(core::KEY_READ);
        try {
            reg.OpenKey("X", false);
            ADD_FAILURE() << "accepted: " << c.body;
        } catch (const core::ERegistryException& e) {
            // The message quotes the hive path and gives the line, as "path", line N:, ahead of
            // the reason.
            const std::string expected = "\"" + hive_ + "\", line " + std::to_string(c.line) + ":";
            EXPECT_NE(e.Message().find(expected), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(c.reason), std::string::npos) << e.Message();
        }
    }
    // A file whose first line is not the editor's header is rejected as a whole.
    WriteHive("REGEDIT5\r\n", false);
    TRegistry reg(core::KEY_READ);
    EXPECT_THROW(reg.OpenKey("X", false), core::ERegistryException);
}

TEST_F(Registry, DeletionLinesCommentsAndUtf16Files) {
    WriteHive(
        "; exported\r\n"
        "[HKEY_CURRENT_USER\\Control Panel\\International]\r\n"
        "\"sCurrency\"=\"￥\"\r\n"
        "\"sShortDate\"=\"yyyy-MM-dd\"\r\n"
        "[HKEY_CURRENT_USER\\Old\\Child]\r\n"
        "[HKEY_CURRENT_USER\\Control Panel\\International]\r\n"
        "\"sShortDate\"=-\r\n"
        "[-HKEY_CURRENT_USER\\Old]\r\n");
    TRegistry reg(core::KEY_READ);
    ASSERT_TRUE(reg.OpenKey("Control Panel\\International", false));
    EXPECT_EQ(reg.ReadString("sCurrency"), "￥");
    EXPECT_FALSE(reg.ValueExists("sShortDate"));
    EXPECT_FALSE(reg.KeyExists("\\Old"));

    // The same content as the platform's editor exports it: UTF-16LE with a byte order mark.
    const std::u16string text =
        u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Control "
        u"Panel\\International]\r\n\"sCurrency\"=\"$\"\r\n";
    // FF FE is the byte order mark for UTF-16LE, followed by the same text as little-endian 16-bit
    // units.
    std::ofstream(hive_, std::ios::binary | std::ios::trunc) << "\xFF\xFE" << core::WideToLittleEndianBytes(text);
    TRegistry again(core::KEY_READ);
    ASSERT_TRUE(again.OpenKey("Control Panel\\International", false));
    EXPECT_EQ(again.ReadString("sCurrency"), "$");
}

TEST_F(Registry, WritesSaveTheHiveAndReadBack) {
    {
        TRegistry reg;  // full access
        reg.SetRootKey(core::HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey("Software\\Tarvo\\Settings", true));
        reg.WriteString("Title", "更改sa密码");
        // CR LF cannot go inside a quoted string, so this value is saved as hex(1) data.
        reg.WriteString("Odd", "line1\r\nline2 \"q\" \\");
        // -2 is saved as the 32-bit two's complement fffffffe.
        reg.WriteInteger("Count", -2);
        reg.WriteBinaryData("Bytes", "\x00\x01\x02", 3);
        reg.WriteExpandString("Home", "%HOME%\\x");
        // A raw value takes the data as the file stores it: UTF-16LE names each ended by a zero,
        // then a closing zero.
        reg.WriteRawValue("List", core::REG_MULTI_SZ, core::WideToLittleEndianBytes(std::u16string(u"a\0b\0\0", 5)));
        EXPECT_TRUE(reg.DeleteValue("Bytes"));
        EXPECT_FALSE(reg.DeleteValue("Bytes"));
    }
    const std::string text = ReadHive();
    // rfind from position 0 checks that the saved text starts with the header.
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Tarvo\\Settings]"), std::string::npos);
    EXPECT_NE(text.find("\"Count\"=dword:fffffffe"), std::string::npos);
    EXPECT_NE(text.find("\"Odd\"=hex(1):"), std::string::npos);  // a line break cannot be quoted

    TRegistry reg(core::KEY_READ);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\TARVO\\SETTINGS", false));
    EXPECT_EQ(reg.ReadString("Title"), "更改sa密码");
    EXPECT_EQ(reg.ReadString("Odd"), "line1\r\nline2 \"q\" \\");
    EXPECT_EQ(reg.ReadInteger("Count"), -2);
    EXPECT_EQ(reg.ReadString("Home"), "%HOME%\\x");
    EXPECT_FALSE(reg.ValueExists("Bytes"));
    std::string data;
    ASSERT_EQ(reg.QueryValue("List", nullptr, &data), core::ERROR_SUCCESS);
    // The type pointer may be null; the 5 UTF-16 units come back as 5 single bytes.
    EXPECT_EQ(data, std::string("a\0b\0\0", 5));
    EXPECT_THROW(reg.WriteString("Title", "x"), core::ERegistryException);  // read access only

    // Every saved form parses back to the same text.
    const core::RegHive parsed = core::RegHive::Parse(text, hive_);
    EXPECT_EQ(parsed.Serialize(), text);
}

TEST_F(Registry, NamesAndTextCrossInTheSystemCodePage) {
    WriteHive("[HKEY_CURRENT_USER\\软件]\r\n\"标题\"=\"更改sa密码\"\r\n\"List\"=hex(7):60,4f,7d,59,00,00,00,00\r\n");
    core::SetSystemCodePage(core::CP_GBK);
    // The destructor restores UTF-8 even when an ASSERT returns early from the test, so later
    // tests do not run under GBK.
    struct Restore {
        ~Restore() { core::SetSystemCodePage(core::CP_UTF8); }
    } restore;
    // WideToAnsi encodes in the system code page, here GBK, so key and value names are passed as
    // GBK bytes.
    const std::string key = core::WideToAnsi(u"软件"), name = core::WideToAnsi(u"标题");
    TRegistry reg(core::KEY_READ);
    ASSERT_TRUE(reg.OpenKey(key, false));
    EXPECT_EQ(reg.ReadString(name), "\xB8\xFC\xB8\xC4sa\xC3\xDC\xC2\xEB");  // GBK bytes
    std::string data;
    // The lowercase name still finds List, and its UTF-16 data is converted to GBK.
    ASSERT_EQ(reg.QueryValue("list", nullptr, &data), core::ERROR_SUCCESS);
    EXPECT_EQ(data, std::string("\xC4\xE3\xBA\xC3\0\0", 6));  // 你好 in GBK, then the terminators
    core::TStringList names;
    reg.GetValueNames(names);
    // Names are returned in the system code page as well, so the GBK name matches.
    EXPECT_EQ(names.Strings(0), name);
}

TEST_F(Registry, KeysAreCreatedAndDeletedWithWriteAccess) {
    TRegistry reg;
    reg.SetRootKey(core::HKEY_LOCAL_MACHINE);
    // Creating a deep path also creates the missing keys between, A and B.
    EXPECT_TRUE(reg.CreateKey("\\A\\B\\C"));
    EXPECT_TRUE(reg.KeyExists("a\\b"));
    ASSERT_TRUE(reg.OpenKey("A", false));
    EXPECT_TRUE(reg.HasSubKeys());
    EXPECT_TRUE(reg.DeleteKey("B"));  // relative to A, with everything below it
    EXPECT_FALSE(reg.KeyExists("\\A\\B\\C"));
    // Deleting a key that is already gone returns false instead of raising.
    EXPECT_FALSE(reg.DeleteKey("B"));
    EXPECT_FALSE(reg.HasSubKeys());
}

TEST_F(Registry, ReadOnlyHiveRefusesWriteAccessButServesReaders) {
    WriteHive(kServerKey);
    ::chmod(hive_.c_str(), 0444);

    TRegistry full;  // KEY_ALL_ACCESS, as the instance lookup asks by default
    full.SetRootKey(core::HKEY_LOCAL_MACHINE);
    // Opening with full access fails and returns false; CreateKey raises.
    EXPECT_FALSE(full.OpenKey("SOFTWARE\\Microsoft\\Microsoft SQL Server", false));
    EXPECT_THROW(full.CreateKey("\\New"), core::ERegistryException);

    TRegistry reader(core::KEY_READ);
    reader.SetRootKey(core::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reader.OpenKey("SOFTWARE\\Microsoft\\Microsoft SQL Server", false));
    EXPECT_TRUE(reader.ValueExists("InstalledInstances"));
    EXPECT_THROW(reader.WriteString("x", "y"), core::ERegistryException);

    TRegistry fallback;  // read-only opening drops to KEY_READ
    fallback.SetRootKey(core::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(fallback.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Microsoft SQL Server\\Services\\SQL Server"));
    // Access reports the rights actually held after the fallback.
    EXPECT_EQ(fallback.Access(), core::KEY_READ);
    EXPECT_EQ(fallback.ReadString("Name"), "SQLEXPRESS");
}

TEST_F(Registry, ReadersSeeChangesMadeAfterTheyOpened) {
    WriteHive("[HKEY_CURRENT_USER\\K]\r\n\"v\"=\"1\"\r\n");
    TRegistry reader(core::KEY_READ);
    ASSERT_TRUE(reader.OpenKey("K", false));
    EXPECT_EQ(reader.ReadString("v"), "1");
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey("K", false));
    writer.WriteString("v", "2");
    // The reader sees the writer's value without reopening its key.
    EXPECT_EQ(reader.ReadString("v"), "2");
}

// The hive location comes from TARVO_REGISTRY first, then XDG_CONFIG_HOME/tarvo/registry.reg, then
// HOME/.config/tarvo/registry.reg. The test saves and restores all three variables itself, since
// it has no fixture.
TEST(RegistryLocation, FollowsTheEnvironment) {
    const char* names[] = {"TARVO_REGISTRY", "XDG_CONFIG_HOME", "HOME"};
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i)
        if (const char* v = std::getenv(names[i])) saved[i] = v;

    ::setenv("TARVO_REGISTRY", "/tmp/explicit.reg", 1);
    EXPECT_EQ(core::RegistryHivePath(), "/tmp/explicit.reg");
    ::unsetenv("TARVO_REGISTRY");
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(core::RegistryHivePath(), "/tmp/xdg/tarvo/registry.reg");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(core::RegistryHivePath(), "/home/someone/.config/tarvo/registry.reg");

    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            ::setenv(names[i], saved[i]->c_str(), 1);
        else
            ::unsetenv(names[i]);
    }
}

}  // namespace
