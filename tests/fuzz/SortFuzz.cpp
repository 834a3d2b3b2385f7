// Sort text comes from users and stored forms. Parsing must never crash,
// every rejection must be ADO's invalid-argument error, and what is
// accepted must read back the same from its canonical text.
#include "platform/ado/AdoConsts.h"
#include "platform/ado/engine/SortParser.h"
#include "platform/core/Exceptions.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    core::WideString text;
    for (std::size_t i = 0; i < size; ++i) text += static_cast<char16_t>(data[i]);
    try {
        const auto keys = ado::sort::ParseSort(text);
        const auto again = ado::sort::ParseSort(ado::sort::SortText(keys));
        Check(again.size() == keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            Check(!keys[i].field.empty());
            Check(again[i].field == keys[i].field);
            Check(again[i].descending == keys[i].descending);
        }
    } catch (const core::EOleException& e) {
        Check(e.ErrorCode() == ado::adErrInvalidArgument);
    }
    return 0;
}
