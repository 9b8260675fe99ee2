// Anonymous private mappings.
#include "platform/pagemem.h"

#include <sys/mman.h>

void* map_table_pages(size_t length)
{
    // Anonymous pages come zeroed; failure is MAP_FAILED, not nullptr.
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return base == MAP_FAILED ? nullptr : base;
}

void unmap_table_pages(void* base, size_t length)
{
    munmap(base, length);
}

void advise_huge_pages([[maybe_unused]] void* block, [[maybe_unused]] size_t bytes)
{
#ifdef MADV_HUGEPAGE
    // Systems without MADV_HUGEPAGE skip the advice.
    madvise(block, bytes, MADV_HUGEPAGE); // small pages still work
#endif
}
