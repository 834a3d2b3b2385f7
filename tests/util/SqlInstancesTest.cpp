/*
 * Tests the instance-name lookup against a registry hive that is written as text into the
 * fixture's file before each call. WriteHive replaces that file with a header and the given
 * sections. FirstThree asks for names 0 to 2, so a short list shows up as trailing empty strings.
 * The table test deletes the file before every case, so each case starts either from no hive or
 * from exactly its own body. The other tests read a multi-string value directly through TRegistry,
 * expect ERegistryException for a wrongly typed Name, read names from a read-only hive, and check
 * that a malformed line is reported by file and line.
 */
#include "util/SqlInstances.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Registry.h"
#include "HiveTest.h"
#include "RegHiveText.h"

namespace {

namespace fs = std::filesystem;

// Key paths as written in hive section headers. The cases below show that InstalledInstances is
// read under the first key and Name under the second.
const char* const kServerKey = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Microsoft SQL Server";
const char* const kServiceKey = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Microsoft SQL Server\\Services\\SQL Server";

using reghive::MultiSz;

// Uses HiveTest's hive_ and dir_, which name the hive file and its directory in the tests below.
class InstanceDiscovery : public HiveTest {
protected:
    void WriteHive(const std::string& body) {
        // Truncation makes each call replace the previous hive. Binary mode keeps the \r\n line
        // ends exactly as written.
        std::ofstream out(hive_, std::ios::binary | std::ios::trunc);
        out << "Windows Registry Editor Version 5.00\r\n\r\n" << body;
    }
    static std::vector<std::string> FirstThree() {
        // An index past the end of the list gives an empty string, so the third slot shows whether
        // the list stopped early.
        return {util::GetSqlInstanceName(0), util::GetSqlInstanceName(1), util::GetSqlInstanceName(2)};
    }
};

TEST_F(InstanceDiscovery, NamesByIndexFromEachSource) {
    struct Case {
        const char* what;
        std::string hive;  // "" = no hive file at all
        std::vector<std::string> expected;
    };
    const std::string server = std::string("[") + kServerKey + "]\r\n";
    const std::string service = std::string("[") + kServiceKey + "]\r\n";
    // Taken together, the cases show that the list beats Name, that an empty or non-multi-string
    // list falls back to Name, and that trimming only touches the ends of each string.
    const Case cases[] = {
        {"two installed instances, in order",
         server + "\"InstalledInstances\"=" + MultiSz({"MSSQLSERVER", "SQLEXPRESS"}) + "\r\n",
         {"MSSQLSERVER", "SQLEXPRESS", ""}},
        {"empty list falls back to the service name",
         server + "\"InstalledInstances\"=" + MultiSz({}) + "\r\n\r\n" + service + "\"Name\"=\"SQLEXPRESS\"\r\n",
         {"SQLEXPRESS", "", ""}},
        {"list of another type counts as empty",
         server + "\"InstalledInstances\"=\"MSSQLSERVER\"\r\n\r\n" + service + "\"Name\"=\"  NAMED1 \"\r\n",
         {"NAMED1", "", ""}},
        {"the list wins over the service name",
         server + "\"InstalledInstances\"=" + MultiSz({"FIRST"}) + "\r\n\r\n" + service + "\"Name\"=\"SECOND\"\r\n",
         {"FIRST", "", ""}},
        {"text trimmed as a whole: inner spaces stay",
         server + "\"InstalledInstances\"=" + MultiSz({"   MSSQLSERVER", " SQL EXPRESS ", "LAST  "}) + "\r\n",
         {"MSSQLSERVER", " SQL EXPRESS ", "LAST"}},
        {"data without its final terminator",
         server + "\"InstalledInstances\"=" + MultiSz({"A", "B"}, false) + "\r\n",
         {"A", "B", ""}},
        {"an empty string ends the list",
         server + "\"InstalledInstances\"=" + MultiSz({"A", "", "C"}) + "\r\n",
         {"A", "", ""}},
        {"neither value present", server + "\"Other\"=\"x\"\r\n\r\n" + service, {"", "", ""}},
        {"no hive file", "", {"", "", ""}},
    };
    for (const auto& c : cases) {
        std::error_code ec;
        // The error_code overload keeps a missing file, as in the first case, from throwing.
        fs::remove(hive_, ec);
        // An empty body leaves no file at all, which is how the last case is built.
        if (!c.hive.empty()) WriteHive(c.hive);
        // Every case runs inside one test, so the streamed description identifies which case
        // failed.
        EXPECT_EQ(FirstThree(), c.expected) << c.what;
    }
}

TEST_F(InstanceDiscovery, ReadMultiStringGivesOneLinePerString) {
    // Empty is a multi-string with no bytes and Plain is an ordinary string. Both must read as
    // empty, the same as an absent value.
    WriteHive(std::string("[") + kServerKey + "]\r\n\"List\"=" + MultiSz({"MSSQLSERVER", "SQLEXPRESS"}) +
              "\r\n\"Empty\"=hex(7):\r\n\"Plain\"=\"text\"\r\n");
    core::TRegistry registry(core::KEY_READ);
    registry.SetRootKey(core::HKEY_LOCAL_MACHINE);
    // ASSERT stops the test here, so the reads below never run on a key that failed to open.
    ASSERT_TRUE(registry.OpenKey("Software\\Microsoft\\Microsoft SQL Server", false));
    // Each string is followed by \r\n, including the last one.
    EXPECT_EQ(util::ReadMultiString(registry, "List"), "MSSQLSERVER\r\nSQLEXPRESS\r\n");
    EXPECT_EQ(util::ReadMultiString(registry, "Empty"), "");
    EXPECT_EQ(util::ReadMultiString(registry, "Plain"), "");
    EXPECT_EQ(util::ReadMultiString(registry, "Missing"), "");
}

TEST_F(InstanceDiscovery, ServiceNameOfAnotherTypeRaisesTheRegistryError) {
    // With no server key present, the lookup reaches Name. A dword there must raise rather than
    // read as empty.
    WriteHive(std::string("[") + kServiceKey + "]\r\n\"Name\"=dword:00000001\r\n");
    EXPECT_THROW(util::GetSqlInstanceNames(), core::ERegistryException);
}

TEST_F(InstanceDiscovery, ReadOnlyHiveStillNamesTheInstances) {
    // Keys are opened for reading only: a hive the user cannot write must
    // still give the names (full access would be refused).
    WriteHive(std::string("[") + kServerKey + "]\r\n\"InstalledInstances\"=" + MultiSz({"SQLEXPRESS"}) + "\r\n");
    fs::permissions(hive_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // With only read and execute on the directory, nothing in it can be created or changed.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    core::TRegistry full;  // what full access gets on this hive, for contrast
    full.SetRootKey(core::HKEY_LOCAL_MACHINE);
    // Recorded before the lookup so the skip below can report whether the contrast actually held
    // for this user.
    const bool fullAccessOpens = full.OpenKey("Software\\Microsoft\\Microsoft SQL Server", false);
    EXPECT_EQ(util::GetSqlInstanceName(0), "SQLEXPRESS");
    // Write access is restored before any skip, so the directory is writable again however the
    // test ends.
    fs::permissions(dir_, fs::perms::owner_all);
    if (fullAccessOpens) GTEST_SKIP() << "this user can write any file (root): full access is not refused here";
}

TEST_F(InstanceDiscovery, MalformedHiveNamesFileAndLine) {
    WriteHive(std::string("[") + kServerKey + "]\r\n\"InstalledInstances\"=hex(7):4d,zz\r\n");
    try {
        util::GetSqlInstanceNames();
        FAIL() << "a malformed hive must raise";
    } catch (const core::ERegistryException& e) {
        const std::string message = e.Message();
        EXPECT_NE(message.find(hive_.string()), std::string::npos) << message;
        EXPECT_NE(message.find("line 4"), std::string::npos) << message;
    }
}

}  // namespace
