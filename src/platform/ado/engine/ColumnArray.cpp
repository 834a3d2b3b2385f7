#include "platform/ado/engine/ColumnArray.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace ado {

namespace {

// Mappings are whole huge pages and start on a huge-page boundary, so the
// kernel can back all of a column with 2 MiB pages: one fault each instead
// of 512.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t MappedSize(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

//! `bytes` (whole huge pages) of fresh memory on a huge-page boundary.
void* MapAligned(std::size_t bytes) {
    const std::size_t span = bytes + kHugePage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(raw, aligned - start);
    if (const std::uintptr_t end = aligned + bytes; start + span > end)
        munmap(reinterpret_cast<void*>(end), start + span - end);
    void* p = reinterpret_cast<void*>(aligned);
    // A column written front to back from a fetch faults once per page.
    // Only advice: a refusal changes nothing. mremap keeps it as the
    // mapping moves.
    madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}

//! Grows or shrinks a mapping; grown, it moves (page tables, not bytes)
//! to a new aligned place unless the addresses after it are free.
void* Remap(void* block, std::size_t oldBytes, std::size_t newBytes) {
    const std::size_t from = MappedSize(oldBytes), to = MappedSize(newBytes);
    if (to == from) return block;
    if (to < from) {
        munmap(static_cast<char*>(block) + to, from - to);
        return block;
    }
    if (mremap(block, from, to, 0) != MAP_FAILED) return block;
    void* target = MapAligned(to);
    if (mremap(block, from, from, MREMAP_MAYMOVE | MREMAP_FIXED, target) == MAP_FAILED) {
        munmap(target, to);
        throw std::bad_alloc();
    }
    return target;
}

}  // namespace

void* ColumnMemory::Resize(void* block, std::size_t oldBytes, std::size_t used, std::size_t newBytes, bool& mapped) {
    if (newBytes == 0) {
        Free(block, oldBytes, mapped);
        mapped = false;
        return nullptr;
    }
    used = std::min(used, newBytes);
    const bool mapNew = newBytes >= kMapBytes;
    if (mapped && mapNew) return Remap(block, oldBytes, newBytes);
    if (!mapped && !mapNew) {
        void* p = std::realloc(block, newBytes);
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    // Crossing the threshold in either direction: one copy into the other kind.
    void* p = mapNew ? MapAligned(MappedSize(newBytes)) : std::malloc(newBytes);
    if (p == nullptr) throw std::bad_alloc();
    if (used != 0) std::memcpy(p, block, used);
    Free(block, oldBytes, mapped);
    mapped = mapNew;
    return p;
}

void ColumnMemory::Free(void* block, std::size_t bytes, bool mapped) {
    if (block == nullptr) return;
    if (mapped)
        munmap(block, MappedSize(bytes));
    else
        std::free(block);
}

}  // namespace ado
