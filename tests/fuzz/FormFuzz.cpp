// Form files are outside input. Text or binary (by its signature), a form
// must convert and read with an error or not at all, never crash; what
// converts must convert back to the same.
#include "platform/core/Exceptions.h"
#include "platform/core/Filer.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string binary;
    try {
        if (input.starts_with("TPF0")) {
            binary = input;
            const std::string text = core::ObjectBinaryToText(binary);
            if (core::ObjectBinaryToText(core::ObjectTextToBinary(text)) != text) std::abort();
        } else {
            binary = core::ObjectTextToBinary(input);
            if (core::ObjectTextToBinary(core::ObjectBinaryToText(binary)) != binary) std::abort();
        }
    } catch (const core::Exception&) {}
    if (binary.empty()) return 0;
    try {
        core::ComponentPtr<core::TComponent> root(new core::TComponent(nullptr));
        core::ReadComponentFromBinary(*root, binary, "fuzz.dfm");
        // What was read writes and reads again.
        const std::string written = core::ComponentToBinary(*root);
        core::ComponentPtr<core::TComponent> again(new core::TComponent(nullptr));
        core::ReadComponentFromBinary(*again, written, "fuzz.dfm");
        if (core::ComponentToBinary(*again) != written) std::abort();
    } catch (const core::Exception&) {}
    return 0;
}
