// When the search may ask the endgame tables, and what their answer scores.
#include "search/tableprobe.h"

#include <bit>

#include "board/board.h"
#include "search/hooks.h"

// A table result is a distance from the probed node; make it one from the root.
int tablebase_score_from_root(int score, int ply)
{
    if (score > 0)
        return score + 1 - ply;
    if (score < 0)
        return score + ply;
    return 0;
}

bool tablebase_probe_allowed(const Position* pos)
{
    const int max_men = table_men();
    if (max_men <= 0)
        return false;
    const int men = std::popcount(pos->occupied);
    if (men > max_men)
        return false;
    // No table holds four pieces against a bare king.
    const bool bare_king = pos->pieces[WHITE] == (u64(1) << pos->king_square[WHITE]) ||
                           pos->pieces[BLACK] == (u64(1) << pos->king_square[BLACK]);
    return !bare_king || men <= 4;
}
