// Which SQL Server instances the registry says are installed on this machine,
// so the password window can reach a named instance as server\instance.
// Nothing is cached: every call reads the registry afresh.
#pragma once

#include <cstdint>
#include <string>

namespace core {
class TRegistry;
}

namespace util {

//! The REG_MULTI_SZ value `name` of the registry's open key as text, one
//! string a line, each line ended by CR LF. "" when the value is missing, is
//! of another type or holds no strings.
std::string ReadMultiString(core::TRegistry& registry, const std::string& name);

//! The installed instance names, one a line, the whole text trimmed; "" when
//! the registry names none. HKLM "Software\Microsoft\Microsoft SQL Server"
//! value "InstalledInstances" comes first; only when it gives nothing does
//! "...\Services\SQL Server" value "Name" count. The keys are opened for
//! reading only, so a user without write rights sees the same names.
//! A "Name" value of a non-string type raises ERegistryException.
std::string GetSqlInstanceNames();

//! The name at zero-based `index` of GetSqlInstanceNames, or "" when there
//! are not that many.
std::string GetSqlInstanceName(std::uint16_t index);

}  // namespace util
