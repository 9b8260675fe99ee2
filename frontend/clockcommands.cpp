// The commands that set the clock and the limits of the engine's search:
// "level", "time", "otim", "sd" and "depth".
#include "frontend/clockcommands.h"

#include <climits>

#include "frontend/frontend.h"
#include "frontend/numbers.h"
#include "search/levels.h"
#include "search/searchstate.h"
#include "search/timecontrol.h"

void command_level(Position*, int count, const char* const* tokens)
{
    // Interfaces that never send "time" give the clock here: the engine
    // keeps it from BASE until a "time" arrives; a BASE of 0 with an
    // increment is a clock that lives on the increment. A BASE it cannot
    // read, or 0 without increment, gives no clock.
    int moves = 0, centiseconds = 0, base = 0;
    if (count < 4 || !token_in_range(tokens[1], 0, INT_MAX, &moves) ||
        !token_centiseconds(tokens[3], INT_MAX, &centiseconds))
        return;
    if (!token_clock_base(tokens[2], &base))
        base = LEVEL_BASE_UNKNOWN;
    set_level_clock(moves, base, centiseconds);
}

// Any clock value is taken: one below zero is a fallen flag, which the time
// allocation counts as no time left.
void command_time(Position*, int count, const char* const* tokens)
{
    if (count == 2)
        set_clock_from_interface(read_int(tokens[1]));
}

void command_otim(Position*, int count, const char* const* tokens)
{
    if (count == 2)
        protocol_state.opponent_clock = read_int(tokens[1]);
}

void command_sd(Position*, int count, const char* const* tokens)
{
    // 0 lifts the limit.
    int plies = 0;
    if (count != 2 || !token_in_range(tokens[1], 0, INT_MAX, &plies))
        return;
    set_depth_limit(plies == 0 || plies > DEPTH_UNLIMITED / ONE_PLY ? DEPTH_UNLIMITED
                                                                    : ONE_PLY * plies);
}
