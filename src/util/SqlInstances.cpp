#include "util/SqlInstances.h"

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
    if (registry.QueryValue(name, &type, &data) != core::ERROR_SUCCESS || type != core::REG_MULTI_SZ)
        return {};
    core::TStringList lines;
    // Strings end at a zero byte; an empty string ends the list. The data may
    // lack its final terminators, so never look past its end.
    std::size_t pos = 0;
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
        if (registry.OpenKey(kServerKey, false) && registry.ValueExists("InstalledInstances"))
            result = core::Trim(ReadMultiString(registry, "InstalledInstances"));
    }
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
