/*
 * Checks the registry hive once at start-up; an unreadable hive becomes an empty registry and a
 * returned report.
 */
#include "util/RegistryCheck.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Registry.h"

namespace util {

std::string CheckRegistryAtStartup() {
    try {
        core::CheckRegistryHive();
        return {};
    } catch (const core::ERegistryException& e) {
        core::UseEmptyRegistry();
        return std::string(kRegistryUnreadable) + "\n" + e.Message();
    }
}

}  // namespace util
