// Wiping memory that held a secret (a password), so its bytes do not stay
// behind in freed memory. Plain stores before a free may be dropped by the
// compiler as dead; these may not.
#pragma once

#include <cstddef>
#include <string>

namespace core {

//! Overwrites `size` bytes at `data` with zeros.
void SecureZeroMemory(void* data, std::size_t size) noexcept;

//! Zeros the whole buffer of `text` (past its length too: it may hold an
//! earlier, longer value), then empties it.
template <class Char>
void WipeString(std::basic_string<Char>& text) noexcept {
    text.resize(text.capacity());
    SecureZeroMemory(text.data(), text.size() * sizeof(Char));
    text.clear();
}

}  // namespace core
