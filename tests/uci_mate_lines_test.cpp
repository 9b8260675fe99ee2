// Whole-process check of the lines shown with mate scores, as a runner that
// replays them judges them: a mate in N comes with legal moves, exactly as
// many as the mate takes, the last of them mating; or with no move at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "tests/helpers/engine_state.h"
#include "tests/helpers/uci_words.h"
#include "tools/helpers/engine_process.h"

namespace {

// "" or what is wrong with one info line of a search of fen.
std::string check_mate_line(const std::string& fen, const std::string& line, bool* shown)
{
    const std::vector<std::string> w = words_of(line);
    size_t at = 0;
    while (at < w.size() && w[at] != "mate")
        at++;
    if (at + 1 >= w.size() || line.find("bound") != std::string::npos)
        return "";
    const int mate = std::atoi(w[at + 1].c_str());
    while (at < w.size() && w[at] != "pv")
        at++;
    if (mate == 0 || at == w.size())
        return "";
    OwnedPosition pos = create_position();
    setup_new_game(pos);
    if (set_board(pos, fen.c_str()) != 1)
        return "bad reference fen";
    const int plies = mate > 0 ? 2 * mate - 1 : -2 * mate;
    int made = 0;
    for (at++; at < w.size(); at++, made++) {
        const Move move = legal_move_named(pos, w[at]);
        if (move == 0)
            return "illegal move " + w[at] + ": " + line;
        make_move(pos, move);
    }
    if (made != plies)
        return std::to_string(made) + " plies for " + std::to_string(plies) + ": " + line;
    if (count_legal_moves(pos) != 0 || !side_to_move_in_check(pos))
        return "no mate at the end: " + line;
    *shown = true;
    return "";
}

struct MateCase {
    const char* name;
    const char* fen;
    bool needs_line; // a whole mating line must be shown at least once
};

} // namespace

TEST(UciMateLines, EndInTheirMate)
{
    [[maybe_unused]] static const bool ready = (init_bitboard_tables(), init_hash_keys(), true);
    protocol_mode = 2; // coordinate text as UCI writes it
    char dir[] = "/tmp/quarvel_mateXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_EQ(
        std::system((std::string(QUARVEL_BUILD_DIR) + "/tbgen " + dir + " raw >/dev/null").c_str()),
        0);
    // One engine for all: the table of each search holds the lines of the
    // ones before it, moves of other lines among them.
    const MateCase cases[] = {
        {"queen mates, from the tables", "8/8/8/5k2/8/8/1Q6/K7 w - - 0 1", true},
        {"mated by the queen, from the tables", "8/8/8/5k2/8/8/1Q6/K7 b - - 0 1", true},
        {"pawn to queen, from the tables", "8/8/8/1k6/8/8/K5P1/8 w - - 0 1", true},
        {"rook mates, from the tables", "8/8/3k4/8/8/8/8/K6R b - - 0 1", true},
        {"WAC.009", "3q1rk1/p4pp1/2pb3p/3p4/6Pr/1PNQ4/P1PB1PP1/4RRK1 b - - 0 1", false},
        {"WAC.035", "r3r2k/2R3pp/pp1q1p2/8/3P3R/7P/PP3PP1/3Q2K1 w - - 0 1", false},
        {"WAC.050", "k4r2/1R4pb/1pQp1n1p/3P4/5p1P/3P2P1/r1q1R2K/8 w - - 0 1", false},
        {"WAC.064", "8/6pp/3q1p2/3n1k2/1P6/3NQ2P/5PP1/6K1 w - - 0 1", false},
        {"WAC.088", "r6k/p1Q4p/2p1b1rq/4p3/B3P3/4P3/PPP3P1/4RRK1 b - - 0 1", false},
        {"WAC.103", "6k1/2pb1r1p/3p1PpQ/p1nPp3/1q2P3/2N2P2/PrB5/2K3RR w - - 0 1", false},
    };
    EngineProcess proc;
    ASSERT_TRUE(start_quarvel(&proc));
    process_send(&proc, "uci");
    process_send(&proc, std::string("setoption name NalimovPath value ") + dir);
    const std::string go = sanitized_build() ? "go depth 6" : "go depth 8";
    for (const MateCase& c : cases) {
        SCOPED_TRACE(c.name);
        process_send(&proc, std::string("position fen ") + c.fen);
        process_send(&proc, go);
        bool shown = false;
        std::string line;
        while (process_next_line(&proc, scaled_timeout(60000), &line) &&
               line.rfind("bestmove", 0) != 0)
            if (line.rfind("info", 0) == 0)
                EXPECT_EQ(check_mate_line(c.fen, line, &shown), "");
        ASSERT_EQ(line.rfind("bestmove", 0), 0u) << process_transcript(&proc);
        if (c.needs_line)
            EXPECT_TRUE(shown) << process_transcript(&proc);
    }
    std::system((std::string("rm -rf ") + dir).c_str());
}
