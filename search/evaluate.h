// Static evaluation.
#pragma once

#include <cstdint>

#include "board/position.h" // piece_value
#include "search/evaltables.h"

// The evaluation's work in the running search, for the statistics.
struct EvalCounters {
    int eval_calls = 0;
    int eval_lazy_exits = 0;
    friend bool operator==(const EvalCounters&, const EvalCounters&) = default;
};
extern EvalCounters eval_counters;

int evaluate(Position* pos, int alpha, int beta);
// 0 opening to 3 endgame; the rule lives beside the pawn-hash prefetch.
int get_game_phase(Position* pos);
void reset_eval_counters();
