// Named integer constants (colours, character sets) as a stored form writes
// them: one table per kind, looked up in both directions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/Strings.h"

namespace core {

struct TIdentMapEntry {
    std::int64_t value;
    const char* name;
};

//! The name of `value` in `map`; false when it has none.
inline bool IntToIdent(std::int64_t value, std::string& ident, std::span<const TIdentMapEntry> map) {
    for (const TIdentMapEntry& entry : map) {
        if (entry.value != value) continue;
        ident = entry.name;
        return true;
    }
    return false;
}

//! The value named `ident` in `map`, letter case ignored; false when none is.
inline bool IdentToInt(std::string_view ident, std::int64_t& value, std::span<const TIdentMapEntry> map) {
    for (const TIdentMapEntry& entry : map) {
        if (!SameText(entry.name, ident)) continue;
        value = entry.value;
        return true;
    }
    return false;
}

}  // namespace core
