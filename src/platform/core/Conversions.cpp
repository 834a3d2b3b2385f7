/*
 * Converts between text and integers, doubles, Currency amounts and booleans, following one set of
 * platform rules and error messages. The parsing work is done by two noexcept helpers,
 * ParseInteger and ParseFloat, that report failure by returning false. The public Try forms return
 * that result, the Def forms substitute a fallback, and the plain forms throw EConvertError
 * quoting the input. Overloads without a settings object read FormatSettings(). FloatToStrF picks
 * a layout by format: ffGeneral builds on ToDigits, and the fixed formats end in FixedText or, for
 * ffCurrency, in CurrToStrF's exact integer rounding.
 */
#include "platform/core/Conversions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/core/CodePage.h"
#include "platform/core/Decimal.h"
#include "platform/core/Exceptions.h"

namespace core {

namespace {

// Every byte up to 0x20 counts as a blank, control characters and NUL included. The unsigned cast
// keeps bytes of 0x80 and above from reading as negative and so being taken for blanks.
bool IsBlank(char c) noexcept { return static_cast<unsigned char>(c) <= 0x20; }

// Returns -1 for anything that is not a hexadecimal digit, which ParseInteger treats as a rejected
// character.
int HexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The platform's Val rules: leading blanks, sign, decimal digits or "$"/"0x"
// hexadecimal; nothing after. Hexadecimal fills the whole width, so
// "$FFFFFFFF" is -1 for a 32-bit integer.
template <typename Int>
bool ParseInteger(std::string_view text, Int& out) noexcept {
    using UInt = std::make_unsigned_t<Int>;
    // Only leading blanks are skipped; a trailing blank is not a digit, so "12 " fails.
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    // At most one sign is taken; a second one, as in "--1", then fails as a non-digit.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Input that ends after the blanks, sign or prefix fails, so "", "-", "$" and "0x" are all
    // rejected.
    if (i >= text.size()) return false;
    UInt magnitude = 0;
    // Decimal input may reach Int's maximum, or one more when negative, so "-2147483648" parses
    // for int32 but "2147483648" does not. Hexadecimal may use the whole unsigned range, which is
    // what lets "$FFFFFFFF" come out as -1.
    const UInt limit = hex ? std::numeric_limits<UInt>::max()
                           : static_cast<UInt>(std::numeric_limits<Int>::max()) + (negative ? 1u : 0u);
    const unsigned base = hex ? 16 : 10;
    for (; i < text.size(); ++i) {
        const int digit = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (digit < 0) return false;
        // This tests magnitude * base + digit > limit without overflowing UInt. For int32 decimal
        // with magnitude 214748364, digit 8 gives (2147483647 - 8) / 10 = 214748363, which is
        // smaller, so it is rejected. Digit 7 gives 214748364, which passes.
        if (magnitude > (limit - static_cast<UInt>(digit)) / base) return false;
        magnitude = static_cast<UInt>(magnitude * base + static_cast<UInt>(digit));
    }
    // Negation is done in unsigned arithmetic, where it wraps modulo 2^N, so the limit value 2^31
    // maps to the bit pattern of INT32_MIN.
    if (negative) magnitude = static_cast<UInt>(0 - magnitude);
    // Converting an out-of-range unsigned value to signed wraps modulo 2^N in C++20, which gives
    // hexadecimal input its full-width two's-complement meaning.
    out = static_cast<Int>(magnitude);
    return true;
}

// Both throwers quote the caller's text unchanged, with blanks and all, inside the message.
[[noreturn]] void BadInteger(std::string_view text) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

[[noreturn]] void BadFloat(std::string_view text) {
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

// Shortest-form digits of a value with `precision` significant digits:
// digits without trailing zeros, and the decimal exponent of the first digit.
struct DecimalDigits {
    std::string digits;
    int exponent = 0;
    bool negative = false;
};

// Precondition: value is finite and nonzero. The only caller checks both, so the text always
// contains an 'e'.
DecimalDigits ToDigits(double value, int precision) {
    DecimalDigits result;
    char buffer[64];
    // Scientific notation with precision - 1 decimals yields exactly `precision` correctly rounded
    // significant digits. For example, 1234.5 at precision 3 gives "1.23e+03", so digits is "123"
    // and the exponent is 3. Precision is at most 18, so 64 bytes is enough.
    auto res = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific, precision - 1);
    std::string_view text(buffer, static_cast<std::size_t>(res.ptr - buffer));
    std::size_t i = 0;
    if (text[i] == '-') {
        result.negative = true;
        ++i;
    }
    const std::size_t e = text.find('e');
    for (; i < e; ++i)
        if (text[i] != '.') result.digits.push_back(text[i]);
    // The '+' is skipped because std::from_chars does not accept a leading plus sign for integers.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), result.exponent);
    while (result.digits.size() > 1 && result.digits.back() == '0') result.digits.pop_back();
    return result;
}

// Any non-finite value that is not NaN is an infinity, and only its sign is checked.
std::string NonFinite(double value) {
    if (std::isnan(value)) return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// Fixed notation from digits/exponent with exactly `decimals` places
// (already rounded by the caller), optional thousands separator.
std::string FixedText(double value, int decimals, char decimalSeparator, char thousandSeparator) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (decimals < 0) decimals = 0;
    // The 400-byte buffer fits the worst case after this clamp: the largest finite double has 309
    // integral digits, plus a sign, a point and 18 decimals.
    if (decimals > 18) decimals = 18;
    char buffer[400];
    auto res = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    std::string text(buffer, static_cast<std::size_t>(res.ptr - buffer));
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.erase(0, 1);
    std::size_t point = text.find('.');
    std::string integral = text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    // Separators are inserted from the right every three digits. For "1234567", k = 4 gives
    // "1234,567" and then k = 1 gives "1,234,567".
    if (thousandSeparator != '\0') {
        for (int k = static_cast<int>(integral.size()) - 3; k > 0; k -= 3)
            integral.insert(static_cast<std::size_t>(k), 1, thousandSeparator);
    }
    std::string out = integral;
    // A char plus a std::string makes a string, so the separator is prefixed to the fraction here.
    if (!fraction.empty()) out += decimalSeparator + fraction;
    // "-0.00" is shown as "0.00": the sign of a value rounded to zero is noise.
    if (negative && out.find_first_of("123456789") != std::string::npos) out.insert(0, 1, '-');
    return out;
}

// Unlike ParseInteger, blanks are trimmed at both ends and hexadecimal is not accepted. The text
// is rewritten into a C-locale string so that std::from_chars can read it whatever the decimal
// separator is.
bool ParseFloat(std::string_view text, double& out, char decimalSeparator) noexcept {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::size_t end = text.size();
    while (end > i && IsBlank(text[end - 1])) --end;
    // Normalise to the C form for from_chars, checking the shape on the way.
    std::string normal;
    // A leading '+' is checked and then dropped, because std::from_chars would reject it.
    std::size_t k = i;
    if (k < end && (text[k] == '+' || text[k] == '-')) {
        if (text[k] == '-') normal.push_back('-');
        ++k;
    }
    bool digits = false;
    bool point = false;
    // The first decimalSeparator becomes '.'. A second one ends the mantissa, and the k != end
    // test below then rejects the text. For example, "1,5" with ',' becomes "1.5", but "1,5,0"
    // fails.
    for (; k < end; ++k) {
        const char c = text[k];
        if (c >= '0' && c <= '9') {
            normal.push_back(c);
            digits = true;
        } else if (c == decimalSeparator && !point) {
            normal.push_back('.');
            point = true;
        } else
            break;
    }
    // At least one mantissa digit is needed, so "," or "-e5" fail, while ".5" and "5." are
    // accepted.
    if (!digits) return false;
    // An 'e' must be followed by at least one digit after its optional sign, so "1e" and "1e+"
    // fail.
    if (k < end && (text[k] == 'e' || text[k] == 'E')) {
        normal.push_back('e');
        ++k;
        if (k < end && (text[k] == '+' || text[k] == '-')) normal.push_back(text[k++]);
        bool expDigits = false;
        for (; k < end && text[k] >= '0' && text[k] <= '9'; ++k) {
            normal.push_back(text[k]);
            expDigits = true;
        }
        if (!expDigits) return false;
    }
    if (k != end) return false;
    double value = 0;
    const auto res = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    // std::from_chars reports result_out_of_range for magnitudes beyond double, so "1e400" fails
    // and out is left untouched.
    if (res.ec != std::errc() || res.ptr != normal.data() + normal.size()) return false;
    out = value;
    return true;
}

}  // namespace

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

// The do/while emits at least one digit, so 0 becomes "0". digits only pads and never truncates;
// for example, (255, 4) gives "00FF", and 0 or a negative count adds nothing.
std::string IntToHex(std::uint64_t value, int digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), kHex[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (static_cast<int>(out.size()) < digits) out.insert(0, static_cast<std::size_t>(digits) - out.size(), '0');
    return out;
}

bool TryStrToInt(std::string_view text, std::int32_t& out) noexcept { return ParseInteger(text, out); }
bool TryStrToInt64(std::string_view text, std::int64_t& out) noexcept { return ParseInteger(text, out); }

std::int32_t StrToInt(std::string_view text) {
    std::int32_t v = 0;
    if (!ParseInteger(text, v)) BadInteger(text);
    return v;
}

// Any failure, whether bad characters or overflow, returns fallback; out-of-range text is never
// clamped.
std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback) noexcept {
    std::int32_t v = 0;
    return ParseInteger(text, v) ? v : fallback;
}

std::int64_t StrToInt64(std::string_view text) {
    std::int64_t v = 0;
    if (!ParseInteger(text, v)) BadInteger(text);
    return v;
}

std::int64_t StrToInt64Def(std::string_view text, std::int64_t fallback) noexcept {
    std::int64_t v = 0;
    return ParseInteger(text, v) ? v : fallback;
}

std::string FloatToStr(double value) { return FloatToStr(value, FormatSettings()); }

std::string FloatToStr(double value, const TFormatSettings& fs) { return FloatToStrF(value, ffGeneral, 15, 0, fs); }

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    return FloatToStrF(value, format, precision, digits, FormatSettings());
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
    // NaN and infinities get their fixed names before any format or precision is looked at.
    if (!std::isfinite(value)) return NonFinite(value);
    precision = std::clamp(precision, 1, 18);
    switch (format) {
    case ffGeneral: {
        // This also catches -0.0, which compares equal to 0, so the result is never "-0".
        if (value == 0) return "0";
        const DecimalDigits d = ToDigits(value, precision);
        std::string out = d.negative ? "-" : "";
        // Fixed notation is used when the first digit's exponent lies from -5 up to precision - 1.
        // At precision 15, 0.00001 gives "0.00001", while 1E-6 and 1E15 switch to scientific
        // notation.
        if (d.exponent < precision && d.exponent >= -5) {
            // Leading zeros are exponent - 1 in count. For example, 0.0015 has digits "15" and
            // exponent -3, which gives "0." + "00" + "15".
            if (d.exponent < 0) {
                out += '0';
                out += fs.DecimalSeparator;
                out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
                out += d.digits;
            } else {
                const auto intLen = static_cast<std::size_t>(d.exponent) + 1;
                // When every significant digit is integral, zeros are appended to reach the
                // integral length. For example, 1200 has digits "12" and exponent 3, which gives
                // "12" + "00". Otherwise the digits are split at the point, so 12.5 gives "12.5".
                if (d.digits.size() <= intLen) {
                    out += d.digits;
                    out.append(intLen - d.digits.size(), '0');
                } else {
                    out += d.digits.substr(0, intLen);
                    out += fs.DecimalSeparator;
                    out += d.digits.substr(intLen);
                }
            }
            return out;
        }
        out += d.digits[0];
        if (d.digits.size() > 1) {
            out += fs.DecimalSeparator;
            out += d.digits.substr(1);
        }
        out += 'E';
        if (d.exponent < 0) out += '-';
        std::string e = std::to_string(d.exponent < 0 ? -d.exponent : d.exponent);
        // The exponent has no '+' and is zero-padded to min(digits, 4). FloatToStr passes 0, so
        // 1e20 prints as "1E20".
        if (static_cast<int>(e.size()) < std::min(digits, 4))
            e.insert(0, static_cast<std::size_t>(std::min(digits, 4)) - e.size(), '0');
        return out + e;
    }
    case ffExponent: {
        char buffer[64];
        // Unlike ffGeneral, the mantissa keeps its trailing zeros, so every result has exactly
        // precision - 1 decimals.
        auto res = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific, precision - 1);
        std::string text(buffer, res.ptr);
        const std::size_t e = text.find('e');
        std::string mantissa = text.substr(0, e);
        const std::size_t point = mantissa.find('.');
        if (point != std::string::npos) mantissa[point] = fs.DecimalSeparator;
        // The exponent sign is skipped here and added back from text[e + 1], so ffExponent always
        // writes a sign. For example, 150000 at precision 3 with digits 2 gives "1.50e+05", which
        // becomes "1.50E+05".
        std::string exp = text.substr(e + 2);
        while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
        if (static_cast<int>(exp.size()) < std::min(digits, 4))
            exp.insert(0, static_cast<std::size_t>(std::min(digits, 4)) - exp.size(), '0');
        return mantissa + "E" + text[e + 1] + exp;
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
        // When the integral part has more digits than precision, the value goes to ffExponent with
        // three exponent digits. For example, 123456 at precision 5 has 6 integral digits and
        // gives "1.2346E+005".
        if (value != 0 && std::floor(std::log10(std::fabs(value))) + 1 > precision)
            return FloatToStrF(value, ffExponent, precision, 3, fs);
        double rounded = value;
        // Below 15 digits, the value is cut to `precision` significant digits by a round trip
        // through text. For example, 2.71828 at precision 3 becomes 2.72 before `digits` decimals
        // are laid out.
        if (precision < 15 && value != 0) {
            // Keep only `precision` significant digits before laying out decimals.
            char buffer[64];
            auto res =
                std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific, precision - 1);
            std::from_chars(buffer, res.ptr, rounded);
        }
        // Currency::FromDouble can throw EConvertError when the value does not fit Currency's
        // range.
        if (format == ffCurrency) return CurrToStrF(Currency::FromDouble(rounded), digits, fs);
        return FixedText(rounded, digits, fs.DecimalSeparator, format == ffNumber ? fs.ThousandSeparator : '\0');
    }
    }
    // Reached only for a TFloatFormat value outside the five named cases; it falls back to the
    // general format.
    return FloatToStr(value, fs);
}

double StrToFloat(std::string_view text) { return StrToFloat(text, FormatSettings()); }

double StrToFloat(std::string_view text, const TFormatSettings& fs) {
    double v = 0;
    if (!ParseFloat(text, v, fs.DecimalSeparator)) BadFloat(text);
    return v;
}

double StrToFloatDef(std::string_view text, double fallback) noexcept {
    double v = 0;
    return ParseFloat(text, v, FormatSettings().DecimalSeparator) ? v : fallback;
}

bool TryStrToFloat(std::string_view text, double& out) noexcept {
    return ParseFloat(text, out, FormatSettings().DecimalSeparator);
}

bool TryStrToFloat(std::string_view text, double& out, const TFormatSettings& fs) noexcept {
    return ParseFloat(text, out, fs.DecimalSeparator);
}

std::string CurrToStr(Currency value) { return CurrToStr(value, FormatSettings()); }

std::string CurrToStr(Currency value, const TFormatSettings& fs) {
    return Decimal::FromCurrency(value).ToString(fs.DecimalSeparator);
}

std::string CurrToStrF(Currency value, int decimals, const TFormatSettings& fs) {
    // Round exactly on the scaled integer (halves to even), not through a double.
    const bool negative = value.value < 0;
    // Currency holds four decimals, so requests are clamped to 0-4 places.
    if (decimals < 0) decimals = 0;
    if (decimals > 4) decimals = 4;
    // The negation is done in uint64, so even INT64_MIN has a representable magnitude, 2^63.
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value.value) : static_cast<std::uint64_t>(value.value);
    std::uint64_t divisor = 1;
    // divisor is 10^(4 - decimals), the number of scaled units dropped by rounding.
    for (int i = decimals; i < 4; ++i) divisor *= 10;
    std::uint64_t q = magnitude / divisor;
    const std::uint64_t r = magnitude % divisor;
    // Halves go to even on the scaled integer. For example, at 2 decimals 0.0125 (125) gives q = 1
    // and r = 25, which stays 0.01. But 0.0150 (150) gives q = 1 and r = 50, a tie with odd q, so
    // it becomes 0.02.
    if (divisor > 1 && (r > divisor / 2 || (r == divisor / 2 && (q & 1) != 0))) ++q;
    // unitDivisor is 10^decimals. It splits q into its integral and fractional parts; for example,
    // 1234.5 at 2 decimals gives q = 123450, which is "1,234" and "50".
    std::uint64_t unitDivisor = 1;
    for (int i = 0; i < decimals; ++i) unitDivisor *= 10;
    std::string integral = std::to_string(q / unitDivisor);
    if (fs.ThousandSeparator != '\0')
        for (int k = static_cast<int>(integral.size()) - 3; k > 0; k -= 3)
            integral.insert(static_cast<std::size_t>(k), 1, fs.ThousandSeparator);
    std::string number = integral;
    if (decimals > 0) {
        // The fraction is left-padded with zeros to the full decimals count, so q % 100 = 5
        // becomes "05".
        std::string fraction = std::to_string(q % unitDivisor);
        fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
        number += fs.DecimalSeparator + fraction;
    }
    // In each pattern, '$' is replaced by CurrencyString, '1' by the number, and every other
    // character is copied. The replacement is applied to the pattern, not to the output, so a '$'
    // or '1' inside CurrencyString is left as it is.
    static constexpr const char* kPositive[4] = {"$1", "1$", "$ 1", "1 $"};
    static constexpr const char* kNegative[16] = {"($1)", "-$1",  "$-1",  "$1-",  "(1$)", "-1$",  "1-$",   "1$-",
                                                  "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
    // An amount that rounds to zero uses the positive pattern, so -0.004 at 2 decimals prints as
    // 0.00 with no sign or brackets.
    const bool showNegative = negative && q != 0;
    // Out-of-range format indices wrap with % rather than indexing past the tables.
    const char* pattern = showNegative ? kNegative[static_cast<unsigned>(fs.NegCurrFormat) % 16]
                                       : kPositive[static_cast<unsigned>(fs.CurrencyFormat) % 4];
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        if (*p == '$')
            out += fs.CurrencyString;
        else if (*p == '1')
            out += number;
        else
            out += *p;
    }
    return out;
}

Currency StrToCurr(std::string_view text) { return StrToCurr(text, FormatSettings()); }

Currency StrToCurr(std::string_view text, const TFormatSettings& fs) {
    Currency c;
    if (!TryStrToCurr(text, c, fs)) BadFloat(text);
    return c;
}

bool TryStrToCurr(std::string_view text, Currency& out) noexcept { return TryStrToCurr(text, out, FormatSettings()); }

bool TryStrToCurr(std::string_view text, Currency& out, const TFormatSettings& fs) noexcept {
    Decimal d;
    // The Decimal path is tried first. If that text parses but does not fit Currency, the result
    // is false without trying the double path.
    if (Decimal::TryParse(text, fs.DecimalSeparator, d)) {
        try {
            out = d.ToCurrency();
            return true;
        } catch (const EConvertError&) {
            return false;
        }
    }
    // Exponent forms go through a double, as the platform's text-to-float does.
    double v = 0;
    // Only text that Decimal::TryParse rejects gets this far; the double is then rounded half to
    // even to four places by FromDouble.
    if (!ParseFloat(text, v, fs.DecimalSeparator)) return false;
    try {
        out = Currency::FromDouble(v);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

std::string BoolToStr(bool value, bool useBoolStrs) {
    // Without useBoolStrs, true is "-1", not "1".
    if (!useBoolStrs) return value ? "-1" : "0";
    return value ? FormatSettings().TrueBoolStr : FormatSettings().FalseBoolStr;
}

bool TryStrToBool(std::string_view text, bool& out) noexcept {
    const TFormatSettings& fs = FormatSettings();
    const std::string trimmed = Trim(text);
    // The True string is checked first, so if both settings strings are the same, the result is
    // true.
    if (AnsiSameText(trimmed, fs.TrueBoolStr)) {
        out = true;
        return true;
    }
    if (AnsiSameText(trimmed, fs.FalseBoolStr)) {
        out = false;
        return true;
    }
    // Any number ParseFloat accepts is a boolean: "0" and "0.0" are false, while "2" and "-1" are
    // true.
    double v = 0;
    if (ParseFloat(trimmed, v, fs.DecimalSeparator)) {
        out = v != 0;
        return true;
    }
    return false;
}

bool StrToBool(std::string_view text) {
    bool v = false;
    if (!TryStrToBool(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid boolean value");
    return v;
}

double RoundHalfEven(double value) noexcept {
    if (!std::isfinite(value)) return value;
    const double lower = std::floor(value);
    // diff lies in [0, 1), so only an exact .5 reaches the tie branch below.
    const double diff = value - lower;
    if (diff > 0.5) return lower + 1;
    if (diff < 0.5) return lower;
    // A tie picks the even neighbour. For example, 2.5 gives lower 2, which is even, so the result
    // is 2. And -2.5 gives lower -3; fmod(-3, 2) is -1, so the result is -2.
    return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

}  // namespace core
