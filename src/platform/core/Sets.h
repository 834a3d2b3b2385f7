// A Pascal-style set over an enumeration whose members are small ordinals
// (0..63): `state.Contains(csLoading)`, `state += csDestroying`. Used for
// component state and every other "set of" property of the platform layer.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace core {

// Each member m is kept as bit 1 << m of one 64-bit word, so ordinals must lie in 0..63; for
// example the members with ordinals 0 and 3 give Bits() == 9.
template <typename Enum>
class Set {
public:
    constexpr Set() = default;
    constexpr Set(std::initializer_list<Enum> members) {
        for (Enum m : members) bits_ |= Bit(m);
    }

    constexpr bool Contains(Enum m) const { return (bits_ & Bit(m)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr std::uint64_t Bits() const { return bits_; }
    // Stores the word without checking it, so FromBits(s.Bits()) == s for any set s.
    static constexpr Set FromBits(std::uint64_t bits) {
        Set s;
        s.bits_ = bits;
        return s;
    }

    constexpr Set& Include(Enum m) {
        bits_ |= Bit(m);
        return *this;
    }
    constexpr Set& Exclude(Enum m) {
        bits_ &= ~Bit(m);
        return *this;
    }
    constexpr Set& operator+=(Enum m) { return Include(m); }
    constexpr Set& operator-=(Enum m) { return Exclude(m); }
    constexpr Set& operator+=(Set o) {
        bits_ |= o.bits_;
        return *this;
    }
    // Difference: clears every bit of o, and members of o that this set lacks change nothing.
    constexpr Set& operator-=(Set o) {
        bits_ &= ~o.bits_;
        return *this;
    }
    // Intersection: keeps only members present in both, so {0,3} * {3,5} gives {3}.
    constexpr Set& operator*=(Set o) {
        bits_ &= o.bits_;
        return *this;
    }

    // The free operators take their left operand by value, so they change a copy and leave the
    // caller's set as it was.
    friend constexpr Set operator+(Set a, Set b) { return a += b; }
    friend constexpr Set operator-(Set a, Set b) { return a -= b; }
    friend constexpr Set operator*(Set a, Set b) { return a *= b; }
    friend constexpr Set operator+(Set a, Enum m) { return a += m; }
    friend constexpr Set operator-(Set a, Enum m) { return a -= m; }
    friend constexpr bool operator==(Set a, Set b) { return a.bits_ == b.bits_; }

private:
    static constexpr std::uint64_t Bit(Enum m) { return std::uint64_t{1} << static_cast<unsigned>(m); }
    std::uint64_t bits_ = 0;
};

}  // namespace core
