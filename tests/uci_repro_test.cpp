// Whole-process check of "new", "ucinewgame" and the "Clear Hash" button:
// whatever searches ran before them, stopped or finished, the same search
// after them counts the same nodes as in a fresh engine. Memory one of them
// does not clear shows here as another count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/helpers/engine_process.h"

namespace {

const std::string MEASURED_FEN =
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
// An hour each: the depth alone ends the search.
const std::string CLOCKS = " wtime 3600000 btime 3600000";

int depth_of_search()
{
    return sanitized_build() ? 5 : 6;
}

// The nodes of the search's last report before its "bestmove"; -1 when
// there is none.
long long nodes_until_bestmove(EngineProcess* proc)
{
    long long nodes = -1;
    std::string line;
    while (process_next_line(proc, scaled_timeout(60000), &line)) {
        if (line.rfind("bestmove", 0) == 0)
            return nodes;
        const size_t at = line.find(" nodes ");
        if (at != std::string::npos)
            nodes = std::stoll(line.substr(at + 7));
    }
    return -1;
}

long long measured_search(EngineProcess* proc)
{
    process_send(proc, "position fen " + MEASURED_FEN);
    process_send(proc, "go depth " + std::to_string(depth_of_search()) + CLOCKS);
    return nodes_until_bestmove(proc);
}

bool start_uci(EngineProcess* proc)
{
    return start_quarvel(proc) && process_send(proc, "uci") &&
           process_expect_line(proc, "uciok", scaled_timeout(10000));
}

} // namespace

TEST(UciReproduction, NewGameAndClearHashGiveTheNodeCountOfAFreshEngine)
{
    long long fresh = -1;
    {
        EngineProcess proc;
        ASSERT_TRUE(start_uci(&proc));
        fresh = measured_search(&proc);
        ASSERT_GT(fresh, 1000) << process_transcript(&proc);
    }
    // Each row is what the engine did before "new". The ones stopped by
    // "stop" end at a moment of the clock's choosing: "new" must not care.
    const struct {
        const char* name;
        std::vector<std::string> lines;
        bool stopped;
    } rows[] = {
        {"the same search", {"position fen " + MEASURED_FEN, "go depth 4" + CLOCKS}, false},
        {"another game",
         {"position startpos moves e2e4 c7c5 g1f3", "go depth 6" + CLOCKS,
          "position startpos moves e2e4 c7c5 g1f3 d7d6", "go depth 5" + CLOCKS},
         false},
        {"a ponder search", {"position startpos moves d2d4", "go ponder" + CLOCKS}, true},
    };
    for (const char* reset : {"new", "ucinewgame", "setoption name Clear Hash"})
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", then " + reset);
            EngineProcess proc;
            ASSERT_TRUE(start_uci(&proc));
            for (const std::string& line : row.lines) {
                process_send(&proc, line);
                if (line.rfind("go", 0) == 0 && !row.stopped) {
                    ASSERT_GE(nodes_until_bestmove(&proc), 0) << process_transcript(&proc);
                }
            }
            if (row.stopped) {
                // The search has started once it reports; then it is stopped.
                ASSERT_TRUE(process_expect_prefix(&proc, "info depth 3", scaled_timeout(10000)));
                process_send(&proc, "stop");
                ASSERT_GE(nodes_until_bestmove(&proc), 0) << process_transcript(&proc);
            }
            process_send(&proc, reset);
            EXPECT_EQ(measured_search(&proc), fresh) << process_transcript(&proc);
        }
}
