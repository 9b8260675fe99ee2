// Index tables: the constant symmetry and class tables (generated from their
// rules at compile time) and the square maps and class offsets built once at
// start-up.
#include <cstdio>
#include <cstdlib>

#include "tablebases/tbindex.h"
#include "tablebases/tbindex_rules.h"

namespace {

using tbrules::ClassTable;

template <typename T, typename F>
constexpr std::array<T, 64> square_table(F f)
{
    std::array<T, 64> t{};
    for (int sq = 0; sq < 64; ++sq)
        t[sq] = static_cast<T>(f(sq));
    return t;
}

} // namespace

// Each entry is an XOR mask that moves a square into the quadrant where both file_of and rank_of
// are below 4. A file of 4 or more adds 7, and a rank of 4 or more adds 56. For example, a square
// with both at 7 gets 7 ^ 56 = 63, and 63 ^ 63 = 0.
extern constexpr std::array<int, 64> QUADRANT_MASK = square_table<int>([](int sq) {
    return (tbrules::file_of(sq) >= 4 ? 7 : 0) ^ (tbrules::rank_of(sq) >= 4 ? 56 : 0);
});
// Swaps file and rank, giving file_of(sq) * 8 + rank_of(sq), so applying it twice returns the
// square.
extern constexpr std::array<int, 64> DIAGONAL_REFLECT =
    square_table<int>([](int sq) { return tbrules::file_of(sq) * 8 + tbrules::rank_of(sq); });
extern constexpr std::array<int, 64> FILE_MIRROR_MASK =
    square_table<int>([](int sq) { return tbrules::file_of(sq) >= 4 ? 7 : 0; });
// Indexed by colour: XOR with entry 1 (56) flips the rank half of the square number, and entry 0
// leaves it unchanged.
extern constexpr std::array<int, 2> COLOUR_FLIP_MASK = {0, 56};
extern constexpr std::array<uint8_t, 64> IN_TRIANGLE =
    square_table<uint8_t>([](int sq) { return tbrules::in_triangle(sq); });
extern constexpr std::array<uint8_t, 64> OFF_DIAGONAL =
    square_table<uint8_t>([](int sq) { return !tbrules::on_diagonal(sq); });
extern constexpr std::array<uint8_t, 64> ON_OR_BELOW_DIAGONAL =
    square_table<uint8_t>([](int sq) { return tbrules::on_or_below_diagonal(sq); });
extern constexpr ClassTable KING_PAIR_CLASS_462 = tbrules::CLASS_462;
extern constexpr ClassTable KING_PAIR_CLASS_1806 = tbrules::CLASS_1806;

// Compile-time checks that each generated class table numbers its first canonical pair 0 and its
// last 461 or 1805. This pins the class counts at 462 and 1806, which size the offset arrays built
// below.
static_assert(KING_PAIR_CLASS_462[0][2] == 0 && KING_PAIR_CLASS_462[27][63] == 461);
static_assert(KING_PAIR_CLASS_1806[0][2] == 0 && KING_PAIR_CLASS_1806[59][63] == 1805);

IndexTables index_tables;

namespace {

// The program ends on a failed allocation, so callers never see null. Each success adds its size
// to tb_memory_total.
void* alloc_index_table(int bytes)
{
    void* p = std::malloc(static_cast<size_t>(bytes));
    if (p == nullptr) {
        std::printf("*** Cannot allocate %d bytes of memory\n", bytes);
        std::fflush(stdout);
        std::exit(1);
    }
    index_tables.tb_memory_total += bytes;
    return p;
}

// Men of the kind in the class of (s, o): the row of o's numbered squares,
// less the side to move's king when it stands on one of them.
int class_men(const uint8_t* map, const uint8_t* counts, int s, int o)
{
    // The row of o holds counts[o] numbered squares. One is subtracted when square s also has a
    // number in that row, because the king on s occupies it.
    return counts[o] - (map[o * 64 + s] != 255 ? 1 : 0);
}

} // namespace

// For each square i, numbers in ascending order every square j that a man of this kind may use.
// The square i itself and squares where contact_check(kind, j, i) holds are skipped. Unnumbered
// entries stay 255. map needs 64 * 64 bytes and counts needs 64.
void build_square_map(uint8_t* map, int kind, uint8_t* counts)
{
    for (int e = 0; e < 64 * 64; ++e)
        map[e] = 255;
    // Kinds up to TB_KIND_P only use squares 8 to 55, so their rows hold at most 48 numbers.
    int first = kind <= TB_KIND_P ? 8 : 0;
    int last = kind <= TB_KIND_P ? 55 : 63;
    for (int i = 0; i < 64; ++i) {
        int counter = 0;
        for (int j = first; j <= last; ++j) {
            if (j == i || tbrules::contact_check(kind, j, i))
                continue;
            map[i * 64 + j] = static_cast<uint8_t>(counter++);
        }
        counts[i] = static_cast<uint8_t>(counter);
    }
}

// Walks (s, o) in row-major order and gives each canonical class the running sum as its first
// offset. Offsets therefore rise in walk order, and *total is the size of the whole table.
void build_offsets_single(const uint8_t* map, const ClassTable& classes, const uint8_t* counts,
                          int* offsets, int* total)
{
    int sum = 0;
    for (int s = 0; s < 64; ++s)
        for (int o = 0; o < 64; ++o) {
            int c = classes[s][o];
            if (c == NOT_CANONICAL)
                continue;
            offsets[c] = sum;
            sum += class_men(map, counts, s, o);
        }
    *total = sum;
}

void build_offsets_pair(const uint8_t* map_lower, const uint8_t* map_higher,
                        const uint8_t* counts_lower, int* offsets, const ClassTable& classes,
                        const uint8_t* counts_higher, int* total)
{
    // Identical count arrays mean both men are of one kind. Such men are interchangeable, so only
    // unordered pairs count: 60 free squares give 60 * 59 / 2 = 1770 entries rather than 3600.
    bool same_kind = counts_lower == counts_higher;
    int sum = 0;
    for (int s = 0; s < 64; ++s)
        for (int o = 0; o < 64; ++o) {
            int c = classes[s][o];
            if (c == NOT_CANONICAL)
                continue;
            offsets[c] = sum;
            int lo = class_men(map_lower, counts_lower, s, o);
            int hi = class_men(map_higher, counts_higher, s, o);
            sum += same_kind ? lo * (lo - 1) / 2 : lo * hi;
        }
    *total = sum;
}

void init_index_tables()
{
    // Only the first call builds anything. The flag is set before the build, so a later call
    // returns at once.
    if (index_tables.index_tables_ready)
        return;
    index_tables.index_tables_ready = 1;

    for (int kind = 0; kind < TB_KIND_COUNT; ++kind) {
        index_tables.square_map[kind] = static_cast<uint8_t*>(alloc_index_table(64 * 64));
        build_square_map(index_tables.square_map[kind], kind, index_tables.square_count[kind]);
    }

    constexpr int bytes_1806 = TB_CLASSES_1806 * static_cast<int>(sizeof(int));
    constexpr int bytes_462 = TB_CLASSES_462 * static_cast<int>(sizeof(int));
    for (int t = 0; t < TB_KIND_COUNT; ++t) {
        // Kinds from TB_KIND_N on also get 462-class offset tables, while pawn kinds get only the
        // 1806-class ones.
        bool piece = t >= TB_KIND_N;
        index_tables.single_offsets_1806[t] = static_cast<int*>(alloc_index_table(bytes_1806));
        build_offsets_single(index_tables.square_map[t], KING_PAIR_CLASS_1806,
                             index_tables.square_count[t], index_tables.single_offsets_1806[t],
                             &index_tables.single_total_1806[t]);
        if (piece) {
            index_tables.single_offsets_462[t] = static_cast<int*>(alloc_index_table(bytes_462));
            build_offsets_single(index_tables.square_map[t], KING_PAIR_CLASS_462,
                                 index_tables.square_count[t], index_tables.single_offsets_462[t],
                                 &index_tables.single_total_462[t]);
        }
        // The pawn of the side not to move pairs only with itself.
        int lowest = t == TB_KIND_p ? TB_KIND_p : TB_KIND_P;
        // Pair tables are stored under [t][k] with k not above t, so each unordered pair of kinds
        // is built once.
        for (int k = lowest; k <= t; ++k) {
            index_tables.pair_offsets_1806[t][k] = static_cast<int*>(alloc_index_table(bytes_1806));
            build_offsets_pair(index_tables.square_map[k], index_tables.square_map[t],
                               index_tables.square_count[k], index_tables.pair_offsets_1806[t][k],
                               KING_PAIR_CLASS_1806, index_tables.square_count[t],
                               &index_tables.pair_total_1806[t][k]);
            // 462-class pair offsets are built only when both kinds are pieces.
            if (piece && k >= TB_KIND_N) {
                index_tables.pair_offsets_462[t][k] =
                    static_cast<int*>(alloc_index_table(bytes_462));
                build_offsets_pair(index_tables.square_map[k], index_tables.square_map[t],
                                   index_tables.square_count[k],
                                   index_tables.pair_offsets_462[t][k], KING_PAIR_CLASS_462,
                                   index_tables.square_count[t],
                                   &index_tables.pair_total_462[t][k]);
            }
        }
    }
}
