// Time allocation for the engine's own move and the two clock tests that the
// search makes while it runs.
//
// The clocks the protocols give are kept in centiseconds, the increments
// too, so that the sub-second increments of fast games count (UCI
// milliseconds and xboard seconds are converted by the command handler).
// What the search is given to spend (the target, the maximum, a fixed time
// per move) is planned and measured in milliseconds: a few centiseconds are
// a large part of a bullet clock.
#pragma once

#include <cstdint>

#include "search/searchstate.h"

struct Position;

// The engine's clock until the interface says otherwise: five minutes.
constexpr int START_CLOCK = 30000;
// The clock of an endless analysis: some 35 days, more than any search runs,
// yet far enough below the int range for the allocation's arithmetic.
constexpr int ENDLESS_CLOCK = 300000000;

// The limits one UCI "go" may give: none until its words set them. Nothing
// of one "go" holds for the next (reset_search_limits).
struct SearchLimits {
    int increment[2] = {0, 0};   // increment per move of White, Black, cs
    int moves_to_go = 0;         // UCI "movestogo"; 0 = not given
    int fixed_move_time = 0;     // "st" / "movetime", ms; 0 = none
    std::int64_t node_limit = 0; // UCI "nodes": nodes of the search; 0 = none
    int mate_limit = 0;          // UCI "mate": stop at a mate in this many moves; 0 = none
    // Depth limit in twelfths; DEPTH_UNLIMITED = none. The protocol's limits
    // ("sd", "go depth") and the playing levels set it through the functions below.
    int max_depth = DEPTH_UNLIMITED;
    friend bool operator==(const SearchLimits&, const SearchLimits&) = default;
};
extern SearchLimits search_limits;

// The game's clock as the protocol gives it, and the level's depth; they
// hold until a command replaces them.
struct GameLimits {
    int own_clock = START_CLOCK; // time left on the engine's clock, cs
    int moves_per_control = 40;  // xboard "level" moves; 0 after "uci"
    // The clock an xboard "level" gives (BASE in cs; 0 = none), which the
    // engine keeps itself, charging its own thinking time, until the interface
    // sends "time". A BASE of 0 with an increment is a clock that starts empty
    // and gains the increment a move.
    int own_clock_base = 0;
    int own_clock_kept = 0;   // 1 while the engine keeps its own clock
    int kept_clock_moves = 0; // the engine's moves since its own clock started
    // 0 while the search has no clock: a UCI "go" without one for the side to
    // move. Every other way to search has one (the built-in five minutes
    // until the interface gives another).
    int own_clock_given = 1;
    // The limit of the playing level or the command line, which a new game
    // brings back after a depth limit of the protocol ("sd", "depth").
    int level_max_depth = DEPTH_UNLIMITED;
    friend bool operator==(const GameLimits&, const GameLimits&) = default;
};
extern GameLimits game_limits;

// The running search's clock: what it may spend and when it polls.
struct SearchTimer {
    // Every node polls (check_time and the input) once node_count reaches this:
    // the next poll's count, never beyond node_limit.
    std::int64_t node_stop_count = INT64_MAX;
    // Result of the allocation (or set directly by analysis, pondering, EPD runs).
    int time_target = 0;  // ms the search should use for this move
    int time_maximum = 0; // ms it may use while extend_time is set
    // Calendar second after which the next periodic UCI "info hashfull" line is due.
    std::int64_t next_info_time = 0;
    // Wall clock (get_time_us) at the start of the running search.
    std::int64_t search_start_us = 0;
    // Wall clock and node count of the last poll, for the node rate.
    std::int64_t last_poll_us = 0;
    std::int64_t last_poll_nodes = 0;
    std::int64_t last_clock_test_us = 0; // wall clock of the last clock test
    // The longest span in microseconds between two clock tests of the last
    // search, its start and its last test included: how late a stop can come.
    // Measured for the clock bench.
    std::int64_t longest_clock_gap_us = 0;
    friend bool operator==(const SearchTimer&, const SearchTimer&) = default;
};
extern SearchTimer search_timer;

// A depth limit of the command line (-m), which a new game brings back too.
void set_start_depth_limit(int depth);
// A depth limit of the protocol ("sd", "go depth"), up to the next new game.
void set_depth_limit(int depth);
// A filled record of one search's limits (the words of a UCI "go").
void set_search_limits(const SearchLimits& limits);
// xboard "st": a fixed time per move, ms.
void set_fixed_move_time(int ms);

// The limits one UCI "go" may give: none until its words set them, its
// clock included.
void reset_search_limits();
// Whether the search keeps a clock or a fixed time. One without either ends
// only at its depth, nodes or mate, or on input; the stops that save time
// on a clock (a found mate, a single legal move) do not apply to it.
bool search_is_timed();
// A new game starts the level's clock again (START_CLOCK without one), and
// lifts the depth limit of "sd" (the level's own stays).
void reset_game_limits();
// Every clock value and limit as at start-up.
void reset_time_control();

// Milliseconds a ponder or analysis search is given: it ends only on input.
constexpr int ENDLESS_TIME_TARGET = 100000000;
// The targets of a search that ends only on input (pondering, analysis).
void give_endless_time();
// The targets of an EPD test search: all of `centiseconds`, no more.
void give_fixed_time(int centiseconds);

// Sets time_target and time_maximum for the side to move of pos and writes
// "Time allocated: %s\n". Negative clock values count as 0. A search that
// is not timed gets endless targets and no line.
void allocate_time(Position* pos);

// Called by init_search as the search starts: the clock the stop tests
// measure from, the first poll and the node limit's stop.
void start_time_control(Position* pos);

// Milliseconds since the search started.
std::int64_t search_elapsed_ms();

// Called by the search whenever node_stop_count is reached or its node
// countdown runs out (the interrupt); may set stop_search, on the clock or
// on node_limit. Sets node_stop_count to the next call so that it comes
// about a quarter of a millisecond later at the node rate measured since the last
// one, and no later than the node limit.
void check_time(Position* pos);

// The clock test of check_time alone, for the search to make after work
// that may take long without counting nodes (a table probe that waits for
// a block from the disk, output, the walks of the root list and the line).
void check_clock();

// The span since the last clock test, for the end of a search.
void close_clock_gap();

// Nodes to the next poll: a quarter of a millisecond's worth at the rate of the
// last interval (nodes_done in span_us), at most 65536, and no more than
// the nodes left to the node limit (0: no limit).
int poll_countdown(std::int64_t nodes_done, std::int64_t span_us, std::int64_t nodes_to_limit);

// Whether an iteration's score is a mate for the side to move within
// mate_limit moves.
bool mate_limit_reached(int score);

// Called by iterative deepening before it starts another iteration; may set
// stop_search when two thirds of the target are used and the score holds.
void check_iteration_time(Position* pos);

// The arithmetic of allocate_time without the globals and the message, so
// that callers and tests can ask "what would the allocation be". Clock and
// increment in cs, the fixed time and the result in ms.
struct TimeAllocation {
    int target;
    int maximum;
};
TimeAllocation compute_time_allocation(int clock, int increment_cs, int moves_left_in_control,
                                       int moves_per_ctrl, int plies_played, int fixed_time_ms);

// xboard "level": moves per control, BASE and INC in cs. A BASE above 0
// starts the engine's own clock at BASE, a BASE of 0 with an increment at
// the increment of the first move; BASE and INC 0, or a BASE not known,
// leave the clock as it is.
constexpr int LEVEL_BASE_UNKNOWN = -1;
void set_level_clock(int moves, int base_cs, int increment_cs);
// "new": the engine's own clock starts again as the level's, or the
// built-in 5 minutes without one.
void restart_own_clock();
// "time": the interface's clock rules from here on.
void set_clock_from_interface(int clock_cs);
// The clock and the control of one UCI "go" ("wtime"/"btime", "winc"/"binc";
// no moves per control under UCI), or the endless clock of an analysis.
void set_own_clock(int clock_cs);
void set_increment(int side, int increment_cs);
void set_moves_per_control(int moves);
// The next node polls the clock and the input: the xboard interrupt, a new
// node limit, a search memory cleared as in a fresh process. Signal-safe.
void poll_at_next_node();
// After the engine's move, while it keeps its own clock: the thinking time
// is charged, the increment of `side` added, and BASE again at each control.
void charge_own_clock(int side, std::int64_t used_ms);

// Nodes of the running search per second since its start; 0 before a
// hundredth of a second has passed.
int get_nodes_per_second(const Position* pos);
