// Transposition table: two-slot buckets, slot 0 kept for the deeper or newer
// result, slot 1 for whatever slot 0 pushes out or cannot take.
#include "search/transposition.h"

#include <cstring>

#include "board/attacks.h"
#include "board/clock.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/output.h"
#include "board/position.h"
#include "board/prefetch.h"
#include "board/tablemem.h"
#include "search/searchstate.h"
#include "search/settings.h"

TranspositionTable transposition_table;
HashCounters hash_counters;

namespace {

// store_pv_in_hash stores PV moves under this score as a lower bound at depth 0, and probe_hash
// cuts on a lower bound only when the score reaches beta, so such an entry seldom cuts and mainly
// carries its move.
constexpr int PV_STORE_SCORE = -32766;
// Whether anything was stored since the table was allocated or cleared: a
// new game on a clean table then costs nothing (and touches no page).
struct TableUse {
    bool table_written = false;
};
TableUse table_use;

// Memory zeroed by clear_hash reads as empty here, which lets store_hash and print_hash_usage skip
// slots never written when they keep or take the per-age counts.
inline bool entry_empty(const HashEntry& e)
{
    return e.key_low == 0 && e.key_high == 0;
}

// Without a table, store_hash returns at once and probe_hash reports a miss, which also clears the
// ply's hash move and threat.
inline bool table_usable()
{
    return transposition_table.hash_table != nullptr && transposition_table.hash_bucket_count > 0;
}

// The mask keeps the index below hash_bucket_count for any count, but every bucket is reached only
// when the count is a power of two: 1024 buckets take the low 32 key bits & 1023.
inline HashBucket* bucket_of(u64 key)
{
    return &transposition_table
                .hash_table[uint32_t(key) & uint32_t(transposition_table.hash_bucket_count - 1)];
}

inline int clamp_int(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The state stacks bound how deep a line may be played out.
inline bool can_make_move(const Position* pos)
{
    return state_stack_has_room(pos);
}

} // namespace

int get_hash_entry_size()
{
    return int(sizeof(HashEntry));
}

void clear_hash_stats()
{
    hash_counters = HashCounters{};
}

void clear_hash()
{
    // Cleared in place at every size: the pages stay resident, so the next
    // search meets no page faults, and no memory is asked for again.
    if (transposition_table.hash_table != nullptr && transposition_table.hash_entry_count > 0 &&
        table_use.table_written)
        std::memset(static_cast<void*>(transposition_table.hash_table), 0,
                    size_t(transposition_table.hash_entry_count) * sizeof(HashEntry));
    // Reset after the memset, so the next clear skips that work until a store sets table_written
    // again.
    table_use = TableUse{};
    clear_hash_stats();
}

void advance_hash_age()
{
    // Ages run 1 to 7 and 7 wraps to 1, so this never makes 0, the age that zeroed memory reads
    // as.
    transposition_table.hash_age =
        transposition_table.hash_age >= 7 ? 1 : transposition_table.hash_age + 1;
}

void reset_hash_age()
{
    transposition_table.hash_age = TranspositionTable{}.hash_age;
}

void resize_hash(int entry_count)
{
    // A bucket holds two entries: anything below that would leave no bucket.
    transposition_table.hash_entry_count = entry_count < 2 ? 2 : entry_count;
    alloc_hash_table();
}

void alloc_hash_table()
{
    if (!try_alloc_hash_table())
        exit_with_message("malloc: ran out of memory");
}

bool try_alloc_hash_table()
{
    free_hash();
    // Integer halving: an odd count such as 5 gives 2 buckets, while the allocation below still
    // takes the bytes of all 5 entries.
    transposition_table.hash_bucket_count = transposition_table.hash_entry_count / 2;
    if (transposition_table.hash_entry_count > 0)
        transposition_table.hash_table = static_cast<HashBucket*>(
            try_alloc_table_mem(size_t(transposition_table.hash_entry_count) * sizeof(HashEntry)));
    // With this false, the next clear_hash skips its memset.
    table_use.table_written = false;
    clear_hash_stats();
    // The pointer and bucket count have just changed; with no table the prefetch is registered
    // with 0 buckets.
    register_tt_prefetch();
    return transposition_table.hash_table != nullptr || transposition_table.hash_entry_count <= 0;
}

void register_tt_prefetch()
{
    prefetch_register_tt(
        transposition_table.hash_table,
        transposition_table.hash_table != nullptr ? transposition_table.hash_bucket_count : 0,
        sizeof(HashBucket));
}

void free_hash()
{
    if (transposition_table.hash_table != nullptr)
        free_table_mem(transposition_table.hash_table);
    transposition_table.hash_table = nullptr;
    // Registers the null table, so the prefetch is not left holding the freed pointer.
    register_tt_prefetch();
}

int get_hash_fill_permille()
{
    if (transposition_table.hash_entry_count <= 0)
        return 0;
    int age = transposition_table.hash_age & 7;
    // Counts only entries of the current age: 500 such entries in a 10000-entry table give 50
    // permille.
    int permille = int(double(hash_counters.hash_age_count[age]) /
                       double(transposition_table.hash_entry_count) * 1000.0);
    // The counts are zeroed per search while older entries of the same age
    // may still be overwritten, so they can drift below zero.
    return clamp_int(permille, 0, 1000);
}

void store_hash(Position* pos, int move, int depth, int ply, int score, int bound)
{
    if (!table_usable())
        return;

    // Only exact mate scores are made relative to this node by adding ply; probe_hash subtracts
    // ply again on exact hits, so a mate found 5 plies below the root is stored 5 points further
    // out.
    if (bound == HASH_EXACT) {
        if (score > MATE_THRESHOLD)
            score += ply;
        else if (score < -MATE_THRESHOLD)
            score -= ply;
    }
    // The entry holds 16 bits of score and 10 of depth; wider values would wrap.
    score = clamp_score(score);
    // 10 bits of depth hold 0 to 1023.
    depth = clamp_int(depth, 0, HASH_MAX_DEPTH);

    table_use.table_written = true;
    u64 key = *pos->key_top;
    uint32_t key_low = uint32_t(key);
    uint32_t key_high = uint32_t(key >> 32);
    HashBucket* bucket = bucket_of(key);
    HashEntry* slot0 = &bucket->slot[0];
    HashEntry* slot1 = &bucket->slot[1];
    HashEntry* chosen;

    // The same position always overwrites its own slot 0.
    if (slot0->key_low == key_low && slot0->key_high == key_high) {
        chosen = slot0;
    } else if (entry_depth(*slot0) > depth && entry_age(*slot0) == transposition_table.hash_age) {
        chosen = slot1;
    } else {
        if (!entry_empty(*slot1))
            hash_counters.hash_age_count[entry_age(*slot1)]--;
        hash_counters.hash_age_count[entry_age(*slot0)]++;
        *slot1 = *slot0;
        chosen = slot0;
    }

    // A store without a move, such as a fail-low, keeps the move already recorded for this same
    // position.
    if (move == 0 && chosen->key_low == key_low && chosen->key_high == key_high &&
        chosen->move != 0)
        move = int(chosen->move);

    if (!entry_empty(*chosen))
        hash_counters.hash_age_count[entry_age(*chosen)]--;
    hash_counters.hash_age_count[transposition_table.hash_age & 7]++;

    // Threat bit of the ply slot; a ply outside 0..MAX_PLY-1 stores 0.
    int threat = (ply >= 0 && ply < MAX_PLY) ? (pos->threat[ply] & 1) : 0;
    chosen->move = uint32_t(move);
    chosen->score = int16_t(score);
    chosen->key_low = key_low;
    chosen->key_high = key_high;
    chosen->info = entry_info(threat, bound, depth, transposition_table.hash_age);
}

int probe_hash(Position* pos, int depth, int ply, int* alpha, int* beta)
{
    // Counted even when there is no table, so the hit rate shown by print_hash_usage includes
    // those probes.
    hash_counters.hash_probes++;
    HashEntry* found = nullptr;
    if (table_usable()) {
        u64 key = *pos->key_top;
        uint32_t key_low = uint32_t(key);
        uint32_t key_high = uint32_t(key >> 32);
        HashBucket* bucket = bucket_of(key);
        for (HashEntry& e : bucket->slot) {
            if (e.key_low == key_low && e.key_high == key_high) {
                found = &e;
                break;
            }
        }
    }
    // The ply selects the per-ply slots; a ply beyond them gets no slot.
    const bool has_slot = ply >= 0 && ply < MAX_PLY;
    if (found == nullptr) {
        if (has_slot) {
            pos->hash_move[ply] = 0;
            pos->threat[ply] = 0;
        }
        return HASH_NO_CUTOFF;
    }

    if (has_slot) {
        pos->hash_move[ply] = int(found->move);
        pos->threat[ply] = entry_threat(*found);
    }

    int d = entry_depth(*found);
    int b = entry_bound(*found);
    int s = found->score;
    int provisional = HASH_NO_CUTOFF;
    // An upper or exact score below beta, from an entry deep enough for the null-move search at
    // this depth, says that search would fail low; the result reports it even when no cutoff
    // follows.
    if (d >= depth - null_move_reduction(depth) - ONE_PLY && s < *beta &&
        (b == HASH_UPPER || b == HASH_EXACT))
        provisional = HASH_NULL_FAILS;

    // A shallower entry still gives the move, the threat and the null-move hint; hits count only
    // entries deep enough to decide the node.
    if (d < depth)
        return provisional;
    hash_counters.hash_hits++;

    switch (b) {
        case HASH_EXACT:
            // The reverse of the ply adjustment in store_hash; in every cutoff the score comes
            // back through *alpha.
            if (s >= MATE_THRESHOLD)
                s -= ply;
            else if (s <= -MATE_THRESHOLD)
                s += ply;
            *alpha = s;
            return HASH_CUTOFF;
        case HASH_LOWER:
            if (s >= *beta) {
                *alpha = s;
                return HASH_CUTOFF;
            }
            return provisional;
        case HASH_UPPER:
            if (s <= *alpha) {
                *alpha = s;
                return HASH_CUTOFF;
            }
            return provisional;
        default: return provisional;
    }
}

void extend_pv_from_hash(Position* pos)
{
    // First plays the current root line, then follows hash moves from its end, growing
    // pv_length[0] for each one kept.
    int* line = pos->pv[0];
    int n = pos->pv_length[0];
    if (n < 0)
        n = 0;
    if (n > MAX_PLY)
        n = MAX_PLY;

    for (int i = 0; i < n; i++) {
        // A root line that does not fit the position ends the program.
        if (!is_move_valid(pos, line[i]))
            exit_with_message("Invalid pv move");
        make_move(pos, line[i]);
    }

    int scratch = 0;
    int i = n;
    if (i < MAX_PLY) {
        // A depth-0 probe fills hash_move[i] and threat[i] for the position at the end of the
        // line; alpha and beta point at scratch and are not used.
        probe_hash(pos, 0, i, &scratch, &scratch);
        // Ply slots and the root line both end at MAX_PLY; the next probe
        // needs slot i + 1.
        while (i + 1 < MAX_PLY && can_make_move(pos)) {
            int move = pos->hash_move[i];
            if (move == 0 || !is_move_valid(pos, move))
                break;
            line[i] = move;
            bool repeated = false;
            // A move code already in the line ends the walk, so a table line that cycles stops
            // growing.
            for (int j = 0; j < i; j++) {
                if (line[j] == move) {
                    repeated = true;
                    break;
                }
            }
            if (repeated)
                break;
            // A colliding key can hand back a move that is pseudo-legal here
            // but leaves the own king in check; such a line must not be shown
            // or pondered on.
            int mover = pos->side_to_move;
            make_move(pos, move);
            if (is_in_check(pos, mover)) {
                unmake_move(pos, move);
                line[i] = 0;
                break;
            }
            // pv_length is raised only after a move is kept and played, so the unwind below undoes
            // exactly the played moves: the original n plus each kept one.
            pos->pv_length[0] = i + 1;
            probe_hash(pos, 0, i + 1, &scratch, &scratch);
            i++;
        }
    }

    int length = pos->pv_length[0];
    if (length > MAX_PLY)
        length = MAX_PLY;
    for (int k = length - 1; k >= 0; k--)
        unmake_move(pos, line[k]);
}

// Walks the root line, storing each move whose position the table does not already lead to that
// move, so the next iteration finds the line in the table.
void store_pv_in_hash(Position* pos)
{
    int* line = pos->pv[0];
    int n = pos->pv_length[0];
    if (n < 0)
        n = 0;
    if (n > MAX_PLY)
        n = MAX_PLY;
    int made = 0;
    int scratch = 0;
    for (int i = 0; i < n; i++) {
        probe_hash(pos, 0, i, &scratch, &scratch);
        if (pos->hash_move[i] != line[i])
            store_hash(pos, line[i], 0, i, PV_STORE_SCORE, HASH_LOWER);
        // When the state stacks are full the walk stops; made counts the moves the unwind must
        // undo.
        if (!can_make_move(pos))
            break;
        make_move(pos, line[i]);
        made++;
    }
    for (int k = made - 1; k >= 0; k--)
        unmake_move(pos, line[k]);
}

void print_hash_usage()
{
    if (search_settings.show_hash_usage && table_usable()) {
        unsigned used[2] = {0, 0};
        int age = transposition_table.hash_age & 7;
        // Per slot, the share of buckets holding an entry of the current age.
        for (int b = 0; b < transposition_table.hash_bucket_count; b++)
            for (int s = 0; s < 2; s++)
                if (!entry_empty(transposition_table.hash_table[b].slot[s]) &&
                    entry_age(transposition_table.hash_table[b].slot[s]) == age)
                    used[s]++;
        emit_text("Hash usage: used1 %2.2f%%, used2 %2.2f%%\n",
                  compute_percent(used[0], unsigned(transposition_table.hash_bucket_count)),
                  compute_percent(used[1], unsigned(transposition_table.hash_bucket_count)));
    }
    char size_text[32];
    format_size(size_text,
                int64_t(transposition_table.hash_entry_count) * int64_t(sizeof(HashEntry)));
    // The fill is shown in percent from permille: 437 permille prints as 43%.
    emit_text(
        "Hash: %s, used %d%%, hits %2.0f%%\n", size_text, get_hash_fill_permille() / 10,
        compute_percent(unsigned(hash_counters.hash_hits), unsigned(hash_counters.hash_probes)));
}
