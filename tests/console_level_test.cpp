// Whole-process dialogues of the clock commands that interfaces send
// without "time": the clock of "level" and short or malformed "st" values,
// judged by the allocation each turn announces at the console (no wall
// clock is judged; the depth limit keeps each search short).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/helpers/engine_process.h"

namespace {

const int SEARCH = scaled_timeout(60000);

std::vector<std::string> turn(const std::string& allocated)
{
    return {"> go", "@ Time allocated: " + allocated, "^ Best move: "};
}

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all = {"> sd 1"};
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(ConsoleLevel, BaseIsTheClockUntilTimeArrives)
{
    const Dialogue cases[] = {
        // 80 s + 1 s a move: 80 / 25 + 0.75 s, where the built-in 5 minutes
        // gave 12.75 s.
        {"m:ss", {"-e"}, join({{"> level 0 1:20 1"}, turn("3.95")})},
        {"h:mm:ss", {"-e"}, join({{"> level 0 0:01:20 1"}, turn("3.95")})},
        {"minutes", {"-e"}, join({{"> level 0 2 1"}, turn("5.55")})},
        // A BASE of 0 with an increment: the clock starts with the first
        // increment (1 s, an eighth of it planned on so short a clock) and
        // gains one a move, less the thinking time (a centisecond here).
        {"BASE 0 with increment",
         {"-e"},
         join({{"> level 40 0 1"},
               turn("0.12"),
               {"> force", "> e7e5", "> go", "@ Time allocated: 0.13", "^ Best move: "}})},
        // No increment, or a BASE that cannot be read: the built-in 5 minutes
        // for 40 moves.
        {"BASE 0 without increment", {"-e"}, join({{"> level 40 0 0"}, turn("7.50")})},
        {"unreadable BASE", {"-e"}, join({{"> level 40 1;20 1"}, turn("8.50")})},
        // The engine's own thinking is charged (at least a centisecond, far
        // less than the 25 that would change the figure) and the increment
        // added; "time" then rules, and "new" starts the level's clock again.
        {"charged, then time, then new",
         {"-e"},
         join({{"> level 0 1:20 1"},
               turn("3.95"),
               {"> force", "> e7e5", "> go", "@ Time allocated: 3.98", "^ Best move: "},
               {"> force", "> time 6000", "> d7d6", "> go", "@ Time allocated: 3.15",
                "^ Best move: "},
               {"> new", "> sd 1"},
               turn("3.95")})},
    };
    for (const Dialogue& d : cases)
        EXPECT_EQ(run_dialogue(d, SEARCH), "") << d.name;
}

TEST(ConsoleLevel, ShortAndMalformedFixedTimes)
{
    const Dialogue cases[] = {
        // Below a centisecond is one, not 0 (which would lift the fixed time
        // and plan on the built-in clock: 7.50).
        {"st 0.009", {"-e"}, join({{"> st 0.009"}, turn("0.01")})},
        {"st 0.001", {"-e"}, join({{"> st 0.001"}, turn("0.01")})},
        {"st 0.25", {"-e"}, join({{"> st 0.25"}, turn("0.25")})},
        {"st 0 lifts it", {"-e"}, join({{"> st 2", "> st 0"}, turn("7.50")})},
        // A malformed value is refused and changes nothing.
        {"st 0,5",
         {"-e"},
         join({{"> st 2", "> st 0,5", "@ Error (bad value): st 0,5"}, turn("2.00")})},
        {"st 1x", {"-e"}, join({{"> st 1x", "@ Error (bad value): st 1x"}, turn("7.50")})},
        {"st .", {"-e"}, join({{"> st .", "@ Error (bad value): st ."}, turn("7.50")})},
    };
    for (const Dialogue& d : cases)
        EXPECT_EQ(run_dialogue(d, SEARCH), "") << d.name;
}

} // namespace
