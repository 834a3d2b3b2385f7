/*
 * Wipes a range with explicit_bzero, doing nothing for a null pointer or zero size.
 */
#include "platform/core/SecureMemory.h"

#include <string.h>

namespace core {

void SecureZeroMemory(void* data, std::size_t size) noexcept {
    if (data != nullptr && size > 0) ::explicit_bzero(data, size);
}

}  // namespace core
