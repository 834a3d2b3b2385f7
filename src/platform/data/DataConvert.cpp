/*
 * Converts TBcd packed decimals to and from text, Currency and double, and compares them. It also
 * converts TDateTime to and from TTimeStamp and milliseconds, and byte buffers to and from
 * byte-array Variants. BCD work goes through Digits: Unpack reads the nibbles into a digit string
 * plus a place count, the operations work on that decimal text, and Pack writes it back. Pack
 * drops leading integer zeros and clears the sign of zero. IntegerPart and FractionPart split the
 * digit string at the place count, and every BCD function relies on them.
 */
#include "platform/data/DataConvert.h"

#include <cmath>
#include <cstring>

#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"

namespace data {

namespace {

// A BCD value as plain digits: the digit characters (most significant
// first, no leading zeros beyond one before the point) and how many of them
// follow the point.
struct Digits {
    bool negative = false;
    std::string digits;  // '0'..'9'
    int places = 0;
};

Digits Unpack(const TBcd& bcd) {
    Digits d;
    d.negative = bcd.IsNegative();
    d.places = bcd.Places();
    int precision = bcd.Precision;
    // Fraction has 32 bytes of two digits each, so at most 64 digits are read.
    if (precision > 64) precision = 64;
    for (int i = 0; i < precision; ++i) {
        std::uint8_t b = bcd.Fraction[i / 2];
        // Even digit indexes come from the high nibble, odd ones from the low nibble. For example,
        // Precision 3 and Fraction {0x12, 0x30} give "123".
        int digit = (i % 2 == 0) ? (b >> 4) : (b & 0x0F);
        // Nibbles 10 to 15 are not decimal digits.
        if (digit > 9) throw core::EConvertError("Invalid BCD value");
        d.digits.push_back(static_cast<char>('0' + digit));
    }
    // For example, one stored digit 5 with 3 places becomes "005", which is 0.005.
    if (d.places > precision) {
        // Fewer stored digits than places: the missing ones lead.
        d.digits.insert(0, static_cast<std::size_t>(d.places - precision), '0');
    }
    return d;
}

TBcd Pack(Digits d) {
    // Drop leading zeros of the integer part.
    while (static_cast<int>(d.digits.size()) > d.places && d.digits.size() > 1 && d.digits[0] == '0')
        d.digits.erase(0, 1);
    if (d.digits.empty()) d.digits = "0";
    // Digits must fit the 32-byte Fraction, and places must fit the six place bits.
    if (d.digits.size() > 64 || d.places > 63) throw core::EConvertError("BCD overflow");
    TBcd bcd;
    bcd.Precision = static_cast<std::uint8_t>(d.digits.size());
    bool zero = d.digits.find_first_not_of('0') == std::string::npos;
    // A zero is never stored with the sign bit, so -0 packs the same as 0.
    bcd.SignSpecialPlaces = static_cast<std::uint8_t>((d.negative && !zero ? 0x80 : 0) | d.places);
    for (std::size_t i = 0; i < d.digits.size(); ++i) {
        auto digit = static_cast<std::uint8_t>(d.digits[i] - '0');
        // An even index assigns the whole byte, which clears its low nibble, and the next odd
        // digit ORs into that nibble. An odd digit count leaves the last low nibble zero.
        if (i % 2 == 0)
            bcd.Fraction[i / 2] = static_cast<std::uint8_t>(digit << 4);
        else
            bcd.Fraction[i / 2] |= digit;
    }
    return bcd;
}

// Integer part and fraction (padded to `places`) of a digit set.
std::string IntegerPart(const Digits& d) {
    // Requires places <= digits.size(); Unpack's padding and StrToBcd's counting both ensure this.
    std::string s = d.digits.substr(0, d.digits.size() - static_cast<std::size_t>(d.places));
    std::size_t nz = s.find_first_not_of('0');
    // A zero integer part gives an empty string; callers that print it substitute "0".
    return nz == std::string::npos ? std::string() : s.substr(nz);
}

std::string FractionPart(const Digits& d) {
    return d.digits.substr(d.digits.size() - static_cast<std::size_t>(d.places));
}

}  // namespace

core::Currency BCDToCurr(const TBcd& bcd) {
    Digits d = Unpack(bcd);
    std::string intPart = IntegerPart(d);
    std::string frac = FractionPart(d);
    // Round to four places, halves away from zero.
    bool roundUp = frac.size() > 4 && frac[4] >= '5';
    frac.resize(4, '0');
    std::string scaled = intPart + frac;
    std::size_t nz = scaled.find_first_not_of('0');
    // Without leading zeros, equal-length digit strings compare numerically as text, so the check
    // against limit is valid.
    scaled = nz == std::string::npos ? "0" : scaled.substr(nz);
    // Currency holds -922337203685477.5808 .. 922337203685477.5807.
    const char* limit = d.negative ? "9223372036854775808" : "9223372036854775807";
    if (scaled.size() > 19 || (scaled.size() == 19 && scaled > limit)) throw core::EConvertError("BCD overflow");
    std::uint64_t magnitude = 0;
    for (char c : scaled) magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (roundUp) {
        std::uint64_t max = d.negative ? 9223372036854775808ULL : 9223372036854775807ULL;
        // Rounding up from the largest magnitude would leave the Currency range.
        if (magnitude == max) throw core::EConvertError("BCD overflow");
        ++magnitude;
    }
    // 0 - magnitude wraps in unsigned arithmetic, so the cast yields the negative value; a
    // magnitude of 2^63 gives INT64_MIN.
    std::int64_t value = d.negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return core::Currency::FromScaled(value);
}

TBcd CurrToBCD(core::Currency value, int precision, int scale) {
    if (scale < 0 || scale > 63 || precision < 1 || precision > 64)
        throw core::EConvertError("Invalid BCD precision or scale");
    Digits d;
    d.negative = value.value < 0;
    // Magnitude of the scaled value without overflow for INT64_MIN.
    std::uint64_t magnitude =
        d.negative ? static_cast<std::uint64_t>(-(value.value + 1)) + 1 : static_cast<std::uint64_t>(value.value);
    std::string s = std::to_string(magnitude);
    // Padding to five characters keeps at least one integer digit ahead of the four implied
    // places. For example, 0.0012 is scaled 12, which becomes "00012".
    if (s.size() < 5) s.insert(0, 5 - s.size(), '0');
    // s has four implied places; move to `scale` places.
    if (scale >= 4) {
        // For example, scale 6 turns "12345" (1.2345) into "1234500".
        s.append(static_cast<std::size_t>(scale - 4), '0');
    } else {
        std::size_t cut = static_cast<std::size_t>(4 - scale);
        // The magnitude rounds half up, so the signed value rounds away from zero. For example,
        // 1.2350 at scale 2 cuts "12350" to "123", and the '5' makes it "124". A carry through all
        // nines prepends a 1, so "999" becomes "1000".
        bool roundUp = s[s.size() - cut] >= '5';
        s.erase(s.size() - cut);
        if (roundUp) {
            int i = static_cast<int>(s.size()) - 1;
            while (i >= 0 && s[static_cast<std::size_t>(i)] == '9') s[static_cast<std::size_t>(i--)] = '0';
            if (i < 0)
                s.insert(0, 1, '1');
            else
                ++s[static_cast<std::size_t>(i)];
        }
    }
    d.digits = s;
    d.places = scale;
    TBcd bcd = Pack(d);
    int integerDigits = bcd.Precision - scale;
    std::string intPart = IntegerPart(Unpack(bcd));
    // The integer digits must fit precision - scale. For example, 123.45 with precision 4 and
    // scale 2 needs 3 integer digits but only 2 are allowed, so it fails.
    if (static_cast<int>(intPart.size()) > precision - scale || integerDigits > 64)
        throw core::EConvertError(
            core::Format("BCD overflow: %s needs more than %d digits", {BcdToStr(bcd), precision}));
    return bcd;
}

std::string BcdToStr(const TBcd& bcd, char decimalSeparator) {
    Digits d = Unpack(bcd);
    std::string intPart = IntegerPart(d);
    std::string frac = FractionPart(d);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (intPart.empty()) intPart = "0";
    std::string result;
    bool zero = intPart == "0" && frac.empty();
    if (d.negative && !zero) result += '-';
    result += intPart;
    if (!frac.empty()) {
        result += decimalSeparator;
        result += frac;
    }
    return result;
}

TBcd StrToBcd(std::string_view text, char decimalSeparator) {
    auto fail = [&]() -> TBcd { throw core::EConvertError(core::Format("'%s' is not a valid BCD value", {text})); };
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t end = text.size();
    while (end > i && text[end - 1] == ' ') --end;
    Digits d;
    if (i < end && (text[i] == '-' || text[i] == '+')) d.negative = text[i++] == '-';
    bool sawDigit = false, sawSep = false;
    for (; i < end; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            d.digits += c;
            if (sawSep) ++d.places;
            sawDigit = true;
        } else if (c == decimalSeparator && !sawSep) {
            sawSep = true;
        } else {
            return fail();
        }
    }
    // Text with no digits, such as "-" or ".", fails; ".5" is accepted as 0.5.
    if (!sawDigit) return fail();
    // Keep at most 64 digits: drop trailing fraction zeros first.
    while (d.digits.size() > 64 && d.places > 0 && d.digits.back() == '0') {
        d.digits.pop_back();
        --d.places;
    }
    if (d.digits.size() > 64) {
        std::string intPart = d.digits.substr(0, d.digits.size() - static_cast<std::size_t>(d.places));
        if (intPart.find_first_not_of('0') == std::string::npos || intPart.size() <= 64) {
            std::size_t nz = d.digits.find_first_not_of('0');
            if (nz != std::string::npos && nz > 0 && static_cast<int>(d.digits.size() - nz) >= d.places)
                d.digits.erase(0, nz);
        }
        // Anything still longer than 64 digits fails rather than being rounded.
        if (d.digits.size() > 64) return fail();
    }
    return Pack(d);
}

// The value goes through its exact decimal text and then strtod.
double BcdToDouble(const TBcd& bcd) { return std::strtod(BcdToStr(bcd).c_str(), nullptr); }

TBcd DoubleToBcd(double value) {
    if (!std::isfinite(value)) throw core::EConvertError("Invalid floating point value for BCD");
    // NaN and infinities are rejected; other values become decimal text that StrToBcd parses.
    return StrToBcd(core::Decimal::FromDouble(value).ToString());
}

int BcdCompare(const TBcd& a, const TBcd& b) {
    Digits da = Unpack(a), db = Unpack(b);
    auto isZero = [](const Digits& d) { return d.digits.find_first_not_of('0') == std::string::npos; };
    bool za = isZero(da), zb = isZero(db);
    // The sign is taken from the digits, not the sign bit alone, so a negative zero compares equal
    // to zero.
    int signA = za ? 0 : (da.negative ? -1 : 1);
    int signB = zb ? 0 : (db.negative ? -1 : 1);
    if (signA != signB) return signA < signB ? -1 : 1;
    if (signA == 0) return 0;
    std::string ia = IntegerPart(da), ib = IntegerPart(db);
    int magnitude = 0;
    if (ia.size() != ib.size()) {
        // Integer parts without leading zeros: the longer one is the larger magnitude. For
        // example, "12" beats "9".
        magnitude = ia.size() < ib.size() ? -1 : 1;
    } else {
        std::string fa = FractionPart(da), fb = FractionPart(db);
        std::size_t n = std::max(fa.size(), fb.size());
        fa.resize(n, '0');
        // Fractions are padded to equal length so the text compare is numeric. For example, 1.5
        // against 1.25 compares "150" with "125".
        fb.resize(n, '0');
        int c = (ia + fa).compare(ib + fb);
        magnitude = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // For two negatives the larger magnitude is the smaller value.
    return signA < 0 ? -magnitude : magnitude;
}

TTimeStamp DateTimeToTimeStamp(core::TDateTime value) {
    double days = std::trunc(value);
    // The day count truncates toward zero and the time is the absolute fraction. For example,
    // -1.25 gives days -1 and 6 hours.
    double frac = std::fabs(value - days);
    TTimeStamp ts;
    auto ms = static_cast<std::int64_t>(std::llround(frac * core::MSecsPerDay));
    // Rounding can reach a full day, as with a fraction of 0.9999999999. That case is carried one
    // day away from zero.
    if (ms >= static_cast<std::int64_t>(core::MSecsPerDay)) {
        ms -= static_cast<std::int64_t>(core::MSecsPerDay);
        days += value < 0 ? -1 : 1;
    }
    ts.Date = static_cast<std::int32_t>(core::DateDelta + static_cast<std::int64_t>(days));
    ts.Time = static_cast<std::int32_t>(ms);
    return ts;
}

core::TDateTime TimeStampToDateTime(const TTimeStamp& value) {
    if (value.Date < 1 || value.Time < 0 || value.Time >= static_cast<std::int32_t>(core::MSecsPerDay))
        throw core::EConvertError(core::Format("'%d.%d' is not a valid timestamp", {value.Date, value.Time}));
    double days = static_cast<double>(value.Date - core::DateDelta);
    double frac = value.Time / core::MSecsPerDay;
    // Mirrors DateTimeToTimeStamp: for negative days the time fraction is subtracted.
    return days < 0 ? days - frac : days + frac;
}

double TimeStampToMSecs(const TTimeStamp& value) {
    return static_cast<double>(value.Date) * core::MSecsPerDay + value.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
    TTimeStamp ts;
    // floor, not trunc, so a negative millisecond count still leaves a nonnegative Time.
    double days = std::floor(msecs / core::MSecsPerDay);
    ts.Date = static_cast<std::int32_t>(days);
    ts.Time = static_cast<std::int32_t>(std::llround(msecs - days * core::MSecsPerDay));
    return ts;
}

core::Variant BytesToVariant(const std::uint8_t* data, std::size_t size) {
    // A size of 0 gives the bounds {0, -1}, an empty array.
    core::Variant result = core::VarArrayCreate({0, static_cast<std::int32_t>(size) - 1}, core::varByte);
    if (size > 0) {
        void* p = core::VarArrayLock(result);
        std::memcpy(p, data, size);
        core::VarArrayUnlock(result);
    }
    return result;
}

std::vector<std::uint8_t> VariantToBytes(const core::Variant& value) {
    if (value.IsArray()) {
        const core::SafeArray& array = value.ArrayRef();
        // Byte arrays are copied straight from their data block. Other element types are read one
        // by one from the lower bound, and each value is cut to a byte modulo 256, so 300 becomes
        // 44.
        if ((value.VType() & core::varTypeMask) == core::varByte) {
            const auto* p = static_cast<const std::uint8_t*>(array.Data());
            return std::vector<std::uint8_t>(p, p + array.ElementCount());
        }
        std::vector<std::uint8_t> bytes;
        std::int32_t low = array.LowBound(1);
        for (std::size_t i = 0; i < array.ElementCount(); ++i) {
            std::int32_t index = low + static_cast<std::int32_t>(i);
            bytes.push_back(static_cast<std::uint8_t>(array.Get(std::span<const std::int32_t>(&index, 1)).AsInteger()));
        }
        return bytes;
    }
    if (value.IsEmpty() || value.IsNull()) return {};
    // A varString value yields its stored bytes; other types are converted with AsString first.
    std::string text = value.VType() == core::varString ? value.AnsiRef() : value.AsString();
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace data
