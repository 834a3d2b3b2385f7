// Shaping command text comes from users and stored forms. Parsing must
// never crash, every rejection must be the provider's command error, and
// what is accepted must read back the same from its canonical text.
#include "platform/ado/AdoConsts.h"
#include "platform/ado/engine/ShapeParser.h"
#include "platform/core/Exceptions.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    core::WideString text;
    for (std::size_t i = 0; i < size; ++i) text += static_cast<char16_t>(data[i]);
    try {
        const auto command = ado::shape::ParseShape(text);
        const auto canonical = ado::shape::ShapeText(command);
        if (ado::shape::ShapeText(ado::shape::ParseShape(canonical)) != canonical) std::abort();
    } catch (const core::EOleException& e) {
        if (e.ErrorCode() != ado::DB_E_ERRORSINCOMMAND) std::abort();
    }
    return 0;
}
