// The legality filter over the generated moves and the questions answered
// with it: how many legal moves, the first of them, whether a move is one.
#include "board/legalmoves.h"

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/movegen.h"

namespace {

// Pieces of `colour` that alone stand between their king and an enemy slider.
u64 pinned_pieces(const Position* pos, int colour, int ks)
{
    u64 snipers = pin_candidates(pos, colour, ks);
    u64 pinned = 0;
    while (snipers) {
        const u64 between = get_squares_between(pop_lowest(snipers), ks) & pos->occupied;
        if (between && !(between & (between - 1)))
            pinned |= between & pos->pieces[colour];
    }
    return pinned;
}

// The one legality test: make, look at the own king, unmake. Inline for the
// generator's filter, which perft and the search run at every node.
inline bool king_safe_after(Position* pos, Move move, int mover)
{
    make_move(pos, move);
    const bool safe = !king_in_check(pos, mover);
    unmake_move(pos, move);
    return safe;
}

} // namespace

bool leaves_king_safe(Position* pos, Move move)
{
    return state_stack_has_room(pos) && king_safe_after(pos, move, pos->side_to_move);
}

int remove_illegal_moves(Position* pos, Move* list, int count)
{
    const int mover = pos->side_to_move;
    const int ks = pos->king_square[mover];
    const u64 kings =
        pos->pieces[mover] & ~(pos->pawns[mover] | pos->knights[mover] | pos->bishops[mover] |
                               pos->rooks[mover] | pos->queens[mover]);
    int kept = 0;
    // Shortcut for the common case (one king, not in check): a move of any
    // piece but the king is legal unless the piece is pinned and leaves the
    // pin line; king moves, en passant and castling are made and tested.
    // Either way the kept list is exactly that of the make-and-test rule.
    if (kings == (u64(1) << ks) && !king_in_check(pos, mover)) {
        const u64 pinned = pinned_pieces(pos, mover, ks);
        const int ep = *pos->ep_top;
        for (int i = 0; i < count; i++) {
            const Move move = list[i];
            const int from = move_from(move), to = move_to(move);
            bool legal;
            if (from == ks || (ep && to == ep && (move_piece(move) & 7) == PAWN))
                legal = king_safe_after(pos, move, mover);
            else
                legal =
                    !(pinned & (u64(1) << from)) || bitboard_tables.direction_table[ks][to] ==
                                                        bitboard_tables.direction_table[ks][from];
            if (legal)
                list[kept++] = move;
        }
        return kept;
    }
    for (int i = 0; i < count; i++)
        if (king_safe_after(pos, list[i], mover))
            list[kept++] = list[i];
    return kept;
}

int count_legal_moves(Position* pos)
{
    Move list[MAX_MOVES];
    int n = gen_all_moves(pos, list);
    return remove_illegal_moves(pos, list, n);
}

Move first_legal_move(Position* pos)
{
    Move list[MAX_MOVES];
    const int count = remove_illegal_moves(pos, list, gen_all_moves(pos, list));
    return count > 0 ? list[0] : 0;
}

int is_generated_legal_move(Position* pos, Move move)
{
    if (move == 0)
        return 0;
    Move list[MAX_MOVES];
    const int n = remove_illegal_moves(pos, list, gen_all_moves(pos, list));
    for (int i = 0; i < n; i++)
        if (list[i] == move)
            return 1;
    return 0;
}
