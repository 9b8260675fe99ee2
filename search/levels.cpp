// Playing-strength levels.
#include "search/levels.h"

#include "search/timecontrol.h"

#include "board/board.h"
#include "search/evaluate.h"
#include "search/hashmem.h"
#include "search/searchstate.h"
#include "search/transposition.h"

// Row level - 1 applies and the columns follow LevelRow; level 11's depth column is 64 and its
// noise 0.
const LevelRow LEVEL_TABLE[LEVEL_COUNT] = {
    // knight bishop rook queen weight depth noise contempt
    {120, 120, 200, 300, 0, 1, 30, 0}, {180, 140, 200, 350, 2, 1, 30, 0},
    {250, 250, 500, 970, 4, 2, 30, 0}, {300, 300, 500, 970, 4, 2, 10, 0},
    {300, 300, 500, 970, 4, 4, 10, 0}, {300, 300, 500, 970, 4, 6, 10, 0},
    {300, 300, 500, 970, 4, 7, 0, 0},  {300, 300, 500, 970, 4, 8, 0, 0},
    {300, 300, 500, 970, 4, 9, 0, 0},  {300, 300, 500, 970, 4, 10, 0, 0},
    {300, 300, 500, 970, 4, 64, 0, 0},
};

LevelSettings level_settings;

void reset_level_settings()
{
    level_settings = LevelSettings{};
}

void set_level(Position* pos, int level)
{
    emit_text("Level %d\n", level);
    if (level < 1 || level > LEVEL_COUNT) {
        emit_text("level out of range\n");
        return;
    }
    // Level 3, for example, takes row 2: knight and bishop 250, rook 500, queen 970, weight 4,
    // depth 2 plies, noise 30.
    const LevelRow& row = LEVEL_TABLE[level - 1];
    set_piece_value(KNIGHT, row.knight);
    set_piece_value(BISHOP, row.bishop);
    set_piece_value(ROOK, row.rook);
    set_piece_value(QUEEN, row.queen);
    // The weight and noise go to level_settings, which reset_level_settings returns to the
    // full-strength values.
    level_settings.level_weight = row.weight;
    set_start_depth_limit(ONE_PLY * row.depth);
    level_settings.root_noise = row.noise;
    set_default_contempt(row.contempt);

    // Stored scores and cached evaluations were made with the old values.
    clear_hash();
    clear_pawn_and_eval_cache();
    // Material is recomputed last, from the new piece values, so pos agrees with them.
    compute_material(pos);
}
