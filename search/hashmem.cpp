// The hash budget split, and the pawn hash and evaluation cache allocated.
#include "search/hashmem.h"

#include <cstring>

#include "board/clock.h"
#include "board/output.h"
#include "board/position.h"
#include "board/prefetch.h"
#include "board/tablemem.h"
#include "board/zobrist.h"
#include "search/pawns.h"
#include "search/transposition.h"

// Shares the pawn hash's life cycle: set_hash_sizes sets its count, try_alloc_pawn_and_eval_cache
// its table, and free_pawn_and_eval_cache frees both.
EvalCache eval_cache;

namespace {

// Largest power of two not above v, 0 when v <= 0: for v = 100, p doubles up to 64 and stops
// because 64 > 100 / 2, so p never doubles past v.
int64_t largest_power_of_two(int64_t v)
{
    if (v <= 0)
        return 0;
    int64_t p = 1;
    while (p <= v / 2)
        p *= 2;
    return p;
}

} // namespace

void set_hash_sizes(int64_t total)
{
    char text[32];
    char limit[32];
    // Below the minimum some table would get no entry at all; above the
    // maximum the entry counts outgrow int.
    if (total < HASH_MIN_BYTES) {
        emit_text("Hash size %s too small, using %s\n", format_size(text, total < 0 ? 0 : total),
                  format_size(limit, HASH_MIN_BYTES));
        total = HASH_MIN_BYTES;
    } else if (total > HASH_MAX_BYTES) {
        emit_text("Hash size %s too large, using %s\n", format_size(text, total),
                  format_size(limit, HASH_MAX_BYTES));
        total = HASH_MAX_BYTES;
    }
    emit_text("Total hash size %s\n", format_size(text, total));

    // Only the counts are stored here; no table is allocated or freed.
    const HashSplit split = hash_split(total);
    transposition_table.hash_entry_count = split.main_count;
    pawn_hash.pawn_hash_count = split.pawn_count;
    eval_cache.eval_cache_count = split.eval_count;
}

HashSplit hash_split(int64_t total)
{
    const int64_t main_size = get_hash_entry_size();
    const int64_t pawn_size = get_pawn_entry_size();
    const int64_t eval_size = get_eval_entry_size();

    // Dividing by 4 before multiplying rounds down first (1001 bytes give 750); the main table
    // gets the largest power-of-two count that fits in that.
    int64_t main_count = largest_power_of_two(((total / 4) * 3) / main_size);
    // What the main table really takes is subtracted, so the bytes lost by rounding its count down
    // go to the smaller tables.
    int64_t rest = total - main_size * main_count;
    int64_t pawn_count = largest_power_of_two(((rest / 4) * 3) / pawn_size);
    int64_t rest2 = rest - pawn_size * pawn_count;
    // The evaluation cache takes all of what is left, not three quarters of it.
    int64_t eval_count = largest_power_of_two(rest2 / eval_size);
    return {int(main_count), int(pawn_count), int(eval_count)};
}

namespace {

bool try_alloc_pawn_and_eval_cache()
{
    free_pawn_and_eval_cache();
    // A small budget can leave a count at 0; each table still gets one entry.
    if (pawn_hash.pawn_hash_count < 1)
        pawn_hash.pawn_hash_count = 1;
    if (eval_cache.eval_cache_count < 1)
        eval_cache.eval_cache_count = 1;
    pawn_hash.pawn_hash_table = static_cast<PawnHashEntry*>(
        try_alloc_table_mem(size_t(pawn_hash.pawn_hash_count) * sizeof(PawnHashEntry)));
    eval_cache.eval_cache_table = static_cast<EvalCacheEntry*>(
        try_alloc_table_mem(size_t(eval_cache.eval_cache_count) * sizeof(EvalCacheEntry)));
    // Both tables or neither: on either failure the other is freed too and both pointers end null.
    if (pawn_hash.pawn_hash_table == nullptr || eval_cache.eval_cache_table == nullptr) {
        free_pawn_and_eval_cache();
        return false;
    }
    // Fresh phase keys are drawn on each successful allocation, before the prefetch registration
    // that is handed them.
    for (int phase = 0; phase < 4; phase++)
        pawn_hash.pawn_phase_key[phase] = draw_random64();
    register_table_prefetch();
    return true;
}

} // namespace

void alloc_pawn_and_eval_cache()
{
    if (!try_alloc_pawn_and_eval_cache())
        exit_with_message("malloc: ran out of memory");
}

int64_t alloc_hash_tables(int64_t total)
{
    free_hash();
    free_pawn_and_eval_cache();
    // Each failure halves the budget: 1000 bytes try 1000, 500, 250 and 125, then 62 is below
    // HASH_MIN_BYTES and 0 is returned.
    for (int64_t budget = total;; budget /= 2) {
        if (budget < HASH_MIN_BYTES)
            return 0;
        // The first pass uses the counts the caller already set; later passes recompute them for
        // the halved budget.
        if (budget != total)
            set_hash_sizes(budget);
        // The pawn and evaluation tables are tried only once the main table is in place; a failure
        // there frees them itself, and free_hash below drops the main table.
        if (try_alloc_hash_table() && try_alloc_pawn_and_eval_cache())
            return budget;
        free_hash();
    }
}

void clear_pawn_and_eval_cache()
{
    // Null tables are skipped, so this does nothing before allocation.
    if (pawn_hash.pawn_hash_table != nullptr)
        std::memset(static_cast<void*>(pawn_hash.pawn_hash_table), 0,
                    size_t(pawn_hash.pawn_hash_count) * sizeof(PawnHashEntry));
    if (eval_cache.eval_cache_table != nullptr)
        std::memset(static_cast<void*>(eval_cache.eval_cache_table), 0,
                    size_t(eval_cache.eval_cache_count) * sizeof(EvalCacheEntry));
}

void free_pawn_and_eval_cache()
{
    if (pawn_hash.pawn_hash_table != nullptr)
        free_table_mem(pawn_hash.pawn_hash_table);
    if (eval_cache.eval_cache_table != nullptr)
        free_table_mem(eval_cache.eval_cache_table);
    pawn_hash.pawn_hash_table = nullptr;
    eval_cache.eval_cache_table = nullptr;
    // Re-registered so prefetches never aim at freed memory; with the table null the pawn count
    // passed is 0.
    register_table_prefetch();
}

void register_table_prefetch()
{
    register_tt_prefetch();
    prefetch_register_pawn(pawn_hash.pawn_hash_table,
                           pawn_hash.pawn_hash_table != nullptr ? pawn_hash.pawn_hash_count : 0,
                           sizeof(PawnHashEntry), pawn_hash.pawn_phase_key);
}

int get_pawn_entry_size()
{
    return int(sizeof(PawnHashEntry));
}

int get_eval_entry_size()
{
    return int(sizeof(EvalCacheEntry));
}
