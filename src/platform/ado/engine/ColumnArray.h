// ColumnArray: the growable array behind every column of the row store.
//
// A million-row column grows by doubling while it is fetched. With
// std::vector each step allocates the larger block, copies and frees the
// old one, so the process briefly holds both, and the freed blocks are
// left to the allocator (glibc raises its mmap threshold after such frees,
// and later blocks come from a heap that cannot give them back). That made
// the peak memory of an open cursor about twice the store itself.
//
// Here small arrays live in malloc'ed blocks; once an array passes
// kMapBytes it moves to its own anonymous mapping, which grows and shrinks
// with mremap: the kernel moves page tables instead of copying bytes, and
// freeing unmaps at once. Elements must be trivially copyable.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

namespace ado {

class ColumnMemory {
public:
    //! Blocks of at least this many bytes are mappings of their own.
    static constexpr std::size_t kMapBytes = std::size_t{1} << 20;

    //! Moves `block` (`oldBytes` long, the first `used` of them in use,
    //! `mapped` telling its kind) to a block of `newBytes` bytes, keeping
    //! the bytes in use; `newBytes` 0 frees it. Raises std::bad_alloc.
    static void* Resize(void* block, std::size_t oldBytes, std::size_t used, std::size_t newBytes, bool& mapped);
    static void Free(void* block, std::size_t bytes, bool mapped);
};

template <class T>
class ColumnArray {
    static_assert(std::is_trivially_copyable_v<T>, "ColumnArray keeps raw bytes");

public:
    ColumnArray() = default;
    ColumnArray(const ColumnArray&) = delete;
    ColumnArray& operator=(const ColumnArray&) = delete;
    ColumnArray(ColumnArray&& other) noexcept { Take(other); }
    ColumnArray& operator=(ColumnArray&& other) noexcept {
        if (this != &other) {
            Release();
            Take(other);
        }
        return *this;
    }
    ~ColumnArray() { Release(); }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

    void push_back(const T& value) {
        if (size_ == capacity_) Grow(size_ + 1);
        data_[size_++] = value;
    }
    T& emplace_back() {
        if (size_ == capacity_) Grow(size_ + 1);
        data_[size_] = T{};
        return data_[size_++];
    }
    void append(const T* values, std::size_t n) {
        if (n == 0) return;
        if (size_ + n > capacity_) Grow(size_ + n);
        std::memcpy(static_cast<void*>(data_ + size_), values, n * sizeof(T));
        size_ += n;
    }
    //! Adds `n` elements for the caller to write and returns the first.
    T* extend(std::size_t n) {
        if (size_ + n > capacity_) Grow(size_ + n);
        T* first = data_ + size_;
        size_ += n;
        return first;
    }
    //! New elements are `fill`.
    void resize(std::size_t n, const T& fill = T{}) {
        if (n > capacity_) Grow(n);
        for (std::size_t i = size_; i < n; ++i) data_[i] = fill;
        size_ = n;
    }
    void reserve(std::size_t n) {
        if (n > capacity_) SetCapacity(n);
    }
    void shrink_to_fit() {
        if (capacity_ != size_) SetCapacity(size_);
    }
    //! Empties the array and gives its memory back.
    void release() { Release(); }

private:
    void Grow(std::size_t needed) {
        std::size_t next = capacity_ < 16 ? 16 : capacity_ * 2;
        if (next < needed) next = needed;
        SetCapacity(next);
    }
    void SetCapacity(std::size_t n) {
        data_ = static_cast<T*>(
            ColumnMemory::Resize(data_, capacity_ * sizeof(T), size_ * sizeof(T), n * sizeof(T), mapped_));
        capacity_ = n;
        if (n == 0) data_ = nullptr;
    }
    void Release() {
        ColumnMemory::Free(data_, capacity_ * sizeof(T), mapped_);
        data_ = nullptr;
        size_ = capacity_ = 0;
        mapped_ = false;
    }
    void Take(ColumnArray& other) {
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        mapped_ = other.mapped_;
        other.data_ = nullptr;
        other.size_ = other.capacity_ = 0;
        other.mapped_ = false;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool mapped_ = false;
};

}  // namespace ado
