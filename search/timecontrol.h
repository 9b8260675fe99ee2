// Time allocation for the engine's own move and the two clock tests that the
// search makes while it runs.
//
// All times are centiseconds, the increments too, so that the sub-second
// increments of fast games count (UCI milliseconds and xboard seconds are
// converted by the command handler).
#pragma once

#include <cstdint>

struct Position;

// The engine's clock until the interface says otherwise: five minutes.
constexpr int START_CLOCK = 30000;
// The clock of an endless analysis: some 35 days, more than any search runs,
// yet far enough below the int range for the allocation's arithmetic.
constexpr int ENDLESS_CLOCK = 300000000;

// Clock values given by the protocol; they hold until a command replaces them.
extern int own_clock;           // time left on the engine's clock (START_CLOCK)
extern int increment[2];        // increment per move of White, Black
extern int moves_to_go;         // UCI "movestogo"; 0 = not given
extern int moves_per_control;   // xboard "level" moves; 40, 0 after "uci"
extern int fixed_move_time;     // "st" / "movetime"; 0 = none
extern std::int64_t node_limit; // UCI "nodes": nodes of the search; 0 = none
extern int mate_limit;          // UCI "mate": stop at a mate in this many moves; 0 = none
// Result of the allocation (or set directly by analysis, pondering, EPD runs).
extern int time_target;  // time the search should use for this move
extern int time_maximum; // time it may use while extend_time is set
// Calendar second after which the next periodic UCI "info hashfull" line is due.
extern std::int64_t next_info_time;

// The limits one UCI "go" may give: none until its words set them. A fixed
// time and the increments hold for that "go" only: a later one without them
// plays on its clock alone.
void reset_search_limits();
// A new game starts on START_CLOCK, and lifts the depth limit of "sd" (the
// level's own stays).
void reset_game_limits();
// Every clock value and limit as at start-up.
void reset_time_control();

// Centiseconds a ponder or analysis search is given: it ends only on input.
constexpr int ENDLESS_TIME_TARGET = 10000000;
// The targets of a search that ends only on input (pondering, analysis).
void give_endless_time();
// The targets of an EPD test search: all of `centiseconds`, no more.
void give_fixed_time(int centiseconds);

// Sets time_target and time_maximum for the side to move of pos and writes
// "Time allocated: %s\n". Negative clock values count as 0.
void allocate_time(Position* pos);

// Called by the search whenever its node countdown runs out; may set
// stop_search, on the clock or on node_limit (it shortens the countdown so
// that the next call comes when the limit is due).
void check_time(Position* pos);

// Whether an iteration's score is a mate for the side to move within
// mate_limit moves.
bool mate_limit_reached(int score);

// Called by iterative deepening before it starts another iteration; may set
// stop_search when two thirds of the target are used and the score holds.
void check_iteration_time(Position* pos);

// The arithmetic of allocate_time without the globals and the message, so
// that callers and tests can ask "what would the allocation be".
struct TimeAllocation {
    int target;
    int maximum;
};
TimeAllocation compute_time_allocation(int clock, int increment_cs, int moves_left_in_control,
                                       int moves_per_ctrl, int plies_played, int fixed_time);
