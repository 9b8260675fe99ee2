// Huge-page-aligned blocks of whole pages for the large tables, with a small
// record of the live ones so that a block is given back the way it was got.
#include "board/tablemem.h"

#include <cstdint>
#include <cstdlib>

#include "board/output.h"
#include "platform/pagemem.h"

namespace {

constexpr size_t HUGE_PAGE_BYTES = size_t(2) << 20;
// The smallest page size of the systems the engine runs on.
constexpr size_t TOUCH_STEP_BYTES = 4096;

struct TableMapping {
    char* base; // what the system returned; null when the record is free
    size_t length;
    char* block; // what the caller was given
};

// The engine holds three tables, one more while a table is swapped for a
// fresh one; a block beyond these records comes from calloc instead.
constexpr int MAX_MAPPINGS = 8;
TableMapping mappings[MAX_MAPPINGS];

TableMapping* free_record()
{
    for (TableMapping& m : mappings)
        if (m.base == nullptr)
            return &m;
    return nullptr;
}

// Null when the system cannot give the memory.
void* get_table_block(size_t bytes)
{
    TableMapping* record = bytes >= HUGE_PAGE_BYTES ? free_record() : nullptr;
    if (record == nullptr)
        return std::calloc(bytes ? bytes : 1, 1);
    // One huge page extra so that the block can start on a boundary.
    const size_t length = bytes + HUGE_PAGE_BYTES;
    void* base = map_table_pages(length);
    if (base == nullptr)
        return std::calloc(bytes ? bytes : 1, 1);
    const uintptr_t start =
        (uintptr_t(base) + HUGE_PAGE_BYTES - 1) & ~uintptr_t(HUGE_PAGE_BYTES - 1);
    char* block = reinterpret_cast<char*>(start);
    advise_huge_pages(block, bytes);
    *record = {static_cast<char*>(base), length, block};
    return block;
}

} // namespace

void free_table_mem(void* block)
{
    if (block == nullptr)
        return;
    for (TableMapping& m : mappings) {
        if (m.base != nullptr && m.block == block) {
            unmap_table_pages(m.base, m.length);
            m = {nullptr, 0, nullptr};
            return;
        }
    }
    free_mem(block);
}

void* try_alloc_table_mem(size_t bytes)
{
    void* block = get_table_block(bytes);
    if (block == nullptr)
        return nullptr;
    // The block reads zero already: one write a page only makes the system
    // hand the page out now (volatile, so that the zeros are not optimised
    // away as already there).
    volatile char* bytes_of = static_cast<char*>(block);
    for (size_t at = 0; at < bytes; at += TOUCH_STEP_BYTES)
        bytes_of[at] = 0;
    return block;
}

void* alloc_table_mem(size_t bytes)
{
    void* block = try_alloc_table_mem(bytes);
    if (block == nullptr)
        exit_with_message("malloc: ran out of memory");
    return block;
}
