// The output channel's routing by protocol mode and output switch, the log
// file, the fatal exit, and the clock and text formats.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "board/board.h"
#include "board/output.h"
#include "search/search.h"
#include "search/searchinfo.h"
#include "search/searchstate.h"
#include "search/timecontrol.h"
#include "tests/helpers/engine_state.h"

namespace {

// Streams the whole file into a string. A path that cannot be opened yields an empty string, so a
// missing log shows up as a content mismatch.
std::string read_file(const std::string& path)
{
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

// Copies the protocol mode and output switch when constructed and writes them back when destroyed,
// also closing any log file. A failed assertion partway through a test therefore cannot leave the
// global output settings changed for the tests that follow.
struct ChannelState {
    int mode = output_settings.protocol_mode, enabled = output_settings.output_enabled;
    ~ChannelState()
    {
        output_settings.protocol_mode = mode;
        output_settings.output_enabled = enabled;
        close_log_file();
    }
};

TEST(BoardOutput, RoutingByModeAndSwitch)
{
    ChannelState saved;
    // The process id keeps parallel runs from sharing one log. Removing the name first keeps any
    // leftover contents out of the comparison at the end.
    std::string path = QUARVEL_BUILD_DIR "/tests/board_output_test_";
    path += std::to_string(getpid()) + ".log";
    remove(path.c_str());
    open_log_file(path.c_str());
    ASSERT_NE(log_file, nullptr);

    // Each row is an output switch and a protocol mode, then what plain text and any-mode text
    // must put on stdout. Mode 0 with output on shows both, modes 1 and 2 show only any-mode text,
    // and output off silences both in every mode.
    const struct {
        int enabled, mode;
        const char* plain_stdout;
        const char* any_stdout;
    } rows[] = {
        {1, 0, "a0", "b0"}, {1, 1, "", "b1"}, {1, 2, "", "b2"}, {0, 0, "", ""}, {0, 2, "", ""}};
    std::string expected_log;
    for (const auto& r : rows) {
        output_settings.output_enabled = r.enabled;
        output_settings.protocol_mode = r.mode;
        testing::internal::CaptureStdout();
        emit_text("a%d", r.mode);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.plain_stdout)
            << r.enabled << " " << r.mode;
        testing::internal::CaptureStdout();
        emit_text_any_mode("b%d", r.mode);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.any_stdout)
            << r.enabled << " " << r.mode;
        // The log takes plain text only while output is on, any-mode text always.
        const char digit = char('0' + r.mode);
        // For example, row {1, 2} writes nothing plain to stdout yet still appends "a2b2" to the
        // log, while row {0, 0} appends only "b0".
        if (r.enabled)
            expected_log += {'a', digit};
        expected_log += {'b', digit};
    }
    // Closes the log before reading it back, so everything written has reached the file.
    close_log_file();
    // Across the five rows the log must read "a0b0a1b1a2b2b0b2".
    EXPECT_EQ(read_file(path), expected_log);
    remove(path.c_str());
}

TEST(BoardOutput, LogFileProblems)
{
    ChannelState saved;
    open_log_file("");
    EXPECT_EQ(log_file, nullptr);
    testing::internal::CaptureStderr();
    open_log_file("/nonexistent-dir-quarvel/x.log");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log_file, nullptr);
    // rfind starting at position 0 can only match at offset 0, so this checks that the message
    // begins with the path and ": ".
    EXPECT_EQ(err.rfind("/nonexistent-dir-quarvel/x.log: ", 0), 0u) << err;
}

TEST(BoardOutputDeathTest, FatalMessageReachesStandardErrorInEveryMode)
{
    // The threadsafe style re-runs the test program for each death test instead of forking the
    // current process, which gtest advises when threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int mode : {0, 1, 2}) {
        // The pattern is matched against the child's standard error, so the message must appear
        // there and the exit code must be 1 in each protocol mode.
        EXPECT_EXIT(
            {
                output_settings.protocol_mode = mode;
                exit_with_message("material");
            },
            testing::ExitedWithCode(1), "material");
    }
    // The switch that silences emit_text must not hold back the fatal message.
    EXPECT_EXIT(
        {
            output_settings.output_enabled = 0;
            exit_with_message("malloc: ran out of memory");
        },
        testing::ExitedWithCode(1), "malloc: ran out of memory");
}

TEST(BoardClock, TextFormats)
{
    // Times are in centiseconds. Below 6000 they print as seconds with two decimals, from 6000 as
    // minutes and seconds, with no hours: 450000 is "75:00". The last row crosses the u32 wrap,
    // where 10 - 4294967290 modulo 2^32 gives 16.
    const struct {
        u32 start, end;
        const char* text;
    } times[] = {{0, 5999, "59.99"},       {0, 6000, "1:00"},  {100, 100, "0.00"},
                 {0, 705, "7.05"},         {0, 12300, "2:03"}, {0, 450000, "75:00"},
                 {4294967290u, 10, "0.16"}};
    for (const auto& t : times)
        EXPECT_STREQ(format_time(t.start, t.end), t.text);
    // Sizes are cut, not rounded. 1048575 is just under 1024K and prints "1023K", and 3145729 is 3
    // * 1048576 + 1 and prints "3M".
    char buffer[32];
    const std::pair<int64_t, const char*> sizes[] = {{1023, "1023"},     {1024, "1K"},
                                                     {1048575, "1023K"}, {33554432, "32M"},
                                                     {3145729, "3M"},    {0, "0"}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_STREQ(format_size(buffer, bytes), text);
    // Ordinary scores are centipawns with two decimals, up to 30000. Larger magnitudes print as
    // "#" counts that fit (32767 - |score| + 1) / 2 in integer division, so 30001 gives 2767 / 2 =
    // 1383.
    const std::pair<int, const char*> scores[] = {
        {30000, "300.00"}, {30001, "#1383"}, {-30001, "-#1383"}, {32766, "#01"}, {32764, "#02"},
        {-32766, "-#01"},  {35, "0.35"},     {-120, "-1.20"},    {0, "0.00"}};
    for (const auto& [score, text] : scores)
        EXPECT_STREQ(format_score(buffer, score), text);
    // A zero whole gives 0 rather than dividing by zero. The last pair lies above the signed
    // 32-bit range, yet the ratio still comes out at 75.
    EXPECT_EQ(compute_percent(5, 0), 0.0);
    EXPECT_DOUBLE_EQ(compute_percent(1, 4), 25.0);
    EXPECT_DOUBLE_EQ(compute_percent(3000000000u, 4000000000u), 75.0);
}

TEST(BoardClock, ClocksAndSpeed)
{
    OwnedPosition pos = create_position();
    const u32 a = get_time_cs();
    const u32 b = get_time_cs();
    EXPECT_GE(b, a);
    // 100 * 3600 centiseconds is one hour.
    EXPECT_LT(a, 100u * 3600); // counts from process start
    EXPECT_GE(get_cpu_time_cs(), 0);
    // A start ten seconds ahead of now leaves no positive elapsed time.
    pos->search_start = int(get_time_cs() + 1000);
    search_state.node_count = 123456;
    EXPECT_EQ(get_nodes_per_second(pos), 0); // no time elapsed: never a division by zero
    const u32 start = get_time_cs();
    pos->search_start = int(start);
    // Busy-waits until at least 2 centiseconds have passed, so the elapsed time is nonzero.
    while (get_time_cs() < start + 2) {
    }
    const int nps = get_nodes_per_second(pos);
    EXPECT_GT(nps, 0);
    // At least 0.02 s has elapsed, so the rate is at most 123456 / 0.02 = 123456 * 50.
    EXPECT_LE(nps, 123456 * 50);
    EXPECT_GE(get_elapsed_cs(pos), 2u);
    // The node count is global; it is reset so later tests start from zero.
    search_state.node_count = 0;
}

} // namespace
