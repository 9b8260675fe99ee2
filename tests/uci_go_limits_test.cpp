// Whole-process dialogues of the limits of one UCI "go": each "go" brings its
// own, a short clock before it included, and one without a clock for the
// side to move searches to its other limits or until "stop". No wall clock
// is judged: the searches are told apart by the depth and nodes they reach.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/helpers/engine_process.h"

namespace {

const int WAIT = scaled_timeout(60000);

// The number behind `word` in an info line, or -1.
long long value_after(const std::string& line, const std::string& word)
{
    const size_t at = line.find(" " + word + " ");
    return at == std::string::npos ? -1 : std::stoll(line.substr(at + word.size() + 2));
}

struct Answer {
    std::string error;            // empty when the search answered as asked
    std::string last_info;        // the last info line before "bestmove"
    std::vector<std::string> all; // every line up to "bestmove"
};

// Sends `go`; when `reached` is given, waits for a line starting with it
// before any "bestmove" and then sends "stop" if `stop` says so; reads up to
// the "bestmove".
Answer search(EngineProcess* proc, const std::string& go, const std::string& reached, bool stop)
{
    Answer answer;
    process_send(proc, go);
    bool seen = reached.empty();
    for (std::string line; process_next_line(proc, WAIT, &line);) {
        answer.all.push_back(line);
        if (line.rfind("bestmove ", 0) == 0) {
            if (!seen)
                answer.error = go + ": bestmove before \"" + reached + "\"";
            return answer;
        }
        if (line.rfind("info ", 0) == 0)
            answer.last_info = line;
        if (!seen && line.rfind(reached, 0) == 0) {
            seen = true;
            if (stop)
                process_send(proc, "stop");
        }
    }
    answer.error = go + ": no bestmove\n" + process_transcript(proc);
    return answer;
}

// After a clock of 0.3 s, a "go" without one searches to its own limits: a
// depth, or (with the opponent's clock alone, a mate to find, or nothing)
// until "stop". Every search ends with an info line that has its time.
TEST(UciGoLimits, EachGoBringsItsOwnLimits)
{
    const struct {
        const char* go;
        const char* reached;
        bool stop;
    } rows[] = {
        {"go depth 10", "info depth 10 ", false},
        {"go wtime 600000", "info depth 10 ", true}, // Black to move
        {"go mate 5", "info depth 10 ", true},
        {"go", "info depth 10 ", true},
        {"go movetime 20", "", false},
        {"go depth 10", "info depth 10 ", false},
    };
    EngineProcess proc;
    ASSERT_TRUE(start_quarvel(&proc));
    process_send(&proc, "uci");
    ASSERT_TRUE(process_expect_line(&proc, "uciok", WAIT));
    for (const auto& row : rows) {
        process_send(&proc, "position startpos");
        Answer clock = search(&proc, "go wtime 300 btime 300", "", false);
        ASSERT_EQ(clock.error, "");
        process_send(&proc, "position startpos moves e2e4");
        Answer answer = search(&proc, row.go, row.reached, row.stop);
        EXPECT_EQ(answer.error, "") << row.go;
        for (const Answer* a : {&clock, &answer})
            EXPECT_TRUE(value_after(a->last_info, "time") >= 0 &&
                        value_after(a->last_info, "nodes") > 0 &&
                        value_after(a->last_info, "nps") >= 0)
                << row.go << ": " << a->last_info;
    }
    process_send(&proc, "quit");
    EXPECT_EQ(process_wait_exit(&proc, WAIT), 0);
}

// A node limit after a search on a short clock counts its nodes to the end.
TEST(UciGoLimits, NodesAfterAClockAreAllSearched)
{
    EngineProcess proc;
    ASSERT_TRUE(start_quarvel(&proc));
    process_send(&proc, "uci");
    ASSERT_TRUE(process_expect_line(&proc, "uciok", WAIT));
    process_send(&proc, "position startpos");
    ASSERT_EQ(search(&proc, "go wtime 300 btime 300", "", false).error, "");
    const long long limit = 300000;
    const Answer answer = search(&proc, "go nodes " + std::to_string(limit), "", false);
    ASSERT_EQ(answer.error, "");
    const long long nodes = value_after(answer.last_info, "nodes");
    EXPECT_GE(nodes, limit * 99 / 100) << answer.last_info;
    EXPECT_LE(nodes, limit + limit / 100) << answer.last_info;
    process_send(&proc, "quit");
    EXPECT_EQ(process_wait_exit(&proc, WAIT), 0);
}

} // namespace
