// The evaluation's precomputed masks and counts, built from the board's
// tables.
#include "search/evalmasks.h"
#include "board/bitboard.h"

#include <cstdint>

// Filled once by init_eval_masks and read by the evaluation through the inline helpers in the
// headers.
EvalMasks eval_masks;

namespace {

void init_colour_masks()
{
    eval_masks.dark_square_mask = 0;
    // sq & 7 is the file and sq >> 3 the rank; an even file-plus-rank sum is dark, so a1 (0) is
    // dark and b1 (1) light.
    for (int sq = 0; sq < 64; sq++)
        if ((((sq & 7) ^ (sq >> 3)) & 1) == 0)
            eval_masks.dark_square_mask |= bit(sq);
    // The complement, so the two masks split all 64 squares between them.
    eval_masks.light_square_mask = ~eval_masks.dark_square_mask;
}

void init_mobility_counts()
{
    // For each square and each of the 128 occupancy patterns of one line, the attacked squares
    // along that line are weighted: 2 per square straight, 3 diagonally. At most seven squares lie
    // on a line, so the largest entry, 3 x 7 = 21, fits a u8.
    for (int sq = 0; sq < 64; sq++)
        for (int p = 0; p < 128; p++) {
            eval_masks.rank_mobility[sq][p] =
                u8(2 * count_bits(bitboard_tables.rank_attacks[sq][p]));
            eval_masks.file_mobility[sq][p] =
                u8(2 * count_bits(bitboard_tables.file_attacks[sq][p]));
            eval_masks.diag_a1h8_mobility[sq][p] =
                u8(3 * count_bits(bitboard_tables.diag_a1h8_attacks[sq][p]));
            eval_masks.diag_h1a8_mobility[sq][p] =
                u8(3 * count_bits(bitboard_tables.diag_h1a8_attacks[sq][p]));
        }
}

void init_adjacent_file_masks()
{
    for (int sq = 0; sq < 64; sq++) {
        int f = sq & 7;
        u64 set = 0;
        // The file test keeps sq - 1 and sq + 1 on the same rank, so files a and h get one
        // neighbouring file and never wrap: a1 (0) gives file b only.
        if (f > 0)
            set |= bitboard_tables.file_mask[sq - 1];
        if (f < 7)
            set |= bitboard_tables.file_mask[sq + 1];
        eval_masks.adjacent_files_mask[sq] = set;
    }
}

void init_adjacent_span_masks()
{
    // Ranks 1 and 8 are dropped from the spans.
    const u64 ranks_2_to_7 = u64(0x00FFFFFFFFFFFF00);
    for (int sq = 0; sq < 64; sq++) {
        int r = sq >> 3;
        // Shifting a u64 by 64 is undefined, so rank 8 (r = 7) has nothing above and rank 1
        // nothing below. For r = 2 (rank 3), ~0 << 24 keeps ranks 4-8 and ~0 >> 48 keeps ranks
        // 1-2.
        u64 above = r < 7 ? ~u64(0) << ((r + 1) * 8) : 0;
        u64 below = r > 0 ? ~u64(0) >> ((8 - r) * 8) : 0;
        eval_masks.adjacent_span_up[sq] = eval_masks.adjacent_files_mask[sq] & above & ranks_2_to_7;
        eval_masks.adjacent_span_down[sq] =
            eval_masks.adjacent_files_mask[sq] & below & ranks_2_to_7;
    }
}

void init_passed_pawn_masks()
{
    for (int sq = 0; sq < 64; sq++) {
        int f = sq & 7;
        // The union of the north (white) or south (black) rays from the pawn's square and from its
        // side squares; the file tests keep a and h files from wrapping.
        u64 w = bitboard_tables.ray_north[sq], b = bitboard_tables.ray_south[sq];
        if (f > 0) {
            w |= bitboard_tables.ray_north[sq - 1];
            b |= bitboard_tables.ray_south[sq - 1];
        }
        if (f < 7) {
            w |= bitboard_tables.ray_north[sq + 1];
            b |= bitboard_tables.ray_south[sq + 1];
        }
        eval_masks.passed_mask_white[sq] = w;
        eval_masks.passed_mask_black[sq] = b;
    }
}

void init_pawn_square_masks()
{
    for (int sq = 0; sq < 64; sq++) {
        int f = sq & 7, r = sq >> 3;
        // The promotion square on the pawn's file: rank 8 for white, rank 1 for black.
        int white_goal = 56 + f, black_goal = f;
        // Moves the pawn needs to promote, one fewer from its start rank because of the double
        // step: a white pawn on rank 2 needs 7 - 1 - 1 = 5, one on rank 5 needs 3.
        int white_moves = 7 - r - (r == 1 ? 1 : 0);
        int black_moves = r - (r == 6 ? 1 : 0);
        u64 w = 0, wf = 0, b = 0, bf = 0;
        for (int t = 0; t < 64; t++) {
            // A square counts in the near mask when its distance to the goal exceeds the pawn's
            // moves, and in the far mask when it exceeds them by two or more, the extra tempo the
            // defender has when it moves first. A white pawn on e5 needs 3 moves, so a square 4
            // away from e8 is in w but must be 5 away for wf.
            int dw = square_distance(t, white_goal), db = square_distance(t, black_goal);
            if (dw > white_moves)
                w |= bit(t);
            if (dw > white_moves + 1)
                wf |= bit(t);
            if (db > black_moves)
                b |= bit(t);
            if (db > black_moves + 1)
                bf |= bit(t);
        }
        eval_masks.outside_square_white[sq] = w;
        eval_masks.outside_square_white_far[sq] = wf;
        eval_masks.outside_square_black[sq] = b;
        eval_masks.outside_square_black_far[sq] = bf;
    }
}

void init_side_neighbour_masks()
{
    for (int sq = 0; sq < 64; sq++) {
        int f = sq & 7;
        u64 set = 0;
        // Only the squares left and right on the same rank, with the same edge tests as the
        // adjacent files.
        if (f > 0)
            set |= bit(sq - 1);
        if (f < 7)
            set |= bit(sq + 1);
        eval_masks.side_neighbours_mask[sq] = set;
    }
}

// Flags for one pair of pawn-file sets (White's w, Black's b; bit n = file
// n), White's in the low nibble, Black's in the high: 0x01 a pawn two files
// or more beyond the other side's on the a-side, 0x02 on the h-side, 0x04
// more pawns on files a-c, 0x08 on files f-h (a majority only where that
// wing is not already held by an outside pawn and not joined to the centre).
// Each side's files are read once, and a row is filled without branches, so
// that the compiler fills many entries at a time: filling the table pair by
// pair was most of the time from start-up to "uciok".
void init_pawn_file_pattern_table()
{
    // Per 8-bit file set: the lowest and highest file present (0 for an empty set), and the pawns
    // on files a-c (0x07) and f-h (0xE0).
    int8_t low[256], high[256], queen_wing[256], king_wing[256];
    for (int x = 0; x < 256; x++) {
        low[x] = int8_t(x ? __builtin_ctz(x) : 0);
        high[x] = int8_t(x ? 31 - __builtin_clz(x) : 0);
        queen_wing[x] = int8_t(__builtin_popcount(x & 0x07));
        king_wing[x] = int8_t(__builtin_popcount(x & 0xE0));
    }
    for (int w = 0; w < 256; w++) {
        u8* row = eval_masks.pawn_file_pattern[w];
        for (int b = 0; b < 256; b++) {
            const int all = w | b;
            // 0x0C is files c and d, 0x30 files e and f: a wing counts only while those two files
            // are not both occupied by either side's pawns.
            const bool both_q = (all & 0x0C) != 0x0C, both_k = (all & 0x30) != 0x30;
            const int wq = queen_wing[w], bq = queen_wing[b];
            const int wk = king_wing[w], bk = king_wing[b];
            // A side's pawn is outside when its lowest file is at least two below the other side's
            // lowest: white {a, e} against black {c, f} gives 0 + 1 < 2, flag 0x01; against black
            // {b, f}, 1 < 1 fails.
            const bool w_low = low[w] + 1 < low[b], b_low = low[b] + 1 < low[w];
            const bool w_high = high[w] - 1 > high[b], b_high = high[b] - 1 > high[w];
            // A majority needs pawns of both sides on that wing, and is not flagged for a side
            // that already has an outside pawn there.
            const bool queen = both_q && wq && bq, king = both_k && wk && bk;
            const int flags = w_low | w_high << 1 | (queen && !w_low && wq > bq) << 2 |
                              (king && !w_high && wk > bk) << 3 | b_low << 4 | b_high << 5 |
                              (queen && !b_low && bq > wq) << 6 | (king && !b_high && bk > wk) << 7;
            // A side without pawns has low and high 0, which would raise false flags, so any pair
            // with an empty set gets no flags.
            row[b] = u8(w && b ? flags : 0);
        }
    }
}

void init_fixed_patterns()
{
    // Squares 0 to 7 lie on files a to h, so file_mask of them gives the whole file.
    eval_masks.files_a_to_c =
        bitboard_tables.file_mask[0] | bitboard_tables.file_mask[1] | bitboard_tables.file_mask[2];
    eval_masks.files_a_to_d = eval_masks.files_a_to_c | bitboard_tables.file_mask[3];
    eval_masks.files_f_to_h =
        bitboard_tables.file_mask[5] | bitboard_tables.file_mask[6] | bitboard_tables.file_mask[7];
    eval_masks.files_e_to_h = eval_masks.files_f_to_h | bitboard_tables.file_mask[4];
    // Rank 7 without a7 (48) and h7 (55), i.e. b7 to g7; the next line does the same for rank 2
    // with a2 (8) and h2 (15).
    eval_masks.rank7_inner_mask = bitboard_tables.rank_mask[48] & ~bitboard_tables.square_mask[48] &
                                  ~bitboard_tables.square_mask[55];
    eval_masks.rank2_inner_mask = bitboard_tables.rank_mask[8] & ~bitboard_tables.square_mask[8] &
                                  ~bitboard_tables.square_mask[15];
    eval_masks.pattern_g2_f3_h3 = bitboard_tables.square_mask[14] |
                                  bitboard_tables.square_mask[21] | bitboard_tables.square_mask[23];
    eval_masks.pattern_g7_f6_h6 = bitboard_tables.square_mask[54] |
                                  bitboard_tables.square_mask[45] | bitboard_tables.square_mask[47];
    eval_masks.pattern_b2_a3_c3 = bitboard_tables.square_mask[9] | bitboard_tables.square_mask[16] |
                                  bitboard_tables.square_mask[18];
    eval_masks.pattern_b7_a6_c6 = bitboard_tables.square_mask[49] |
                                  bitboard_tables.square_mask[40] | bitboard_tables.square_mask[42];
    // Squares without a pattern keep an empty mask.
    for (int sq = 0; sq < 64; sq++)
        eval_masks.trapped_rook_mask[sq] = 0;
    // Indexed by the king's square: a king on b1 shuts in a rook on a1 or a2 (8), one on c1 also
    // on b1; f1 and g1 mirror this with h1, h2 (15) and g1, and rank 8 likewise.
    eval_masks.trapped_rook_mask[SQ_B1] =
        bitboard_tables.square_mask[SQ_A1] | bitboard_tables.square_mask[8];
    eval_masks.trapped_rook_mask[SQ_C1] = bitboard_tables.square_mask[SQ_A1] |
                                          bitboard_tables.square_mask[8] |
                                          bitboard_tables.square_mask[SQ_B1];
    eval_masks.trapped_rook_mask[SQ_F1] = bitboard_tables.square_mask[SQ_H1] |
                                          bitboard_tables.square_mask[15] |
                                          bitboard_tables.square_mask[SQ_G1];
    eval_masks.trapped_rook_mask[SQ_G1] =
        bitboard_tables.square_mask[SQ_H1] | bitboard_tables.square_mask[15];
    eval_masks.trapped_rook_mask[SQ_B8] =
        bitboard_tables.square_mask[SQ_A8] | bitboard_tables.square_mask[48];
    eval_masks.trapped_rook_mask[SQ_C8] = bitboard_tables.square_mask[SQ_A8] |
                                          bitboard_tables.square_mask[48] |
                                          bitboard_tables.square_mask[SQ_B8];
    eval_masks.trapped_rook_mask[SQ_F8] = bitboard_tables.square_mask[SQ_H8] |
                                          bitboard_tables.square_mask[55] |
                                          bitboard_tables.square_mask[SQ_G8];
    eval_masks.trapped_rook_mask[SQ_G8] =
        bitboard_tables.square_mask[SQ_H8] | bitboard_tables.square_mask[55];
}

} // namespace

void init_eval_masks()
{
    // Every step reads bitboard_tables, so those must be filled first; the adjacent-file masks
    // must come before the spans, which read them.
    init_colour_masks();
    init_mobility_counts();
    init_adjacent_file_masks();
    init_adjacent_span_masks();
    init_passed_pawn_masks();
    init_pawn_square_masks();
    init_side_neighbour_masks();
    init_pawn_file_pattern_table();
    init_fixed_patterns();
}
