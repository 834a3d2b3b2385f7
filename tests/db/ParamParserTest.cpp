// The colon-marker parser: which colons start parameters, what the names
// are, and what text the driver gets, in UTF-8 and in code page 936.
#include "db/ParamParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/CodePage.h"

namespace {

struct MarkerCase {
    const char* what;
    std::string sql;
    std::string native;
    std::vector<std::string> names;
};

void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.what; }

class ParamMarkers : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(ParamMarkers, ReplacesMarkersAndListsNames) {
    const MarkerCase& c = GetParam();
    std::vector<std::string> names;
    EXPECT_EQ(db::ReplaceParamMarkers(c.sql, &names), c.native);
    EXPECT_EQ(names, c.names);
    // Without a list the text is the same.
    EXPECT_EQ(db::ReplaceParamMarkers(c.sql, nullptr), c.native);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamMarkers,
    ::testing::Values(
        MarkerCase{"two markers",
                   "select * from t where a = :a and b = :b",
                   "select * from t where a = ? and b = ?",
                   {"a", "b"}},
        MarkerCase{"colon inside quotes", "where x = ':a'", "where x = ':a'", {}},
        MarkerCase{"doubled colon", "select a::int", "select a:int", {}},
        MarkerCase{"quoted name", "where n = :'Full Name'", "where n = ?", {"Full Name"}},
        MarkerCase{"no colon", "select 1 from t", "select 1 from t", {}}, MarkerCase{"empty text", "", "", {}},
        MarkerCase{"name ends at each delimiter",
                   "f(:a,:b;:c):d\r:e\n:f g",
                   "f(?,?;?)?\r?\n? g",
                   {"a", "b", "c", "d", "e", "f"}},
        MarkerCase{"colon before a delimiter", "a = : and", "a = ? and", {""}},
        MarkerCase{"colon at the end", "x = :", "x = ?", {""}},
        MarkerCase{"same name twice", ":x + :x", "? + ?", {"x", "x"}}, MarkerCase{"three colons", ":::a", ":?", {"a"}},
        MarkerCase{"name runs into a quote", ":a'b' c", "? c", {"a'b'"}},
        MarkerCase{"quoted part of a name holds blanks", ":a'b c' d", "? d", {"a'b c'"}},
        MarkerCase{"double-quoted name", "=:\"x y\")", "=?)", {"x y"}},
        MarkerCase{"back-quoted name", "=:`x`,1", "=?,1", {"x"}},
        MarkerCase{"a quote of another kind does not close a quoted name", ":\"a b' c", "?", {"a b' c"}},
        MarkerCase{"quoted name keeps a trailing quote of another kind", ":\"a b'\" c", "? c", {"a b'"}},
        MarkerCase{"unclosed quoted name runs to the end", ":'abc def", "?", {"abc def"}},
        MarkerCase{"quote opened in a name swallows the rest", ":a'b :c", "?", {"a'b :c"}},
        // Only the quote that opened a literal closes it: the password
        // statement's literal may hold any other quote before a colon.
        MarkerCase{"a back quote inside a single-quoted literal", "'a`b:c'", "'a`b:c'", {}},
        MarkerCase{"a double quote inside a single-quoted literal", "x = 'a\"b :c' + :d", "x = 'a\"b :c' + ?", {"d"}},
        MarkerCase{"a single quote inside a double-quoted name", "\"it's:x\" = :v", "\"it's:x\" = ?", {"v"}},
        MarkerCase{"doubled quotes inside a literal", "N'x''\"y:z' , :p", "N'x''\"y:z' , ?", {"p"}},
        MarkerCase{"quoted column beside a marker", "\"col:x\" = :v", "\"col:x\" = ?", {"v"}},
        MarkerCase{"doubled colon inside quotes stays", "'a::b' :: :c", "'a::b' : ?", {"c"}},
        MarkerCase{"UTF-8 text around markers",
                   "名称 = :名 and 值 = ':否' or v = :值",
                   "名称 = ? and 值 = ':否' or v = ?",
                   {"名", "值"}}));

//! Selects code page 936 for one test and restores the previous one.
class GbkCodePage : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = core::SystemCodePage();
        core::SetSystemCodePage(core::CP_GBK);
    }
    void TearDown() override { core::SetSystemCodePage(saved_); }

    static std::string Gbk(std::u16string_view text) { return core::WideToAnsi(text, core::CP_GBK); }

private:
    unsigned saved_ = core::CP_UTF8;
};

// 癭 is B0 60 in GBK: its second byte is a back quote.
constexpr char16_t kBackQuoteTrail[] = u"癭";

TEST_F(GbkCodePage, TrailByteEqualToAQuoteDoesNotToggleQuoting) {
    ASSERT_EQ(Gbk(kBackQuoteTrail), "\xB0\x60");
    const std::string sql = Gbk(u"where c = '癭' and d = :p and e = '名称'");
    std::vector<std::string> names;
    EXPECT_EQ(db::ReplaceParamMarkers(sql, &names), Gbk(u"where c = '癭' and d = ? and e = '名称'"));
    EXPECT_EQ(names, std::vector<std::string>{"p"});
}

TEST_F(GbkCodePage, ChineseNamesAndTextArePreservedByteForByte) {
    const std::string sql = Gbk(u"select 名称 from 表 where 编号 = :编号 and 备注 = :'备 注'");
    std::vector<std::string> names;
    EXPECT_EQ(db::ReplaceParamMarkers(sql, &names), Gbk(u"select 名称 from 表 where 编号 = ? and 备注 = ?"));
    EXPECT_EQ(names, (std::vector<std::string>{Gbk(u"编号"), Gbk(u"备 注")}));
}

TEST_F(GbkCodePage, QuotedNameKeepsAFinalCharacterWhoseTrailByteIsAQuote) {
    // The name runs to the end unclosed; its last byte is a trail byte that
    // looks like a back quote and must not be taken for the closing quote.
    const std::string sql = Gbk(u":'甲癭");
    std::vector<std::string> names;
    EXPECT_EQ(db::ReplaceParamMarkers(sql, &names), "?");
    EXPECT_EQ(names, std::vector<std::string>{Gbk(u"甲癭")});
}

TEST_F(GbkCodePage, LeadByteAtTheEndIsCopiedAlone) {
    // A truncated character: the lead byte has no trail byte to pair with.
    const std::string sql = std::string("x = :a ") + "\xB0";
    std::vector<std::string> names;
    EXPECT_EQ(db::ReplaceParamMarkers(sql, &names), std::string("x = ? ") + "\xB0");
    EXPECT_EQ(names, std::vector<std::string>{"a"});
}

}  // namespace
