/*
 * Tests the text conversions against fixed expected strings. StrToInt and StrToInt64 take decimal
 * or '$'/'0x' hex, with an optional sign and leading spaces, and throw EConvertError with a fixed
 * message. FloatToStr uses a general format with 15 significant digits, and FloatToStrF has fixed,
 * number and exponent formats. StrToFloat honours the decimal separator of the settings it is
 * given. Currency is an int64 scaled by 10000, with its own text form. The file also tests
 * booleans and half-to-even rounding.
 */
#include "platform/core/Conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/Exceptions.h"

namespace core {
namespace {

TEST(StrToInt, AcceptsThePlatformsIntegerText) {
    // Hex text is read as a 32-bit bit pattern, so "$FFFFFFFF" is -1. Decimal text must fit in the
    // signed range.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"+7", 7},
        {"  12", 12},
        {"$FF", 255},
        {"0x1f", 31},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(StrToInt(text), value) << text;
        std::int32_t out = 0;
        EXPECT_TRUE(TryStrToInt(text, out));
        EXPECT_EQ(out, value);
    }
}

TEST(StrToInt, RejectsWithThePlatformMessage) {
    // Trailing spaces ("12 "), a bare prefix ("$", "0x"), exponents, a doubled sign, and hex with
    // more than 32 bits all count as invalid.
    for (const char* text :
         {"", " ", "abc", "12 ", "1.5", "2147483648", "-2147483649", "$", "0x", "1e3", "--1", "$1FFFFFFFF"}) {
        try {
            (void)StrToInt(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            // The message quotes the input exactly, so an empty input gives "'' is not a valid
            // integer value".
            EXPECT_EQ(e.Message(), std::string("'") + text + "' is not a valid integer value");
        }
        // StrToIntDef returns the default for every text that StrToInt rejects, instead of
        // throwing.
        EXPECT_EQ(StrToIntDef(text, -99), -99) << text;
    }
    EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
    EXPECT_EQ(StrToInt64Def("x", 5), 5);
    EXPECT_EQ(IntToStr(-9876543210LL), "-9876543210");
    // IntToHex pads to the requested width with uppercase digits: 255 with width 4 gives "00FF".
    EXPECT_EQ(IntToHex(255, 4), "00FF");
}

TEST(FloatToStr, GeneralFormatWithFifteenDigits) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {1, "1"},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15"},
        {1e20, "1E20"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1E-6"},
        {-1.5e-7, "-1.5E-7"},
        {100, "100"},
        {std::numeric_limits<double>::infinity(), "INF"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FloatToStr(value), text) << value;
    // The change is made on a copy, so the ',' separator applies only to the call it is passed to.
    TFormatSettings fs = FormatSettings();
    fs.DecimalSeparator = ',';
    EXPECT_EQ(FloatToStr(2.5, fs), "2,5");
}

TEST(FloatToStrF, FixedNumberAndExponentFormats) {
    EXPECT_EQ(FloatToStrF(1234.5678, ffFixed, 15, 2), "1234.57");
    // -0.001 rounds to zero at two decimals, and the result carries no minus sign.
    EXPECT_EQ(FloatToStrF(-0.001, ffFixed, 15, 2), "0.00");
    EXPECT_EQ(FloatToStrF(1234567.891, ffNumber, 15, 2), "1,234,567.89");
    EXPECT_EQ(FloatToStrF(-1234.5, ffNumber, 15, 0), "-1,234");  // 1234.5 -> even
    // With ffExponent, precision is the count of significant digits (4 gives 1.235) and digits is
    // the minimum exponent width, with a sign.
    EXPECT_EQ(FloatToStrF(1234.5678, ffExponent, 4, 2), "1.235E+03");
    // ffFixed first rounds to the precision in significant digits (1.23), then pads to the
    // requested decimals (1.23000).
    EXPECT_EQ(FloatToStrF(1.23456789, ffFixed, 3, 5), "1.23000");
    // 12345 has more integer digits than the precision of 3, so ffFixed falls back to exponent
    // form.
    EXPECT_EQ(FloatToStrF(12345.0, ffFixed, 3, 2), "1.23E+004");
}

TEST(StrToFloat, ParsesWithTheDecimalSeparator) {
    const std::pair<const char*, double> cases[] = {
        {"1.5", 1.5}, {" -2.25 ", -2.25}, {".5", 0.5}, {"5.", 5}, {"1e3", 1000}, {"1.5E-2", 0.015}, {"+3", 3},
    };
    for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(StrToFloat(text), value) << text;
    // "INF" is refused here even though FloatToStr writes it. "1,5" is refused because the default
    // separator is '.'.
    for (const char* bad : {"", "abc", "1,5", "1.2.3", "1e", "e5", "1 000", "INF", "--1"}) {
        try {
            (void)StrToFloat(bad);
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid floating point value");
        }
    }
    TFormatSettings fs = FormatSettings();
    fs.DecimalSeparator = ',';
    EXPECT_DOUBLE_EQ(StrToFloat("1,5", fs), 1.5);
    EXPECT_THROW(StrToFloat("1.5", fs), EConvertError);
    EXPECT_DOUBLE_EQ(StrToFloatDef("x", 2.5), 2.5);
}

TEST(Currency, TextConversions) {
    // Each pair is a scaled value and its text. 15000 / 10000 = 1.5, and -1 is the smallest unit,
    // -0.0001.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"}, {10000, "1"}, {15000, "1.5"}, {-1, "-0.0001"}, {123456789, "12345.6789"}, {-120000, "-12"},
    };
    for (const auto& [scaled, text] : cases) {
        EXPECT_EQ(CurrToStr(Currency::FromScaled(scaled)), text);
        EXPECT_EQ(StrToCurr(text).value, scaled) << text;
    }
    // 1.23456 scales to 12345.6, which rounds to 12346. 1e30 scaled by 10000 does not fit an
    // int64, so it throws.
    EXPECT_EQ(StrToCurr("1.23456").value, 12346);  // five places round to four
    EXPECT_EQ(StrToCurr("1e2").value, 1000000);
    EXPECT_THROW(StrToCurr("1e30"), EConvertError);
    EXPECT_THROW(StrToCurr("x"), EConvertError);
    EXPECT_EQ(Currency::FromDouble(2.5).value, 25000);
    EXPECT_THROW(Currency::FromDouble(std::nan("")), EConvertError);
    // The default currency string is the prefix, and a negative sign goes after it.
    EXPECT_EQ(CurrToStrF(Currency::FromScaled(12345678), 2, FormatSettings()), "￥1,234.57");
    EXPECT_EQ(CurrToStrF(Currency::FromScaled(-10000), 2, FormatSettings()), "￥-1.00");
    // 125 is 0.0125, a tie at two decimals that rounds to the even 0.01. -40 is -0.004, which
    // rounds to zero and is printed with no sign.
    EXPECT_EQ(CurrToStrF(Currency::FromScaled(125), 2, FormatSettings()), "￥0.01");  // 1.25 cents -> even
    EXPECT_EQ(CurrToStrF(Currency::FromScaled(-40), 2, FormatSettings()), "￥0.00");  // rounds to zero: no sign
}

TEST(Booleans, TextConversions) {
    // Without the second argument, true is written as the number -1. With true as the second
    // argument, the word is written instead.
    EXPECT_EQ(BoolToStr(true), "-1");
    EXPECT_EQ(BoolToStr(false, true), "False");
    EXPECT_TRUE(StrToBool("TRUE"));
    EXPECT_FALSE(StrToBool(" false "));
    // Any nonzero number reads as true. Words are matched case-insensitively, with spaces trimmed.
    EXPECT_TRUE(StrToBool("2"));
    EXPECT_FALSE(StrToBool("0"));
    try {
        (void)StrToBool("yes");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'yes' is not a valid boolean value");
    }
}

TEST(Rounding, HalfToEven) {
    // Only exact ties go to the even neighbour. 2.51 still rounds up to 3, and -0.49 rounds to 0.
    const std::pair<double, double> cases[] = {{0.5, 0},   {1.5, 2},  {2.5, 2},  {-2.5, -2},
                                               {-3.5, -4}, {2.51, 3}, {-0.49, 0}};
    for (const auto& [in, out] : cases) EXPECT_EQ(RoundHalfEven(in), out) << in;
}

}  // namespace
}  // namespace core
