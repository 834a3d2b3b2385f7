/*
 * Tests the database helper functions. It checks strings turned into zero-based byte arrays, the
 * byte size reported for a variant's data, and splitting semicolon lists with a 1-based position.
 */
#include "db/AdoHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every byte is copied, including NUL and 0xff; the array is unlocked afterwards, and an empty
// string gives an array with bounds 0 to -1.
TEST(AdoHelpers, StringToByteArrayCopiesEveryByte) {
    const std::string text("a\0b\xff", 4);
    core::Variant bytes = db::StringToByteArray(text);
    EXPECT_EQ(bytes.VType(), core::varArray | core::varByte);
    EXPECT_EQ(core::VarArrayLowBound(bytes, 1), 0);
    EXPECT_EQ(core::VarArrayHighBound(bytes, 1), 3);
    const void* data = core::VarArrayLock(bytes);
    EXPECT_EQ(std::memcmp(data, text.data(), text.size()), 0);
    core::VarArrayUnlock(bytes);
    EXPECT_EQ(bytes.ArrayRef().LockCount(), 0);

    core::Variant empty = db::StringToByteArray("");
    EXPECT_TRUE(empty.IsArray());
    EXPECT_EQ(core::VarArrayHighBound(empty, 1), -1);
}

// Wide strings count 2 bytes per character, though an empty one counts 1. Null counts -1 and other
// scalars 16. Arrays count high bound plus one: bounds 0..4 and 2..4 both give 5.
TEST(AdoHelpers, VariantDataSize) {
    struct Case {
        const char* what;
        core::Variant value;
        int expected;
    };
    const Case cases[] = {
        {"Null", core::Null(), -1},
        {"three-character wide string: bytes, not characters", core::Variant(u"abc"), 6},
        {"empty wide string", core::Variant(u""), 1},
        {"integer", core::Variant(42), 16},
        {"8-bit string counts as anything else", core::Variant("abc"), 16},
        {"Empty", core::Variant(), 16},
        {"byte array", db::StringToByteArray("12345"), 5},
        {"array with a low bound of 2", core::VarArrayCreate({2, 4}, core::varInteger), 5},
    };
    for (const auto& c : cases) EXPECT_EQ(db::VariantDataSize(c.value), c.expected) << c.what;
}

TEST(AdoHelpers, NextListItemWalksSemicolonLists) {
    struct Case {
        std::u16string list;
        std::vector<std::u16string> items;
    };
    const Case cases[] = {
        {u"ID;;NAME", {u"ID", u"", u"NAME"}},
        {u"ID", {u"ID"}},
        {u" A ; B", {u" A ", u" B"}},
        {u"A;", {u"A"}},
    };
    // pos starts at 1 and each call moves it past the item and its ';', so the walk ends at length
    // + 1. Spaces are kept, a doubled ';' gives an empty item, and a trailing ';' gives none.
    for (const auto& c : cases) {
        int pos = 1;
        std::vector<std::u16string> items;
        while (pos <= static_cast<int>(c.list.size())) items.push_back(db::NextListItem(c.list, pos));
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(pos, static_cast<int>(c.list.size()) + 1);
    }
}

}  // namespace
