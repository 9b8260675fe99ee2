// Precomputed bitboard tables. The rotated layouts put every file and every
// diagonal into consecutive bits so that a slider's line occupancy is one
// shift and mask away; the attack sets per pattern are computed here once.
#include "board/bitboard.h"

// The one instance every lookup reads; as a global it starts all zero, so init_bitboard_tables
// must have run before any mask or attack set is used.
BitboardTables bitboard_tables;

namespace {

inline bool on_board(int file, int rank)
{
    return file >= 0 && file < 8 && rank >= 0 && rank < 8;
}

// Attack sets along one line. `line` lists the line's squares from its lower
// end; pattern bit k stands for line[k].
void fill_line_attacks(u64 (*table)[128], const int* line, int length)
{
    // For each square of the line and each of the 128 occupancy patterns, walks outward both ways
    // and stops after the first occupied square, so a blocker is included. Example: pos 3 with
    // pattern bits 1 and 5 set gives line[1], line[2], line[4] and line[5]. Pattern bits at or
    // beyond length are never tested.
    for (int pos = 0; pos < length; pos++) {
        int sq = line[pos];
        for (int p = 0; p < 128; p++) {
            u64 set = 0;
            for (int k = pos + 1; k < length; k++) {
                set |= bit(line[k]);
                // A pattern has only bits 0-6; line[7] is the far end, where the walk stops
                // anyway.
                if (k < 7 && (p >> k & 1))
                    break;
            }
            for (int k = pos - 1; k >= 0; k--) {
                set |= bit(line[k]);
                if (p >> k & 1)
                    break;
            }
            // Rows are indexed by board square, and each square lies on exactly one line of each
            // orientation, so every row is filled once.
            table[sq][p] = set;
        }
    }
}

// Walks from a square by (df, dr) steps to the board edge.
u64 walk(int sq, int df, int dr)
{
    // The start square is left out: walk(0, 1, 1) from a1 gives b2 to h8.
    u64 set = 0;
    int f = (sq & 7) + df, r = (sq >> 3) + dr;
    while (on_board(f, r)) {
        set |= bit(r * 8 + f);
        f += df;
        r += dr;
    }
    return set;
}

} // namespace

void init_file_masks()
{
    // sq & 7 is the file: sq 10 (c2) gets FILE_A shifted by 2.
    for (int sq = 0; sq < 64; sq++)
        bitboard_tables.file_mask[sq] = u64(0x0101010101010101) << (sq & 7);
}

void init_rank_masks()
{
    // sq & 56 is eight times the rank: sq 10 gets 0xFF << 8.
    for (int sq = 0; sq < 64; sq++)
        bitboard_tables.rank_mask[sq] = u64(0xFF) << (sq & 56);
}

void init_knight_attacks()
{
    static const int offsets[8] = {-17, -15, -10, -6, 6, 10, 15, 17};
    for (int sq = 0; sq < 64; sq++) {
        u64 set = 0;
        for (int off : offsets) {
            int t = sq + off;
            // The distance test drops offsets that wrap round an edge: from h1 (7), +10 reaches 17
            // (b3), six files away.
            if (t >= 0 && t < 64 && square_distance(sq, t) == 2)
                set |= bit(t);
        }
        bitboard_tables.knight_attacks[sq] = set;
    }
}

void init_king_attacks()
{
    for (int sq = 0; sq < 64; sq++) {
        u64 set = 0;
        for (int t = 0; t < 64; t++)
            if (square_distance(sq, t) == 1)
                set |= bit(t);
        bitboard_tables.king_attacks[sq] = set;
    }
}

void init_pawn_attacks()
{
    for (int sq = 0; sq < 64; sq++) {
        int f = sq & 7, r = sq >> 3;
        u64 w = 0, b = 0;
        // White pawns take towards higher ranks, black towards lower; the file tests stop a
        // capture wrapping across the board, as a2 (8) + 7 would reach h2 (15).
        if (r < 7) {
            if (f > 0)
                w |= bit(sq + 7);
            if (f < 7)
                w |= bit(sq + 9);
        }
        if (r > 0) {
            if (f > 0)
                b |= bit(sq - 9);
            if (f < 7)
                b |= bit(sq - 7);
        }
        // By symmetry, a square's black set is also where white pawns attacking it stand, and the
        // reverse.
        bitboard_tables.pawn_attacks_white[sq] = w;
        bitboard_tables.pawn_attacks_black[sq] = b;
    }
}

void init_rank_attacks()
{
    // Lines start at file a, so pattern bit k stands for file k.
    for (int r = 0; r < 8; r++) {
        int line[8];
        for (int f = 0; f < 8; f++)
            line[f] = r * 8 + f;
        fill_line_attacks(bitboard_tables.rank_attacks, line, 8);
    }
}

void init_file_attacks()
{
    for (int f = 0; f < 8; f++) {
        int line[8];
        for (int r = 0; r < 8; r++)
            line[r] = r * 8 + f;
        fill_line_attacks(bitboard_tables.file_attacks, line, 8);
    }
}

void init_diag_a1h8_attacks()
{
    // Lower-left ends: a8..a1 then b1..h1.
    for (int d = -7; d <= 7; d++) {
        int f = d > 0 ? d : 0, r = d < 0 ? -d : 0;
        int line[8], n = 0;
        // Walks up and right from the lower-left end; n is 8 minus |d|, so d = -2 runs a3 to f8
        // with n = 6.
        for (; on_board(f, r); f++, r++)
            line[n++] = r * 8 + f;
        fill_line_attacks(bitboard_tables.diag_a1h8_attacks, line, n);
    }
}

void init_diag_h1a8_attacks()
{
    // Lower-right ends: a1..h1 then h2..h8.
    for (int s = 0; s <= 14; s++) {
        int f = s < 7 ? s : 7, r = s < 7 ? 0 : s - 7;
        int line[8], n = 0;
        // Walks up and left from the lower-right end: s = 3 gives d1, c2, b3, a4 with n = 4.
        for (; on_board(f, r); f--, r++)
            line[n++] = r * 8 + f;
        fill_line_attacks(bitboard_tables.diag_h1a8_attacks, line, n);
    }
}

void init_rays()
{
    for (int sq = 0; sq < 64; sq++) {
        bitboard_tables.ray_north[sq] = walk(sq, 0, 1);
        bitboard_tables.ray_south[sq] = walk(sq, 0, -1);
        bitboard_tables.ray_east[sq] = walk(sq, 1, 0);
        bitboard_tables.ray_west[sq] = walk(sq, -1, 0);
        bitboard_tables.ray_north_east[sq] = walk(sq, 1, 1);
        bitboard_tables.ray_north_west[sq] = walk(sq, -1, 1);
        bitboard_tables.ray_south_east[sq] = walk(sq, 1, -1);
        bitboard_tables.ray_south_west[sq] = walk(sq, -1, -1);
    }
    static const struct {
        u64* ray;
        int step;
    } rays[8] = {{bitboard_tables.ray_north, 8},       {bitboard_tables.ray_south, -8},
                 {bitboard_tables.ray_east, 1},        {bitboard_tables.ray_west, -1},
                 {bitboard_tables.ray_north_east, 9},  {bitboard_tables.ray_north_west, 7},
                 {bitboard_tables.ray_south_east, -7}, {bitboard_tables.ray_south_west, -9}};
    // Each entry holds the index step of the ray from a that contains b, or 0 when the squares
    // share no line or are equal; the eight rays from a square are disjoint, so at most one
    // matches. Example: a1 to h8 gives 9, a1 to b3 gives 0.
    for (int a = 0; a < 64; a++)
        for (int b = 0; b < 64; b++) {
            bitboard_tables.direction_table[a][b] = 0;
            for (const auto& r : rays)
                if (r.ray[a] & bit(b))
                    bitboard_tables.direction_table[a][b] = r.step;
        }
}

void init_bitboard_tables()
{
    // Filled first, because the castle paths below are built from it.
    for (int sq = 0; sq < 64; sq++)
        bitboard_tables.square_mask[sq] = bit(sq);
    init_file_masks();
    init_rank_masks();
    init_knight_attacks();
    init_king_attacks();
    init_pawn_attacks();
    init_rank_attacks();
    init_file_attacks();
    init_diag_a1h8_attacks();
    init_diag_h1a8_attacks();
    init_rays();

    // Each castle path is the set of squares strictly between a king's and a rook's home squares.
    bitboard_tables.castle_path_white_short =
        bitboard_tables.square_mask[SQ_F1] | bitboard_tables.square_mask[SQ_G1];
    bitboard_tables.castle_path_white_long = bitboard_tables.square_mask[SQ_B1] |
                                             bitboard_tables.square_mask[SQ_C1] |
                                             bitboard_tables.square_mask[SQ_D1];
    bitboard_tables.castle_path_black_short =
        bitboard_tables.square_mask[SQ_F8] | bitboard_tables.square_mask[SQ_G8];
    bitboard_tables.castle_path_black_long = bitboard_tables.square_mask[SQ_B8] |
                                             bitboard_tables.square_mask[SQ_C8] |
                                             bitboard_tables.square_mask[SQ_D8];
}
