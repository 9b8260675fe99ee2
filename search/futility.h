// Futility pruning: the margins by which a quiet move may stay below alpha,
// and the test of a move that futility prunes before it is made. Inline: the
// search asks at every move of its nodes near the leaves.
#pragma once

#include "board/bitboard.h"
#include "board/board.h"
#include "search/evaltables.h"
#include "search/searchstate.h"

// Phase units below which the side to move is too weak for a null move
// or the futility margins (zugzwang and bare-king endings).
constexpr int FUTILITY_MIN_PHASE = 5;

// Futility ladder: from four plies a move this far below alpha is searched a
// ply shallower; below four plies it is not searched at three, two, one ply.
constexpr int FUTILITY_REDUCE_MARGIN = 1000;
constexpr int FUTILITY_MARGIN_THREE_PLIES = 350;
constexpr int FUTILITY_MARGIN_TWO_PLIES = 200;
constexpr int FUTILITY_MARGIN_ONE_PLY = 100;

inline bool pawn_reaches_seventh(Move move)
{
    const int piece = move_piece(move);
    const int rank = square_rank(move_to(move));
    return (piece == W_PAWN && rank == 6) || (piece == B_PAWN && rank == 1);
}

// Futility: a quiet, unextended move whose static estimate plus its capture
// stays far enough below alpha. Near the leaves it is pruned (true); from
// four plies it is only searched a ply shallower (*extension = -ONE_PLY).
inline bool futility_prunes(Move move, int depth, int alpha, int estimate, int in_check,
                            int* extension)
{
    const int v = eval_tables.piece_value_by_code[move_captured(move)] + estimate;
    if (depth >= 4 * ONE_PLY) {
        if (!in_check && v + FUTILITY_REDUCE_MARGIN < alpha)
            *extension = -ONE_PLY;
        return false;
    }
    if (depth >= 3 * ONE_PLY)
        return v + FUTILITY_MARGIN_THREE_PLIES < alpha;
    if (depth >= 2 * ONE_PLY)
        return v + FUTILITY_MARGIN_TWO_PLIES < alpha;
    return v + FUTILITY_MARGIN_ONE_PLY < alpha;
}

// A quiet move that futility would prune once made, told before making it:
// no extension can apply (no threat, no check, no pawn to the seventh) and,
// with the occupancy it would leave, no enemy line piece reaches the own
// king and none of the mover's pieces reaches the enemy king (out of check,
// nothing else can change by a quiet move). Otherwise false, and the move
// is made and judged in full.
inline bool quiet_move_is_futile(const Position* pos, Move move, int depth, int alpha, int estimate)
{
    if (move_captured(move) != 0 || move_promo(move) != 0)
        return false;
    int unused = 0;
    if (!futility_prunes(move, depth, alpha, estimate, 0, &unused))
        return false;
    const int side = pos->side_to_move, other = side ^ 1;
    const int kind = piece_kind(move_piece(move));
    if (kind == KING || pawn_reaches_seventh(move) || pos->phase[other] < FUTILITY_MIN_PHASE)
        return false;
    const int from = move_from(move), to = move_to(move);
    const u64 moved = (u64(1) << from) | (u64(1) << to);
    const u64 occupied = pos->occupied ^ moved;
    const u64 rot90 =
        pos->occupied_rot90 ^ (u64(1) << ROT90_INDEX[from]) ^ (u64(1) << ROT90_INDEX[to]);
    const u64 rot45 =
        pos->occupied_rot45 ^ (u64(1) << ROT45_INDEX[from]) ^ (u64(1) << ROT45_INDEX[to]);
    const u64 rot315 =
        pos->occupied_rot315 ^ (u64(1) << ROT315_INDEX[from]) ^ (u64(1) << ROT315_INDEX[to]);
    const int own_king = pos->king_square[side], enemy_king = pos->king_square[other];
    const u64 enemy_diagonal = pos->bishops[other] | pos->queens[other];
    const u64 enemy_straight = pos->rooks[other] | pos->queens[other];
    const u64 own_diagonal =
        (pos->bishops[side] | pos->queens[side]) ^ (kind == BISHOP || kind == QUEEN ? moved : 0);
    const u64 own_straight =
        (pos->rooks[side] | pos->queens[side]) ^ (kind == ROOK || kind == QUEEN ? moved : 0);
    const u64 own_knights = pos->knights[side] ^ (kind == KNIGHT ? moved : 0);
    const u64 own_pawns = pos->pawns[side] ^ (kind == PAWN ? moved : 0);
    const u64 pawn_checks = (side == WHITE ? bitboard_tables.pawn_attacks_black
                                           : bitboard_tables.pawn_attacks_white)[enemy_king];
    const u64 reached = (diagonal_attacks(rot45, rot315, own_king) & enemy_diagonal) |
                        (straight_attacks(occupied, rot90, own_king) & enemy_straight) |
                        (diagonal_attacks(rot45, rot315, enemy_king) & own_diagonal) |
                        (straight_attacks(occupied, rot90, enemy_king) & own_straight) |
                        (bitboard_tables.knight_attacks[enemy_king] & own_knights) |
                        (pawn_checks & own_pawns);
    return reached == 0;
}
