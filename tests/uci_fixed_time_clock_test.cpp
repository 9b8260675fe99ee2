// A fixed time per move judged as an interface judges it, from the line
// that asks for the move to the answer read from the pipe: never past the
// limit, with room left for a reader slow to wake; and the ready checks
// answered within a few milliseconds while the engine searches or ponders.
// These judge the wall clock: they carry the ctest label `games` and run
// alone (sanitized builds run them in the parallel run and judge no clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tools/helpers/engine_process.h"

namespace {

const int WAIT = scaled_timeout(20000);

double now_ms()
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The value that `percent` of the values do not exceed.
double percentile(std::vector<double> values, int percent)
{
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) * percent / 100];
}

const char* const OPENINGS[] = {
    "",
    " moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6",
    " moves d2d4 g8f6 c2c4 e7e6 b1c3 f8b4",
    " moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1",
    " moves c2c4 e7e5 b1c3 g8f6 g2g3 d7d5 c4d5 f6d5",
    " moves e2e4 e7e6 d2d4 d7d5 b1c3 f8b4 e4e5 c7c5 a2a3 b4c3 b2c3",
};

// Each answer's time past its limit (negative: inside it), in ms: UCI
// "go movetime" and xboard "st" in turn, 100 to 300 ms, over openings.
std::vector<double> lateness(bool uci)
{
    EngineProcess proc;
    EXPECT_TRUE(start_quarvel(&proc));
    process_send(&proc, uci ? "uci" : "xboard");
    process_send(&proc, uci ? "isready" : "protover 2");
    EXPECT_TRUE(process_expect_line(&proc, uci ? "readyok" : "feature done=1", WAIT));
    std::vector<double> late;
    for (int i = 0; i < 12; i++) {
        const int limit = 100 * (1 + i % 3);
        const std::string opening = OPENINGS[i % std::size(OPENINGS)];
        if (uci) {
            process_send(&proc, "position startpos" + opening);
            process_send(&proc, "isready");
            EXPECT_TRUE(process_expect_line(&proc, "readyok", WAIT));
        } else {
            process_send(&proc, "new");
            process_send(&proc, "force");
            process_send(&proc, "st " + std::to_string(limit / 1000.0));
            for (const std::string& move : split_blanks(opening))
                if (move != "moves")
                    process_send(&proc, move);
            process_send(&proc, "ping " + std::to_string(i));
            EXPECT_TRUE(process_expect_line(&proc, "pong " + std::to_string(i), WAIT));
        }
        const double start = now_ms();
        process_send(&proc, uci ? "go movetime " + std::to_string(limit) : "go");
        EXPECT_TRUE(process_expect_prefix(&proc, uci ? "bestmove " : "move ", WAIT));
        late.push_back(now_ms() - start - limit);
    }
    process_send(&proc, "quit");
    EXPECT_EQ(process_wait_exit(&proc, WAIT), 0);
    return late;
}

TEST(FixedTimeClock, NeverPastTheLimitWithRoomForTheReader)
{
    if (sanitized_build())
        GTEST_SKIP() << "a sanitized engine judges no clock";
    for (bool uci : {true, false}) {
        const std::vector<double> late = lateness(uci);
        EXPECT_LE(*std::max_element(late.begin(), late.end()), 0.0) << (uci ? "UCI" : "xboard");
        // The stop keeps 20 ms and more: most answers leave the reader 10.
        EXPECT_LE(percentile(late, 50), -10.0) << (uci ? "UCI" : "xboard");
    }
}

// The milliseconds each of `count` lines took to be answered, each sent as
// the answer to the one before arrives: just after a poll of the input, so
// each waits for the next one.
std::vector<double> answer_times(EngineProcess* proc, const std::string& prefix, int count,
                                 const std::string& answer_prefix)
{
    std::vector<double> times;
    for (int i = 0; i < count; i++) {
        const std::string n = std::to_string(i);
        const double start = now_ms();
        process_send(proc, prefix.empty() ? "isready" : prefix + n);
        EXPECT_TRUE(
            process_expect_line(proc, prefix.empty() ? answer_prefix : answer_prefix + n, WAIT));
        times.push_back(now_ms() - start);
    }
    return times;
}

TEST(FixedTimeClock, ReadyAnsweredWhileSearchingOrPondering)
{
    if (sanitized_build())
        GTEST_SKIP() << "a sanitized engine judges no clock";
    const std::string fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    for (const char* go : {"go infinite", "go ponder"}) {
        EngineProcess proc;
        ASSERT_TRUE(start_quarvel(&proc));
        process_send(&proc, "uci");
        process_send(&proc, "position fen " + fen);
        process_send(&proc, go);
        const std::vector<double> times = answer_times(&proc, "", 200, "readyok");
        process_send(&proc, "stop");
        EXPECT_TRUE(process_expect_prefix(&proc, "bestmove ", WAIT));
        EXPECT_LE(percentile(times, 90), 5.0) << go;
        process_send(&proc, "quit");
        EXPECT_EQ(process_wait_exit(&proc, WAIT), 0);
    }
    // xboard: "ping" while the engine ponders on its expected reply.
    EngineProcess proc;
    ASSERT_TRUE(start_quarvel(&proc));
    for (const std::string& line : std::vector<std::string>{"xboard", "protover 2", "hard",
                                                            "st 0.05", "setboard " + fen, "go"})
        process_send(&proc, line);
    ASSERT_TRUE(process_expect_prefix(&proc, "move ", WAIT));
    const std::vector<double> times = answer_times(&proc, "ping ", 200, "pong ");
    EXPECT_LE(percentile(times, 90), 5.0) << "xboard pondering";
    process_send(&proc, "quit");
    EXPECT_EQ(process_wait_exit(&proc, WAIT), 0);
}

} // namespace
