// Attack detection through the precomputed tables. The attacked-by tests stop
// at the first hit and try the cheapest tests first.
#include "board/attacks.h"

#include "board/bitboard.h"

// Collects every piece of the given colour that attacks the square, whatever stands on it. Each
// piece type is found by placing that type's attack pattern on the target square and masking it
// with that colour's pieces.
u64 get_attackers(const Position* pos, int square, int colour)
{
    u64 diagonal = pos->bishops[colour] | pos->queens[colour];
    u64 straight = pos->rooks[colour] | pos->queens[colour];
    u64 set = (diagonal_attacks_from(pos, square) & diagonal) |
              (straight_attacks_from(pos, square) & straight);
    // The king table masked by the king's single square yields that king's bit only when it stands
    // next to the square.
    set |= bitboard_tables.king_attacks[square] &
           bitboard_tables.square_mask[pos->king_square[colour]];
    set |= bitboard_tables.knight_attacks[square] & pos->knights[colour];
    // Pawn attacks are symmetric. White pawns that attack a square stand where a black pawn on
    // that square would attack, so the opposite colour's table is used.
    if (colour == WHITE)
        set |= pos->pawns[WHITE] & bitboard_tables.pawn_attacks_black[square];
    else
        set |= pos->pawns[BLACK] & bitboard_tables.pawn_attacks_white[square];
    return set;
}

namespace {

template <int C>
inline int is_pinned(int king_square, int square, const Position* pos)
{
    constexpr int E = C ^ 1;
    // Only the magnitude matters: it selects the kind of line, rank, file or one diagonal. Any
    // other value, including no shared line, means the piece cannot be pinned.
    int d = bitboard_tables.direction_table[square][king_square];
    if (d < 0)
        d = -d;
    u64 line, pinners;
    switch (d) {
        case 1:
            line = rank_attacks_from(pos, square);
            pinners = pos->rooks[E] | pos->queens[E];
            break;
        case 8:
            line = file_attacks_from(pos, square);
            pinners = pos->rooks[E] | pos->queens[E];
            break;
        case 9:
            line = diag_a1h8_attacks_from(pos, square);
            pinners = pos->bishops[E] | pos->queens[E];
            break;
        case 7:
            line = diag_h1a8_attacks_from(pos, square);
            pinners = pos->bishops[E] | pos->queens[E];
            break;
        default: return 0;
    }
    // Because the scan stops at the first piece in each direction, seeing both the king and an
    // enemy slider of the matching kind means the slider is behind the square, opposite the king.
    return (line & bitboard_tables.square_mask[king_square]) && (line & pinners) ? 1 : 0;
}

} // namespace

int is_attacked_by_black(const Position* pos, int square)
{
    return square_attacked_by<BLACK>(pos, square);
}
int is_attacked_by_white(const Position* pos, int square)
{
    return square_attacked_by<WHITE>(pos, square);
}

int is_in_check(const Position* pos, int colour)
{
    // A side is in check when its king's square is attacked by the other colour.
    return colour == WHITE ? square_attacked_by<BLACK>(pos, pos->king_square[WHITE])
                           : square_attacked_by<WHITE>(pos, pos->king_square[BLACK]);
}

u64 get_squares_between(int a, int b)
{
    // The two rays, one from b towards a and one from a back towards b, meet only on the squares
    // between them. Squares on no common line give 0.
    switch (bitboard_tables.direction_table[b][a]) {
        case 8: return bitboard_tables.ray_north[b] & bitboard_tables.ray_south[a];
        case -8: return bitboard_tables.ray_south[b] & bitboard_tables.ray_north[a];
        case 1: return bitboard_tables.ray_east[b] & bitboard_tables.ray_west[a];
        case -1: return bitboard_tables.ray_west[b] & bitboard_tables.ray_east[a];
        case 9: return bitboard_tables.ray_north_east[b] & bitboard_tables.ray_south_west[a];
        case -9: return bitboard_tables.ray_south_west[b] & bitboard_tables.ray_north_east[a];
        case 7: return bitboard_tables.ray_north_west[b] & bitboard_tables.ray_south_east[a];
        case -7: return bitboard_tables.ray_south_east[b] & bitboard_tables.ray_north_west[a];
        default: return 0;
    }
}

int is_pinned_white(int king_square, int square, const Position* pos)
{
    return is_pinned<WHITE>(king_square, square, pos);
}
int is_pinned_black(int king_square, int square, const Position* pos)
{
    return is_pinned<BLACK>(king_square, square, pos);
}
