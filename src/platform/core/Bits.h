// TBits: a growable set of bits, indexed from 0.
#pragma once

#include <cstdint>
#include <vector>

namespace core {

class TBits {
public:
    int Size() const noexcept { return size_; }
    //! Grows with clear bits or truncates; a negative size raises EBitsError.
    void SetSize(int size);

    //! Raises EBitsError "Bits index out of range" for a negative index or
    //! one at or beyond Size.
    bool Bits(int index) const;
    //! Setting beyond Size first grows the set to index + 1; a negative index
    //! raises EBitsError.
    void SetBits(int index, bool value);

    //! Index of the first clear bit, or Size when every bit is set.
    int OpenBit() const noexcept;

private:
    std::vector<std::uint64_t> words_;
    int size_ = 0;
};

}  // namespace core
