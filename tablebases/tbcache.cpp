// Block cache and value reads. The front end hands over one memory block;
// its front holds the entry headers, the rest their data areas. A miss loads
// one block of a raw file or decodes one compressed block into the entry.
// A side whose file cannot be opened or read drops out of the registry, and
// every read that cannot be served answers TB_VALUE_UNKNOWN.
#include "tablebases/tbcache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fileopen.h"
#include "tablebases/registry.h"

TbCacheMemory tb_cache_block;
TbCacheLists tb_cache_lists{0, 0, 0}; // no entries before the cache is sized

namespace {

// Links count from 1, so link 1 is the header at the very start of the block; callers pass only
// nonzero links.
TbCacheEntry& entry_at(int32_t link)
{
    return reinterpret_cast<TbCacheEntry*>(tb_cache_block.tb_cache_base)[link - 1];
}

// data_offset is relative to the block base, so headers hold no pointers; reset_tb_cache sets it
// once per entry.
uint8_t* entry_data(const TbCacheEntry& entry)
{
    return tb_cache_block.tb_cache_base + entry.data_offset;
}

// Removes an entry from the doubly linked LRU list, moving the newest or oldest end when the entry
// sat there, and clears both links so a later push starts clean.
void lru_unlink(int32_t link)
{
    TbCacheEntry& entry = entry_at(link);
    if (entry.lru_newer)
        entry_at(entry.lru_newer).lru_older = entry.lru_older;
    else
        tb_cache_lists.tb_lru_newest = entry.lru_older;
    if (entry.lru_older)
        entry_at(entry.lru_older).lru_newer = entry.lru_newer;
    else
        tb_cache_lists.tb_lru_oldest = entry.lru_newer;
    entry.lru_older = entry.lru_newer = 0;
}

// Makes the entry the newest; on an empty list it also becomes the oldest. The entry must not
// already be in the list.
void lru_push_newest(int32_t link)
{
    TbCacheEntry& entry = entry_at(link);
    entry.lru_newer = 0;
    entry.lru_older = tb_cache_lists.tb_lru_newest;
    if (tb_cache_lists.tb_lru_newest)
        entry_at(tb_cache_lists.tb_lru_newest).lru_newer = link;
    tb_cache_lists.tb_lru_newest = link;
    if (!tb_cache_lists.tb_lru_oldest)
        tb_cache_lists.tb_lru_oldest = link;
}

// The bucket is the block number masked to TB_BUCKETS_PER_SIDE; with 32 buckets, first_index
// 303104 is block 37 and lands in bucket 5.
int32_t* chain_head(const TbCacheEntry& entry)
{
    int32_t* buckets = MATERIAL_TABLE[entry.table_id].buckets[entry.side];
    if (!buckets)
        return nullptr;
    return &buckets[(entry.first_index >> TB_BLOCK_SHIFT) & (TB_BUCKETS_PER_SIDE - 1)];
}

// An entry with no bucket_prev is taken as a chain head, and the head is rewritten only if it
// still names this entry, so an unchained entry leaves its bucket untouched.
void chain_unlink(int32_t link)
{
    TbCacheEntry& entry = entry_at(link);
    if (entry.bucket_prev) {
        entry_at(entry.bucket_prev).bucket_next = entry.bucket_next;
    } else if (int32_t* head = chain_head(entry)) {
        if (*head == link)
            *head = entry.bucket_next;
    }
    if (entry.bucket_next)
        entry_at(entry.bucket_next).bucket_prev = entry.bucket_prev;
    entry.bucket_next = entry.bucket_prev = 0;
}

// Dereferences the head without a null check, so it runs only for sides whose bucket array exists,
// which read_tb_value checks before any load.
void chain_push_head(int32_t link)
{
    TbCacheEntry& entry = entry_at(link);
    int32_t* head = chain_head(entry);
    entry.bucket_prev = 0;
    entry.bucket_next = *head;
    if (*head)
        entry_at(*head).bucket_prev = link;
    *head = link;
}

// Files are opened on the first miss of a side and kept open for later misses.
bool open_table_file(TableDesc& row, int side)
{
    if (row.file[side])
        return true;
    row.file[side] = open_regular_file(row.path[side], "rb");
    if (row.file[side])
        return true;
    // Perhaps too many files are open: give them all back and try once more.
    close_table_files();
    // The retry closed every file, so other sides reopen on their next miss.
    row.file[side] = open_regular_file(row.path[side], "rb");
    return row.file[side] != nullptr;
}

// Fills one entry's data area with the block starting at first_index: compressed sides go through
// the shared decoder, raw sides are read one byte per position at that offset.
bool load_block(TableDesc& row, int side, uint32_t first_index, uint8_t* data)
{
    FILE* stream = row.file[side];
    if (DatacompIndex* index = row.datacomp[side]) {
        DatacompBlock* block = tb_decode_block;
        if (!block)
            return false;
        prepare_datacomp_block(block, data);
        // The compressed block number equals the cache's block number, first_index >>
        // TB_BLOCK_SHIFT.
        if (read_compressed_block(index, block, stream, int(first_index >> TB_BLOCK_SHIFT)) != 0)
            return false;
        return decode_block(block->block_decoded_size, block, index) == 0;
    }
    if (std::fseek(stream, long(first_index), SEEK_SET) != 0)
        return false;
    const size_t got = std::fread(data, 1, TB_BLOCK_POSITIONS, stream);
    if (got < size_t(TB_BLOCK_POSITIONS)) {
        // Only a read error fails the load; end of file just means a short last block.
        if (std::ferror(stream)) {
            std::clearerr(stream);
            return false;
        }
        // The last block of a table is short. Whatever the file did not hold
        // is unknown, never what an earlier block left in this entry.
        std::memset(data + got, TB_VALUE_UNKNOWN, size_t(TB_BLOCK_POSITIONS) - got);
    }
    return true;
}

} // namespace

// Closes the files of rows 1 to TB_ROW_COUNT on both sides; cached entries and their data stay as
// they are.
void close_table_files()
{
    for (int id = 1; id <= TB_ROW_COUNT; ++id) {
        for (int side = 0; side < 2; ++side) {
            if (MATERIAL_TABLE[id].file[side]) {
                std::fclose(MATERIAL_TABLE[id].file[side]);
                MATERIAL_TABLE[id].file[side] = nullptr;
            }
        }
    }
}

// Files are closed and the lists emptied before the buffer is checked, so a null or tiny buffer
// leaves no entries. Each entry costs TB_ENTRY_BYTES; 1000000 bytes give 1000000 / 8260 = 121
// entries, the rest unused.
int set_tb_cache(void* buffer, unsigned bytes)
{
    close_table_files();
    tb_cache_block.tb_cache_entries = 0;
    tb_cache_lists.tb_lru_newest = tb_cache_lists.tb_lru_oldest = tb_cache_lists.tb_free_entries =
        0;
    if (bytes < 32 || buffer == nullptr)
        return 0;
    tb_cache_block.tb_cache_base = static_cast<uint8_t*>(buffer);
    tb_cache_block.tb_cache_entries = int(bytes / unsigned(TB_ENTRY_BYTES));
    reset_tb_cache();
    return 1;
}

// Packs headers at the front and data areas after them, puts every entry on the free list in order
// through lru_older (entry i links to i + 2, the last to 0), and clears all bucket arrays, whose
// links would name stale entries.
void reset_tb_cache()
{
    if (tb_cache_block.tb_cache_entries <= 0)
        return;
    close_table_files();
    TbCacheEntry* entries = reinterpret_cast<TbCacheEntry*>(tb_cache_block.tb_cache_base);
    // With 121 entries data starts at 121 * 32 = 3872; entry 1's area then starts at 3872 + 8228 =
    // 12100.
    const uint32_t data_start =
        uint32_t(sizeof(TbCacheEntry)) * uint32_t(tb_cache_block.tb_cache_entries);
    for (int i = 0; i < tb_cache_block.tb_cache_entries; ++i) {
        TbCacheEntry& entry = entries[i];
        entry.table_id = 0;
        entry.side = 0;
        entry.first_index = 0;
        entry.lru_newer = entry.bucket_next = entry.bucket_prev = 0;
        entry.lru_older = i + 1 < tb_cache_block.tb_cache_entries ? i + 2 : 0;
        entry.data_offset = data_start + uint32_t(TB_ENTRY_DATA_BYTES) * uint32_t(i);
    }
    for (int id = 1; id <= TB_ROW_COUNT; ++id)
        for (int side = 0; side < 2; ++side)
            if (int32_t* buckets = MATERIAL_TABLE[id].buckets[side])
                std::memset(buckets, 0, sizeof(int32_t) * TB_BUCKETS_PER_SIDE);
    tb_cache_lists = TbCacheLists{};
}

// Returns a signed value byte or TB_VALUE_UNKNOWN. Sides held whole are read directly; the rest
// look the block up in its chain, then take a free entry or evict the least recently used one and
// load the block into it.
int read_tb_value(int id, int side, uint32_t index)
{
    if (id < 1 || id > TB_ROW_COUNT || side < 0 || side > 1)
        return TB_VALUE_UNKNOWN;
    TableDesc& row = MATERIAL_TABLE[id];
    // Index functions answer out-of-range values for impossible input; the
    // table length bounds every read.
    if (index >= row.length[side])
        return TB_VALUE_UNKNOWN;
    if (row.whole_table[side])
        return int8_t(row.whole_table[side][index]);
    // A null path marks a side dropped by an earlier failure.
    if (tb_cache_block.tb_cache_entries <= 0 || !row.buckets[side] || !row.path[side])
        return TB_VALUE_UNKNOWN;

    // Index 100000 gives first_index 98304, block 12, bucket 12 and byte 1696 of the block.
    const uint32_t first_index = index & ~uint32_t(TB_BLOCK_POSITIONS - 1);
    int32_t* head = &row.buckets[side][(index >> TB_BLOCK_SHIFT) & (TB_BUCKETS_PER_SIDE - 1)];
    for (int32_t link = *head; link; link = entry_at(link).bucket_next) {
        TbCacheEntry& entry = entry_at(link);
        // Every block hashing to this bucket shares the chain, so the whole key is compared.
        if (entry.table_id != id || entry.side != side || entry.first_index != first_index)
            continue;
        // A hit moves the entry to the front of both lists, so the next read of a busy block stops
        // at the first link.
        if (tb_cache_lists.tb_lru_newest != link) {
            lru_unlink(link);
            lru_push_newest(link);
        }
        if (*head != link) {
            chain_unlink(link);
            chain_push_head(link);
        }
        return int8_t(entry_data(entry)[index - first_index]);
    }

    int32_t link = tb_cache_lists.tb_free_entries;
    if (link) {
        tb_cache_lists.tb_free_entries = entry_at(link).lru_older;
    } else {
        // The evicted entry still holds its old key here, which chain_unlink needs to find its old
        // bucket.
        link = tb_cache_lists.tb_lru_oldest;
        lru_unlink(link);
        chain_unlink(link);
    }
    TbCacheEntry& entry = entry_at(link);
    entry.table_id = id;
    entry.side = side;
    entry.first_index = first_index;
    // The entry joins the lists only after a successful load, so a failed load leaves nothing
    // findable.
    entry.lru_older = entry.lru_newer = entry.bucket_next = entry.bucket_prev = 0;

    if (open_table_file(row, side) && load_block(row, side, first_index, entry_data(entry))) {
        lru_push_newest(link);
        chain_push_head(link);
        return int8_t(entry_data(entry)[index - first_index]);
    }

    // The side is gone for this run: its file vanished or broke.
    if (row.file[side]) {
        std::fclose(row.file[side]);
        row.file[side] = nullptr;
    }
    // With the path gone, later reads of this side stop at the check above and never retry the
    // file.
    std::free(row.path[side]);
    row.path[side] = nullptr;
    // A zero table_id matches no valid id, and the entry returns to the free list.
    entry.table_id = 0;
    entry.lru_older = tb_cache_lists.tb_free_entries;
    tb_cache_lists.tb_free_entries = link;
    return TB_VALUE_UNKNOWN;
}

// Maps a value v to a score: 0 stays 0, unknown gives TB_SCORE_UNKNOWN, positive v gives 32640 +
// v, v from -1 to -126 gives v - 32640, -127 gives -32640 and -128 gives 32640; 5 gives 32645 and
// -3 gives -32643.
int probe_table_score(int id, int side, uint32_t index)
{
    // Seven positions of the kppkp black-to-move table are answered as a
    // fixed loss without consulting the file's bytes for them.
    static constexpr uint32_t KPPKP_BAD[] = {56802428, 56811076, 56849992, 56858640,
                                             59592489, 67775659, 71071628};
    // The list is checked before any table read, so these positions never touch the cache.
    if (id == 36 && side == 1) {
        for (uint32_t bad : KPPKP_BAD)
            if (bad == index)
                return -32639;
    }
    const int value = read_tb_value(id, side, index);
    if (value == 0)
        return 0;
    if (value == TB_VALUE_UNKNOWN)
        return TB_SCORE_UNKNOWN;
    if (value > 0)
        return 32640 + value;
    if (value >= -126)
        return value - 32640;
    if (value == -127)
        return -32640;
    return 32640;
}
