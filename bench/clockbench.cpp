// Clock benchmark: how late the search stops against the time it was given,
// and how far a node limit is overshot, over the search benchmark's kind of
// positions (middle games and endgames of the shared test data).
//
//   tail              games of fixed-time moves (UCI "movetime" and xboard
//                     "st", 100 to 500 ms) with the table kept from move to
//                     move, each timed from the allocation to the answer
//                     written: how many answers came past the limit, the
//                     latest one, and the longest stretch between two clock
//                     tests (the answer's output included)
//   fixed T ms        searches with a fixed time per move of T ms: the time
//                     each took, median and largest, and how many went past T
//   clock C ms        a sudden-death clock of C ms (under 0.1 s): the time
//                     used against half the clock
//   slow fixed T ms   the same with every table probe (every node deeper than
//                     four plies) made to take a millisecond, as a cold
//                     table block or a loaded machine would
//   nodes N           searches limited to N nodes: the nodes searched past N
//
// Usage: clockbench [positions] [tail searches]   (default 12, 1000)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "board/board.h"
#include "board/output.h"
#include "book/book.h"
#include "frontend/frontend.h"
#include "frontend/startup.h"
#include "frontend/turn.h"
#include "frontend/uci.h"
#include "search/hooks.h"
#include "search/searchstate.h"
#include "search/settings.h"
#include "search/think.h"
#include "search/timecontrol.h"
#include "search/transposition.h"

namespace {

const char* const POSITIONS[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -",
    "3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - -",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - -",
    "2r1nrk1/p2q1ppp/bp1p4/n1pPp3/P1P1P3/2PBB1N1/4QPPP/R4RK1 w - -",
    "r2q1rk1/1ppnbppp/p2p1nb1/3Pp3/2P1P1P1/2N2N1P/PPB1QP2/R1B2RK1 b - -",
    "r4k2/pb2bp1r/1p1qp2p/3pNp2/3P1P2/2N3P1/PPP1Q2P/2KRR3 w - -",
    "5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8 w - -",
    "2rr2k1/4bppp/p1n1p3/3q4/1p1P2N1/2P3R1/P3QPPP/2B2RK1 w - -",
    "r1b5/p2k1r1p/3P2pP/1ppR4/2P2p2/2P5/P1B4P/4R1K1 w - -",
};
constexpr int POSITION_COUNT = int(sizeof POSITIONS / sizeof POSITIONS[0]);

int position_count = POSITION_COUNT;
int tail_searches = 1000;
// The report; standard output takes the searches' lines.
FILE* report_out = stdout;

double now_ms()
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The table hooks of a slow machine: every probe allowed, each one a
// millisecond of waiting, none of them a hit.
int slow_table_men()
{
    return 32;
}
int slow_table_probe(Position*, int*)
{
    const double until = now_ms() + 1.0;
    while (now_ms() < until) {
    }
    return 0;
}

// Position i of the list, searched as if in a new game with an empty table.
void set_fresh_position(Position* pos, int i)
{
    setup_new_game(pos);
    set_board(pos, POSITIONS[i]);
    pos->search_moves[0] = 0;
    clear_hash();
    set_previous_score(0);
}

// Searches every position as the engine's turn would and returns the
// milliseconds each took.
std::vector<double> timed_searches(Position* pos)
{
    std::vector<double> used;
    for (int i = 0; i < position_count; i++) {
        set_fresh_position(pos, i);
        const double start = now_ms();
        allocate_time(pos);
        think(pos);
        used.push_back(now_ms() - start);
    }
    std::sort(used.begin(), used.end());
    return used;
}

void report(const char* what, int limit_ms, const std::vector<double>& used)
{
    const long late =
        std::count_if(used.begin(), used.end(), [limit_ms](double ms) { return ms > limit_ms; });
    std::fprintf(report_out, "%-22s median %7.1f ms, largest %7.1f ms, past %d ms: %ld of %zu\n",
                 what, used[used.size() / 2], used.back(), limit_ms, late, used.size());
}

void fixed_time(Position* pos, int ms, bool slow)
{
    search_limits.fixed_move_time = ms;
    int (*const men)() = table_men_hook;
    int (*const probe)(Position*, int*) = table_probe_hook;
    if (slow) {
        table_men_hook = slow_table_men;
        table_probe_hook = slow_table_probe;
    }
    const std::vector<double> used = timed_searches(pos);
    table_men_hook = men;
    table_probe_hook = probe;
    char what[40];
    std::snprintf(what, sizeof what, "%sfixed %d ms", slow ? "slow " : "", ms);
    report(what, ms, used);
    search_limits.fixed_move_time = 0;
}

void short_clock(Position* pos, int ms)
{
    game_limits.own_clock = ms / 10;
    game_limits.moves_per_control = search_limits.moves_to_go = 0;
    search_limits.increment[WHITE] = search_limits.increment[BLACK] = 0;
    const std::vector<double> used = timed_searches(pos);
    char what[40];
    std::snprintf(what, sizeof what, "clock %d ms", ms);
    report(what, ms / 2, used);
}

void node_limits(Position* pos, std::int64_t limit)
{
    search_limits.node_limit = limit;
    search_timer.time_target = search_timer.time_maximum = 1 << 30;
    std::int64_t most = 0, least = INT64_MAX;
    for (int i = 0; i < position_count; i++) {
        set_fresh_position(pos, i);
        think(pos);
        most = std::max(most, search_state.node_count);
        least = std::min(least, search_state.node_count);
    }
    std::fprintf(report_out, "nodes %-16lld fewest %lld, most %lld: %+.2f %% past the limit\n",
                 (long long)limit, (long long)least, (long long)most,
                 100.0 * double(most - limit) / double(limit));
    search_limits.node_limit = 0;
}

// Fixed times of the tail, in turn; the protocol alternates with each search.
constexpr int TAIL_LIMITS_MS[] = {100, 150, 200, 250, 300, 400, 500};
// Moves of one game before the next position starts it again with an
// empty table.
constexpr int TAIL_GAME_MOVES = 10;

struct TailResult {
    double lateness_ms; // time used less the limit
    std::int64_t gap_us;
};

// One move of a game at a fixed time, as the main loop plays it: the turn,
// then the answer in the protocol's form. The move is played on the board.
TailResult tail_search(Position* pos, int limit_ms, bool uci)
{
    set_protocol_mode(uci ? PROTOCOL_UCI : PROTOCOL_XBOARD);
    search_limits.fixed_move_time = limit_ms;
    const double start = now_ms();
    play_engine_move(pos);
    const Move move = pos->pv[0][0];
    if (uci)
        uci_send_bestmove(pos, std::uint32_t(move),
                          std::uint32_t(search_predictions.expected_reply));
    else if (move != 0)
        send_move(move);
    close_clock_gap();
    const TailResult result = {now_ms() - start - limit_ms, search_timer.longest_clock_gap_us};
    if (move != 0)
        push_game_move(pos, move);
    return result;
}

void fixed_time_tail(Position* pos)
{
    const int saved_output = output_settings.output_enabled,
              saved_post = search_settings.post_enabled;
    set_output_enabled(1);
    set_post_enabled(1);
    std::vector<TailResult> results;
    int game = 0, moves = TAIL_GAME_MOVES;
    for (int i = 0; i < tail_searches; i++) {
        if (moves == TAIL_GAME_MOVES || count_legal_moves(pos) == 0 || *pos->fifty_top >= 100) {
            set_fresh_position(pos, game++ % position_count);
            moves = 0;
        }
        const int limit = TAIL_LIMITS_MS[i % std::size(TAIL_LIMITS_MS)];
        results.push_back(tail_search(pos, limit, i % 2 == 0));
        moves++;
    }
    set_output_enabled(saved_output);
    set_post_enabled(saved_post);
    set_protocol_mode(PROTOCOL_CONSOLE);
    search_limits.fixed_move_time = 0;
    std::vector<double> late;
    std::int64_t gap = 0;
    for (const TailResult& r : results) {
        late.push_back(r.lateness_ms);
        gap = std::max(gap, r.gap_us);
    }
    std::sort(late.begin(), late.end());
    const long past = std::count_if(late.begin(), late.end(), [](double ms) { return ms > 0; });
    std::fprintf(report_out,
                 "tail: %zu fixed-time searches (movetime/st 100-500 ms, warm table): "
                 "past the limit %ld, latest %+.1f ms, median %+.1f ms, longest stretch "
                 "between clock tests %.2f ms\n",
                 late.size(), past, late.back(), late[late.size() / 2], double(gap) / 1000);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        position_count = std::clamp(std::atoi(argv[1]), 1, POSITION_COUNT);
    if (argc > 2)
        tail_searches = std::max(std::atoi(argv[2]), 1);
    int fds[2];
    if (pipe(fds) == 0) {
        dup2(fds[0], 0);
        close(fds[0]);
    }
    // The report keeps standard output; the engine's own lines go nowhere.
    report_out = fdopen(dup(1), "w");
    setvbuf(report_out, nullptr, _IOLBF, 0);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (report_out == nullptr || null_fd < 0)
        return 1;
    dup2(null_fd, 1);
    close(null_fd);
    set_output_enabled(0);
    Position* pos = create_position();
    start_engine(pos, true);
    book_settings.book_enabled = 0;
    fixed_time_tail(pos);
    for (int ms : {10, 100, 500})
        fixed_time(pos, ms, false);
    for (int ms : {50, 80})
        short_clock(pos, ms);
    fixed_time(pos, 100, true);
    for (std::int64_t limit : {2000, 20000, 200000})
        node_limits(pos, limit);
    destroy_position(pos);
    return 0;
}
