// The engine's tables sized and loaded: the hash tables for their budget,
// the endgame tables of the configured path and their cache.
#include "frontend/enginetables.h"

#include "board/board.h"
#include "frontend/config.h"
#include "frontend/frontend.h"
#include "frontend/numbers.h"
#include "search/hashmem.h"
#include "search/settings.h"
#include "search/transposition.h"
#include "tablebases/tbprobe.h"

// The budget is clamped into the allowed range before allocation. alloc_hash_tables reports the
// bytes it got, and 0 means the search runs without tables while hash_total_bytes keeps its old
// value.
void alloc_search_tables()
{
    const int64_t wanted =
        clamp_value(config_numbers.hash_total_bytes, HASH_MIN_BYTES, HASH_MAX_BYTES);
    const int64_t got = alloc_hash_tables(wanted);
    char wanted_text[32], got_text[32];
    if (got == 0) {
        emit_notice("Not enough memory for hash size %s: searching without hash tables\n",
                    format_size(wanted_text, wanted));
        return;
    }
    if (got < wanted)
        emit_notice("Not enough memory for hash size %s, using %s\n",
                    format_size(wanted_text, wanted), format_size(got_text, got));
    // The budget actually granted replaces the setting, so later size comparisons and reports see
    // the real size.
    config_numbers.hash_total_bytes = int(got);
}

void size_tb_cache()
{
    char wanted_text[32], got_text[32];
    const int64_t wanted = config_numbers.tb_cache_bytes;
    // Halving stops at 1 MB, or at the wanted size when that is smaller. A wanted 8 MB tries 8, 4,
    // 2 and then 1 MB before giving up.
    const int64_t smallest = wanted < 1048576 ? wanted : 1048576;
    emit_text("Initializing tablebase cache: %s\n", format_size(wanted_text, wanted));
    int64_t size = wanted;
    void* block = try_alloc_mem(size_t(size));
    while (block == nullptr && size / 2 >= smallest) {
        size /= 2;
        block = try_alloc_mem(size_t(size));
    }
    // When no block can be had, the cache in use, if any, is left untouched.
    if (block == nullptr) {
        emit_notice("Not enough memory for a tablebase cache of %s, %s\n", wanted_text,
                    tb_cache_memory.tb_cache_buffer != nullptr ? "keeping the cache in use"
                                                               : "tables not probed");
        return;
    }
    if (size < wanted)
        emit_notice("Not enough memory for a tablebase cache of %s, using %s\n", wanted_text,
                    format_size(got_text, size));
    // The cache forgets the old block before it goes.
    set_tb_cache(block, unsigned(size));
    if (tb_cache_memory.tb_cache_buffer != nullptr)
        free_mem(tb_cache_memory.tb_cache_buffer);
    tb_cache_memory.tb_cache_buffer = block;
    tb_cache_memory.tb_cache_buffer_bytes = int(size);
}

void load_tablebases(bool say_none)
{
    if (!tablebase_settings.tb_enabled || tb_path == nullptr)
        return;
    emit_text("Initializing tablebases: %s\n", tb_path);
    // A count of 0 means no tables were registered for this path.
    if (register_tablebases(tb_path) == 0) {
        if (say_none || config_key_set("TB_PATH"))
            emit_notice("No endgame tables found in %s\n", tb_path);
        return;
    }
    emit_notice("Endgame tables found: %d, up to %d men\n", tb_tables_found, tb_max_men);
    // GUIs send only the options the user changed: without a cache the
    // registered tables would never answer, so the configured size serves.
    if (tb_cache_memory.tb_cache_buffer == nullptr ||
        tb_cache_memory.tb_cache_buffer_bytes != config_numbers.tb_cache_bytes)
        size_tb_cache();
}

void init_tablebases_from_path()
{
    // A configured TB_PATH still reports when it finds nothing, through config_key_set in
    // load_tablebases.
    load_tablebases(false);
}
