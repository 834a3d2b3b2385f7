// A COM-style GUID with the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ado {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    //! Parses "{...}" (braces optional, hex digits in any case); nullopt on any other text.
    static std::optional<Guid> TryParse(std::string_view text);
    //! As TryParse, raising core::EConvertError naming the text when it is malformed.
    static Guid Parse(std::string_view text);
    //! Upper-case registry form with braces.
    std::string ToString() const;

    bool IsNull() const { return *this == Guid{}; }
    friend auto operator<=>(const Guid&, const Guid&) = default;
};

}  // namespace ado
