// Committed virtual memory. Large pages need a privilege that a user's
// account seldom has, so none are asked for.
#include "platform/pagemem.h"

#include <windows.h>

void* map_table_pages(size_t length)
{
    return VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmap_table_pages(void* base, size_t)
{
    VirtualFree(base, 0, MEM_RELEASE); // the whole reservation, which takes no length
}

void advise_huge_pages(void*, size_t) {}
