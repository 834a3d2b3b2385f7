/*
 * Converts the 96-bit Decimal to and from integers, Currency, doubles and text, and compares two
 * values numerically. The mantissa is handled as one unsigned 128-bit integer: Mantissa joins hi32
 * and lo64, all arithmetic runs in 128 bits where a 96-bit value times ten plus a digit, or times
 * 10^4, cannot overflow, and SetMantissa splits the result back. Dropped decimal places are
 * rounded half to even through DivRoundHalfEven, except in TryParse, which rounds on the first
 * dropped digit. Parse wraps TryParse, and every zero result is stored without a sign.
 */
#include "platform/core/Decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/core/Currency.h"
#include "platform/core/Exceptions.h"

namespace core {

namespace {

__extension__ typedef unsigned __int128 U128;

// Largest mantissa the type can hold; each growth step is checked against it before the value is
// stored.
constexpr U128 kMax96 = (static_cast<U128>(1) << 96) - 1;

U128 Mantissa(const Decimal& d) noexcept { return (static_cast<U128>(d.hi32) << 64) | d.lo64; }

void SetMantissa(Decimal& d, U128 m) noexcept {
    d.lo64 = static_cast<std::uint64_t>(m);
    d.hi32 = static_cast<std::uint32_t>(m >> 64);
}

// Divides by 10^count rounding half to even.
U128 DivRoundHalfEven(U128 m, int count) noexcept {
    // Rounds on the whole remainder against half the divisor: 125 with count 1 gives q 12, r 5, so
    // even 12 stays; 135 gives odd 13, so 14.
    if (count <= 0) return m;
    U128 divisor = 1;
    for (int i = 0; i < count; ++i) {
        if (divisor > std::numeric_limits<U128>::max() / 10) return 0;  // quotient is 0 anyway
        divisor *= 10;
    }
    const U128 q = m / divisor;
    const U128 r = m % divisor;
    const U128 half = divisor / 2;
    if (r > half || (r == half && (q & 1) != 0)) return q + 1;
    return q;
}

// Builds the digits least significant first by inserting at the front; the early return is needed
// because the loop would leave zero empty.
std::string Digits(U128 m) {
    if (m == 0) return "0";
    std::string s;
    while (m != 0) {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    }
    return s;
}

[[noreturn]] void BadFloat(std::string_view text) {
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

}  // namespace

Decimal Decimal::FromInt64(std::int64_t value) noexcept {
    Decimal d;
    d.negative = value < 0;
    // Negates in unsigned arithmetic, so INT64_MIN gives magnitude 2^63 without signed overflow.
    d.lo64 = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return d;
}

Decimal Decimal::FromUInt64(std::uint64_t value) noexcept {
    Decimal d;
    d.lo64 = value;
    return d;
}

// The Currency integer is kept as the mantissa with scale 4, the same four places ToCurrency
// rescales to.
Decimal Decimal::FromCurrency(Currency value) noexcept {
    Decimal d = FromInt64(value.value);
    d.scale = 4;
    return d;
}

Decimal Decimal::FromDouble(double value) {
    if (!std::isfinite(value)) throw EConvertError("Invalid floating point value for a decimal");
    if (value == 0) return Decimal{};
    // 15 significant digits, then the exponent tells where the point goes.
    char buffer[64];
    // Scientific with precision 14 gives one leading digit and 14 after the point, e.g. 0.1
    // becomes 1.00000000000000e-01; one byte is left for the terminator.
    const auto res = std::to_chars(buffer, buffer + sizeof(buffer) - 1, value, std::chars_format::scientific, 14);
    *res.ptr = '\0';
    const char* p = buffer;
    Decimal d;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    U128 m = 0;
    int digits = 0;
    for (; *p != 'e'; ++p) {
        if (*p == '.') continue;
        m = m * 10 + static_cast<unsigned>(*p - '0');
        ++digits;
    }
    const int exponent = std::atoi(p + 1);
    // value = m * 10^(exponent - (digits - 1))
    int power = exponent - (digits - 1);
    // Example 0.1: m is 10^14 with 15 digits and exponent -1, so power is -15; stripping zeros
    // leaves m 1, power -1, scale 1.
    while (m != 0 && m % 10 == 0 && power < 0) {
        m /= 10;
        ++power;
    }
    // A positive power means an integer; each multiplication is checked, so 1e30 fails once m
    // passes 96 bits.
    if (power > 0) {
        for (int i = 0; i < power; ++i) {
            m *= 10;
            if (m > kMax96) throw EConvertError("Decimal value out of range");
        }
        power = 0;
    }
    int scale = -power;
    // Scales beyond 28 are rounded away: 1e-30 gives m 1, scale 30, rounded to 0, and the sign is
    // then cleared.
    if (scale > kMaxScale) {
        m = DivRoundHalfEven(m, scale - kMaxScale);
        scale = kMaxScale;
    }
    SetMantissa(d, m);
    d.scale = static_cast<std::uint8_t>(scale);
    if (d.IsZero()) d.negative = false;
    return d;
}

bool Decimal::TryParse(std::string_view text, char decimalSeparator, Decimal& out) noexcept {
    std::size_t i = 0;
    // Any byte up to 0x20 counts as blank, before and after the number.
    auto blank = [&](std::size_t k) { return k < text.size() && static_cast<unsigned char>(text[k]) <= 0x20; };
    while (blank(i)) ++i;
    Decimal d;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        d.negative = text[i] == '-';
        ++i;
    }
    U128 m = 0;
    int scale = 0;
    bool anyDigit = false;
    bool inFraction = false;
    bool dropping = false;  // digits beyond what 96 bits / scale 28 can keep
    int dropRound = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == decimalSeparator && !inFraction) {
            inFraction = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        anyDigit = true;
        const unsigned digit = static_cast<unsigned>(c - '0');
        // A digit is dropped once dropping has begun, when the fraction already has 28 places, or
        // when appending it would pass 96 bits.
        if (dropping || (inFraction && scale >= kMaxScale) || m * 10 + digit > kMax96) {
            // The integral part has no places to drop, so overflow there fails.
            if (!inFraction) return false;  // integral part too large
            if (dropRound < 0) dropRound = static_cast<int>(digit);
            dropping = true;
            continue;
        }
        m = m * 10 + digit;
        if (inFraction) ++scale;
    }
    while (blank(i)) ++i;
    // Needs at least one digit and nothing after trailing blanks; "-", "." or a second separator
    // fail.
    if (!anyDigit || i != text.size()) return false;
    if (dropRound >= 5) {
        // Digits beyond the type's precision round half away from zero.
        if (m + 1 > kMax96) return false;
        ++m;
    }
    SetMantissa(d, m);
    d.scale = static_cast<std::uint8_t>(scale);
    if (d.IsZero()) d.negative = false;
    out = d;
    return true;
}

Decimal Decimal::Parse(std::string_view text, char decimalSeparator) {
    Decimal d;
    if (!TryParse(text, decimalSeparator, d)) BadFloat(text);
    return d;
}

double Decimal::ToDouble() const noexcept {
    // Through the exact text, so the result is the correctly rounded double.
    const std::string text = ToString('.');
    double result = 0;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

std::int64_t Decimal::ToInt64() const {
    // Rounds to an integer half to even: 2.5 gives 2, 3.5 gives 4.
    const U128 q = DivRoundHalfEven(Mantissa(*this), scale);
    if (negative) {
        // The negative side allows one more, magnitude 2^63 becoming INT64_MIN.
        if (q > static_cast<U128>(std::numeric_limits<std::int64_t>::max()) + 1)
            throw EConvertError("Decimal value out of range");
        return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(q));
    }
    if (q > static_cast<U128>(std::numeric_limits<std::int64_t>::max()))
        throw EConvertError("Decimal value out of range");
    return static_cast<std::int64_t>(q);
}

Currency Decimal::ToCurrency() const {
    U128 m = Mantissa(*this);
    if (scale > 4) {
        m = DivRoundHalfEven(m, scale - 4);
    } else {
        // Fewer than four places are scaled up: 1.5 (m 15, scale 1) becomes 15000.
        for (int i = scale; i < 4; ++i) m *= 10;  // < 2^96 * 10^4, fits 128 bits
    }
    const U128 limit = static_cast<U128>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    if (m > limit) throw EConvertError("Currency value out of range");
    const auto magnitude = static_cast<std::uint64_t>(m);
    return Currency{negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude)};
}

std::string Decimal::ToString(char decimalSeparator) const {
    std::string digits = Digits(Mantissa(*this));
    if (scale > 0) {
        // Pads with zeros so a digit precedes the separator: m 5, scale 3 gives "0005", then
        // "0.005".
        if (digits.size() <= std::size_t{scale}) digits.insert(0, std::size_t{scale} - digits.size() + 1, '0');
        digits.insert(digits.size() - scale, 1, decimalSeparator);
        while (digits.back() == '0') digits.pop_back();
        if (digits.back() == decimalSeparator) digits.pop_back();
    }
    // Zero is never printed as "-0".
    if (negative && digits != "0") digits.insert(0, 1, '-');
    return digits;
}

int Compare(const Decimal& a, const Decimal& b) noexcept {
    const bool aZero = a.IsZero();
    const bool bZero = b.IsZero();
    // Zero has sign 0 whatever its negative flag.
    const int aSign = aZero ? 0 : a.negative ? -1 : 1;
    const int bSign = bZero ? 0 : b.negative ? -1 : 1;
    if (aSign != bSign) return aSign < bSign ? -1 : 1;
    if (aSign == 0) return 0;
    // Same sign: compare magnitudes exactly on their digit strings, aligned
    // at the decimal point.
    const std::string da = Digits(Mantissa(a));
    const std::string db = Digits(Mantissa(b));
    // Digit strings have no leading zeros, so this counts integral digits and may be negative: m
    // 5, scale 3 gives -2.
    const int intA = static_cast<int>(da.size()) - a.scale;
    const int intB = static_cast<int>(db.size()) - b.scale;
    const int hiPos = std::max(intA, intB);
    const int loPos = -std::max<int>(a.scale, b.scale);
    auto digitAt = [](const std::string& d, int intLen, int pos) -> char {
        // pos: power of ten position, 0 = units digit is pos 0, fractions negative
        const int idx = intLen - 1 - pos;
        if (idx < 0 || idx >= static_cast<int>(d.size())) return '0';
        return d[static_cast<std::size_t>(idx)];
    };
    int magnitude = 0;
    // Example 1.50 (m 150, scale 2) against 1.5 (m 15, scale 1): positions 0 and -1 match, and at
    // -2 the shorter one reads as '0', so they compare equal.
    for (int pos = hiPos - 1; pos >= loPos; --pos) {
        const char ca = digitAt(da, intA, pos);
        const char cb = digitAt(db, intB, pos);
        if (ca != cb) {
            magnitude = ca < cb ? -1 : 1;
            break;
        }
    }
    // For negatives the larger magnitude is the smaller value.
    return aSign > 0 ? magnitude : -magnitude;
}

}  // namespace core
