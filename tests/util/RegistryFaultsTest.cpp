// Hives that cannot be read: every read raises the platform's registry
// error naming the file (and the line, for text), and the start-up check
// reports it once and lets the program go on with its defaults.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Registry.h"
#include "util/RegistryCheck.h"
#include "util/SqlInstances.h"
#include "util/WindowUtils.h"
#include "HiveTest.h"

namespace {

namespace fs = std::filesystem;

const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";
const std::string kServerKey = "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Microsoft SQL Server]\r\n";
const std::string kCurrencyKey = "[HKEY_CURRENT_USER\\Control Panel\\International]\r\n";

struct BadHive {
    const char* what;
    //! Makes the hive at the path.
    std::function<void(const fs::path&)> make;
    //! What the error must say besides the file name ("" when the hive reads as empty).
    std::string says;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<BadHive> Cases() {
    auto text = [](std::string body) { return [body](const fs::path& p) { WriteFile(p, body); }; };
    return {
        {"first line is not the header", text("REGEDIT5\r\n" + kServerKey), "line 1: expected"},
        {"a multi-string with a bad hex byte", text(kHeader + kServerKey + "\"InstalledInstances\"=hex(7):zz,00\r\n"),
         "line 4: invalid hex byte"},
        {"a directory", [](const fs::path& p) { fs::create_directory(p); }, "it is a directory"},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
        {"a truncated multi-string", text(kHeader + kServerKey + "\"InstalledInstances\"=hex(7):41,00,42,\\\r\n  00,4"),
         "line 4: truncated string data"},
        {"a file cut off inside a continued line",
         text(kHeader + kServerKey + "\"InstalledInstances\"=hex(7):41,00,\\"), "line 4: the file ends inside"},
        {"a 17 MB file", text(kHeader + "; " + std::string(17u * 1024u * 1024u, 'x') + "\r\n"), "larger than 16 MB"},
        {"8-bit text that is not UTF-8", text(kHeader + kCurrencyKey + "\"sCurrency\"=\"\xA3\xA4\"\r\n"),
         "line 4: invalid UTF-8 text"},
        {"UTF-16 with an unpaired surrogate",
         text(std::string("\xFF\xFEW\0", 4) + std::string("\r\0\n\0", 4) + std::string("\x00\xD8", 2)),
         "line 2: invalid UTF-16 text"},
    };
}

//! A hive of the test's own, which each case makes anew.
class RegistryFaults : public HiveTest {
protected:
    void Reset() {
        std::error_code ec;
        fs::remove_all(hive_, ec);
    }
    //! The registry error of `read`, or nullopt when it raised none.
    template <typename Read>
    static std::optional<std::string> ErrorOf(Read&& read) {
        try {
            read();
        } catch (const core::ERegistryException& e) {
            return e.Message();
        }
        return std::nullopt;
    }
};

TEST_F(RegistryFaults, EveryReadRaisesThePlatformErrorNamingFileAndLine) {
    for (const BadHive& c : Cases()) {
        Reset();
        c.make(hive_);
        for (const auto& [reader, read] : std::vector<std::pair<const char*, std::function<void()>>>{
                 {"instance name", [] { util::GetSqlInstanceName(0); }},
                 {"currency symbol", [] { util::GetCurrencySymbol(); }}}) {
            const std::optional<std::string> error = ErrorOf(read);
            ASSERT_TRUE(error.has_value()) << c.what << ", " << reader << ": no error";
            EXPECT_NE(error->find(hive_.string()), std::string::npos) << c.what << ": " << *error;
            EXPECT_NE(error->find(c.says), std::string::npos) << c.what << ": " << *error;
        }
    }
}

// Root reads every file, so the reading runs in a child that gives up root.
TEST_F(RegistryFaults, AnUnreadableFileNamesTheReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WriteFile(hive_, kHeader);
    fs::permissions(hive_, fs::perms::none);
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::exit(2);
            const std::optional<std::string> error = ErrorOf([] { util::GetSqlInstanceName(0); });
            std::exit(error && error->find("Permission denied") != std::string::npos &&
                              error->find(hive_.string()) != std::string::npos
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RegistryFaults, EmptyAndHeaderOnlyHivesAreEmptyRegistries) {
    for (const std::string& body : {std::string(), kHeader, std::string("\xEF\xBB\xBF") + kHeader}) {
        Reset();
        WriteFile(hive_, body);
        EXPECT_EQ(util::GetSqlInstanceName(0), "");
        EXPECT_EQ(util::GetCurrencySymbol(), core::WideToAnsi(u"\uFFE5"));
        EXPECT_EQ(util::CheckRegistryAtStartup(), "") << "nothing to report";
    }
}

// The start-up check switches the whole process to an empty registry, so each
// case runs in a child process of its own.
TEST_F(RegistryFaults, StartUpReportsOnceAndGoesOnWithTheDefaults) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const BadHive& c : Cases()) {
        Reset();
        c.make(hive_);
        const bool isFile = fs::is_regular_file(hive_);
        const std::string before = isFile ? ReadFile(hive_) : std::string();
        EXPECT_EXIT(
            {
                const std::string report = util::CheckRegistryAtStartup();
                const bool reported = report.rfind(util::kRegistryUnreadable, 0) == 0 &&
                    report.find(hive_.string()) != std::string::npos && report.find(c.says) != std::string::npos;
                // Defaults from now on, and no write reaches the file.
                const bool defaults =
                    util::GetSqlInstanceName(0).empty() && util::GetCurrencySymbol() == core::WideToAnsi(u"\uFFE5");
                core::TRegistry registry;
                const bool refusedWrite = !registry.OpenKey("Software\\Tarvo", true);
                std::exit(reported && defaults && refusedWrite ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.what;
        if (isFile) {
            EXPECT_EQ(ReadFile(hive_), before) << c.what << ": the hive was written";
        }
    }
}

TEST_F(RegistryFaults, AGoodHiveIsNotReported) {
    WriteFile(hive_, kHeader + kCurrencyKey + "\"sCurrency\"=\"$\"\r\n");
    EXPECT_EQ(util::CheckRegistryAtStartup(), "");
    EXPECT_EQ(util::GetCurrencySymbol(), "$");
}

}  // namespace
