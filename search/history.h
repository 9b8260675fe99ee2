// Killer moves and the history table: what quiet cut-off moves teach the
// move order of later nodes.
#pragma once

#include "board/position.h"

// History scores by side and the move's from * 64 + to.
constexpr int HISTORY_SQUARE_PAIRS = 64 * 64;
struct MoveHistory {
    int history[2][HISTORY_SQUARE_PAIRS] = {};
};
extern MoveHistory move_history;

// A quiet cut-off move becomes the newest killer and earns depth^2 history.
void update_killers_history(Position* pos, Move move, int ply, int depth);

void clear_killers(Position* pos);
void clear_history();
// Before each search: the killers of another position mean nothing here,
// and the history keeps only a faded memory of earlier searches.
void age_move_order_memory(Position* pos);
