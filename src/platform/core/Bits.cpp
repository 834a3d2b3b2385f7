/*
 * Stores bit i in word i / 64 at position i % 64. size_ counts the live bits, and the bits past
 * size_ in the last word are kept clear.
 */
#include "platform/core/Bits.h"

#include <bit>

#include "platform/core/Exceptions.h"

namespace core {

namespace {

[[noreturn]] void BitsError() { throw EBitsError("Bits index out of range"); }

}  // namespace

void TBits::SetSize(int size) {
    if (size < 0) BitsError();
    if (size == size_) return;
    // Words are rounded up, so a size of 65 keeps 2 words; new words start at 0.
    words_.resize((static_cast<std::size_t>(size) + 63) / 64, 0);
    // Clear the bits past the new end so a later grow shows them clear.
    if (size % 64 != 0) words_.back() &= (std::uint64_t{1} << (size % 64)) - 1;
    size_ = size;
}

bool TBits::Bits(int index) const {
    if (index < 0 || index >= size_) BitsError();
    return (words_[static_cast<std::size_t>(index) / 64] >> (index % 64)) & 1;
}

void TBits::SetBits(int index, bool value) {
    if (index < 0) BitsError();
    // Setting past the end grows the set first, clearing any bits in between.
    if (index >= size_) SetSize(index + 1);
    const std::uint64_t mask = std::uint64_t{1} << (index % 64);
    std::uint64_t& word = words_[static_cast<std::size_t>(index) / 64];
    word = value ? (word | mask) : (word & ~mask);
}

int TBits::OpenBit() const noexcept {
    for (std::size_t w = 0; w < words_.size(); ++w) {
        if (words_[w] != ~std::uint64_t{0}) {
            // countr_one gives the position of the first clear bit in the word. The result is
            // capped at size_ because the unused high bits are clear: with size 3 and all set, the
            // word is 0b111, so 3 is returned, which equals size_.
            const int index = static_cast<int>(w * 64) + std::countr_one(words_[w]);
            return index < size_ ? index : size_;
        }
    }
    return size_;
}

}  // namespace core
