// The OLE DECIMAL: a 96-bit unsigned integer, a power-of-ten scale (0-28) and
// a sign. Value = (-1)^negative * (hi32 * 2^64 + lo64) / 10^scale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

struct Currency;

struct Decimal {
    static constexpr int kMaxScale = 28;

    std::uint64_t lo64 = 0;
    std::uint32_t hi32 = 0;
    std::uint8_t scale = 0;
    bool negative = false;

    static Decimal FromInt64(std::int64_t value) noexcept;
    static Decimal FromUInt64(std::uint64_t value) noexcept;
    //! Keeps 15 significant digits, as the platform's double-to-decimal
    //! conversion does. Raises EConvertError for NaN, infinity, overflow.
    static Decimal FromDouble(double value);
    static Decimal FromCurrency(Currency value) noexcept;
    //! Parses [blanks][sign]digits[sep digits][blanks]; raises EConvertError
    //! ("'%s' is not a valid floating point value") on bad text or overflow.
    static Decimal Parse(std::string_view text, char decimalSeparator = '.');
    static bool TryParse(std::string_view text, char decimalSeparator, Decimal& out) noexcept;

    bool IsZero() const noexcept { return lo64 == 0 && hi32 == 0; }
    double ToDouble() const noexcept;
    //! Rounded to an integer, halves to even; raises EConvertError on overflow.
    std::int64_t ToInt64() const;
    //! Rounded to four places, halves to even; raises EConvertError on overflow.
    Currency ToCurrency() const;
    //! Exact decimal text without trailing fractional zeros ("-12.5", "0").
    std::string ToString(char decimalSeparator = '.') const;

    //! Numeric comparison (1.50 equals 1.5): <0, 0, >0.
    friend int Compare(const Decimal& a, const Decimal& b) noexcept;
    friend bool operator==(const Decimal& a, const Decimal& b) noexcept { return Compare(a, b) == 0; }
};

}  // namespace core
