// Wiping a secret: every byte the string's buffer holds is overwritten, also
// those past its length that an earlier, longer value left behind.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/SecureMemory.h"
#include "platform/core/Strings.h"

namespace {

//! The buffer of `text` from its start to its capacity, as bytes.
template <class Char>
std::string BufferBytes(const std::basic_string<Char>& text) {
    const auto* bytes = reinterpret_cast<const char*>(text.data());
    return std::string(bytes, text.capacity() * sizeof(Char));
}

TEST(SecureMemory, WipeStringZerosTheWholeBufferAndKeepsIt) {
    std::string narrow = "an earlier value, longer than the password that follows it";
    narrow = "s3cret-password";  // fits: the earlier value's tail stays in the buffer
    const char* before = narrow.data();
    core::WideString wide = core::Utf8ToWide("宽字符的密码 with a tail long enough for the heap");

    core::WipeString(narrow);
    core::WipeString(wide);

    EXPECT_TRUE(narrow.empty());
    EXPECT_EQ(narrow.data(), before) << "wiped where it was, not moved";
    EXPECT_EQ(BufferBytes(narrow), std::string(narrow.capacity(), '\0'));
    EXPECT_TRUE(wide.empty());
    EXPECT_EQ(BufferBytes(wide), std::string(wide.capacity() * sizeof(char16_t), '\0'));
}

TEST(SecureMemory, SecureZeroMemoryOverwritesOnlyTheRangeGiven) {
    char bytes[] = "keep|wipe this|keep";
    core::SecureZeroMemory(bytes + 5, 9);
    EXPECT_EQ(std::string(bytes, sizeof bytes - 1), std::string("keep|") + std::string(9, '\0') + "|keep");
    core::SecureZeroMemory(nullptr, 0);  // nothing to do, and no fault
}

}  // namespace
