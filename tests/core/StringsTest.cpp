#include "platform/core/Strings.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf, RoundTripsMixedText) {
    const std::string text = "更改sa密码 a\xF0\x9F\x98\x80z";  // includes a character outside the BMP
    const core::WideString wide = core::Utf8ToWide(text);
    EXPECT_EQ(wide.size(), 11u);  // 4 CJK + "sa" + space + a + surrogate pair + z
    EXPECT_EQ(core::WideToUtf8(wide), text);
}

TEST(Utf, AnAsciiRunIsKeptWhereverTheFirstOtherCharacterComes) {
    struct Case {
        std::u16string in;
        std::string out;
    };
    const Case cases[] = {
        {u"", ""},
        {u"plain ascii text, longer than a short string", "plain ascii text, longer than a short string"},
        {u"abc\u00E9", "abc\xC3\xA9"},  // the last character
        {u"\u00E9abc",
         "\xC3\xA9"
         "abc"},  // the first
        {u"0123456789abcdef\u5BC6\u7801!", "0123456789abcdef\xE5\xAF\x86\xE7\xA0\x81!"},
        {u"x\x7F\x80", "x\x7F\xC2\x80"},  // the ASCII boundary
        {u"a\xD800", "a\xEF\xBF\xBD"},  // a lone surrogate after ASCII
        // Inside a block of sixteen, and in a later block after a whole one.
        {u"0123456\u00E989abcdefXYZ", "0123456\xC3\xA9" "89abcdefXYZ"},
        {u"0123456789abcdef0123456789abcd\u00E9f", "0123456789abcdef0123456789abcd\xC3\xA9" "f"},
        {u"0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef"},
    };
    for (const auto& c : cases) EXPECT_EQ(core::WideToUtf8(c.in), c.out) << c.out;
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
    struct Case {
        std::string in;
        std::u16string out;
    };
    const Case cases[] = {
        {"\xC3", u"\uFFFD"},  // truncated sequence
        {"\xC0\xAF", u"\uFFFD"},  // overlong encoding
        {"\xED\xA0\x80", u"\uFFFD"},  // encoded surrogate
        {"a\xFF"
         "b",
         u"a\uFFFDb"},  // invalid lead byte
    };
    for (const auto& c : cases) EXPECT_EQ(core::Utf8ToWide(c.in), c.out) << c.in;
    EXPECT_EQ(core::WideToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace

namespace {

TEST(TextHelpers, TrimAndAsciiCase) {
    EXPECT_EQ(core::Trim(" \t\r\n a b \x01"), "a b");
    EXPECT_EQ(core::TrimLeft("  x "), "x ");
    EXPECT_EQ(core::TrimRight("  x \n"), "  x");
    EXPECT_EQ(core::Trim(u"  宋体\t"), u"宋体");
    EXPECT_EQ(core::UpperCase("Server Name 名"), "SERVER NAME 名");
    EXPECT_TRUE(core::SameText("Server Name", "SERVER NAME"));
    EXPECT_FALSE(core::SameText("Server Name ", "SERVER NAME"));
    EXPECT_LT(core::CompareText("abc", "ABD"), 0);
    EXPECT_GT(core::CompareText("abcd", "ABC"), 0);
}

}  // namespace
