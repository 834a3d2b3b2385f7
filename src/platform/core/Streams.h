// Streams: TStream and the memory and file streams, with the platform's
// names and its contract for Read/Write (return what was transferred) versus
// ReadBuffer/WriteBuffer (all or an exception).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace core {

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };
inline constexpr TSeekOrigin soFromBeginning = soBeginning;
inline constexpr TSeekOrigin soFromCurrent = soCurrent;
inline constexpr TSeekOrigin soFromEnd = soEnd;

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    //! Up to count bytes; returns how many were transferred.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    //! Returns the new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    std::int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, soBeginning); }
    virtual std::int64_t Size();
    //! Streams that cannot change size raise EStreamError.
    virtual void SetSize(std::int64_t newSize);

    //! Raise EReadError "Stream read error" / EWriteError "Stream write error"
    //! when fewer than count bytes move.
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);
    //! Copies count bytes from source's position; count 0 copies the whole
    //! source from its beginning. Returns the number of bytes copied.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

//! A stream over a block of memory it does not manage itself.
class TCustomMemoryStream : public TStream {
public:
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return size_; }

    void* Memory() const noexcept { return memory_; }
    void SaveToStream(TStream& stream);
    //! Writes the whole content to a file (name in the system code page).
    void SaveToFile(const std::string& fileName);

protected:
    void SetPointer(void* memory, std::int64_t size) noexcept {
        memory_ = memory;
        size_ = size;
    }
    std::int64_t position_ = 0;

private:
    void* memory_ = nullptr;
    std::int64_t size_ = 0;
};

//! A growable stream in memory. Its storage comes from Realloc, which a
//! subclass may override to keep the bytes elsewhere (for example inside a
//! Variant); such a subclass calls Clear() in its own destructor, because
//! the base destructor cannot reach the override.
class TMemoryStream : public TCustomMemoryStream {
public:
    ~TMemoryStream() override;

    std::int64_t Write(const void* buffer, std::int64_t count) override;
    void SetSize(std::int64_t newSize) override;
    std::int64_t Capacity() const noexcept { return capacity_; }

    //! Size 0, capacity 0, position 0.
    void Clear();
    void LoadFromStream(TStream& stream);
    //! Raises EFOpenError when the file cannot be opened.
    void LoadFromFile(const std::string& fileName);

protected:
    void SetCapacity(std::int64_t newCapacity);
    //! Returns storage for newCapacity bytes keeping the first Size() bytes;
    //! may round newCapacity up. 0 frees. Raises EOutOfResources "Out of
    //! memory while expanding memory stream" when allocation fails.
    virtual void* Realloc(std::int64_t& newCapacity);

private:
    struct FreeDeleter {
        void operator()(void* p) const noexcept;
    };
    std::unique_ptr<void, FreeDeleter> own_;
    std::int64_t capacity_ = 0;
};

inline constexpr unsigned fmCreate = 0xFF00;
inline constexpr unsigned fmOpenRead = 0x0000;
inline constexpr unsigned fmOpenWrite = 0x0001;
inline constexpr unsigned fmOpenReadWrite = 0x0002;
// Share modes are accepted and ignored: POSIX files have no share locks.
inline constexpr unsigned fmShareCompat = 0x0000;
inline constexpr unsigned fmShareExclusive = 0x0010;
inline constexpr unsigned fmShareDenyWrite = 0x0020;
inline constexpr unsigned fmShareDenyRead = 0x0030;
inline constexpr unsigned fmShareDenyNone = 0x0040;

//! A stream over a file. fmCreate creates or truncates; otherwise the low
//! bits choose read, write or read-write on an existing file. The name is
//! in the system code page. Raises EFCreateError "Cannot create file
//! \"%s\". %s" or EFOpenError "Cannot open file \"%s\". %s".
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, unsigned mode);
    ~TFileStream() override;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t newSize) override;
    const std::string& FileName() const noexcept { return fileName_; }

private:
    std::string fileName_;
    int fd_ = -1;
};

//! Something that can save itself to and load itself from a stream (bitmaps,
//! pictures), so lower layers accept it without knowing its class.
class IStreamPersist {
public:
    virtual ~IStreamPersist() = default;
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
};

}  // namespace core
