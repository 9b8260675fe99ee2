// Time allocation for one move and the clock tests made during the search.
//
// The arithmetic runs in 64 bits on clocks clamped at 0: an interface may
// send a negative clock after a flag fall, and the result must still be a
// small positive target rather than a wrapped-around huge one.
#include "search/timecontrol.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>

#include "board/board.h"
#include "board/output.h"
#include "search/searchstate.h"
#include "search/settings.h"
#include "search/transposition.h"

SearchLimits search_limits;
GameLimits game_limits;
SearchTimer search_timer;

namespace {

// Below this target (5 cs) a clock is low: the plan then keeps a reserve.
constexpr std::int64_t LOW_TARGET_MS = 50;
// On a low clock a move spends at most the increment and a tenth of what
// lies above the reserve, so that the clock settles at the reserve instead
// of draining to the last few centiseconds, one scheduling delay from a
// loss. An unsettled root may use an eighth of it on top.
constexpr std::int64_t LOW_CLOCK_RESERVE_MS = 200;
constexpr std::int64_t LOW_CLOCK_SHARE = 10;
constexpr std::int64_t LOW_CLOCK_EXTENSION_SHARE = 8;
// A fixed time per move is a limit the interface enforces, on the clock it
// reads once it has woken to the answer: the search stops 10 ms and a
// tenth of the time earlier (at most 100 ms, at most a third of very short
// times). That is room for the last clock test (a millisecond), the answer,
// the interface's wake-up, and for the engine's own: on a loaded machine
// either may wait tens of milliseconds for a processor.
constexpr std::int64_t FIXED_TIME_MARGIN_MS = 10;
constexpr std::int64_t FIXED_TIME_MARGIN_SHARE = 10;
constexpr std::int64_t FIXED_TIME_MARGIN_MAX_MS = 100;

// The clock is polled about this often, whatever the node rate; the poll
// is a clock read and an input test, a few hundred nanoseconds. A quarter
// of a millisecond: the node rate of one stretch may be a third of the
// last one's, and the clock is still read within the millisecond.
constexpr std::int64_t POLL_INTERVAL_US = 250;
// Nodes before the first poll of a search, before any rate is known, and
// the most between two polls whatever rate was measured.
constexpr int FIRST_POLL_NODES = 256;
constexpr int POLL_NODES_CAP = 1 << 16;

// The clock as a stop test reads it.
std::int64_t read_stop_clock()
{
    const std::int64_t now_us = get_time_us();
    search_timer.longest_clock_gap_us =
        std::max(search_timer.longest_clock_gap_us, now_us - search_timer.last_clock_test_us);
    search_timer.last_clock_test_us = now_us;
    return now_us;
}

// The base target: a share of the clock and of the increment, halved on a
// short clock, at most half the clock. Times in units of 1/`per_second` s
// (100: centiseconds; 1000: milliseconds for clocks where centiseconds are
// too coarse).
std::int64_t clock_target(std::int64_t left, std::int64_t inc, int moves_left_in_control,
                          int moves_per_ctrl, int plies_played, std::int64_t per_second)
{
    std::int64_t target;
    if (moves_left_in_control > 0) {
        target = left / moves_left_in_control + inc;
    } else if (moves_per_ctrl > 0) {
        // Moves still to play before the next control: the next multiple of
        // the control above the full moves played, less those moves (1..M).
        const std::int64_t played = std::max(plies_played, 0) / 2;
        const std::int64_t next_control = (played / moves_per_ctrl + 1) * moves_per_ctrl;
        target = left / (next_control - played) + inc;
    } else {
        // Three quarters of the increment: 75 centiseconds a whole second.
        target = left / 25 + 3 * inc / 4;
    }
    if (left < 10 * per_second)
        target /= 2;
    if (left < 5 * per_second)
        target /= 2;
    if (left < 2 * per_second)
        target /= 2;
    return std::min(target, left / 2);
}

// A low clock: the share above, raised to the increment and a tenth of the
// clock above the reserve, but never beyond the old 5 cs floor; at least a
// millisecond to find a move while the clock has two.
TimeAllocation low_clock_allocation(std::int64_t left_ms, std::int64_t inc_ms, std::int64_t share)
{
    const std::int64_t above_reserve = left_ms - LOW_CLOCK_RESERVE_MS;
    std::int64_t target = std::max(share, inc_ms + above_reserve / LOW_CLOCK_SHARE);
    target = std::min({target, LOW_TARGET_MS, left_ms / 2});
    target = std::max(target, std::min<std::int64_t>(1, left_ms / 2));
    const std::int64_t extra = inc_ms + above_reserve / LOW_CLOCK_EXTENSION_SHARE;
    const std::int64_t maximum = std::max(target, std::min({6 * target, extra, left_ms / 2}));
    return TimeAllocation{int(target), int(maximum)};
}

// A "go" without a clock for the side to move searches without one.
void drop_own_clock()
{
    game_limits.own_clock_given = 0;
}

} // namespace

void reset_search_limits()
{
    search_limits = SearchLimits{};
    drop_own_clock();
}

void set_search_limits(const SearchLimits& limits)
{
    search_limits = limits;
}

void set_fixed_move_time(int ms)
{
    search_limits.fixed_move_time = ms;
}

void set_start_depth_limit(int depth)
{
    search_limits.max_depth = depth;
    game_limits.level_max_depth = depth;
}

void set_depth_limit(int depth)
{
    search_limits.max_depth = depth;
}

bool search_is_timed()
{
    return game_limits.own_clock_given != 0 || search_limits.fixed_move_time > 0;
}

void reset_game_limits()
{
    restart_own_clock();
    search_limits.max_depth = game_limits.level_max_depth;
}

void reset_time_control()
{
    search_limits = SearchLimits{};
    game_limits = GameLimits{};
    search_timer = SearchTimer{};
}

void give_endless_time()
{
    search_timer.time_target = ENDLESS_TIME_TARGET;
}

void give_fixed_time(int centiseconds)
{
    search_timer.time_target = search_timer.time_maximum =
        int(std::min(10LL * centiseconds, static_cast<long long>(INT_MAX)));
}

TimeAllocation compute_time_allocation(int clock, int increment_cs, int moves_left_in_control,
                                       int moves_per_ctrl, int plies_played, int fixed_time_ms)
{
    if (fixed_time_ms > 0) {
        const std::int64_t margin =
            std::min({FIXED_TIME_MARGIN_MS + fixed_time_ms / FIXED_TIME_MARGIN_SHARE,
                      FIXED_TIME_MARGIN_MAX_MS, std::int64_t(fixed_time_ms / 3)});
        const int target = int(fixed_time_ms - margin);
        return TimeAllocation{target, target};
    }
    const std::int64_t left = std::max(clock, 0);
    const std::int64_t inc = std::max(increment_cs, 0);
    const std::int64_t target =
        clock_target(left, inc, moves_left_in_control, moves_per_ctrl, plies_played, 100);
    if (target * 10 < LOW_TARGET_MS) {
        const std::int64_t share = clock_target(10 * left, 10 * inc, moves_left_in_control,
                                                moves_per_ctrl, plies_played, 1000);
        return low_clock_allocation(10 * left, 10 * inc, share);
    }
    std::int64_t maximum = 6 * target;
    if (maximum > left / 2)
        maximum = target;
    // In ms the plan of a huge clock (up to half of it) may pass what an int
    // holds: it is cut there.
    const std::int64_t cap = INT_MAX;
    return TimeAllocation{int(std::min(10 * target, cap)), int(std::min(10 * maximum, cap))};
}

void allocate_time(Position* pos)
{
    if (!search_is_timed()) {
        search_timer.time_target = search_timer.time_maximum = ENDLESS_TIME_TARGET;
        return;
    }
    const TimeAllocation allocation =
        compute_time_allocation(game_limits.own_clock, search_limits.increment[pos->side_to_move],
                                search_limits.moves_to_go, game_limits.moves_per_control,
                                pos->game->move_count, search_limits.fixed_move_time);
    search_timer.time_target = allocation.target;
    search_timer.time_maximum = allocation.maximum;
    // In whole centiseconds, rounded up; a fixed time shows as given,
    // whatever margin the stop keeps.
    const std::int64_t shown = search_limits.fixed_move_time > 0 ? search_limits.fixed_move_time
                                                                 : search_timer.time_target;
    emit_text("Time allocated: %s\n", format_time(0, u32((shown + 9) / 10)));
}

void start_time_control(Position* pos)
{
    search_timer.search_start_us = get_time_us();
    pos->search_start = int(u32(search_timer.search_start_us / 10000));
    search_timer.last_poll_us = search_timer.last_clock_test_us = search_timer.search_start_us;
    search_timer.longest_clock_gap_us = 0;
    search_timer.last_poll_nodes = search_state.node_count;
    node_countdown = search_state.node_countdown_reload;
    search_timer.node_stop_count = search_state.node_count + FIRST_POLL_NODES;
    if (search_limits.node_limit > 0)
        search_timer.node_stop_count =
            std::min(search_timer.node_stop_count, search_limits.node_limit);
}

std::int64_t search_elapsed_ms()
{
    return (get_time_us() - search_timer.search_start_us) / 1000;
}

int poll_countdown(std::int64_t nodes_done, std::int64_t span_us, std::int64_t nodes_to_limit)
{
    std::int64_t next = nodes_done * POLL_INTERVAL_US / std::max<std::int64_t>(span_us, 1);
    next = std::clamp<std::int64_t>(next, 1, POLL_NODES_CAP);
    if (nodes_to_limit != 0)
        next = std::clamp<std::int64_t>(nodes_to_limit, 1, next);
    return int(next);
}

namespace {

// The node count of the next poll, every node counted: the full-width
// nodes alone come at a rate that swings tenfold with the share of
// quiescence nodes.
void schedule_next_poll(std::int64_t now_us)
{
    const std::int64_t nodes_to_limit =
        search_limits.node_limit > 0 ? search_limits.node_limit - search_state.node_count : 0;
    const int next = poll_countdown(search_state.node_count - search_timer.last_poll_nodes,
                                    now_us - search_timer.last_poll_us, nodes_to_limit);
    search_timer.last_poll_us = now_us;
    search_timer.last_poll_nodes = search_state.node_count;
    search_timer.node_stop_count = search_state.node_count + next;
}

bool clock_stop_due(std::int64_t elapsed)
{
    return elapsed >= search_timer.time_target && !search_settings.ponder_search &&
           !search_settings.analyze_mode &&
           (search_state.extend_time == 0 || elapsed > search_timer.time_maximum);
}

} // namespace

void check_time(Position* pos)
{
    const std::int64_t now_us = read_stop_clock();
    const std::int64_t elapsed = (now_us - search_timer.search_start_us) / 1000;

    if (output_settings.protocol_mode == PROTOCOL_UCI) {
        const std::int64_t now = std::int64_t(std::time(nullptr));
        if (now > search_timer.next_info_time) {
            search_timer.next_info_time = now + 2;
            std::printf("info hashfull %d nps %d\n", get_hash_fill_permille(),
                        get_nodes_per_second(pos));
            std::fflush(stdout);
        }
    }

    if (search_limits.node_limit > 0 && search_state.node_count >= search_limits.node_limit)
        request_search_stop();

    if (clock_stop_due(elapsed))
        request_search_stop();
    schedule_next_poll(now_us);
}

void check_clock()
{
    if (clock_stop_due((read_stop_clock() - search_timer.search_start_us) / 1000))
        request_search_stop();
}

void close_clock_gap()
{
    read_stop_clock();
}

void check_iteration_time(Position* pos)
{
    const std::int64_t two_thirds = 2 * std::int64_t(std::max(search_timer.time_target, 0)) / 3;
    if (pos->root_score > search_predictions.previous_score - 20 &&
        search_elapsed_ms() >= two_thirds && search_limits.fixed_move_time == 0 &&
        !search_settings.ponder_search && !search_settings.analyze_mode)
        request_search_stop();
}

bool mate_limit_reached(int score)
{
    // The mating move of a mate in N moves is made 2N - 1 plies from the root.
    return search_limits.mate_limit > 0 &&
           score >= SCORE_INFINITE + 1 - 2 * search_limits.mate_limit;
}

namespace {

// Whether the level gives a clock: BASE, or an increment to live on.
bool level_gives_clock()
{
    return game_limits.own_clock_base > 0 ||
           (game_limits.own_clock_base == 0 && search_limits.increment[WHITE] > 0);
}

// The level's clock before its first move: BASE, or the first increment
// when there is no BASE (the interface that gives none adds it before
// the move, or the engine could make none).
int level_start_clock()
{
    return game_limits.own_clock_base > 0 ? game_limits.own_clock_base
                                          : search_limits.increment[WHITE];
}

} // namespace

void set_level_clock(int moves, int base_cs, int increment_cs)
{
    game_limits.moves_per_control = moves;
    search_limits.increment[WHITE] = search_limits.increment[BLACK] = increment_cs;
    game_limits.own_clock_base = base_cs;
    game_limits.own_clock_kept = level_gives_clock() ? 1 : 0;
    game_limits.kept_clock_moves = 0;
    if (game_limits.own_clock_kept)
        game_limits.own_clock = level_start_clock();
    game_limits.own_clock_given = 1;
}

void restart_own_clock()
{
    game_limits.own_clock_kept = level_gives_clock() ? 1 : 0;
    game_limits.kept_clock_moves = 0;
    game_limits.own_clock = game_limits.own_clock_kept ? level_start_clock() : START_CLOCK;
    game_limits.own_clock_given = 1;
}

void set_clock_from_interface(int clock_cs)
{
    game_limits.own_clock = clock_cs;
    game_limits.own_clock_kept = 0;
    game_limits.own_clock_given = 1;
}

void set_own_clock(int clock_cs)
{
    game_limits.own_clock = clock_cs;
    game_limits.own_clock_given = 1;
}

void set_increment(int side, int increment_cs)
{
    search_limits.increment[side] = increment_cs;
}

void set_moves_per_control(int moves)
{
    game_limits.moves_per_control = moves;
}

void poll_at_next_node()
{
    node_countdown = 0;
}

void charge_own_clock(int side, std::int64_t used_ms)
{
    if (!game_limits.own_clock_kept)
        return;
    // Whole centiseconds, rounded up and at least one: the interface's clock
    // counts every one, and a move never comes free.
    const std::int64_t used_cs = std::max<std::int64_t>((used_ms + 9) / 10, 1);
    std::int64_t clock =
        std::int64_t(game_limits.own_clock) - used_cs + search_limits.increment[side];
    if (game_limits.moves_per_control > 0 &&
        ++game_limits.kept_clock_moves % game_limits.moves_per_control == 0)
        clock += game_limits.own_clock_base;
    game_limits.own_clock = int(std::clamp<std::int64_t>(clock, INT_MIN, INT_MAX));
}

int get_nodes_per_second(const Position* pos)
{
    const u32 now = get_time_cs();
    const u32 start = u32(pos->search_start);
    if (now <= start)
        return 0;
    return int(uint64_t(search_state.node_count) * 100 / uint64_t(now - start));
}
