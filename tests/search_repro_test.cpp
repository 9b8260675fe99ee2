// The engine's reset points, checked by what they are for: after the
// start-up settings are restored and the search memory is cleared, the
// engine's turn counts the same nodes as before anything was changed. A
// global that a command or a search leaves behind, and that the reset does
// not cover, shows here as a different count.
#include "frontend/commands.h"
#include "frontend/frontend.h"
#include "frontend/startup.h"
#include "frontend/turn.h"
#include "search/searchstate.h"
#include "tests/search_support.h"

using namespace search_support;

namespace {

const char* const MEASURED_FEN = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -";
const char* const OTHER_FEN = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";

// Lines through the engine's own command handler, as the main loop gives them.
void run_commands(Position* pos, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        std::string copy = line;
        protocol_state.pending_line = copy.data();
        handle_pending_line(pos);
        protocol_state.pending_line = nullptr;
    }
}

struct Outcome {
    int64_t nodes;
    Move move;
    int score;
};

// The engine's turn under a depth limit, from the state left behind.
Outcome engine_turn(Position* pos, int plies)
{
    run_commands(pos, {"sd " + std::to_string(plies)});
    OutputCapture capture;
    play_engine_move(pos);
    return {search_state.node_count, pos->pv[0][0], pos->root_score};
}

Outcome turn_after_reset(int plies)
{
    // The piece values come back first: the position counts its material in them.
    restore_startup_settings();
    OwnedPosition pos = board_position(MEASURED_FEN);
    clear_search_memory(pos);
    return engine_turn(pos, plies);
}

} // namespace

TEST(SearchReproduction, StartUpSettingsAndClearedMemoryGiveTheSameSearch)
{
    // Each row leaves settings, limits or tables behind through commands,
    // then searches under them.
    const struct {
        const char* name;
        std::vector<std::string> lines;
    } rows[] = {
        {"only a search elsewhere", {}},
        {"xboard limits", {"level 40 5 0", "st 1", "time 100", "otim 100"}},
        {"a weaker play level", {"setoption name Play level value 3"}},
        {"several lines", {"setoption name MultiPV value 3"}},
        {"analysis and pondering", {"post", "analyze", "easy", "book off"}},
        {"the engine's own game", {"new", "rating 2600 1000", "e2e4"}},
    };
    const int plies = sanitized() ? 4 : 5;
    const Outcome before = turn_after_reset(plies);
    EXPECT_GT(before.nodes, 100);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OwnedPosition pos = board_position(OTHER_FEN);
        run_commands(pos, row.lines);
        engine_turn(pos, plies - 1);
        const Outcome after = turn_after_reset(plies);
        EXPECT_EQ(after.nodes, before.nodes);
        EXPECT_EQ(after.move, before.move);
        EXPECT_EQ(after.score, before.score);
    }
}
