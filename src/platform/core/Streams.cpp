/*
 * Implements the stream classes on POSIX file descriptors and malloc'd memory. TStream derives
 * size, all-or-nothing buffer transfers and copying from the virtual Read, Write and Seek.
 * TCustomMemoryStream reads and seeks over a pointer and size that subclasses set through
 * SetPointer. TMemoryStream grows that block through a virtual Realloc in 8 KB steps. TFileStream
 * retries interrupted system calls, converts file names from the system code page to UTF-8 before
 * opening, and converts system error text back.
 */
#include "platform/core/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"

namespace core {

// ---- TStream ---------------------------------------------------------------

std::int64_t TStream::Size() {
    // Size comes from seeking to the end and back, so the current position is restored and the
    // call costs three Seeks.
    const std::int64_t pos = Seek(0, soCurrent);
    const std::int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

// Streams that do not override SetSize reject every size change.
void TStream::SetSize(std::int64_t) { throw EStreamError("Stream size cannot be changed"); }

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    // A zero count never calls Read; any short result, including 0 at end of stream, becomes
    // EReadError.
    if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    // Count 0 rewinds the source and takes its whole size, so the source's earlier position is
    // lost.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    const std::int64_t total = count;
    // The chunk buffer holds at most 0xF000 (61440) bytes; copying 100000 bytes moves chunks of
    // 61440 and 38560.
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(count, 0xF000)));
    while (count > 0) {
        const std::int64_t n = std::min<std::int64_t>(count, static_cast<std::int64_t>(buffer.size()));
        // ReadBuffer and WriteBuffer throw on a short transfer, so the loop either copies
        // everything or leaves by exception after a partial write.
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        count -= n;
    }
    return total;
}

// ---- TCustomMemoryStream -----------------------------------------------------

std::int64_t TCustomMemoryStream::Read(void* buffer, std::int64_t count) {
    // A negative position, which Seek can store, or a non-positive count reads nothing.
    if (position_ < 0 || count <= 0) return 0;
    // Only bytes between the position and the size are read; at or past the end n is not positive,
    // so 0 is returned and the position stays.
    const std::int64_t n = std::min(count, size_ - position_);
    if (n <= 0) return 0;
    std::memcpy(buffer, static_cast<const char*>(memory_) + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

// No range check: any position before 0 or past Size() is stored as given, and Read and Write
// interpret it.
std::int64_t TCustomMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    switch (origin) {
    case soBeginning:
        position_ = offset;
        break;
    case soCurrent:
        position_ += offset;
        break;
    case soEnd:
        position_ = size_ + offset;
        break;
    }
    return position_;
}

void TCustomMemoryStream::SaveToStream(TStream& stream) {
    if (size_ != 0) stream.WriteBuffer(memory_, size_);
}

void TCustomMemoryStream::SaveToFile(const std::string& fileName) {
    // fmCreate truncates an existing file; the descriptor closes when file leaves scope, also when
    // WriteBuffer throws.
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

// ---- TMemoryStream -----------------------------------------------------------

void TMemoryStream::FreeDeleter::operator()(void* p) const noexcept { std::free(p); }

TMemoryStream::~TMemoryStream() = default;  // own_ frees what Realloc allocated

void TMemoryStream::Clear() {
    SetCapacity(0);
    SetPointer(Memory(), 0);
    position_ = 0;
}

void TMemoryStream::SetCapacity(std::int64_t newCapacity) {
    // Realloc may round newCapacity up through its reference parameter, so capacity_ records the
    // rounded value while the size is clipped to the requested one.
    void* memory = Realloc(newCapacity);
    SetPointer(memory, std::min(Size(), newCapacity));
    capacity_ = newCapacity;
}

void* TMemoryStream::Realloc(std::int64_t& newCapacity) {
    // Grow in 8 KB steps so a run of small writes does not copy each time.
    constexpr std::int64_t kDelta = 0x2000;
    // Rounds up to a multiple of 0x2000: 10000 becomes (10000 + 8191) & ~8191 = 16384; a request
    // equal to the current size stays exact.
    if (newCapacity > 0 && newCapacity != Size()) newCapacity = (newCapacity + (kDelta - 1)) & ~(kDelta - 1);
    // An unchanged capacity with a live block keeps that block and skips realloc.
    if (newCapacity == capacity_ && own_) return own_.get();
    if (newCapacity == 0) {
        own_.reset();
        return nullptr;
    }
    // realloc keeps the first bytes of the old block; when it fails the old block stays in own_
    // and capacity_ is not updated, since the throw comes first.
    void* p = std::realloc(own_.get(), static_cast<std::size_t>(newCapacity));
    if (p == nullptr) throw EOutOfResources("Out of memory while expanding memory stream");
    (void)own_.release();
    own_.reset(p);
    return p;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
    if (newSize < 0) throw EStreamError("Invalid stream size");
    const std::int64_t oldPosition = position_;
    SetCapacity(newSize);
    SetPointer(Memory(), newSize);
    // A position past the new end moves to it: position 500 after SetSize(100) becomes 100.
    if (oldPosition > newSize) Seek(0, soEnd);
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (position_ < 0 || count <= 0) return 0;
    const std::int64_t end = position_ + count;
    if (end > Size()) {
        // The block grows only when the write passes capacity; otherwise only the recorded size
        // moves forward inside the block already allocated.
        if (end > capacity_) SetCapacity(end);
        SetPointer(Memory(), end);
    }
    std::memcpy(static_cast<char*>(Memory()) + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    return count;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
    // Rewinds the source and takes all of it, replacing the current content whatever the source's
    // position was.
    stream.SetPosition(0);
    const std::int64_t count = stream.Size();
    SetSize(count);
    if (count != 0) stream.ReadBuffer(Memory(), count);
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

// ---- TFileStream -------------------------------------------------------------

namespace {

// Goes from the system code page through wide text to UTF-8, the form the name takes when passed
// to open().
std::string NativeName(const std::string& fileName) { return WideToUtf8(AnsiToWide(fileName)); }

std::string SystemMessage(int error) {
    // The system's text is UTF-8 on the machines we run on; hand it back in
    // the system code page like every other message.
    return WideToAnsi(Utf8ToWide(std::strerror(error)));
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, unsigned mode) : fileName_(fileName) {
    const std::string native = NativeName(fileName);
    // fmCreate fills the whole high byte, so it is tested by masking; the share flags (0x10..0x40)
    // fall outside 0xFF00 and never affect the choice.
    if ((mode & 0xFF00) == fmCreate) {
        // Created files are read-write and truncated; O_CLOEXEC keeps the descriptor out of
        // programs started by exec, and the process umask filters 0666.
        fd_ = ::open(native.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) throw EFCreateError("Cannot create file \"" + fileName + "\". " + SystemMessage(errno));
        return;
    }
    int flags = O_RDONLY;
    // The low two bits choose access; 0, and 3 which has no constant, both open read-only.
    if ((mode & 3) == fmOpenWrite)
        flags = O_WRONLY;
    else if ((mode & 3) == fmOpenReadWrite)
        flags = O_RDWR;
    fd_ = ::open(native.c_str(), flags | O_CLOEXEC);
    if (fd_ < 0) throw EFOpenError("Cannot open file \"" + fileName + "\". " + SystemMessage(errno));
}

TFileStream::~TFileStream() {
    // Close errors are ignored; the destructor cannot report them.
    if (fd_ >= 0) ::close(fd_);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    std::int64_t done = 0;
    // Loops until count bytes arrive, end of file (read returns 0) or an error; EINTR retries, any
    // other error returns what was read so far, which ReadBuffer turns into EReadError.
    while (done < count) {
        const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
        // Same loop as Read: a short count after an error or a zero-byte write lets WriteBuffer
        // raise EWriteError.
        const ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t result = ::lseek(fd_, static_cast<off_t>(offset), whence);
    // A failed lseek comes back as -1 instead of an exception, so Position() can return -1.
    return result < 0 ? -1 : static_cast<std::int64_t>(result);
}

void TFileStream::SetSize(std::int64_t newSize) {
    const std::int64_t position = Position();
    // ftruncate cuts the file or extends it with zero bytes; a position past the new end is then
    // moved to the end.
    if (::ftruncate(fd_, static_cast<off_t>(newSize)) != 0) throw EStreamError("Stream size cannot be changed");
    if (position > newSize) Seek(0, soEnd);
}

}  // namespace core
