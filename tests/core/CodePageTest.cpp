#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/core/FormatSettings.h"

namespace core {
namespace {

// Every test leaves the process in UTF-8, whatever it switched to.
class CodePageTest : public ::testing::Test {
protected:
    void TearDown() override { SetSystemCodePage(CP_UTF8); }
};

const std::string kTitleGbk = "\xB8\xFC\xB8\xC4sa\xC3\xDC\xC2\xEB";  // 更改sa密码 in 936

TEST_F(CodePageTest, DefaultIsUtf8AndOnly65001And936AreAccepted) {
    EXPECT_EQ(SystemCodePage(), CP_UTF8);
    EXPECT_THROW(SetSystemCodePage(1252), EConvertError);
    EXPECT_EQ(SystemCodePage(), CP_UTF8);
}

TEST_F(CodePageTest, Gbk936RoundTripsTheWindowTitle) {
    SetSystemCodePage(CP_GBK);
    EXPECT_EQ(WideToAnsi(u"更改sa密码"), kTitleGbk);
    EXPECT_EQ(AnsiToWide(kTitleGbk), u"更改sa密码");
    // Explicit code page does not depend on the setting.
    EXPECT_EQ(AnsiToWide("更改sa密码", CP_UTF8), u"更改sa密码");
    EXPECT_EQ(WideToAnsi(u"更改sa密码", CP_UTF8), "更改sa密码");
}

TEST_F(CodePageTest, Utf8IsConvertedByTheUtfRoutines) {
    EXPECT_EQ(WideToAnsi(u"更改sa密码"), "更改sa密码");
    EXPECT_EQ(AnsiToWide("更改sa密码"), u"更改sa密码");
}

TEST_F(CodePageTest, UnconvertibleCharactersBecomeQuestionMarksIn936) {
    SetSystemCodePage(CP_GBK);
    // U+1F600 (a surrogate pair) and U+0E01 (Thai) are not in 936; a lone
    // surrogate is not a character at all.
    EXPECT_EQ(WideToAnsi(u"a\U0001F600b\u0E01c"), "a?b?c");
    const char16_t lone[] = {u'x', static_cast<char16_t>(0xD800), u'y', 0};
    EXPECT_EQ(WideToAnsi(lone), "x?y");
}

TEST_F(CodePageTest, InvalidOrTruncatedBytesBecomeReplacementCharacters) {
    SetSystemCodePage(CP_GBK);
    EXPECT_EQ(AnsiToWide("ab\xB8"), u"ab\uFFFD");  // lead byte cut off
    EXPECT_EQ(AnsiToWide("\xFF"
                         "a"),
              u"\uFFFDa");  // never a lead byte
    SetSystemCodePage(CP_UTF8);
    EXPECT_EQ(AnsiToWide("\xE5\x41"), u"\uFFFDA");
}

struct LeadByteCase {
    unsigned codePage;
    std::uint8_t byte;
    bool lead;
};

TEST_F(CodePageTest, LeadBytesFollowTheCodePage) {
    const LeadByteCase cases[] = {
        {CP_GBK, 0x40, false},  {CP_GBK, 0x7F, false},  {CP_GBK, 0x80, false}, {CP_GBK, 0x81, true},
        {CP_GBK, 0xB8, true},   {CP_GBK, 0xFE, true},   {CP_GBK, 0xFF, false}, {CP_UTF8, 0x41, false},
        {CP_UTF8, 0x80, false}, {CP_UTF8, 0xBF, false},  // continuation bytes
        {CP_UTF8, 0xC1, false},  // overlong, never valid
        {CP_UTF8, 0xC2, true},  {CP_UTF8, 0xE5, true},  {CP_UTF8, 0xF4, true}, {CP_UTF8, 0xF5, false},
    };
    for (const auto& c : cases) {
        SetSystemCodePage(c.codePage);
        EXPECT_EQ(IsLeadByte(c.byte), c.lead) << c.codePage << " byte " << int(c.byte);
        EXPECT_EQ(IsLeadByte(c.byte, c.codePage), c.lead);
    }
}

TEST_F(CodePageTest, ByteTypeWalksCharactersSoTrailBytesAreRecognised) {
    SetSystemCodePage(CP_GBK);
    // 0x81 0x61 is one double-byte character whose trail byte is an ASCII 'a';
    // the 'a' after it is a character of its own.
    const std::string text =
        "x\x81"
        "a"
        "a\xB8\xFC";
    const TMbcsByteType expected[] = {mbSingleByte, mbLeadByte, mbTrailByte, mbSingleByte, mbLeadByte, mbTrailByte};
    for (std::size_t i = 0; i < text.size(); ++i) EXPECT_EQ(ByteType(text, i), expected[i]) << i;
    EXPECT_EQ(CharLength(text, 1), 2u);
    EXPECT_EQ(CharLength(text, 3), 1u);
    EXPECT_EQ(NextCharIndex(text, 1), 3u);
    EXPECT_EQ(CharLength("\xB8", 0), 1u);  // no trail byte left
    EXPECT_EQ(CharLength(text, text.size()), 0u);
}

TEST_F(CodePageTest, Utf8CharLengthValidatesTheSequence) {
    const std::string text =
        "a密\xE5"
        "b";
    EXPECT_EQ(CharLength(text, 0), 1u);
    EXPECT_EQ(CharLength(text, 1), 3u);
    EXPECT_EQ(ByteType(text, 2), mbTrailByte);
    EXPECT_EQ(CharLength(text, 4), 1u);  // 0xE5 followed by 'b': broken sequence
    EXPECT_EQ(CharLength("\xF0\x9F\x98\x80", 0), 4u);
}

TEST_F(CodePageTest, AnsiCaseMappingNeverTouchesTrailBytes) {
    SetSystemCodePage(CP_GBK);
    const std::string text =
        "ab\x81"
        "a"
        "c";
    EXPECT_EQ(AnsiUpperCase(text),
              "AB\x81"
              "a"
              "C");
    EXPECT_EQ(AnsiLowerCase("AB\x81"
                            "A"
                            "C"),
              "ab\x81"
              "A"
              "c");
    EXPECT_TRUE(AnsiSameText("sa\xC3\xDC", "SA\xC3\xDC"));
    EXPECT_FALSE(
        AnsiSameText("\x81"
                     "a",
                     "\x81"
                     "A"));  // different characters
    EXPECT_LT(AnsiCompareText("abc", "ABD"), 0);
    SetSystemCodePage(CP_UTF8);
    EXPECT_EQ(AnsiUpperCase("sa密码x"), "SA密码X");
}

TEST_F(CodePageTest, SwitchingReencodesFormatSettingsText) {
    SetSystemCodePage(CP_GBK);
    EXPECT_EQ(FormatSettings().CurrencyString, "\xA3\xA4");  // ￥ in 936
    EXPECT_EQ(AnsiToWide(FormatSettings().LongDayNames[0]), u"星期日");
    SetSystemCodePage(CP_UTF8);
    EXPECT_EQ(FormatSettings().CurrencyString, "￥");
}

}  // namespace
}  // namespace core
