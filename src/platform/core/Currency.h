// The platform's Currency: a 64-bit integer holding the value times 10,000,
// so four decimal places are exact.
#pragma once

#include <compare>
#include <cstdint>

namespace core {

struct Currency {
    static constexpr std::int64_t kScale = 10000;

    std::int64_t value = 0;  //!< the amount times 10,000

    static constexpr Currency FromScaled(std::int64_t scaled) noexcept { return Currency{scaled}; }
    //! Whole units; raises EConvertError when out of range.
    static Currency FromInt64(std::int64_t units);
    //! Rounds to four places, halves to even (as OLE does); raises
    //! EConvertError when the value is out of range or not a number.
    static Currency FromDouble(double amount);
    double ToDouble() const noexcept { return static_cast<double>(value) / kScale; }

    friend constexpr auto operator<=>(Currency, Currency) = default;
    friend constexpr bool operator==(Currency, Currency) = default;
};

}  // namespace core
