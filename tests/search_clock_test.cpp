// The stop of the search judged by the wall clock: a fixed time answered
// within the time, a clock under 0.1 s answered in milliseconds, and a search
// whose nodes are slow stopped on time. Medians, so that one scheduling
// delay of a loaded machine decides nothing; these cases carry the ctest
// label `games` and run alone, after the parallel run (sanitized builds run
// them there and judge no clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "board/output.h"
#include "search/hooks.h"
#include "search/timecontrol.h"
#include "tests/search_support.h"
#include "tools/helpers/engine_process.h"

using namespace search_support;

namespace {

double now_ms()
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The milliseconds from each "go" to its "bestmove", over positions of an
// opening.
std::vector<double> answer_times(const std::string& go, int count)
{
    EngineProcess proc;
    EXPECT_TRUE(start_quarvel(&proc));
    process_send(&proc, "uci");
    EXPECT_TRUE(process_expect_line(&proc, "uciok", scaled_timeout(10000)));
    const char* const moves[] = {"",           " e2e4", " e2e4 e7e5", " e2e4 e7e5 g1f3", " d2d4",
                                 " d2d4 g8f6", " c2c4", " c2c4 e7e5", " g1f3 d7d5"};
    std::vector<double> times;
    for (int i = 0; i < count; i++) {
        const std::string list = moves[i % 9];
        process_send(&proc, "position startpos" + (list.empty() ? "" : " moves" + list));
        process_send(&proc, "isready");
        EXPECT_TRUE(process_expect_line(&proc, "readyok", scaled_timeout(10000)));
        const double start = now_ms();
        process_send(&proc, go);
        EXPECT_TRUE(process_expect_prefix(&proc, "bestmove ", scaled_timeout(20000)));
        times.push_back(now_ms() - start);
    }
    process_send(&proc, "quit");
    EXPECT_EQ(process_wait_exit(&proc, scaled_timeout(10000)), 0);
    return times;
}

TEST(SearchClock, FixedTimeIsAnsweredWithinIt)
{
    if (sanitized_build())
        GTEST_SKIP() << "a sanitized engine judges no clock";
    const std::vector<double> times = answer_times("go movetime 300", 9);
    EXPECT_LE(median(times), 300.0);
}

TEST(SearchClock, ShortClockIsAnsweredInMilliseconds)
{
    if (sanitized_build())
        GTEST_SKIP() << "a sanitized engine judges no clock";
    // 50 ms and no increment: a move at once, not after half of the clock.
    const std::vector<double> times = answer_times("go wtime 50 btime 50", 15);
    EXPECT_LE(median(times), 10.0);
}

// Every table probe a millisecond long: the clock is read after each one.
int slow_men()
{
    return 32;
}
int slow_probe(Position*, int*)
{
    const double until = now_ms() + 1.0;
    while (now_ms() < until) {
    }
    return 0;
}

TEST(SearchClock, SlowNodesStopOnTime)
{
    if (sanitized())
        GTEST_SKIP() << "a sanitized engine judges no clock";
    const char* const fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -",
        "3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - -",
        "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    };
    std::vector<double> times;
    for (const char* fen : fens) {
        OwnedPosition pos = new_position(fen);
        output_settings.output_enabled = 0;
        search_limits.fixed_move_time = 100;
        table_men_hook = slow_men;
        table_probe_hook = slow_probe;
        const double start = now_ms();
        allocate_time(pos);
        think(pos);
        times.push_back(now_ms() - start);
        install_search_hooks();
    }
    EXPECT_LE(median(times), 100.0);
}

} // namespace
