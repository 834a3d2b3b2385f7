/*
 * Checks Format against a table of specifiers and their expected text. It checks that a precision
 * limit never cuts a multi-byte character, in UTF-8 or in GBK. It checks that bad specifiers,
 * mismatched argument types and missing arguments raise EConvertError, with the format quoted in
 * the message.
 */
#include "platform/core/Format.h"

#include <gtest/gtest.h>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"

namespace core {
namespace {

TEST(Format, Specifiers) {
    struct Case {
        std::string got;
        const char* want;
    };
    const std::string name = "dbTarvo";
    // An index such as %1: moves the argument position, so the plain %s after %0:s takes index 1
    // and gives b-a-b; %* reads the width from the argument list, so {4, 9} pads 9 to four
    // columns.
    const Case cases[] = {
        {Format("Parameter '%s' not found", {"id"}), "Parameter 'id' not found"},
        {Format("缺少 %s 属性", {"Connection"}), "缺少 Connection 属性"},
        {Format("%s: %s", {name, std::string_view("x")}), "dbTarvo: x"},
        {Format("%d items, %d%%", {3, -50}), "3 items, -50%"},
        {Format("%5d|%-5d|%.3d", {42, 42, 7}), "   42|42   |007"},
        {Format("%u %x %.4X", {7u, 255, 255u}), "7 FF 00FF"},
        {Format("%1:s-%0:s-%s", {"a", "b"}), "b-a-b"},
        {Format("%*d", {4, 9}), "   9"},
        {Format("%.2f %f", {3.14159, 2.0}), "3.14 2.00"},
        {Format("%n", {1234567.5}), "1,234,567.50"},
        {Format("%g %g", {0.5, 1e20}), "0.5 1E20"},
        {Format("%e", {1234.5}), "1.23450000000000E+003"},
        {Format("%m", {Currency::FromScaled(15000)}), "￥1.50"},
        {Format("%.3s|%8s", {"abcdef", "ab"}), "abc|      ab"},
        {Format("no specifiers", {}), "no specifiers"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, PrecisionNeverSplitsACharacter) {
    EXPECT_EQ(Format("%.4s", {"密码"}), "密");  // 6 bytes, cut at 4 keeps one 3-byte character
    // The code page is process-wide, so the test sets it back to UTF-8 before it ends.
    SetSystemCodePage(CP_GBK);
    // Four GBK bytes hold two 2-byte characters; a precision of 3 keeps only the first two bytes.
    EXPECT_EQ(Format("%.3s", {"\xC3\xDC\xC2\xEB"}), "\xC3\xDC");
    SetSystemCodePage(CP_UTF8);
}

TEST(Format, BadSpecifiersAndMismatchesRaise) {
    try {
        (void)Format("%d", {"text"});
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Format '%d' invalid or incompatible with argument");
    }
    try {
        (void)Format("%s %s", {"one"});
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "No argument for format '%s %s'");
    }
    // Type checks go both ways: an integer is rejected by %s and by %f, just as text is by %d.
    EXPECT_THROW((void)Format("%s", {1}), EConvertError);
    EXPECT_THROW((void)Format("%f", {1}), EConvertError);
    EXPECT_THROW((void)Format("%q", {1}), EConvertError);
    EXPECT_THROW((void)Format("%", {1}), EConvertError);
    EXPECT_THROW((void)Format("%5", {1}), EConvertError);
    EXPECT_THROW((void)Format("%n", {}), EConvertError);  // the printf hole: no argument, no read
}

}  // namespace
}  // namespace core
