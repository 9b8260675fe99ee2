// Whole pages straight from the system, for the large tables of
// board/tablemem.cpp: fresh pages come zeroed, and a table of megabytes is
// neither kept nor recycled by the C library's allocator.
#pragma once

#include <cstddef>

// length bytes of zeroed pages, or nullptr when the system has none to give.
void* map_table_pages(size_t length);
// Gives back a block of map_table_pages, with the length it was asked with.
void unmap_table_pages(void* base, size_t length);
// Asks for huge pages behind [block, block + bytes); advice only.
void advise_huge_pages(void* block, size_t bytes);
