// The assertion is switched on here whatever the build, so its failure report
// is checked in release builds too; the release form is checked through a
// second translation unit compiled the way release builds see the header.
#define TARVO_ASSERTIONS 1
#include "platform/core/Assert.h"

#include <gtest/gtest.h>

namespace core {

//! From AssertOffTest.cpp: runs TARVO_ASSERT with assertions off over
//! `condition` and returns how often the condition was evaluated.
int EvaluationsWithAssertionsOff(bool condition);

namespace {

int Checked(int row, int rows) {
    TARVO_ASSERT(row >= 0 && row < rows, "row id in range");
    return row;
}

TEST(Assert, HoldsSilentlyAndStopsWithFileConditionAndReasonWhenBroken) {
    EXPECT_EQ(Checked(3, 4), 3);
    struct Case {
        int row, rows;
    };
    for (const Case c : {Case{4, 4}, Case{-1, 4}}) {
        SCOPED_TRACE(c.row);
        EXPECT_DEATH(Checked(c.row, c.rows),
                     "AssertTest\\.cpp:[0-9]+: assertion failed: row >= 0 && row < rows \\(row id in range\\)");
    }
}

TEST(Assert, OffItNeverEvaluatesTheCondition) {
    for (const bool condition : {true, false}) EXPECT_EQ(EvaluationsWithAssertionsOff(condition), 0) << condition;
}

}  // namespace
}  // namespace core
