// The criteria and sort parsers on their own: the tree they build, the
// forms they reject, and LIKE matching.
#include "platform/ado/AdoConsts.h"
#include "platform/ado/engine/FilterParser.h"
#include "platform/ado/engine/SortParser.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

namespace {

using namespace ado;
using filter::Node;
using filter::Op;

// Builds the tree for "a = 1 OR X AND Y" as Or(a = 1, And(X, Y)), showing that AND binds tighter
// than OR.
TEST(FilterParser, BuildsTheTreeWithAndBeforeOr) {
    // Covers a bracketed name with a space, a doubled quote inside a string, and a #date time#
    // literal.
    const Node n = filter::ParseCriteria(u"a = 1 OR [b c] <> 'x''y' AND d >= #2020-02-29 13:05#");
    ASSERT_EQ(n.kind, Node::Kind::Or);
    ASSERT_EQ(n.children.size(), 2u);
    EXPECT_EQ(n.children[0].clause.field, u"a");
    EXPECT_EQ(n.children[0].clause.value.number, 1.0);
    const Node& both = n.children[1];
    ASSERT_EQ(both.kind, Node::Kind::And);
    EXPECT_EQ(both.children[0].clause.field, u"b c");
    EXPECT_EQ(both.children[0].clause.op, Op::NotEqual);
    EXPECT_EQ(both.children[0].clause.value.text, u"x'y");
    EXPECT_EQ(both.children[1].clause.op, Op::GreaterEqual);
    EXPECT_EQ(both.children[1].clause.value.kind, filter::Literal::Kind::Date);
    // The expected date is built from its parts. 2020-02-29 is a valid leap day, so the encoders
    // must succeed.
    core::TDateTime date = 0, time = 0;
    ASSERT_TRUE(core::TryEncodeDate(2020, 2, 29, date));
    ASSERT_TRUE(core::TryEncodeTime(13, 5, 0, 0, time));
    EXPECT_DOUBLE_EQ(both.children[1].clause.value.date, core::ComposeDateTime(date, time));

    // Surrounding spaces and one parenthesised clause give a bare Clause node, not a group. The
    // pattern uses both wildcard forms.
    const Node like = filter::ParseCriteria(u"  (Name like '*a%')  ");
    EXPECT_EQ(like.kind, Node::Kind::Clause);
    EXPECT_EQ(like.clause.op, Op::Like);
    const Node grouped = filter::ParseCriteria(u"(a = 1 AND b = 2) OR (a = 2 AND b = Null)");
    EXPECT_EQ(grouped.kind, Node::Kind::Or);
    // children[1] is the second group, and its second clause is b = Null.
    EXPECT_EQ(grouped.children[1].children[1].clause.value.kind, filter::Literal::Kind::Null);
    // Inside brackets, ]] stands for one ]. The signed exponent number -1.5e2 evaluates to -150.
    EXPECT_EQ(filter::ParseCriteria(u"[a]]b] = -1.5e2").clause.field, u"a]b");
    EXPECT_EQ(filter::ParseCriteria(u"[a]]b] = -1.5e2").clause.value.number, -150.0);
    // A month/day/year date with a 12-hour time and PM is also read as a Date literal.
    EXPECT_EQ(filter::ParseCriteria(u"d = #12/31/1999 11:00 PM#").clause.value.kind, filter::Literal::Kind::Date);
}

// Positions count from 1. For "b = 3 AND (a = 1 OR a = 2)", position 11 is the opening
// parenthesis: a grouped OR may not be joined by AND. "a = 1 AND" points at 10, one past the end.
TEST(FilterParser, RejectsWhatAdoRejectsPointingAtIt) {
    const struct {
        const char16_t* text;
        const char* position;
    } cases[] = {
        {u"", "position 1"},
        {u"   ", "position 1"},
        {u"(a = 1 OR a = 2) AND b = 3", "position 1"},
        {u"b = 3 AND (a = 1 OR a = 2)", "position 11"},
        {u"a = 'open", "position 5"},
        {u"a == 1", "position 4"},
        {u"a LIKE 1", "position 8"},
        {u"a LIKE 'x*y'", "position 8"},
        {u"a < NULL", "position 5"},
        {u"a = #2020-13-01#", "position 5"},
        {u"a = #2020-01-01", "position 5"},
        {u"a = 1 b = 2", "position 7"},
        {u"(a = 1", "position 1"},
        {u"()", "position 1"},
        {u"[a = 1", "position 1"},
        {u"a = 1 AND", "position 10"},
        {u"= 1", "position 1"},
        {u"a = 1.2.3", "position 5"},
    };
    for (const auto& c : cases) {
        try {
            filter::ParseCriteria(c.text);
            ADD_FAILURE() << "accepted: " << core::WideToUtf8(c.text);
        } catch (const core::EOleException& e) {
            EXPECT_EQ(e.ErrorCode(), adErrInvalidArgument);
            EXPECT_NE(e.Message().find(c.position), std::string::npos)
                << core::WideToUtf8(c.text) << ": " << e.Message();
        }
    }
}

// Parentheses nest by recursion: deep nesting is refused, not a stack overflow.
TEST(FilterParser, BoundsTheNestingOfParentheses) {
    // Wraps one clause in the given number of parentheses on each side.
    const auto nested = [](int levels) {
        return core::WideString(static_cast<std::size_t>(levels), u'(') + u"a = 1" +
            core::WideString(static_cast<std::size_t>(levels), u')');
    };
    // 100 levels parse. Both 101 levels and 100000 unmatched parentheses give the depth message
    // rather than any other error.
    EXPECT_EQ(filter::ParseCriteria(nested(100)).kind, filter::Node::Kind::Clause);
    for (const core::WideString& text : {nested(101), core::WideString(100000, u'(')}) {
        try {
            filter::ParseCriteria(text);
            ADD_FAILURE() << "accepted " << text.size() << " characters of parentheses";
        } catch (const core::EOleException& e) {
            EXPECT_EQ(e.ErrorCode(), adErrInvalidArgument);
            EXPECT_NE(e.Message().find("nested too deeply"), std::string::npos) << e.Message();
        }
    }
}

// * and % are wildcards only at either end of a pattern, and matching ignores case. "*" matches
// the empty string, while "a*" does not.
TEST(FilterParser, LikeMatchesWildcardsAtTheEndsWithoutCase) {
    const struct {
        const char16_t* pattern;
        const char16_t* value;
        bool matches;
    } cases[] = {
        {u"ab*", u"ABC", true},     {u"ab%", u"xab", false}, {u"*bc", u"aBc", true},   {u"%b%", u"abc", true},
        {u"*z*", u"abc", false},    {u"abc", u"ABC", true},  {u"abc", u"abcd", false}, {u"*", u"", true},
        {u"**", u"anything", true}, {u"a*", u"", false},
    };
    for (const auto& c : cases) {
        const std::u16string value(c.value);
        EXPECT_EQ(filter::LikeMatches(c.pattern, value.data(), value.size()), c.matches)
            << core::WideToUtf8(c.pattern) << " ~ " << core::WideToUtf8(c.value);
    }
}

TEST(SortParser, ReadsKeysDirectionsAndBrackets) {
    // Spaces around commas are optional, direction words may be in any case, and a closing bracket
    // may be followed directly by DESC.
    auto keys = sort::ParseSort(u"name, [first name] DESC,city asc , [a]]b]desc, total desc");
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[0].field, u"name");
    EXPECT_FALSE(keys[0].descending);
    EXPECT_EQ(keys[1].field, u"first name");
    EXPECT_TRUE(keys[1].descending);
    EXPECT_EQ(keys[2].field, u"city");
    EXPECT_FALSE(keys[2].descending);
    EXPECT_EQ(keys[3].field, u"a]b");
    EXPECT_TRUE(keys[3].descending);
    EXPECT_EQ(keys[4].field, u"total");
    EXPECT_TRUE(keys[4].descending);
    // SortText brackets every name, doubles any ] in it and always writes ASC or DESC.
    EXPECT_EQ(sort::SortText(keys), u"[name] ASC, [first name] DESC, [city] ASC, [a]]b] DESC, [total] DESC");
    EXPECT_TRUE(sort::ParseSort(u"").empty());
    EXPECT_TRUE(sort::ParseSort(u"   ").empty());
    // "date" is not a direction word, so the whole text stays one name.
    EXPECT_EQ(sort::ParseSort(u"order date").front().field, u"order date");  // spaces inside a bare name
}

// ",a" fails at 1 and "a,,b" at 3, the second comma. "a," fails at 3, one past the end. "[a] up"
// fails at 5, the unknown word.
TEST(SortParser, RejectsMalformedTextPointingAtIt) {
    const struct {
        const char16_t* text;
        const char* position;
    } cases[] = {
        {u",a", "position 1"},      {u"a,,b", "position 3"},   {u"a,", "position 3"},  {u"[a", "position 1"},
        {u"[] DESC", "position 1"}, {u"[a] up", "position 5"}, {u"a]b", "position 1"},
    };
    for (const auto& c : cases) {
        try {
            sort::ParseSort(c.text);
            ADD_FAILURE() << "accepted: " << core::WideToUtf8(c.text);
        } catch (const core::EOleException& e) {
            EXPECT_EQ(e.ErrorCode(), adErrInvalidArgument);
            EXPECT_NE(e.Message().find(c.position), std::string::npos)
                << core::WideToUtf8(c.text) << ": " << e.Message();
        }
    }
}

}  // namespace
