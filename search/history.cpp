// Killer moves and the history table.
#include "search/history.h"

#include <cstring>

#include "board/board.h"

MoveHistory move_history;

namespace {

// History entries saturate here instead of overflowing in very long searches;
// they are divided by 256 before each search anyway.
constexpr int HISTORY_LIMIT = 1 << 30;
constexpr int HISTORY_AGE_SHIFT = 8;

inline bool is_capture_or_promotion(Move move)
{
    return move_captured(move) != 0 || move_promo(move) != 0;
}

} // namespace

void update_killers_history(Position* pos, Move move, int ply, int depth)
{
    if (pos->in_check[ply] || is_capture_or_promotion(move))
        return;
    if (pos->killers[ply][1] != move) {
        pos->killers[ply][0] = pos->killers[ply][1];
        pos->killers[ply][1] = move;
    }
    int& entry = move_history.history[pos->side_to_move][move & 0xfff];
    const long long raised = (long long)entry + (long long)depth * depth;
    entry = raised > HISTORY_LIMIT ? HISTORY_LIMIT : int(raised);
}

void clear_killers(Position* pos)
{
    for (int ply = 0; ply < MAX_PLY; ply++) {
        pos->killers[ply][0] = 0;
        pos->killers[ply][1] = 0;
    }
}

void clear_history()
{
    move_history = MoveHistory{};
}

void age_move_order_memory(Position* pos)
{
    clear_killers(pos);
    for (int side = 0; side < 2; side++)
        for (int i = 0; i < HISTORY_SQUARE_PAIRS; i++)
            move_history.history[side][i] >>= HISTORY_AGE_SHIFT;
}
