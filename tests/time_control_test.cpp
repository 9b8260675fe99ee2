// Time allocation as a table of clocks, and the two stop tests with the
// elapsed time placed well clear of every boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "board/output.h"
#include "frontend/numbers.h"
#include "search/searchstate.h"
#include "search/settings.h"
#include "search/timecontrol.h"
#include "tests/search_support.h"

using namespace search_support;

namespace {

// Clocks where the floor of a low clock does not bite: the plan in whole
// centiseconds (the result is in ms, ten times these).
TEST(TimeAllocation, TargetAndMaximumForEachClock)
{
    const struct {
        const char* what;
        int clock, increment, moves_to_go, per_control, plies;
        int target, maximum;
    } rows[] = {
        // what                                   clock  inc  mtg  M   plies  target maximum
        {"xboard 40 moves, move 11", 30000, 0, 0, 40, 20, 1000, 6000},
        {"xboard 40 moves, second control", 30000, 0, 0, 40, 80, 750, 4500},
        {"last move before the control", 30000, 0, 0, 40, 79, 15000, 15000},
        {"first move of the game", 30000, 0, 0, 40, 0, 750, 4500},
        {"UCI, no moves to go", 6000, 0, 0, 0, 10, 240, 1440},
        {"UCI with moves to go and increment", 6000, 200, 10, 0, 10, 800, 800},
        {"moves to go beats moves per control", 6000, 0, 3, 40, 10, 2000, 2000},
        {"sudden death with increment", 30000, 500, 0, 0, 40, 1575, 9450},
        {"9 seconds: halved once", 900, 0, 0, 0, 0, 18, 108},
        {"just under 10 seconds", 999, 0, 0, 0, 0, 19, 114},
        {"increment larger than the clock", 1000, 6000, 0, 0, 0, 500, 500},
        {"huge increment does not wrap", 30000, INT_MAX, 0, 0, 0, 15000, 15000},
        {"negative moves to go is ignored", 6000, 0, -4, 0, 0, 240, 1440},
        {"negative increment is ignored", 6000, -9, 0, 0, 0, 240, 1440},
        // Increments are kept to the centisecond.
        {"a tenth of a second increment", 6000, 10, 0, 0, 0, 247, 1482},
        {"0.05 s increment, moves to go", 6000, 5, 10, 0, 0, 605, 605},
        {"10 s + 0.1 s", 1000, 10, 0, 0, 0, 47, 282},
    };
    for (const auto& row : rows) {
        const TimeAllocation a = compute_time_allocation(row.clock, row.increment, row.moves_to_go,
                                                         row.per_control, row.plies, 0);
        EXPECT_EQ(a.target, 10 * row.target) << row.what;
        EXPECT_EQ(a.maximum, 10 * row.maximum) << row.what;
    }
    // The maximum in ms is cut to what an int holds.
    const TimeAllocation huge = compute_time_allocation(INT_MAX, 0, 0, 0, 0, 0);
    EXPECT_EQ(huge.target, 858993450);
    EXPECT_EQ(huge.maximum, INT_MAX);
}

// Where a target falls below 5 cs the clock is low: a move spends at most
// the increment and a tenth of the clock above a 200 ms reserve (never more
// than 50 ms, at least 1 ms), and an unsettled root an eighth above the
// reserve on top, in ms.
TEST(TimeAllocation, LowClockKeepsAReserve)
{
    const struct {
        const char* what;
        int clock, increment;
        int target, maximum; // ms
    } rows[] = {
        // what                                   clock inc  target maximum
        {"just under 5 seconds: as before", 499, 0, 50, 300},
        {"1.5 seconds: an eighth above the reserve", 150, 0, 50, 162},
        {"0.6 s: a tenth above the reserve", 60, 0, 40, 50},
        {"no time at all", 0, 0, 0, 0},
        {"negative clock counts as none", -500, 0, 0, 0},
        {"negative clock with increment", -500, 300, 0, 0},
        {"a tenth of a second", 10, 0, 1, 1},
        {"90 milliseconds", 9, 0, 1, 1},
        {"20 milliseconds", 2, 0, 1, 1},
        {"1+0.01 at the start", 100, 1, 50, 110},
        {"1+0.01 at the reserve: the increment", 20, 1, 10, 10},
        {"1+0.01 below the reserve", 10, 1, 1, 1},
        {"2+0.02 at the start", 200, 2, 50, 245},
        {"2+0.02 at 0.5 s", 50, 2, 50, 57},
    };
    for (const auto& row : rows) {
        const TimeAllocation a = compute_time_allocation(row.clock, row.increment, 0, 0, 40, 0);
        EXPECT_EQ(a.target, row.target) << row.what;
        EXPECT_EQ(a.maximum, row.maximum) << row.what;
    }
}

// Games at 1+0.01 and 2+0.02 played on the plan alone, each move taking its
// target and 3 ms more (the answer's way to the interface and back): the
// clock settles above 0.1 s instead of draining to a few centiseconds.
TEST(TimeAllocation, BulletClockSettlesAboveATenthOfASecond)
{
    const struct {
        int base_ms, increment_ms;
    } controls[] = {{1000, 10}, {2000, 20}};
    for (const auto& control : controls) {
        std::int64_t clock = control.base_ms, lowest = clock;
        for (int move = 0; move < 300; move++) {
            const TimeAllocation a = compute_time_allocation(
                int(clock / 10), control.increment_ms / 10, 0, 0, 2 * move, 0);
            clock -= a.target + 3;
            lowest = std::min(lowest, clock);
            clock += control.increment_ms;
        }
        EXPECT_GE(lowest, 100) << control.base_ms << "+" << control.increment_ms;
    }
}

// A fixed time is the interface's limit: the search stops 10 ms and a
// tenth before it (at most 100 ms, a third of very short times), so that
// the answer reaches a reader that is slow to wake within it.
TEST(TimeAllocation, FixedTimeStopsBeforeTheLimit)
{
    const struct {
        const char* what;
        int clock, fixed_ms;
        int target;
    } rows[] = {
        {"fixed time wins over the clock", 30000, 5000, 4900},
        {"fixed time with no clock left", 0, 3000, 2900},
        {"go movetime 500", 6000, 500, 440},
        {"st 1", 6000, 1000, 900},
        {"go movetime 100", 6000, 100, 80},
        {"30 ms", 6000, 30, 20},
        {"10 ms", 6000, 10, 7},
        {"4 ms", 6000, 4, 3},
        {"1 ms", 6000, 1, 1},
    };
    for (const auto& row : rows) {
        const TimeAllocation a = compute_time_allocation(row.clock, 0, 0, 40, 20, row.fixed_ms);
        EXPECT_EQ(a.target, row.target) << row.what;
        EXPECT_EQ(a.maximum, row.target) << row.what;
    }
}

TEST(TimeAllocation, AllocateTimeUsesTheGlobalsAndTheSideToMove)
{
    OwnedPosition pos = board_position(nullptr);
    game_limits.own_clock = 6000;
    search_limits.increment[WHITE] = 100;
    search_limits.increment[BLACK] = 400;
    search_limits.moves_to_go = game_limits.moves_per_control = search_limits.fixed_move_time = 0;
    allocate_time(pos);
    EXPECT_EQ(search_timer.time_target, 3150);
    EXPECT_EQ(search_timer.time_maximum, 18900);
    pos->side_to_move = BLACK;
    allocate_time(pos);
    EXPECT_EQ(search_timer.time_target, 5400);
    // The message names the target.
    game_limits.own_clock = 30000;
    game_limits.moves_per_control = 40;
    pos->side_to_move = WHITE;
    pos->game->move_count = 20;
    search_limits.increment[WHITE] = search_limits.increment[BLACK] = 0;
    output_settings.protocol_mode = PROTOCOL_CONSOLE;
    testing::internal::CaptureStdout();
    allocate_time(pos);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(search_timer.time_target, 10000);
    EXPECT_EQ(search_timer.time_maximum, 60000);
    EXPECT_NE(out.find("Time allocated: 10.00\n"), std::string::npos) << out;
}

TEST(TimeControl, CheckTimeStopsAtTheTargetOrTheMaximum)
{
    const struct {
        const char* what;
        int elapsed, target, maximum, extend, ponder, analyze;
        int stops;
    } rows[] = {
        {"well before the target", 1000, 20000, 120000, 0, 0, 0, 0},
        {"well past the target", 30000, 20000, 120000, 0, 0, 0, 1},
        {"past target, extended", 30000, 20000, 120000, 1, 0, 0, 0},
        {"past the maximum, extended", 150000, 20000, 120000, 1, 0, 0, 1},
        {"pondering never stops", 150000, 20000, 120000, 0, 1, 0, 0},
        {"analysing never stops", 150000, 20000, 120000, 1, 0, 1, 0},
        // Milliseconds count: a target of a few ms is not a centisecond.
        {"3 ms past a 7 ms target", 10, 7, 7, 0, 0, 0, 1},
    };
    OwnedPosition pos = board_position(nullptr);
    output_settings.protocol_mode = PROTOCOL_CONSOLE;
    for (const auto& row : rows) {
        search_timer.time_target = row.target;
        search_timer.time_maximum = row.maximum;
        search_state.extend_time = row.extend;
        search_settings.ponder_search = row.ponder;
        search_settings.analyze_mode = row.analyze;
        search_state.stop_search = 0;
        search_timer.search_start_us = get_time_us() - 1000 * std::int64_t(row.elapsed);
        check_time(pos);
        EXPECT_EQ(search_state.stop_search, row.stops) << row.what;
    }
    search_settings.ponder_search = search_settings.analyze_mode = search_state.extend_time =
        search_state.stop_search = 0;
}

TEST(TimeControl, CheckIterationTimeStopsAfterTwoThirdsUnlessTheScoreDropped)
{
    const struct {
        const char* what;
        int elapsed, root_score, fixed, ponder, analyze;
        int stops;
    } rows[] = {
        {"two thirds used, score held", 15000, 10, 0, 0, 0, 1},
        {"under two thirds", 3000, 10, 0, 0, 0, 0},
        {"score 15 below: stop", 15000, -15, 0, 0, 0, 1},
        {"score 25 below: go on", 15000, -25, 0, 0, 0, 0},
        {"fixed time: never early", 15000, 10, 5000, 0, 0, 0},
        {"pondering", 15000, 10, 0, 1, 0, 0},
        {"analysing", 15000, 10, 0, 0, 1, 0},
    };
    OwnedPosition pos = board_position(nullptr);
    for (const auto& row : rows) {
        search_timer.time_target = 18000;
        search_predictions.previous_score = 0;
        pos->root_score = row.root_score;
        search_limits.fixed_move_time = row.fixed;
        search_settings.ponder_search = row.ponder;
        search_settings.analyze_mode = row.analyze;
        search_state.stop_search = 0;
        search_timer.search_start_us = get_time_us() - 1000 * std::int64_t(row.elapsed);
        check_iteration_time(pos);
        EXPECT_EQ(search_state.stop_search, row.stops) << row.what;
    }
    search_limits.fixed_move_time = search_settings.ponder_search = search_settings.analyze_mode =
        search_state.stop_search = 0;
}

TEST(TimeControl, UciInfoLineOnTheFirstCheckThenNotAgainAtOnce)
{
    OwnedPosition pos = board_position(nullptr);
    output_settings.protocol_mode = PROTOCOL_UCI;
    search_timer.time_target = search_timer.time_maximum = 100000;
    search_timer.search_start_us = get_time_us();
    search_timer.next_info_time = 0;
    testing::internal::CaptureStdout();
    check_time(pos);
    check_time(pos);
    const std::string out = testing::internal::GetCapturedStdout();
    output_settings.protocol_mode = PROTOCOL_CONSOLE;
    EXPECT_EQ(out.rfind("info hashfull ", 0), 0u) << out;
    EXPECT_EQ(out.find("info", 1), std::string::npos) << "a second line at once: " << out;
    EXPECT_NE(out.find(" nps "), std::string::npos);
}

// The node limit stops at the node it names, whatever the clock says.
TEST(TimeControl, CheckTimeStopsAtTheNodeLimit)
{
    const struct {
        std::int64_t limit, nodes;
        int stops;
    } rows[] = {{1000, 999, 0}, {1000, 1000, 1}, {1000, 1500, 1}, {0, 1 << 30, 0}};
    OwnedPosition pos = board_position(nullptr);
    output_settings.protocol_mode = PROTOCOL_CONSOLE;
    search_timer.time_target = search_timer.time_maximum = 1 << 30;
    for (const auto& row : rows) {
        search_limits.node_limit = row.limit;
        start_time_control(pos);
        search_state.node_count = row.nodes;
        search_state.stop_search = 0;
        check_time(pos);
        EXPECT_EQ(search_state.stop_search, row.stops) << row.limit << " " << row.nodes;
    }
    search_limits.node_limit = search_state.node_count = search_state.stop_search = 0;
}

// The next poll comes about a quarter of a millisecond later at the node
// rate just measured: every node when nodes are slow, never beyond the node
// limit.
TEST(TimeControl, PollCountdownFollowsTheNodeRate)
{
    const struct {
        const char* what;
        std::int64_t nodes, span_us, to_limit;
        int countdown;
    } rows[] = {
        {"a million nodes a second", 8000, 8000, 0, 250},
        {"faster: at most 65536", 1000000, 1000, 0, 65536},
        {"a millisecond a node: every node", 257, 257000, 0, 1},
        {"40 microseconds a node", 10, 400, 0, 6},
        {"no time measured", 100, 0, 0, 25000},
        {"the limit is near", 8001, 8000, 100, 100},
        {"the limit is passed", 8001, 8000, -5, 1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(poll_countdown(row.nodes, row.span_us, row.to_limit), row.countdown) << row.what;
}

// A search with a node limit ends within 1% of it, counting every node
// (the quiescence nodes are most of them).
TEST(TimeControl, NodeLimitHoldsWithinOnePercent)
{
    const char* const fens[] = {
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    for (const char* fen : fens) {
        for (std::int64_t limit : {2000, 20000, 200000}) {
            OwnedPosition pos = new_position(fen);
            output_settings.output_enabled = 0;
            search_limits.node_limit = limit;
            think(pos);
            EXPECT_GE(search_state.node_count, limit * 99 / 100) << fen << " " << limit;
            EXPECT_LE(search_state.node_count, limit + limit / 100) << fen << " " << limit;
        }
    }
    search_limits.node_limit = 0;
}

// A clock given only by "level": the engine keeps it from BASE, charged
// with its own thinking time and given the increment, BASE again at each
// control, until "time" takes over; "new" starts it again.
TEST(TimeControl, OwnClockKeptFromTheLevel)
{
    set_level_clock(0, 8000, 100);
    EXPECT_EQ(game_limits.own_clock, 8000);
    EXPECT_EQ(game_limits.own_clock_kept, 1);
    charge_own_clock(WHITE, 1234); // 124 cs, rounded up
    EXPECT_EQ(game_limits.own_clock, 8000 - 124 + 100);
    set_clock_from_interface(5000);
    charge_own_clock(WHITE, 1234);
    EXPECT_EQ(game_limits.own_clock, 5000) << "the interface's clock rules";
    restart_own_clock();
    EXPECT_EQ(game_limits.own_clock, 8000);
    EXPECT_EQ(game_limits.own_clock_kept, 1);
    // Two moves a control: BASE comes back after the second.
    set_level_clock(2, 1000, 0);
    charge_own_clock(BLACK, 100);
    EXPECT_EQ(game_limits.own_clock, 990);
    charge_own_clock(BLACK, 100);
    EXPECT_EQ(game_limits.own_clock, 1980);
    // BASE 0 with an increment: the first move has the increment, each
    // move adds it.
    set_level_clock(40, 0, 100);
    EXPECT_EQ(game_limits.own_clock_kept, 1);
    EXPECT_EQ(game_limits.own_clock, 100);
    charge_own_clock(WHITE, 120);
    EXPECT_EQ(game_limits.own_clock, 100 - 12 + 100);
    restart_own_clock();
    EXPECT_EQ(game_limits.own_clock, 100);
    // No increment, or a BASE not known, is no clock: the clock stays, and
    // "new" brings the built-in one.
    for (int base : {0, LEVEL_BASE_UNKNOWN}) {
        set_level_clock(40, base, base == 0 ? 0 : 100);
        EXPECT_EQ(game_limits.own_clock_kept, 0);
        EXPECT_EQ(game_limits.own_clock, 100);
        charge_own_clock(WHITE, 120);
        EXPECT_EQ(game_limits.own_clock, 100);
    }
    restart_own_clock();
    EXPECT_EQ(game_limits.own_clock, 30000);
    EXPECT_EQ(game_limits.own_clock_kept, 0);
}

// The time texts of "level", "st" and the level's BASE: blanks, signs,
// decimals and numbers past every range read as the commands have always
// read them.
TEST(TimeTexts, ReadAsCentisecondsWithTheirLimits)
{
    const struct {
        const char* text;
        int loose, loose_ok, strict, strict_ok, base, base_ok;
    } rows[] = {
        // text              centiseconds   strict          clock base
        {"12", 1200, 1, 1200, 1, 72000, 1},
        {"0.5", 50, 1, 50, 1, 0, 0},
        {"0.009", 0, 1, 1, 1, 0, 0},
        {".25", 25, 1, 25, 1, 0, 0},
        {" 3", 300, 1, 0, 0, 0, 0},
        {"+3", 300, 1, 0, 0, 0, 0},
        {"-1", 0, 0, 0, 0, 0, 0},
        {"1:20", 100, 1, 0, 0, 8000, 1},
        {"0:01:20", 0, 1, 0, 0, 8000, 1},
        {"1:2:3:4", 100, 1, 0, 0, 0, 0},
        {"99999999999999999999", INT_MAX, 1, INT_MAX / 10, 1, INT_MAX, 1},
        {"0", 0, 1, 0, 1, 0, 1},
        {"x", 0, 1, 0, 0, 0, 0},
    };
    for (const auto& row : rows) {
        int loose = 0, strict = 0, base = 0;
        EXPECT_EQ(token_centiseconds(row.text, INT_MAX, &loose), row.loose_ok != 0) << row.text;
        EXPECT_EQ(token_strict_centiseconds(row.text, &strict), row.strict_ok != 0) << row.text;
        EXPECT_EQ(token_clock_base(row.text, &base), row.base_ok != 0) << row.text;
        EXPECT_EQ(loose, row.loose) << row.text;
        EXPECT_EQ(strict, row.strict) << row.text;
        EXPECT_EQ(base, row.base) << row.text;
    }
}

} // namespace
