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

struct Position;

// The engine's clock until the interface says otherwise: five minutes.
constexpr int START_CLOCK = 30000;
// The clock of an endless analysis: some 35 days, more than any search runs,
// yet far enough below the int range for the allocation's arithmetic.
constexpr int ENDLESS_CLOCK = 300000000;

// Clock values given by the protocol; they hold until a command replaces them.
extern int own_clock;           // time left on the engine's clock, cs (START_CLOCK)
extern int increment[2];        // increment per move of White, Black, cs
extern int moves_to_go;         // UCI "movestogo"; 0 = not given
extern int moves_per_control;   // xboard "level" moves; 40, 0 after "uci"
extern int fixed_move_time;     // "st" / "movetime", ms; 0 = none
extern std::int64_t node_limit; // UCI "nodes": nodes of the search; 0 = none
extern int mate_limit;          // UCI "mate": stop at a mate in this many moves; 0 = none
// Result of the allocation (or set directly by analysis, pondering, EPD runs).
extern int time_target;  // ms the search should use for this move
extern int time_maximum; // ms it may use while extend_time is set
// Calendar second after which the next periodic UCI "info hashfull" line is due.
extern std::int64_t next_info_time;
// Wall clock (get_time_us) at the start of the running search.
extern std::int64_t search_start_us;
// Every node polls (check_time and the input) once node_count reaches this:
// the next poll's count, never beyond node_limit.
extern std::int64_t node_stop_count;

// The clock an xboard "level" gives (BASE in cs; 0 = none), which the
// engine keeps itself, charging its own thinking time, until the interface
// sends "time". A BASE of 0 with an increment is a clock that starts empty
// and gains the increment a move.
extern int own_clock_base;
extern int own_clock_kept; // 1 while the engine keeps its own clock
// 0 while the search has no clock: a UCI "go" without one for the side to
// move. Every other way to search has one (the built-in five minutes
// until the interface gives another).
extern int own_clock_given;

// The limits one UCI "go" may give: none until its words set them, its
// clock included. Nothing of one "go" holds for the next.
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

// The longest span in microseconds between two clock tests of the last
// search, its start and its last test included: how late a stop can come.
// Measured for the clock bench.
extern std::int64_t longest_clock_gap_us;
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
