// Where SQL Server on Linux says the default instance listens: the
// [network] section of mssql.conf, read from a file of the test's, and the
// start-up report of a file that is wrong.
#include "util/SqlInstances.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Each test points TARVO_MSSQL_CONF at mssql.conf in a fresh directory of its own, and puts the
// variable back as it was afterwards.
class MssqlConf : public ::testing::Test {
protected:
    void SetUp() override {
        // nullopt means the variable was unset, and TearDown then unsets it again.
        if (const char* old = std::getenv("TARVO_MSSQL_CONF")) saved_ = old;
        // The process id and the test name keep parallel runs and separate tests out of each
        // other's directories.
        dir_ = fs::temp_directory_path() /
            ("tarvo-mssqlconf-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything an earlier run left behind before the directory is made.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "mssql.conf").string();
        ::setenv("TARVO_MSSQL_CONF", path_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_)
            ::setenv("TARVO_MSSQL_CONF", saved_->c_str(), 1);
        else
            ::unsetenv("TARVO_MSSQL_CONF");
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void Write(const std::string& text) {
        // Removes whatever is at the path, a directory included, before the text is written.
        fs::remove_all(path_);
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
    }

    fs::path dir_;
    std::string path_;
    std::optional<std::string> saved_;
};

TEST_F(MssqlConf, NetworkSectionOfEachKindOfFile) {
    struct Case {
        const char* what;
        std::optional<std::string> text;  // nullopt: no file at all
        std::optional<std::uint16_t> port;
        std::string address;
        int errorLine;  // 0: no error; -1: an error without a line
    };
    const Case cases[] = {
        {"no file", std::nullopt, std::nullopt, "", 0},
        {"empty file", "", std::nullopt, "", 0},
        {"port only", "[network]\ntcpport = 14330\n", 14330, "", 0},
        {"address and port", "[network]\nipaddress = 10.1.2.3\ntcpport = 1500\n", 1500, "10.1.2.3", 0},
        {"an IPv6 address", "[network]\nipaddress=fd00::5\n", std::nullopt, "fd00::5", 0},
        {"as the configuration tool writes it, with other sections",
         "\xEF\xBB\xBF[sqlagent]\r\nenabled = false\r\n\r\n[network]\r\ntcpport = 1501\r\n"
         "forceencryption = 0\r\n[EULA]\r\naccepteula = Y\r\n",
         1501, "", 0},
        {"names in other letter case, comments", "# settings\n[Network]  ; the network\nTcpPort = 1502 # here\n", 1502,
         "", 0},
        {"missing section: the keys of another section do not count", "[sqlagent]\ntcpport = 1503\n", std::nullopt, "",
         0},
        {"the last of two values", "[network]\ntcpport = 1504\ntcpport = 1505\n", 1505, "", 0},
        {"junk line", "[network]\ntcpport = 1506\nthis is not a setting\n", std::nullopt, "", 3},
        {"section not closed", "[network\ntcpport = 1507\n", std::nullopt, "", 1},
        {"a value without a name", "[network]\n = 1508\n", std::nullopt, "", 2},
        {"port not a number", "[network]\ntcpport = fourteen\n", std::nullopt, "", 2},
        {"port out of range", "\n[network]\ntcpport = 65536\n", std::nullopt, "", 3},
        {"port zero", "[network]\ntcpport = 0\n", std::nullopt, "", 2},
        {"port with a sign", "[network]\ntcpport = +1433\n", std::nullopt, "", 2},
        {"address not an address", "[network]\nipaddress = db.example\n", std::nullopt, "", 2},
        {"bad value outside [network] is not read", "[telemetry]\ntcpport = nonsense\n", std::nullopt, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case without text removes the file, so the reader finds no file at all.
        if (c.text)
            Write(*c.text);
        else
            fs::remove_all(path_);
        // Both calls read the same file. The start-up report is empty when the file is fine, and
        // otherwise is kMssqlConfFaulty, a newline and the reading's error.
        const util::MssqlConfReading reading = util::ReadMssqlConf();
        EXPECT_EQ(reading.network.tcpPort, c.port);
        EXPECT_EQ(reading.network.ipAddress, c.address);
        const std::string report = util::CheckMssqlConfAtStartup();
        if (c.errorLine == 0) {
            EXPECT_EQ(reading.error, "");
            EXPECT_EQ(report, "");
        } else {
            // The error must name the file's path and contain the line number in the exact form
            // searched for here.
            EXPECT_NE(reading.error.find(path_), std::string::npos) << reading.error;
            EXPECT_NE(reading.error.find("第 " + std::to_string(c.errorLine) + " 行"), std::string::npos)
                << reading.error;
            EXPECT_EQ(report, std::string(util::kMssqlConfFaulty) + "\n" + reading.error);
        }
    }
}

TEST_F(MssqlConf, AFileThatCannotBeReadGivesTheDefaultsAndSaysWhy) {
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
    };
    const Case cases[] = {
        {"a directory", [](const std::string& path) { fs::create_directory(path); }},
        {"larger than any settings file",
         [](const std::string& path) {
             std::ofstream out(path, std::ios::binary);
             // 2u << 20 adds 2 MiB of '#' after a valid port, and even that port is not kept: the
             // whole file is refused.
             out << "[network]\ntcpport = 1500\n" << std::string(2u << 20, '#') << "\n";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(path_);
        c.make(path_);
        const util::MssqlConfReading reading = util::ReadMssqlConf();
        // A refused file gives the defaults: no port and an empty address.
        EXPECT_FALSE(reading.network.tcpPort.has_value());
        EXPECT_EQ(reading.network.ipAddress, "");
        EXPECT_NE(reading.error.find(path_), std::string::npos) << reading.error;
        EXPECT_EQ(util::CheckMssqlConfAtStartup(), std::string(util::kMssqlConfFaulty) + "\n" + reading.error);
    }
}

TEST_F(MssqlConf, PathComesFromTheEnvironment) {
    // An empty value counts as unset, and both give the fixed default path.
    EXPECT_EQ(util::MssqlConfPath(), path_);
    ::setenv("TARVO_MSSQL_CONF", "", 1);
    EXPECT_EQ(util::MssqlConfPath(), "/var/opt/mssql/mssql.conf");
    ::unsetenv("TARVO_MSSQL_CONF");
    EXPECT_EQ(util::MssqlConfPath(), "/var/opt/mssql/mssql.conf");
}

}  // namespace
