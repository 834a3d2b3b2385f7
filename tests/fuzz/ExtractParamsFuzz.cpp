// SQL text with colon markers comes from forms and users. The parser must
// never crash or read past the text, in either system code page, and what it
// returns must hold together: no longer than the input, one "?" per name,
// and, for valid UTF-8 input, valid UTF-8 out (no character is split).
#include "db/ParamParser.h"
#include "platform/core/CodePage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = core::CharLength(text, i);
        if (length == 1 && static_cast<std::uint8_t>(text[i]) >= 0x80) return false;
        i += length;
    }
    return true;
}

void Run(std::string_view sql) {
    std::vector<std::string> names;
    const std::string native = db::ReplaceParamMarkers(sql, &names);
    Check(native.size() <= sql.size());
    Check(native == db::ReplaceParamMarkers(sql, nullptr));
    std::size_t questionMarksIn = static_cast<std::size_t>(std::count(sql.begin(), sql.end(), '?'));
    std::size_t questionMarksOut = static_cast<std::size_t>(std::count(native.begin(), native.end(), '?'));
    // A name may swallow a '?' of the input, never add one.
    Check(questionMarksOut <= questionMarksIn + names.size());
    Check(questionMarksOut >= names.size());
    for (const std::string& name : names) Check(name.size() < sql.size());
    if (core::SystemCodePage() == core::CP_UTF8 && IsValidUtf8(sql)) {
        Check(IsValidUtf8(native));
        for (const std::string& name : names) Check(IsValidUtf8(name));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The parser sees exactly the fuzzer's bytes: reading one past them is
    // reported by the address sanitizer.
    const std::string_view sql(reinterpret_cast<const char*>(data), size);
    // Both code pages, starting with the current one: switching re-encodes
    // the format settings, so once per input is enough.
    Run(sql);
    core::SetSystemCodePage(core::SystemCodePage() == core::CP_UTF8 ? core::CP_GBK : core::CP_UTF8);
    Run(sql);
    return 0;
}
