// Registry hive files are text a user can edit. A malformed file must give
// ERegistryException (naming file and line), never a crash; an accepted file
// must read back the same after being written out.
#include "platform/core/Exceptions.h"
#include "platform/core/RegHive.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto hive = core::RegHive::Parse(text, "fuzz.reg");
        const std::string written = hive.Serialize();
        const auto again = core::RegHive::Parse(written, "fuzz.reg");
        if (again.Serialize() != written) std::abort();
    } catch (const core::ERegistryException&) {}
    return 0;
}
