// The engine's UCI "info" lines as a runner that replays them reads them:
// every principal variation is played out on this library's board, must
// stop at a move that ends the game by rule, must be the whole mate it
// announces (or be left out) and must lead to the move the engine then sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "board/output.h"
#include "tests/helpers/engine_state.h"
#include "tests/helpers/uci_words.h"
#include "tools/helpers/engine_process.h"

namespace {

const int WAIT = scaled_timeout(60000);

// The position of a "position" command's words (after "position"), its game
// moves made, so that the key stack holds the game's history.
OwnedPosition game_position(const std::string& position)
{
    [[maybe_unused]] static const bool ready = (init_bitboard_tables(), init_hash_keys(), true);
    output_settings.protocol_mode = 2; // coordinate text as UCI writes it
    OwnedPosition pos = create_position();
    setup_new_game(pos);
    const std::vector<std::string> w = words_of(position);
    size_t at = 1;
    if (!w.empty() && w[0] == "fen") {
        std::string fen;
        for (; at < w.size() && w[at] != "moves"; at++)
            fen += w[at] + " ";
        EXPECT_EQ(set_board(pos, fen.c_str()), 1) << position;
    }
    for (at++; at < w.size(); at++) {
        const Move move = legal_move_named(pos, w[at]);
        EXPECT_NE(move, 0) << w[at];
        if (move != 0)
            make_move(pos, move);
    }
    return pos;
}

bool checkmated(Position* pos)
{
    return count_legal_moves(pos) == 0 && side_to_move_in_check(pos);
}

// The value after `key` in the words, or "" when the key is missing.
std::string value_after(const std::vector<std::string>& w, const std::string& key)
{
    for (size_t i = 0; i + 1 < w.size(); i++)
        if (w[i] == key)
            return w[i + 1];
    return "";
}

// Replays the "pv" of an info line; "" or the fault.
std::string check_pv(const std::string& position, const std::vector<std::string>& w)
{
    OwnedPosition pos = game_position(position);
    size_t at = 0;
    while (at < w.size() && w[at] != "pv")
        at++;
    const int plies = int(w.size() - at - 1);
    for (size_t i = at + 1; i < w.size(); i++) {
        const Move move = legal_move_named(pos, w[i]);
        if (move == 0)
            return "illegal pv move " + w[i];
        make_move(pos, move);
        const bool last = i + 1 == w.size();
        if (!last && (*pos->fifty_top >= 100 || repetition_count(pos) >= 2))
            return "pv goes on past a draw by rule at " + w[i];
    }
    const std::string kind = value_after(w, "score");
    const int mate = kind == "mate" ? std::stoi(value_after(w, "mate")) : 0;
    const bool bound = std::find(w.begin(), w.end(), "lowerbound") != w.end() ||
                       std::find(w.begin(), w.end(), "upperbound") != w.end();
    if (mate == 0 || bound)
        return "";
    const int full = mate > 0 ? 2 * mate - 1 : -2 * mate;
    if (plies != full)
        return "pv of " + std::to_string(plies) + " plies for a mate of " + std::to_string(full);
    if (!checkmated(pos))
        return "pv of the mate's length ends without mate";
    return "";
}

// What one "go" printed up to its answer, checked line by line.
struct Report {
    std::vector<std::string> faults;
    std::vector<long> times;
    std::string bestmove;
};

void check_info_line(const std::string& position, const std::string& line, Report* report,
                     std::string* last_pv_move)
{
    const std::vector<std::string> w = words_of(line);
    auto fault = [&](const std::string& what) { report->faults.push_back(what + ": " + line); };
    const std::string depth = value_after(w, "depth"), seldepth = value_after(w, "seldepth");
    if (!depth.empty() && std::stoi(depth) >= 1 && !seldepth.empty() && std::stoi(seldepth) < 1)
        fault("seldepth below 1");
    const std::string cpuload = value_after(w, "cpuload");
    if (!cpuload.empty() && (std::stoi(cpuload) < 0 || std::stoi(cpuload) > 1000))
        fault("cpuload outside 0..1000");
    const std::string time = value_after(w, "time");
    if (!time.empty()) {
        if (!report->times.empty() && std::stol(time) < report->times.back())
            fault("time goes back");
        report->times.push_back(std::stol(time));
    }
    const std::string pv = value_after(w, "pv");
    const std::string multipv = value_after(w, "multipv");
    if (pv.empty())
        return;
    const std::string what = check_pv(position, w);
    if (!what.empty())
        fault(what);
    if (multipv.empty() || multipv == "1")
        *last_pv_move = pv;
}

// Sends "position" and "go" and reads to the answer.
Report run_go(EngineProcess* engine, const std::string& position, const std::string& go)
{
    Report report;
    process_send(engine, "position " + position);
    process_send(engine, go);
    std::string last_pv_move;
    for (std::string line; process_next_line(engine, WAIT, &line);) {
        if (line.rfind("bestmove ", 0) == 0) {
            report.bestmove = words_of(line)[1];
            if (!last_pv_move.empty() && report.bestmove != last_pv_move)
                report.faults.push_back("bestmove " + report.bestmove + " after a pv of " +
                                        last_pv_move);
            return report;
        }
        if (line.rfind("info ", 0) == 0)
            check_info_line(position, line, &report, &last_pv_move);
    }
    report.faults.push_back("no bestmove");
    return report;
}

// Moves from `fen` that bring no position back, capture nothing and move no
// pawn, so that the fifty-move counter reaches `plies` without a repetition.
std::string quiet_walk(const std::string& fen, int plies)
{
    OwnedPosition pos = game_position("fen " + fen);
    std::vector<u64> seen = {*pos->key_top};
    std::string moves;
    for (int n = 0; n < plies; n++) {
        Move list[MAX_MOVES];
        const int count = remove_illegal_moves(pos, list, gen_all_moves(pos, list));
        Move chosen = 0;
        for (int i = count - 1; i >= 0 && chosen == 0; i--) {
            const Move move = list[i];
            if (move_captured(move) != 0 || move_piece(move) == W_PAWN ||
                move_piece(move) == B_PAWN)
                continue;
            make_move(pos, move);
            if (std::find(seen.begin(), seen.end(), *pos->key_top) == seen.end() &&
                count_legal_moves(pos) > 0)
                chosen = move;
            unmake_move(pos, move);
        }
        EXPECT_NE(chosen, 0) << "walk stuck after " << n;
        if (chosen == 0)
            break;
        moves += std::string(" ") + format_move_coord(chosen);
        make_move(pos, chosen);
        seen.push_back(*pos->key_top);
    }
    return moves;
}

struct GoCase {
    const char* name;
    std::string setoption, position, go; // setoption: the words after "setoption name"
};

} // namespace

// Every line of searches that meet mates, a fifty-move counter about to run
// out and a multi-PV analysis replays as a runner demands.
TEST(UciInfoLines, EveryPrincipalVariationReplays)
{
    char tables[] = "/tmp/quarvel_infoXXXXXX";
    ASSERT_NE(mkdtemp(tables), nullptr);
    ASSERT_EQ(
        std::system(
            (std::string(QUARVEL_BUILD_DIR) + "/tbgen " + tables + " raw >/dev/null").c_str()),
        0);
    const std::string rooks = "4k3/8/8/8/8/8/8/R3K2R w - - 0 1";
    const std::string perpetual = "fen 6k1/5pp1/8/5P2/7Q/8/qq6/6K1 w - - 0 1";
    const std::string italian =
        "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 1";
    const std::string fifty = "fen " + rooks + " moves" + quiet_walk(rooks, 96);
    const bool slow = sanitized_build();
    const std::vector<GoCase> cases = {
        {"mate with the queen", "", "fen 8/8/8/3k4/8/8/8/KQ6 w - - 0 1",
         slow ? "go depth 8" : "go depth 13"},
        {"mated by the queen", "", "fen 8/8/8/3k4/8/8/8/KQ6 b - - 0 1",
         slow ? "go depth 8" : "go depth 13"},
        {"mate in one", "", "startpos moves e2e4 e7e5 d1h5 b8c6 f1c4 g8f6", "go depth 5"},
        {"fifty-move counter at 96", "", fifty, "go depth 7"},
        // White draws by perpetual check. The first search leaves the hash
        // table a move for each position of the cycle; in the second, the
        // line reaches the position after h7g8 for the third time.
        {"perpetual check", "", perpetual, "go depth 8"},
        {"perpetual check, third time", "", perpetual + " moves h4d8 g8h7 d8h4 h7g8 h4d8 g8h7",
         "go depth 8"},
        {"middle game", "", italian, slow ? "go depth 5" : "go depth 7"},
        // Every root move settled by the tables: no node below the root. The
        // lines go on with the tables' moves.
        {"tables", std::string("NalimovPath value ") + tables, "fen 8/8/8/3k4/8/8/8/KQ6 w - - 0 1",
         "go depth 3"},
        {"pawn to queen", "", "fen 8/8/8/1k6/8/8/K5P1/8 w - - 0 1", "go depth 6"},
        {"mated by the rook", "", "fen 8/8/3k4/8/8/8/8/K6R b - - 0 1", "go depth 6"},
        // Mates the search finds, in a table full of other searches' lines.
        {"WAC.009", "", "fen 3q1rk1/p4pp1/2pb3p/3p4/6Pr/1PNQ4/P1PB1PP1/4RRK1 b - - 0 1",
         "go depth 8"},
        {"WAC.035", "", "fen r3r2k/2R3pp/pp1q1p2/8/3P3R/7P/PP3PP1/3Q2K1 w - - 0 1", "go depth 8"},
        {"WAC.088", "", "fen r6k/p1Q4p/2p1b1rq/4p3/B3P3/4P3/PPP3P1/4RRK1 b - - 0 1", "go depth 8"},
        {"WAC.103", "", "fen 6k1/2pb1r1p/3p1PpQ/p1nPp3/1q2P3/2N2P2/PrB5/2K3RR w - - 0 1",
         "go depth 8"},
        {"multi-pv", "MultiPV value 3", italian, slow ? "go depth 4" : "go depth 6"},
    };
    EngineProcess engine;
    ASSERT_TRUE(start_quarvel(&engine));
    ASSERT_TRUE(process_send(&engine, "uci"));
    std::vector<long> times;
    for (const GoCase& c : cases) {
        if (!c.setoption.empty())
            process_send(&engine, "setoption name " + c.setoption);
        const Report report = run_go(&engine, c.position, c.go);
        EXPECT_TRUE(report.faults.empty()) << c.name << "\n"
                                           << ::testing::PrintToString(report.faults);
        times.insert(times.end(), report.times.begin(), report.times.end());
    }
    // Milliseconds: a run of lines whose times are all whole centiseconds
    // would be a clock of hundredths scaled up.
    long odd = 0, nonzero = 0;
    for (long t : times) {
        nonzero += t != 0;
        odd += t % 10 != 0;
    }
    if (nonzero >= 8) {
        EXPECT_GT(odd, 0) << "every time a multiple of ten";
    }
    process_send(&engine, "quit");
    EXPECT_EQ(process_wait_exit(&engine, WAIT), 0);
    std::system((std::string("rm -rf ") + tables).c_str());
}

// Games the engine plays against itself, on short clocks and on node
// limits (which repeat the same searches run after run): the lines of every
// move replay, the answer included.
TEST(UciInfoLines, SelfPlayedGamesReplay)
{
    const int plies = sanitized_build() ? 12 : 60;
    for (const char* go : {"go wtime 3000 btime 3000 winc 30 binc 30", "go nodes 12000"}) {
        SCOPED_TRACE(go);
        EngineProcess engine;
        ASSERT_TRUE(start_quarvel(&engine));
        ASSERT_TRUE(process_send(&engine, "uci"));
        ASSERT_TRUE(process_send(&engine, "setoption name OwnBook value false"));
        std::string position = "startpos moves";
        for (int ply = 0; ply < plies; ply++) {
            const Report report = run_go(&engine, position, go);
            EXPECT_TRUE(report.faults.empty()) << position << "\n"
                                               << ::testing::PrintToString(report.faults);
            if (report.bestmove.empty() || report.bestmove == "0000")
                break;
            position += " " + report.bestmove;
        }
        process_send(&engine, "quit");
        EXPECT_EQ(process_wait_exit(&engine, WAIT), 0);
    }
}
