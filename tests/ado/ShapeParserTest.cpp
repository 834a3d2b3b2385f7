// Data-shaping command text: what is accepted, how it reads, and where
// malformed text is reported.
#include "platform/ado/AdoConsts.h"
#include "platform/ado/engine/ShapeParser.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

namespace {

using namespace ado;
using core::WideString;

TEST(ShapeParser, ReadsParentChildrenAliasesAndColumnPairs) {
    // The braces delimit the statement, but the quoted '}{' inside is statement text. Keywords
    // match in any case. Brackets quote column names, with ]] standing for one ], so "ref]]x"
    // reads as "ref]x". The third child is itself a SHAPE inside parentheses.
    const auto c = shape::ParseShape(
        u"  shape {select * from orders where note = '}{'} as o "
        u"APPEND ({select * from items} AS Items RELATE id TO order_id), "
        u"({select * from notes} RELATE [order id] to [ref]]x], kind TO kind) AS Remarks,"
        u"((SHAPE {select * from a} APPEND ({select * from b} RELATE k TO k)) RELATE id TO a_id)");
    EXPECT_EQ(c.statement, u"select * from orders where note = '}{'");
    EXPECT_EQ(c.alias, u"o");
    ASSERT_EQ(c.relations.size(), 3u);

    const auto& items = c.relations[0];
    EXPECT_EQ(items.child->statement, u"select * from items");
    EXPECT_EQ(items.childAlias, u"Items");
    EXPECT_EQ(items.chapterAlias, u"");
    EXPECT_EQ(items.columns, (std::vector<std::pair<WideString, WideString>>{{u"id", u"order_id"}}));
    // ChapterName uses the alias given inside or after the parentheses. With none it falls back to
    // Chapter plus the 1-based position, so index 2 gives Chapter3.
    EXPECT_EQ(shape::ChapterName(items, 0), u"Items");

    const auto& notes = c.relations[1];
    EXPECT_EQ(notes.columns,
              (std::vector<std::pair<WideString, WideString>>{{u"order id", u"ref]x"}, {u"kind", u"kind"}}));
    EXPECT_EQ(shape::ChapterName(notes, 1), u"Remarks");

    const auto& nested = c.relations[2];
    ASSERT_TRUE(nested.child->nested);
    EXPECT_EQ(nested.child->nested->statement, u"select * from a");
    ASSERT_EQ(nested.child->nested->relations.size(), 1u);
    EXPECT_EQ(shape::ChapterName(nested, 2), u"Chapter3");

    // The canonical text reads back as the same command.
    const auto again = shape::ParseShape(shape::ShapeText(c));
    EXPECT_EQ(shape::ShapeText(again), shape::ShapeText(c));
    EXPECT_EQ(again.relations[1].columns, notes.columns);
}

TEST(ShapeParser, RecognisesTheCommandByItsFirstWord) {
    EXPECT_TRUE(shape::IsShapeCommand(u"SHAPE {select 1}"));
    // Leading whitespace is skipped, and a brace right after SHAPE ends the word.
    EXPECT_TRUE(shape::IsShapeCommand(u"\n  shape{select 1}"));
    EXPECT_FALSE(shape::IsShapeCommand(u"select shape from t"));
    // SHAPE must be a whole word, so "shapes" is not a shape command.
    EXPECT_FALSE(shape::IsShapeCommand(u"shapes"));
    EXPECT_FALSE(shape::IsShapeCommand(u""));
    const auto c = shape::ParseShape(u"SHAPE {select 1}");
    EXPECT_EQ(c.statement, u"select 1");
    EXPECT_TRUE(c.relations.empty());
}

TEST(ShapeParser, MalformedTextNamesWhereItWentWrong) {
    struct Case {
        const char16_t* text;
        const char* what;
        int position;
    };
    // Positions are 1-based: "SHAPE select 1" fails at 7, the 's' after "SHAPE ", and "SHAPE
    // {select 'x}" fails at 15, the opening quote.
    const Case cases[] = {
        {u"select 1", "expected SHAPE", 1},
        {u"SHAPE select 1", "expected '{' or '('", 7},
        {u"SHAPE {select 1", "missing '}'", 7},
        {u"SHAPE {  }", "empty statement", 7},
        {u"SHAPE {select 'x}", "unterminated quoted text", 15},
        {u"SHAPE {a} APPEND {b} RELATE x TO y", "expected '(' before a child command", 18},
        {u"SHAPE {a} APPEND ({b} x TO y)", "expected RELATE", 25},
        {u"SHAPE {a} APPEND ({b} RELATE x y)", "expected TO", 32},
        {u"SHAPE {a} APPEND ({b} RELATE x TO )", "expected a child column", 35},
        {u"SHAPE {a} APPEND ({b} RELATE [x TO y)", "missing ']'", 30},
        {u"SHAPE {a} APPEND ({b} RELATE x TO y", "expected ')' after the relation", 36},
        {u"SHAPE {a} extra words", "unexpected text after the command", 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(core::WideToUtf8(c.text));
        try {
            shape::ParseShape(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const core::EOleException& e) {
            // Every malformed text raises DB_E_ERRORSINCOMMAND, with the message giving both the
            // reason and "position N:".
            EXPECT_EQ(e.ErrorCode(), DB_E_ERRORSINCOMMAND);
            const std::string message = e.Message();
            EXPECT_NE(message.find(c.what), std::string::npos) << message;
            EXPECT_NE(message.find("position " + std::to_string(c.position) + ":"), std::string::npos) << message;
        }
    }
}

TEST(ShapeParser, DeepNestingIsRefusedNotOverflowed) {
    WideString text;
    // 5000 nested "SHAPE (" openings must be refused with an EOleException instead of recursing
    // until the stack runs out.
    for (int i = 0; i < 5000; ++i) text += u"SHAPE (";
    EXPECT_THROW(shape::ParseShape(text), core::EOleException);
}

}  // namespace
