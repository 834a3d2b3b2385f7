/*
 * Checks the core Variant type: which type code each constructor or helper picks, and how values
 * turn into integers, doubles, booleans, text, currency, decimals and dates, with their
 * half-to-even rounding and the exception types and messages raised on failure. Further tests
 * cover copy and move semantics, comparison across kinds, VarAsType and VarToOleVariant, and safe
 * arrays with several dimensions, locking and redim. Two tests change process-wide state, the
 * FormatSettings decimal separator and the system code page, and set it back at their end. The
 * last test reuses released text storage on this thread and on another.
 */
#include "platform/core/Variant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FormatSettings.h"

namespace core {
namespace {

// Each case pairs a value with the type code VarType must report; the width and sign of an integer
// literal decide the code, e.g. 1 gives varInteger, 1u varLongWord, 1LL varInt64.
TEST(VariantKinds, ConstructorsPickTheOleTypeCode) {
    struct Case {
        Variant value;
        TVarType vt;
    };
    const Case cases[] = {
        {Variant(), varEmpty},
        {Null(), varNull},
        {Variant(std::int8_t{-1}), varShortInt},
        {Variant(std::uint8_t{1}), varByte},
        {Variant(std::int16_t{1}), varSmallint},
        {Variant(std::uint16_t{1}), varWord},
        {Variant(1), varInteger},
        {Variant(1u), varLongWord},
        {Variant(1LL), varInt64},
        {Variant(1ULL), varUInt64},
        {Variant(1.5f), varSingle},
        {Variant(1.5), varDouble},
        {Variant(Currency::FromScaled(15000)), varCurrency},
        {VarFromDateTime(1.5), varDate},
        {Variant(Decimal::FromInt64(3)), varDecimal},
        {Variant("abc"), varString},
        {Variant(u"abc"), varOleStr},
        {Variant(true), varBoolean},
        {EmptyParam(), varError},
        {Variant(std::shared_ptr<IInterface>()), varUnknown},
        {VarArrayCreate({0, 1}, varByte), static_cast<TVarType>(varArray | varByte)},
    };
    // VarTypeAsText of the expected code labels the case that failed.
    for (const auto& c : cases) EXPECT_EQ(VarType(c.value), c.vt) << VarTypeAsText(c.vt);
    // EmptyParam is an error variant; its code is compared as the unsigned constant reinterpreted
    // as a signed 32-bit value, so it reads negative.
    EXPECT_EQ(EmptyParam().AsError(), static_cast<std::int32_t>(0x80020004u));
}

TEST(VariantKinds, TypeNamesAreThePlatformOnes) {
    EXPECT_EQ(VarTypeAsText(varEmpty), "Empty");
    EXPECT_EQ(VarTypeAsText(varOleStr), "OleStr");
    EXPECT_EQ(VarTypeAsText(varString), "String");
    EXPECT_EQ(VarTypeAsText(varUInt64), "UInt64");
    EXPECT_EQ(VarTypeAsText(varArray | varByte), "Array Byte");
    // A code with no name prints as a dollar sign followed by four hex digits.
    EXPECT_EQ(VarTypeAsText(0x0123), "$0123");
}

TEST(VariantKinds, Predicates) {
    // Null and Empty differ: only Empty counts as empty or clear, and a null interface is clear
    // too; booleans, dates and numeric text are not numeric.
    EXPECT_TRUE(VarIsNull(Null()));
    EXPECT_FALSE(VarIsNull(Variant()));
    EXPECT_TRUE(VarIsEmpty(Variant()));
    EXPECT_TRUE(VarIsClear(Variant()));
    EXPECT_TRUE(VarIsClear(Variant(std::shared_ptr<IInterface>())));
    EXPECT_FALSE(VarIsClear(Null()));
    EXPECT_TRUE(VarIsStr(Variant("a")));
    EXPECT_TRUE(VarIsStr(Variant(u"a")));
    EXPECT_FALSE(VarIsStr(Variant(1)));
    EXPECT_TRUE(VarIsNumeric(Variant(Currency{})));
    EXPECT_TRUE(VarIsNumeric(Variant(Decimal{})));
    EXPECT_TRUE(VarIsNumeric(Variant(std::uint8_t{0})));
    EXPECT_FALSE(VarIsNumeric(Variant(true)));
    EXPECT_FALSE(VarIsNumeric(VarFromDateTime(0)));
    EXPECT_FALSE(VarIsNumeric(Variant("1")));
    EXPECT_TRUE(VarIsArray(VarArrayOf({1, 2})));
}

// Double to integer rounds half to even, as the platform does.
TEST(VariantToInteger, RoundsHalfToEven) {
    // Exact halves go to the even neighbour (2.5 to 2, 3.5 to 4, -2.5 to -2); anything off the
    // half rounds to the nearest, so 2.5001 gives 3 and -2.6 gives -3.
    const std::pair<double, int> cases[] = {{0.5, 0},   {1.5, 2},   {2.5, 2},    {3.5, 4},    {-0.5, 0},
                                            {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {-2.6, -3}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Variant(in).AsInteger(), out) << in;
        // A date holds the same double, so it rounds the same way.
        EXPECT_EQ(VarFromDateTime(in).AsInteger(), out) << in;
    }
    // Currency rounds the same way on its exact scaled value.
    EXPECT_EQ(Variant(Currency::FromScaled(25000)).AsInteger(), 2);
    // FromScaled takes the value times 10000: 35000 is 3.5 and gives 4, -25000 is -2.5 and gives
    // -2.
    EXPECT_EQ(Variant(Currency::FromScaled(35000)).AsInteger(), 4);
    EXPECT_EQ(Variant(Currency::FromScaled(-25000)).AsInteger(), -2);
    // Decimals round half to even as well: 2.5 gives 2, -3.5 gives -4.
    EXPECT_EQ(Variant(Decimal::Parse("2.5")).AsInteger(), 2);
    EXPECT_EQ(Variant(Decimal::Parse("-3.5")).AsInteger(), -4);
}

TEST(VariantToInteger, OtherKindsAndStrings) {
    EXPECT_EQ(Variant().AsInteger(), 0);
    // True converts to -1, not 1.
    EXPECT_EQ(Variant(true).AsInteger(), -1);
    EXPECT_EQ(Variant(false).AsInteger(), 0);
    EXPECT_EQ(Variant("42").AsInteger(), 42);
    EXPECT_EQ(Variant(u" -7").AsInteger(), -7);
    // Text that parses only as a float is rounded afterwards, so "2.5" becomes 2.
    EXPECT_EQ(Variant("2.5").AsInteger(), 2);  // text that is a float rounds
    // A leading dollar sign reads the rest as hex: FF is 255.
    EXPECT_EQ(Variant("$FF").AsInteger(), 255);
    EXPECT_EQ(Variant(Decimal::FromInt64(123456789012LL)).AsInt64(), 123456789012LL);
}

struct CastFailure {
    Variant value;
    std::string message;
};

TEST(VariantToInteger, FailuresCarryThePlatformMessage) {
    // Each value must throw EVariantTypeCastError whose text names the source kind in parentheses;
    // an empty wide string fails rather than giving 0.
    const CastFailure cases[] = {
        {Null(), "Could not convert variant of type (Null) into type (Integer)"},
        {Variant("abc"), "Could not convert variant of type (String) into type (Integer)"},
        {Variant(u""), "Could not convert variant of type (OleStr) into type (Integer)"},
        {VarArrayOf({1}), "Could not convert variant of type (Array Variant) into type (Integer)"},
        {EmptyParam(), "Could not convert variant of type (Error) into type (Integer)"},
    };
    for (const auto& c : cases) {
        try {
            (void)c.value.AsInteger();
            // Reached only if AsInteger returned, which is itself a failure.
            ADD_FAILURE() << c.message;
        } catch (const EVariantTypeCastError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // 3e9 and 2^32 lie above the 32-bit maximum, and -1 is below the UInt64 minimum.
    EXPECT_THROW((void)Variant(3e9).AsInteger(), EVariantOverflowError);
    EXPECT_THROW((void)Variant(4294967296LL).AsInteger(), EVariantOverflowError);
    EXPECT_THROW((void)Variant(-1).AsUInt64(), EVariantOverflowError);
    // Here only the message is checked; a missing throw passes unnoticed.
    try {
        (void)Variant(1e10).AsInteger();
    } catch (const EVariantOverflowError& e) {
        EXPECT_EQ(e.Message(), "Overflow while converting variant of type (Double) into type (Integer)");
    }
}

TEST(VariantToDouble, KindsAndStrings) {
    EXPECT_DOUBLE_EQ(Variant().AsDouble(), 0);
    // Currency 12345 divided by 10000 gives 1.2345.
    EXPECT_DOUBLE_EQ(Variant(Currency::FromScaled(12345)).AsDouble(), 1.2345);
    EXPECT_DOUBLE_EQ(Variant(Decimal::Parse("-0.125")).AsDouble(), -0.125);
    EXPECT_DOUBLE_EQ(Variant(true).AsDouble(), -1);
    EXPECT_DOUBLE_EQ(Variant("1.5e3").AsDouble(), 1500);
    // With the default '.' separator a comma makes the text unparsable.
    EXPECT_THROW((void)Variant("1,5").AsDouble(), EVariantTypeCastError);
    EXPECT_THROW((void)Null().AsDouble(), EVariantTypeCastError);
    // The decimal separator comes from FormatSettings.
    TFormatSettings& fs = FormatSettings();
    fs.DecimalSeparator = ',';
    EXPECT_DOUBLE_EQ(Variant("1,5").AsDouble(), 1.5);
    EXPECT_EQ(VarToStr(Variant(2.25)), "2,25");
    fs.DecimalSeparator = '.';
}

TEST(VariantToBoolean, Rules) {
    EXPECT_FALSE(Variant().AsBoolean());
    // Any nonzero number is true; text is accepted only as a number or as true/false in any case,
    // so "yes" throws.
    EXPECT_TRUE(Variant(2).AsBoolean());
    EXPECT_FALSE(Variant(0.0).AsBoolean());
    EXPECT_TRUE(Variant("true").AsBoolean());
    EXPECT_FALSE(Variant(u"FALSE").AsBoolean());
    EXPECT_TRUE(Variant("-1").AsBoolean());
    EXPECT_THROW((void)Variant("yes").AsBoolean(), EVariantTypeCastError);
    EXPECT_THROW((void)Null().AsBoolean(), EVariantTypeCastError);
}

TEST(VariantToString, EveryKind) {
    struct Case {
        Variant value;
        std::string text;
    };
    // Doubles print in shortest form and large ones in E notation, decimals lose trailing zeros,
    // and dates with no time part print as the date only: day 0 is 1899-12-30 and 36526.5 is noon
    // on 2000-01-01.
    const Case cases[] = {
        {Variant(), ""},
        {Null(), ""},
        {Variant(-12), "-12"},
        {Variant(18446744073709551615ULL), "18446744073709551615"},
        {Variant(0.1), "0.1"},
        {Variant(0.1f), "0.1"},  // singles show 7 significant digits
        {Variant(1e20), "1E20"},
        {Variant(Currency::FromScaled(-15000)), "-1.5"},
        {Variant(Decimal::Parse("12.3400")), "12.34"},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {VarFromDateTime(0), "1899-12-30"},
        {VarFromDateTime(36526.5), "2000-01-01 12:00:00"},
        {Variant(u"更改sa密码"), "更改sa密码"},
        {Variant("abc"), "abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(VarToStr(c.value), c.text) << VarTypeAsText(c.value.VType());
    // The default replaces only Null; Empty still gives an empty string.
    EXPECT_EQ(VarToStrDef(Null(), "(null)"), "(null)");
    EXPECT_EQ(VarToStrDef(Variant(), "(null)"), "");
    EXPECT_EQ(VarToWideStr(Variant("密码")), u"密码");
    // An interface has no text form and throws.
    EXPECT_THROW(VarToStr(Variant(std::shared_ptr<IInterface>())), EVariantTypeCastError);
}

TEST(VariantToString, AnsiTextFollowsTheCodePage) {
    // The system code page is global; ansi text is held as bytes in that page and converted both
    // ways, and the page must go back to CP_UTF8 for the tests that follow.
    SetSystemCodePage(CP_GBK);
    EXPECT_EQ(VarToStr(Variant(u"密码")), "\xC3\xDC\xC2\xEB");
    EXPECT_EQ(Variant("\xC3\xDC\xC2\xEB").AsWideString(), u"密码");
    SetSystemCodePage(CP_UTF8);
}

TEST(VariantCurrency, ScalesByTenThousandAndRoundsHalfToEven) {
    // 1.5 times 10000 is 15000. The exact halves below are 0.5 to 0, 2.5 to 2, 3.5 to 4 and -12.5
    // to -12.
    EXPECT_EQ(Variant(1.5).AsCurrency().value, 15000);
    // Values whose scaled product is an exact half: to the even neighbour.
    EXPECT_EQ(Variant(0.00005).AsCurrency().value, 0);
    EXPECT_EQ(Variant(0.00025).AsCurrency().value, 2);
    EXPECT_EQ(Variant(0.00035).AsCurrency().value, 4);
    EXPECT_EQ(Variant(-0.00125).AsCurrency().value, -12);
    // -27182.8 is not a half and rounds to the nearest, -27183.
    EXPECT_EQ(Variant(-2.71828).AsCurrency().value, -27183);
    EXPECT_EQ(Variant(7).AsCurrency().value, 70000);
    // The text is scaled digit by digit, so 1234567 comes out without double error.
    EXPECT_EQ(Variant("123.4567").AsCurrency().value, 1234567);  // exact, not through a double
    // 12345.5 rounds up to the even 12346, and 12346.5 rounds down to the same 12346.
    EXPECT_EQ(Variant(Decimal::Parse("1.23455")).AsCurrency().value, 12346);
    EXPECT_EQ(Variant(Decimal::Parse("1.23465")).AsCurrency().value, 12346);
    EXPECT_THROW((void)Variant(1e300).AsCurrency(), EVariantOverflowError);
    // Scaled 5 is 5/10000, shown with four decimals as 0.0005.
    EXPECT_EQ(Variant(Currency::FromScaled(5)).AsDecimal().ToString(), "0.0005");
}

TEST(VariantDecimal, HoldsSixteenBytesLikeOle) {
    // The whole Variant is 16 bytes, so a Decimal (96-bit magnitude from hi32 and lo64, plus a
    // scale) is stored inline.
    static_assert(sizeof(Variant) == 16);
    Decimal big;
    big.hi32 = 0xFFFFFFFF;
    big.lo64 = ~0ULL;  // 2^96 - 1
    big.scale = 0;
    Variant v(big);
    EXPECT_EQ(VarToStr(v), "79228162514264337593543950335");
    // 2^96 - 1 is far beyond the Int64 range.
    EXPECT_THROW((void)v.AsInt64(), EVariantOverflowError);
    // Twenty-eight digits after the point give scale 28, the finest this type reaches here.
    Decimal small = Decimal::Parse("-0.0000000000000000000000000001");
    EXPECT_EQ(small.scale, 28);
    EXPECT_EQ(Variant(small).AsDecimal().ToString(), "-0.0000000000000000000000000001");
    // FromDouble keeps the shortest decimal text of the double, not its binary expansion.
    EXPECT_EQ(Decimal::FromDouble(0.1).ToString(), "0.1");
    EXPECT_EQ(Decimal::FromDouble(-1234.5678).ToString(), "-1234.5678");
    EXPECT_EQ(Decimal::FromDouble(1e20).ToString(), "100000000000000000000");
    EXPECT_EQ(Variant(9876543210LL).AsDecimal().ToString(), "9876543210");
}

TEST(VariantDates, ConvertAsNumbersAndText) {
    // Text dates parse to days since day 0, with a time of 12:00 adding 0.5.
    EXPECT_DOUBLE_EQ(Variant("2000-01-01 12:00:00").AsDateTime(), 36526.5);
    EXPECT_DOUBLE_EQ(Variant(36526).AsDateTime(), 36526);
    EXPECT_THROW((void)Variant("not a date").AsDateTime(), EVariantTypeCastError);
    EXPECT_THROW((void)Null().AsDateTime(), EVariantTypeCastError);
    // Converting to varDate parses the text; 1899-12-31 is day 1.
    EXPECT_EQ(VarType(VarAsType(Variant("1899-12-31"), varDate)), varDate);
    EXPECT_DOUBLE_EQ(VarAsType(Variant("1899-12-31"), varDate).AsDateTime(), 1);
}

TEST(VariantValueSemantics, CopiesStringsAndArraysButSharesInterfaces) {
    Variant a("text");
    Variant b = a;
    // Writing through AnsiRef changes only b, so the copy holds its own string.
    b.AnsiRef()[0] = 'T';
    EXPECT_EQ(VarToStr(a), "text");
    EXPECT_EQ(VarToStr(b), "Text");

    Variant arr = VarArrayCreate({0, 2}, varInteger);
    VarArrayPut(arr, 5, {1});
    // Arrays are copied whole: a put into the copy leaves the source's element at 5.
    Variant copy = arr;
    VarArrayPut(copy, 9, {1});
    EXPECT_EQ(VarArrayGet(arr, {1}).AsInteger(), 5);
    EXPECT_EQ(VarArrayGet(copy, {1}).AsInteger(), 9);

    struct Thing : IInterface {};
    auto thing = std::make_shared<Thing>();
    Variant i1{std::shared_ptr<IInterface>(thing)};
    Variant i2 = i1;
    EXPECT_EQ(i1.AsInterface().get(), thing.get());
    EXPECT_EQ(i2.AsInterface().get(), thing.get());
    // Interfaces are shared, not copied: the count is 3 for thing, i1 and i2, and it drops back to
    // 1 once both variants let go.
    EXPECT_EQ(thing.use_count(), 3);
    i1.Clear();
    i2 = Variant();
    EXPECT_EQ(thing.use_count(), 1);
    EXPECT_TRUE(i1 == Variant());

    Variant moved = std::move(b);
    // A moved-from Variant is left Empty.
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(VarToStr(moved), "Text");
}

TEST(VariantCompare, RulesAcrossKinds) {
    struct Case {
        Variant a, b;
        TVariantRelationship r;
    };
    // Null is below every non-null value, even 0 and "", while Empty equals both; numeric text
    // compares as a number, ansi and wide text compare as text, decimals compare exactly to 28
    // places, and arrays give only equal or not equal.
    const Case cases[] = {
        {Null(), Null(), vrEqual},
        {Null(), Variant(0), vrLessThan},
        {Variant(""), Null(), vrGreaterThan},
        {Variant(), Variant(0), vrEqual},
        {Variant(), Variant(""), vrEqual},
        {Variant(1), Variant(1.0), vrEqual},
        {Variant(1), Variant(2LL), vrLessThan},
        {Variant(18446744073709551615ULL), Variant(-1), vrGreaterThan},
        {Variant(Currency::FromScaled(10001)), Variant(1), vrGreaterThan},
        {Variant(Decimal::Parse("1.50")), Variant(1.5), vrEqual},
        {Variant(Decimal::Parse("0.1")), Variant(Decimal::Parse("0.10000000000000000000000001")), vrLessThan},
        {Variant("10"), Variant(10), vrEqual},
        {Variant(9), Variant(u"10"), vrLessThan},
        {Variant("abc"), Variant(u"abd"), vrLessThan},
        {Variant("b"), Variant("a"), vrGreaterThan},
        {Variant(true), Variant(-1), vrEqual},
        {Variant("True"), Variant(true), vrEqual},
        {VarFromDateTime(1), Variant("1899-12-31"), vrEqual},
        {VarArrayOf({1, "a"}), VarArrayOf({1, u"a"}), vrEqual},
        {VarArrayOf({1, 2}), VarArrayOf({1, 3}), vrNotEqual},
        {VarArrayOf({1}), Variant(1), vrNotEqual},
        {EmptyParam(), EmptyParam(), vrEqual},
    };
    // The case index labels a failure.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(VarCompareValue(cases[i].a, cases[i].b), cases[i].r) << "case " << i;
    // Text that is not a number cannot be ordered against one...
    EXPECT_THROW(VarCompareValue(Variant("abc"), Variant(1)), EVariantTypeCastError);
    // ...and equality just says no.
    EXPECT_FALSE(Variant("abc") == Variant(1));
    // Numbers of different kinds compare by value.
    EXPECT_TRUE(Variant(2.0) == Variant(2));
}

TEST(VariantAsType, ConvertsAndRangeChecks) {
    // Text converts to the requested integer kind.
    EXPECT_EQ(VarType(VarAsType(Variant("12"), varSmallint)), varSmallint);
    EXPECT_EQ(VarAsType(Variant(255), varByte).AsInteger(), 255);
    // Each target range is checked: 256 is above a byte, -1 below a word, 1e40 beyond a single.
    EXPECT_THROW(VarAsType(Variant(256), varByte), EVariantOverflowError);
    EXPECT_THROW(VarAsType(Variant(-1), varWord), EVariantOverflowError);
    EXPECT_THROW(VarAsType(Variant(1e40), varSingle), EVariantOverflowError);
    EXPECT_THROW(VarAsType(Null(), varInteger), EVariantTypeCastError);
    EXPECT_EQ(VarType(VarAsType(Variant(1), varOleStr)), varOleStr);
    EXPECT_EQ(VarAsType(Variant(1), varOleStr).WideRef(), u"1");
    // Converting to varEmpty throws the value away.
    EXPECT_TRUE(VarAsType(Variant(1), varEmpty).IsEmpty());
    // Whole arrays convert element by element.
    Variant bytes = VarAsType(VarArrayOf({1, "2", 3.0}), varArray | varByte);
    EXPECT_EQ(VarType(bytes), varArray | varByte);
    // Element 1 sits at byte offset 1 of the raw data.
    EXPECT_EQ(static_cast<const unsigned char*>(bytes.ArrayRef().Data())[1], 2);
}

TEST(VariantAsType, OleVariantTurnsAnsiIntoWideStrings) {
    // Ansi strings become wide strings, inside arrays too; integers and Null pass through
    // unchanged.
    const Variant v = VarToOleVariant(VarArrayOf({"密", 1, Null()}));
    EXPECT_EQ(VarType(VarArrayGet(v, {0})), varOleStr);
    EXPECT_EQ(VarArrayGet(v, {0}).WideRef(), u"密");
    EXPECT_EQ(VarType(VarArrayGet(v, {1})), varInteger);
    EXPECT_TRUE(VarIsNull(VarArrayGet(v, {2})));
    EXPECT_TRUE(VarIsNull(VarToOleVariant(Null())));
}

// A 3 x 2 array indexed from 1 and -1: bounds, element order (first index
// fastest) and out-of-range indices.
TEST(VariantArrays, MultipleDimensionsWithNonZeroBounds) {
    // Bounds come as low/high pairs per dimension: 1..3 and -1..0, so 3 times 2 gives 6 elements.
    Variant a = VarArrayCreate({1, 3, -1, 0}, varInteger);
    EXPECT_EQ(VarArrayDimCount(a), 2);
    EXPECT_EQ(VarArrayLowBound(a, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 1), 3);
    EXPECT_EQ(VarArrayLowBound(a, 2), -1);
    EXPECT_EQ(VarArrayHighBound(a, 2), 0);
    EXPECT_EQ(a.ArrayRef().ElementCount(), 6u);
    for (int i = 1; i <= 3; ++i)
        for (int j = -1; j <= 0; ++j) VarArrayPut(a, i * 10 + j, {i, j});
    const auto* raw = static_cast<const std::int32_t*>(a.ArrayRef().Data());
    // The first index varies fastest: (1,-1), (2,-1), (3,-1), (1,0), ... give 9, 19, 29, 10, 20,
    // 30.
    const std::int32_t expected[] = {9, 19, 29, 10, 20, 30};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(raw[k], expected[k]) << k;
    EXPECT_EQ(VarArrayGet(a, {2, -1}).AsInteger(), 19);
    // An index outside its bounds or a wrong index count is a bad index; asking for dimension 3 of
    // two is an invalid argument.
    EXPECT_THROW(VarArrayGet(a, {0, 0}), EVariantBadIndexError);
    EXPECT_THROW(VarArrayGet(a, {1, 1}), EVariantBadIndexError);
    EXPECT_THROW(VarArrayGet(a, {1}), EVariantBadIndexError);
    EXPECT_THROW(VarArrayLowBound(a, 3), EVariantInvalidArgError);
    // A plain value has no dimensions, and asking for a bound of it throws.
    EXPECT_EQ(VarArrayDimCount(Variant(1)), 0);
    EXPECT_THROW(VarArrayHighBound(Variant(1), 1), EVariantInvalidArgError);
}

TEST(VariantArrays, ElementTypesAndCreationFailures) {
    Variant flags = VarArrayCreate({0, 1}, varBoolean);
    VarArrayPut(flags, true, {0});
    // Boolean elements are 16-bit with true stored as -1.
    EXPECT_EQ(static_cast<const std::int16_t*>(flags.ArrayRef().Data())[0], -1);  // VARIANT_BOOL
    EXPECT_EQ(VarType(VarArrayGet(flags, {0})), varBoolean);
    Variant strings = VarArrayCreate({0, 1}, varOleStr);
    // Elements keep the array's kind, and a put converts to it: 12 becomes u"12".
    EXPECT_EQ(VarType(VarArrayGet(strings, {1})), varOleStr);
    VarArrayPut(strings, 12, {0});
    EXPECT_EQ(VarArrayGet(strings, {0}).WideRef(), u"12");
    // Text that cannot become a boolean throws on put.
    EXPECT_THROW(VarArrayPut(flags, Variant("maybe"), {1}), EVariantTypeCastError);
    // varString and varNull are not valid element kinds, and a high bound below low - 1 is
    // refused.
    EXPECT_THROW(VarArrayCreate({0, 1}, varString), EVariantArrayCreateError);
    EXPECT_THROW(VarArrayCreate({0, 1}, varNull), EVariantArrayCreateError);
    EXPECT_THROW(VarArrayCreate({1, -1}, varByte), EVariantArrayCreateError);
    Variant empty = VarArrayCreate({0, -1}, varByte);  // an empty array is fine
    EXPECT_EQ(VarArrayHighBound(empty, 1), -1);
    // VarArrayOf numbers elements from 0, so five items give high bound 4.
    const Variant list = VarArrayOf({Variant(), Variant(), Variant(), Variant(), "T"});
    EXPECT_EQ(VarArrayHighBound(list, 1), 4);
    EXPECT_TRUE(VarIsEmpty(VarArrayGet(list, {0})));
}

TEST(VariantArrays, LockGivesRawBytesAndBlocksResizeAndClear) {
    const std::string text = "更改sa密码";
    // High bound size - 1 gives one byte per UTF-8 byte of the text.
    Variant bytes = VarArrayCreate({0, static_cast<std::int32_t>(text.size()) - 1}, varByte);
    void* p = VarArrayLock(bytes);
    std::memcpy(p, text.data(), text.size());
    // While locked, redim, Clear and assignment all throw and leave the array as it was.
    EXPECT_EQ(bytes.ArrayRef().LockCount(), 1);
    EXPECT_THROW(VarArrayRedim(bytes, 100), EVariantArrayLockedError);
    EXPECT_THROW(bytes.Clear(), EVariantArrayLockedError);
    EXPECT_THROW(bytes = Variant(1), EVariantArrayLockedError);
    EXPECT_EQ(VarType(bytes), varArray | varByte);  // still intact
    // A copy does not inherit the lock.
    Variant copy = bytes;  // copies are unlocked
    EXPECT_EQ(copy.ArrayRef().LockCount(), 0);
    VarArrayUnlock(bytes);
    // Unlocking more times than locking throws.
    EXPECT_THROW(VarArrayUnlock(bytes), EVariantUnexpectedError);

    // Redim sets a new high bound; growing to size + 1 adds two elements, keeps the old bytes and
    // zeroes the new ones.
    VarArrayRedim(bytes, static_cast<std::int32_t>(text.size()) + 1);  // grow keeps the bytes
    const auto* raw = static_cast<const char*>(VarArrayLock(bytes));
    EXPECT_EQ(std::string(raw, text.size()), text);
    EXPECT_EQ(raw[text.size()], 0);
    VarArrayUnlock(bytes);
    // Shrinking to high bound 1 keeps only the first two bytes.
    VarArrayRedim(bytes, 1);
    EXPECT_EQ(VarArrayHighBound(bytes, 1), 1);
    EXPECT_EQ(VarArrayGet(bytes, {1}).AsInteger(), static_cast<unsigned char>(text[1]));
    bytes.Clear();
    EXPECT_TRUE(bytes.IsEmpty());
}

TEST(VariantArrays, RedimOfTheLastDimensionKeepsEarlierColumns) {
    // A 2 by 1 array of variants (0..1 by 5..5); growing the last dimension to 6 keeps both filled
    // elements and leaves the new ones Empty.
    Variant a = VarArrayCreate({0, 1, 5, 5}, varVariant);
    VarArrayPut(a, "x", {0, 5});
    VarArrayPut(a, "y", {1, 5});
    VarArrayRedim(a, 6);
    EXPECT_EQ(VarToStr(VarArrayGet(a, {0, 5})), "x");
    EXPECT_EQ(VarToStr(VarArrayGet(a, {1, 5})), "y");
    EXPECT_TRUE(VarIsEmpty(VarArrayGet(a, {1, 6})));
}

}  // namespace
}  // namespace core

namespace {

// Text Variants hand their strings on for reuse: a string that held a long
// value must carry exactly the next one, however it is made, on this thread
// and on another one.
void ExpectTextThroughReusedStrings() {
    // Each round makes forty wide strings of 200 to 239 units and drops them, so the variants made
    // next may get that storage; every check then proves only the new text is present.
    const std::u16string longer(200, u'x');
    for (int round = 0; round < 3; ++round) {
        std::vector<core::Variant> made;
        for (int i = 0; i < 40; ++i) made.emplace_back(longer + std::u16string(static_cast<std::size_t>(i), u'y'));
        made.clear();
        const std::u16string rvalue = u"moved text, longer than a short string";
        const core::Variant fromView(std::u16string_view(u"ab"));
        const core::Variant fromPointer(u"c");
        const core::Variant fromRvalue{std::u16string(rvalue)};
        const core::Variant empty(std::u16string_view(u""));
        // FromLatin1 maps each byte to the code unit of the same value and gives an OleStr.
        const core::Variant latin1 = core::Variant::FromLatin1("caf\xE9 \xFF");
        const core::Variant copied(fromView);
        core::Variant assigned(u"to be replaced");
        // A shorter value assigned over a longer one must replace it exactly.
        assigned = fromRvalue;
        EXPECT_EQ(fromView.WideRef(), u"ab");
        EXPECT_EQ(fromPointer.WideRef(), u"c");
        EXPECT_EQ(fromRvalue.WideRef(), rvalue);
        EXPECT_EQ(empty.WideRef(), u"");
        EXPECT_EQ(latin1.VType(), core::varOleStr);
        EXPECT_EQ(latin1.WideRef(), u"caf\u00E9 \u00FF");
        EXPECT_EQ(copied.WideRef(), u"ab");
        EXPECT_EQ(assigned.WideRef(), rvalue);
    }
}

TEST(VariantText, ReusedStringsCarryExactlyTheNewValue) {
    ExpectTextThroughReusedStrings();
    // Made on one thread, let go on another, reused there.
    std::vector<core::Variant> handedOver;
    // The strings are made on this thread and released on the other, which reuses them; join keeps
    // the captured vector alive until the lambda is done.
    for (int i = 0; i < 40; ++i) handedOver.emplace_back(std::u16string(100, u'z'));
    std::thread other([&] {
        handedOver.clear();
        ExpectTextThroughReusedStrings();
    });
    other.join();
}

}  // namespace
