// State of the running search that the root, the tree below it, the clock
// and the reports share, and the units its depths and scores are counted in.
// Defined in search/searchstate.cpp.
#pragma once

#include <csignal>
#include <cstdint>

// Depth is counted in twelfths of a ply so that fractional extensions add up.
constexpr int ONE_PLY = 12;
constexpr int SCORE_INFINITE = 32767;
constexpr int MATE_THRESHOLD = 30000;
constexpr int MAX_SEARCH_PLY = 64;    // slots of every per-ply array
constexpr int DEPTH_UNLIMITED = 768;  // 64 plies: no depth limit
constexpr int ASPIRATION_WINDOW = 35; // half-width of a root window
// The null move is reduced by two plies, by three above six plies; the hash
// table's "null move fails" hint follows the same rule.
constexpr int NULL_MOVE_DEEP = 6 * ONE_PLY;
constexpr int null_move_reduction(int depth)
{
    return depth <= NULL_MOVE_DEEP ? 2 * ONE_PLY : 3 * ONE_PLY;
}

// Keeps a window bound inside plus or minus infinity so that it never wraps.
constexpr int clamp_score(int score)
{
    return score > SCORE_INFINITE    ? SCORE_INFINITE
           : score < -SCORE_INFINITE ? -SCORE_INFINITE
                                     : score;
}

constexpr int NODE_COUNTDOWN_RELOAD_START = 8000;
constexpr int QSEARCH_DEPTH_LIMIT_START = 5;
// Margin of the lazy exit when a search starts; full evaluations raise it.
constexpr int LAZY_MARGIN_START = 100;

// The running search's state; reset_search_state brings it back to the
// start values below. The fields every node touches come first, together.
struct SearchState {
    std::int64_t node_count = 0; // nodes of the running search
    // Raised by the clock, the rules of think, and in the front end (through
    // request_search_stop) by the input poll and the EPD solution check, which
    // the search calls through its hooks.
    int stop_search = 0;
    int sel_depth = 0; // deepest ply reached in this search
    int node_countdown_reload = NODE_COUNTDOWN_RELOAD_START;
    int draw_score[2] = {0, 0}; // score of a drawn position, by side to move
    int qsearch_depth_limit =
        QSEARCH_DEPTH_LIMIT_START;       // quiescence nesting limit of this iteration
    int lazy_margin = LAZY_MARGIN_START; // margin of the evaluation's lazy exit
    int tb_probe_depth = 4 * ONE_PLY;    // endgame tables only above this depth
    int tb_probe_plies = 4;
    int iteration_depth = 0;          // twelfths of a ply of the running iteration
    int root_alpha = -SCORE_INFINITE; // window of the running root search
    int root_beta = SCORE_INFINITE;
    int extend_time = 0;             // non-zero lets the clock run up to the maximum
    int search_side = 0;             // side to move when the search started (WHITE)
    char current_move_text[32] = ""; // SAN of the root move being searched
    friend bool operator==(const SearchState&, const SearchState&) = default;
};
extern SearchState search_state;

// Nodes left until the next clock/input poll. The front end's xboard
// interrupt handler zeroes it (poll_at_next_node), hence the signal-safe type
// and its place outside the record.
extern volatile std::sig_atomic_t node_countdown;

void reset_node_counters();
// The running search (or the next) stops at its next check; cleared when a
// search starts.
void request_search_stop();
void clear_search_stop();
// The running search's state as at start-up.
void reset_search_state();
