/*
 * Reads SQL Server instance names from the local machine's registry and parses a settings file for
 * the default instance's network address. Names come from a multi-string value split into lines,
 * with a single string value as the fallback. The settings file is read whole and parsed line by
 * line, tracking only whether the current section is [network]. The first form error stops parsing
 * and discards everything read so far.
 */
#include "util/SqlInstances.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdlib>

#include "platform/core/FileContents.h"
#include "platform/core/Registry.h"
#include "platform/core/StringList.h"
#include "platform/core/Strings.h"

namespace util {

namespace {

const char* const kServerKey = "Software\\Microsoft\\Microsoft SQL Server";
const char* const kServiceKey = "Software\\Microsoft\\Microsoft SQL Server\\Services\\SQL Server";

}  // namespace

std::string ReadMultiString(core::TRegistry& registry, const std::string& name) {
    std::uint32_t type = core::REG_NONE;
    std::string data;
    // A failed query, or any value type other than REG_MULTI_SZ, gives an empty result.
    if (registry.QueryValue(name, &type, &data) != core::ERROR_SUCCESS || type != core::REG_MULTI_SZ) return {};
    core::TStringList lines;
    // Strings end at a zero byte; an empty string ends the list. The data may
    // lack its final terminators, so never look past its end.
    std::size_t pos = 0;
    // Example: bytes a,0,b,0,0 give "a" and "b" and stop at the second zero. Bytes a,0,b with no
    // terminator give the same two strings, because a missing zero is treated as the end of the
    // data.
    while (pos < data.size() && data[pos] != '\0') {
        std::size_t end = data.find('\0', pos);
        if (end == std::string::npos) end = data.size();
        lines.Add(data.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines.Text();
}

std::string GetSqlInstanceNames() {
    std::string result;
    {
        // Read access only: full access fails for a user without
        // administrator rights and would hide the instance names.
        core::TRegistry registry(core::KEY_READ);
        registry.SetRootKey(core::HKEY_LOCAL_MACHINE);
        // Scoped so this key is closed before the fallback key is opened.
        if (registry.OpenKey(kServerKey, false) && registry.ValueExists("InstalledInstances"))
            result = core::Trim(ReadMultiString(registry, "InstalledInstances"));
    }
    // Reached when the key or value is missing or names no instance.
    if (result.empty()) {
        core::TRegistry registry(core::KEY_READ);
        registry.SetRootKey(core::HKEY_LOCAL_MACHINE);
        if (registry.OpenKey(kServiceKey, false) && registry.ValueExists("Name"))
            result = core::Trim(registry.ReadString("Name"));
    }
    return result;
}

std::string GetSqlInstanceName(std::uint16_t index) {
    core::TStringList names;
    names.SetText(GetSqlInstanceNames());
    if (index < names.Count()) return names.Strings(index);
    return {};
}

}  // namespace util

// --- mssql.conf ---------------------------------------------------------------

namespace util {

namespace {

// A settings file of a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxMssqlConfBytes = 1u << 20;

// Names the file in quotes and gives the one-based line number, counted over every line with blank
// and comment lines included.
std::string LineError(const std::string& path, int line, const std::string& what) {
    return "mssql.conf 文件 \"" + path + "\" 第 " + std::to_string(line) + " 行：" + what;
}

bool IsIpAddress(const std::string& text) {
    in_addr v4{};
    in6_addr v6{};
    return ::inet_pton(AF_INET, text.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

// Only plain decimal digits filling the whole text pass. "1433" gives 1433, while "0", "65536",
// "-1" and "14x" are rejected; numbers too large for unsigned fail inside from_chars.
std::optional<std::uint16_t> PortNumber(const std::string& text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string MssqlConfPath() {
    const char* path = std::getenv("TARVO_MSSQL_CONF");
    return path != nullptr && *path != '\0' ? std::string(path) : std::string(kDefaultMssqlConfPath);
}

MssqlConfReading ReadMssqlConf(const std::string& path) {
    MssqlConfReading reading;
    std::string text;
    try {
        text = core::ReadFileContents(path, kMaxMssqlConfBytes);
    } catch (const core::EFileReadError& error) {
        // A file that does not exist is not an error: the result holds the defaults and an empty
        // error.
        if (!error.Missing()) reading.error = "无法读取 mssql.conf：" + error.Message();
        return reading;
    }
    // A leading UTF-8 byte order mark is dropped before parsing.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);

    MssqlNetwork network;
    bool inNetwork = false;
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        // Everything from the first '#' or ';' is cut, so a value cannot contain either character.
        if (const auto comment = line.find_first_of("#;"); comment != std::string::npos) line.erase(comment);
        line = core::Trim(line);
        if (line.empty()) continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                reading.error = LineError(path, lineNumber, "节名缺少结尾的 ]");
                return reading;
            }
            // Any header switches the state: "[ Network ]" enters the network section, and any
            // other name leaves it.
            inNetwork = core::SameText(core::Trim(line.substr(1, line.size() - 2)), "network");
            continue;
        }
        const auto equals = line.find('=');
        // Lines are checked for form in every section before those outside [network] are skipped,
        // so "= 1" is an error anywhere.
        if (equals == std::string::npos || core::Trim(line.substr(0, equals)).empty()) {
            reading.error = LineError(path, lineNumber, "既不是 [节名] 也不是 名称 = 值");
            return reading;
        }
        if (!inNetwork) continue;
        const std::string key = core::Trim(line.substr(0, equals));
        const std::string value = core::Trim(line.substr(equals + 1));
        // Unknown keys are ignored, and a repeated key keeps its last value.
        if (core::SameText(key, "tcpport")) {
            network.tcpPort = PortNumber(value);
            if (!network.tcpPort) {
                reading.error = LineError(path, lineNumber, "tcpport 应为 1 到 65535 之间的端口号");
                return reading;
            }
        } else if (core::SameText(key, "ipaddress")) {
            if (!IsIpAddress(value)) {
                reading.error = LineError(path, lineNumber, "ipaddress 应为 IPv4 或 IPv6 地址");
                return reading;
            }
            network.ipAddress = value;
        }
    }
    // Copied out only when every line parsed, so an error returns the defaults rather than values
    // read before it.
    reading.network = network;
    return reading;
}

MssqlConfReading ReadMssqlConf() { return ReadMssqlConf(MssqlConfPath()); }

std::string CheckMssqlConfAtStartup() {
    const MssqlConfReading reading = ReadMssqlConf();
    if (reading.error.empty()) return {};
    return std::string(kMssqlConfFaulty) + "\n" + reading.error;
}

}  // namespace util
