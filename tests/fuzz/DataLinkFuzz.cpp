// Data-link files are read from paths a connection string names: any bytes
// must give a connection string or a clear error, never a crash.
#include "platform/ado/DataLinks.h"
#include "platform/core/Exceptions.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)ado::ParseDataLinkFile(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const core::Exception&) {}
    return 0;
}
