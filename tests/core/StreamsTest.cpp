/*
 * Tests the stream classes. It covers TMemoryStream positioning, growth, truncation and copying,
 * TFileStream round trips, and the open and create errors with their messages. It also covers a
 * subclass that overrides Realloc to keep its bytes in a locked Variant byte array. ReadAll is the
 * shared helper: it rewinds and reads exactly Size bytes.
 */
#include "platform/core/Streams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/core/Exceptions.h"
#include "platform/core/Variant.h"

namespace core {
namespace {

// The rewind makes the result independent of the current position; ReadBuffer throws when it gets
// fewer bytes than asked.
std::string ReadAll(TStream& s) {
    std::string out(static_cast<std::size_t>(s.Size()), '\0');
    s.SetPosition(0);
    s.ReadBuffer(out.data(), static_cast<std::int64_t>(out.size()));
    return out;
}

TEST(TMemoryStream, WriteSeekReadAndGrowth) {
    TMemoryStream s;
    EXPECT_EQ(s.Size(), 0);
    s.WriteBuffer("hello", 5);
    EXPECT_EQ(s.Position(), 5);
    // On size 5, Seek(-2, soFromEnd) gives 3, so the next write overwrites "lo" and extends the
    // stream to 3 + 8 = 11 bytes.
    EXPECT_EQ(s.Seek(-2, soFromEnd), 3);
    s.WriteBuffer("LO world", 8);
    EXPECT_EQ(ReadAll(s), "helLO world");
    EXPECT_GE(s.Capacity(), s.Size());
    EXPECT_EQ(std::memcmp(s.Memory(), "helLO", 5), 0);

    char buf[4];
    s.Seek(1, soFromBeginning);
    EXPECT_EQ(s.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "elLO");
    s.Seek(2, soFromCurrent);
    EXPECT_EQ(s.Position(), 7);
    // Read reports a short count, here 0, while ReadBuffer needs the full count and throws.
    s.Seek(100, soBeginning);  // beyond the end: reads nothing
    EXPECT_EQ(s.Read(buf, 4), 0);
    EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
    // Size is 11, so writing one byte at 13 leaves offsets 11 and 12 as the gap and gives size 14.
    s.Seek(13, soBeginning);  // writing past the end fills the gap
    s.WriteBuffer("!", 1);
    EXPECT_EQ(s.Size(), 14);

    s.SetSize(3);
    EXPECT_EQ(s.Position(), 3);  // clamped to the new end
    EXPECT_EQ(ReadAll(s), "hel");
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    // Clear releases the buffer, not just the size.
    EXPECT_EQ(s.Capacity(), 0);
    EXPECT_EQ(s.Memory(), nullptr);
}

TEST(TMemoryStream, CopyFromAndStreams) {
    TMemoryStream a;
    a.WriteBuffer("0123456789", 10);
    TMemoryStream b;
    EXPECT_EQ(b.CopyFrom(a, 0), 10);  // 0: the whole source
    EXPECT_EQ(ReadAll(b), "0123456789");
    a.SetPosition(2);
    TMemoryStream c;
    // A counted CopyFrom starts at the source's current position (2), so 3 bytes give "234".
    EXPECT_EQ(c.CopyFrom(a, 3), 3);
    EXPECT_EQ(ReadAll(c), "234");
    a.SetPosition(8);
    // Only 2 bytes remain after position 8, so asking for 5 throws instead of copying part of
    // them.
    EXPECT_THROW(c.CopyFrom(a, 5), EReadError);
    TMemoryStream d;
    d.LoadFromStream(b);
    EXPECT_EQ(ReadAll(d), "0123456789");
}

TEST(TFileStream, RoundTripThroughFiles) {
    // The process id keeps runs in separate directories; the non-ASCII file name exercises path
    // conversion.
    const auto dir = std::filesystem::temp_directory_path() / ("tarvo-streams-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string name = (dir / "数据.bin").string();
    {
        TMemoryStream m;
        // The 11 bytes include a NUL and 0xFF, so any C-string or text handling would break the
        // round trip.
        m.WriteBuffer("\x00\x01 binary \xFF", 11);
        m.SaveToFile(name);
    }
    TMemoryStream loaded;
    loaded.LoadFromFile(name);
    EXPECT_EQ(ReadAll(loaded), std::string("\x00\x01 binary \xFF", 11));
    {
        TFileStream f(name, fmOpenReadWrite);
        EXPECT_EQ(f.Size(), 11);
        f.Seek(0, soEnd);
        f.WriteBuffer("++", 2);
        // After the append the size is 13; truncating to 4 leaves the only bytes the next block
        // reads.
        f.SetSize(4);
        EXPECT_EQ(f.Size(), 4);
    }
    {
        TFileStream f(name, fmOpenRead | fmShareDenyNone);
        char buf[8];
        EXPECT_EQ(f.Read(buf, 8), 4);
        EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
    }
    const std::string missing = (dir / "missing.bin").string();
    try {
        TFileStream f(missing, fmOpenRead);
        ADD_FAILURE();
    } catch (const EFOpenError& e) {
        // rfind with start 0 checks only that the message begins with this prefix; the rest is not
        // fixed.
        EXPECT_EQ(e.Message().rfind("Cannot open file \"" + missing + "\". ", 0), 0u) << e.Message();
    }
    // A missing parent directory makes fmCreate fail with the create error, not the open error.
    EXPECT_THROW(TFileStream((dir / "no" / "dir.bin").string(), fmCreate), EFCreateError);
    EXPECT_THROW(loaded.LoadFromFile(missing), EFOpenError);
    std::filesystem::remove_all(dir);
}

// A stream whose bytes live in a Variant byte array, the way the dataset's
// blob stream keeps them: Realloc hands out the locked array's storage.
class VariantBackedStream : public TMemoryStream {
public:
    // Clearing here runs the final Realloc(0) while this override and data still exist.
    ~VariantBackedStream() override { Clear(); }
    Variant data;
    int reallocs = 0;

protected:
    // The requested capacity is used as given, so capacity tracks size exactly: 5 bytes give high
    // bound 4.
    void* Realloc(std::int64_t& newCapacity) override {
        ++reallocs;
        // Unchanged capacity keeps the current pointer and its lock.
        if (newCapacity == Capacity()) return Memory();
        // The previous lock is released before redim or replacement, so at most one lock is
        // outstanding.
        if (VarIsArray(data)) VarArrayUnlock(data);
        if (newCapacity == 0) {
            data = Null();
            return nullptr;
        }
        // Bounds are inclusive, so capacity n maps to 0..n-1; redim keeps the bytes already
        // written.
        if (VarIsArray(data))
            VarArrayRedim(data, static_cast<std::int32_t>(newCapacity) - 1);
        else
            data = VarArrayCreate({0, static_cast<std::int32_t>(newCapacity) - 1}, varByte);
        return VarArrayLock(data);
    }
};

TEST(TMemoryStream, ReallocCanPlaceTheBytesInAVariant) {
    VariantBackedStream s;
    s.WriteBuffer("abc", 3);
    s.WriteBuffer("de", 2);  // grows the locked array, keeping earlier bytes
    EXPECT_EQ(VarArrayHighBound(s.data, 1), 4);  // capacity follows the size exactly
    EXPECT_EQ(s.data.ArrayRef().LockCount(), 1);
    EXPECT_EQ(std::string(static_cast<const char*>(s.data.ArrayRef().Data()), 5), "abcde");
    EXPECT_EQ(ReadAll(s), "abcde");
    s.Clear();
    EXPECT_TRUE(VarIsNull(s.data));
}

}  // namespace
}  // namespace core
