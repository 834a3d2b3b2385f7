/*
 * Builds Currency values from whole units or from doubles, throwing EConvertError when the value
 * times 10,000 would not fit the 64-bit field.
 */
#include "platform/core/Currency.h"

#include <cmath>
#include <limits>

#include "platform/core/Conversions.h"
#include "platform/core/Exceptions.h"

namespace core {

Currency Currency::FromInt64(std::int64_t units) {
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / kScale;
    if (units > kLimit || units < -kLimit) throw EConvertError("Currency value out of range");
    return Currency{units * kScale};
}

Currency Currency::FromDouble(double amount) {
    // Both comparisons are false for NaN, so the negated test below rejects NaN as well as
    // overflow.
    const double scaled = RoundHalfEven(amount * static_cast<double>(kScale));
    // 2^63 is exactly representable; anything at or beyond it overflows.
    if (!(scaled > -9223372036854775808.0 && scaled < 9223372036854775808.0))
        throw EConvertError("Currency value out of range");
    return Currency{static_cast<std::int64_t>(scaled)};
}

}  // namespace core
