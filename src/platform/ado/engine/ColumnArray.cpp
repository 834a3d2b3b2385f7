#include "platform/ado/engine/ColumnArray.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace ado {

namespace {

std::size_t PageRounded(std::size_t bytes) {
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

void* Map(std::size_t bytes) {
    void* p = mmap(nullptr, PageRounded(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // A column written front to back from a fetch faults once per page;
    // huge pages (where the system gives them on request) take 512 pages
    // a fault. mremap keeps the advice as the mapping grows. Only advice:
    // a refusal changes nothing.
    madvise(p, PageRounded(bytes), MADV_HUGEPAGE);
    return p;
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
    if (mapped && mapNew) {
        void* p = mremap(block, PageRounded(oldBytes), PageRounded(newBytes), MREMAP_MAYMOVE);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return p;
    }
    if (!mapped && !mapNew) {
        void* p = std::realloc(block, newBytes);
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    // Crossing the threshold in either direction: one copy into the other kind.
    void* p = mapNew ? Map(newBytes) : std::malloc(newBytes);
    if (p == nullptr) throw std::bad_alloc();
    if (used != 0) std::memcpy(p, block, used);
    Free(block, oldBytes, mapped);
    mapped = mapNew;
    return p;
}

void ColumnMemory::Free(void* block, std::size_t bytes, bool mapped) {
    if (block == nullptr) return;
    if (mapped)
        munmap(block, PageRounded(bytes));
    else
        std::free(block);
}

}  // namespace ado
