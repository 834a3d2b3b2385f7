// The row store's column arrays: values survive every move between a
// malloc'ed block and a mapping of its own, in both directions.
#include "platform/ado/engine/ColumnArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

template <class T>
void ExpectSequence(const ado::ColumnArray<T>& array, std::size_t n) {
    ASSERT_EQ(array.size(), n);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(array[i], static_cast<T>(i * 7 + 1)) << "at " << i;
}

TEST(ColumnArray, KeepsValuesWhileGrowingPastTheMappingThresholdAndBack) {
    ado::ColumnArray<std::uint64_t> array;
    // 400,000 eight-byte values: about three times the threshold, so the
    // array starts in the heap, moves to a mapping and grows there.
    const std::size_t n = 400'000;
    for (std::size_t i = 0; i < n; ++i) array.push_back(i * 7 + 1);
    ExpectSequence(array, n);
    ASSERT_GE(array.capacity() * sizeof(std::uint64_t), ado::ColumnMemory::kMapBytes);

    array.shrink_to_fit();
    EXPECT_EQ(array.capacity(), n);
    ExpectSequence(array, n);

    // Shrinking below the threshold moves it back to the heap.
    array.resize(1000);
    array.shrink_to_fit();
    ExpectSequence(array, 1000);

    array.resize(1005, 99);
    EXPECT_EQ(array[1004], 99u);
    array.release();
    EXPECT_EQ(array.size(), 0u);
    EXPECT_EQ(array.data(), nullptr);
}

TEST(ColumnArray, MappedArraysGrowingSideBySideKeepTheirValuesAndHugePageAlignment) {
    // Two arrays grown in turn: each one's mapping is soon followed by the
    // other's, so growing has to move it (or finds room after it).
    ado::ColumnArray<std::uint64_t> a, b;
    const std::size_t n = 1'500'000;  // 12 MB each
    for (std::size_t i = 0; i < n; ++i) {
        a.push_back(i * 7 + 1);
        b.push_back(i * 7 + 1);
    }
    ExpectSequence(a, n);
    ExpectSequence(b, n);
    for (const auto* array : {&a, &b})
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array->data()) % (std::uintptr_t{2} << 20), 0u);

    // Shrunk while still mapped, then grown again.
    a.resize(300'000);
    a.shrink_to_fit();
    ExpectSequence(a, 300'000);
    for (std::size_t i = 300'000; i < n; ++i) a.push_back(i * 7 + 1);
    ExpectSequence(a, n);
    ExpectSequence(b, n);
}

TEST(ColumnArray, AppendsBlocksAndMovesOwnership) {
    std::vector<char16_t> chunk(3000);
    std::iota(chunk.begin(), chunk.end(), u'\x100');
    ado::ColumnArray<char16_t> text;
    for (int i = 0; i < 400; ++i) text.append(chunk.data(), chunk.size());  // 2.4 MB
    ASSERT_EQ(text.size(), 400 * chunk.size());
    EXPECT_EQ(text[2999], chunk[2999]);
    EXPECT_EQ(text[399 * 3000 + 5], chunk[5]);

    ado::ColumnArray<char16_t> moved(std::move(text));
    EXPECT_EQ(text.size(), 0u);
    ASSERT_EQ(moved.size(), 400 * chunk.size());
    EXPECT_EQ(moved[1234], chunk[1234]);

    ado::ColumnArray<char16_t> small;
    small.push_back(u'x');
    small = std::move(moved);
    EXPECT_EQ(small[3000 * 17 + 2], chunk[2]);
}

}  // namespace
