/*
 * Tests TBits as a growable bit set. Setting past the end grows it, and OpenBit gives the lowest
 * clear index, or the size when every bit is set. Out-of-range indices and negative sizes throw
 * EBitsError.
 */
#include "platform/core/Bits.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"

namespace core {
namespace {

TEST(TBits, GrowsOnSetAndFindsTheFirstClearBit) {
    TBits bits;
    EXPECT_EQ(bits.Size(), 0);
    EXPECT_EQ(bits.OpenBit(), 0);
    bits.SetBits(0, true);
    bits.SetBits(1, true);
    EXPECT_EQ(bits.Size(), 2);
    EXPECT_EQ(bits.OpenBit(), 2);  // every bit set: the size
    // Index 130 lies in the third 64-bit word, and the bits skipped on the way stay clear.
    bits.SetBits(130, true);  // across word boundaries
    EXPECT_EQ(bits.Size(), 131);
    EXPECT_FALSE(bits.Bits(64));
    EXPECT_TRUE(bits.Bits(130));
    EXPECT_EQ(bits.OpenBit(), 2);
    for (int i = 0; i < 130; ++i) bits.SetBits(i, true);
    // Bits 0 to 130 are now all set and the size is 131, so the open bit is the size.
    EXPECT_EQ(bits.OpenBit(), 131);
    bits.SetBits(77, false);
    EXPECT_EQ(bits.OpenBit(), 77);
}

TEST(TBits, ShrinkingForgetsBitsAndIndicesAreChecked) {
    TBits bits;
    bits.SetSize(10);
    bits.SetBits(9, true);
    bits.SetSize(5);
    // Growing the set again after the shrink must not bring back bit 9.
    bits.SetSize(10);
    EXPECT_FALSE(bits.Bits(9));  // truncated bits come back clear
    for (int bad : {-1, 10}) {
        try {
            (void)bits.Bits(bad);
            ADD_FAILURE() << bad;
        } catch (const EBitsError& e) {
            EXPECT_EQ(e.Message(), "Bits index out of range");
        }
    }
    // Setting a bit checks a negative index just as reading does.
    EXPECT_THROW(bits.SetBits(-1, true), EBitsError);
    EXPECT_THROW(bits.SetSize(-1), EBitsError);
}

}  // namespace
}  // namespace core
