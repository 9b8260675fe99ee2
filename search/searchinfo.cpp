// The search's reports: one routine per root-search event, each writing the
// form of the protocol in use, plus the end-of-search statistics.
#include "search/searchinfo.h"

#include <cstdio>

#include "board/board.h"
#include "board/output.h"
#include "search/evaluate.h"
#include "search/hooks.h"
#include "search/mateline.h"
#include "search/searchstate.h"
#include "search/settings.h"
#include "search/timecontrol.h"
#include "search/transposition.h"

namespace {

// Reports other than the UCI ones wait until the search has run a second,
// so that the quick early iterations do not flood the screen.
constexpr unsigned FIRST_REPORT_CS = 100;
// Width of a table line's fixed prefix; continuation lines are indented by it.
constexpr int TABLE_PREFIX_WIDTH = 24;
constexpr int TABLE_WRAP_COLUMN = 48;

// The running search's start on the millisecond clock, for the UCI "time".
u32 search_start_ms = 0;
// The first move of the last UCI line printed with a "pv" in this search,
// and the deepest iteration reported: the answer's line is printed again
// when the move sent is another one.
struct ReportedLine {
    Move last_pv_move = 0;
    int reported_plies = 0;
};
ReportedLine reported_line;

// The reached depth is never below the nominal one: the quiescence search
// alone raises sel_depth, and a line settled from the hash table or the
// tables may reach none.
int shown_sel_depth(int plies)
{
    return search_state.sel_depth > plies ? search_state.sel_depth : plies;
}

// Whether the game is over by rule after the last move made: the fifty-move
// rule, or the position standing on the board for the third time.
bool game_ends_by_rule(Position* pos)
{
    return *pos->fifty_top >= 100 || repetition_count(pos) >= 2;
}

// How much of the line a runner that replays it accepts. A mate score comes
// with the whole mate or with no move (mate_line_length); any other line
// with its legal moves up to the one that ends the game by rule.
int shown_line_length(Position* pos, int* line, int length, int score)
{
    const int mate = uci_mate_distance(score);
    if (mate != 0)
        return mate_line_length(pos, line, length, mate);
    int made = 0;
    while (made < length && state_stack_has_room(pos)) {
        const Move move = line[made];
        if (!is_move_valid(pos, move) || !leaves_king_safe(pos, move))
            break;
        make_move(pos, move);
        made++;
        if (game_ends_by_rule(pos))
            break;
    }
    for (int i = made - 1; i >= 0; i--)
        unmake_move(pos, line[i]);
    return made;
}

// The whole UCI line of a principal variation, with the time of this line.
void print_uci_pv_line(Position* pos, int plies, int score)
{
    printf("info depth %d seldepth %d nodes %ld nps %d time %u", plies, shown_sel_depth(plies),
           long(search_state.node_count), get_nodes_per_second(pos), get_elapsed_ms());
    print_uci_score(score);
    const int length = pos->pv_length[0] < MAX_PLY ? pos->pv_length[0] : MAX_PLY;
    print_uci_line_moves(pos, pos->pv[0], length, score, true);
    printf("\n");
    fflush(stdout);
}

int move_number_at_root(const Position* pos)
{
    return pos->game->move_count / 2 + 1;
}

// A line in SAN straight to standard output, xboard style: move numbers
// and the " ..." of a Black start only with move numbers on.
void write_xboard_moves(Position* pos, const int* line, int count)
{
    int number = move_number_at_root(pos);
    if (pos->side_to_move == BLACK && search_settings.show_move_numbers)
        printf(" %d. ...", number);
    for (int i = 0; i < count; i++) {
        const Move move = line[i];
        if (pos->side_to_move == WHITE && search_settings.show_move_numbers)
            printf(" %d.", number);
        printf(" %s", format_move_san(pos, move));
        if (pos->side_to_move == BLACK)
            number++;
        make_move(pos, move);
    }
    for (int i = count - 1; i >= 0; i--)
        unmake_move(pos, line[i]);
}

// The xboard thinking line of the principal variation; a mate score comes
// with the whole mate or with no move, as over UCI.
void print_xboard_pv_line(Position* pos, int plies, int score)
{
    printf("%d %d %u %ld ", plies, xboard_score(score), get_elapsed_cs(pos),
           long(search_state.node_count));
    int line[MAX_PLY];
    int length = pos->pv_length[0] < MAX_PLY ? pos->pv_length[0] : MAX_PLY;
    for (int i = 0; i < length; i++)
        line[i] = pos->pv[0][i];
    const int mate = uci_mate_distance(score);
    if (mate != 0)
        length = mate_line_length(pos, line, length, mate);
    write_xboard_moves(pos, line, length);
    printf("\n");
    fflush(stdout);
}

// The principal variation in SAN through the output channel, wrapped so
// that continuation lines line up under the move column of the table.
void emit_table_moves(Position* pos)
{
    const int count = pos->pv_length[0];
    int number = move_number_at_root(pos);
    int written = 0;
    if (pos->side_to_move == BLACK) {
        if (search_settings.show_move_numbers)
            written += emit_text(" %d.", number);
        written += emit_text(" ...");
    }
    for (int i = 0; i < count; i++) {
        const Move move = pos->pv[0][i];
        const bool white = pos->side_to_move == WHITE;
        if (written > TABLE_WRAP_COLUMN ||
            (white && search_settings.show_move_numbers && written + 4 > TABLE_WRAP_COLUMN)) {
            emit_text("\n%*s", TABLE_PREFIX_WIDTH, "");
            written = 0;
        }
        if (white && search_settings.show_move_numbers)
            written += emit_text(" %d.", number);
        written += emit_text(" %s", format_move_san(pos, move));
        if (!white)
            number++;
        make_move(pos, move);
    }
    for (int i = count - 1; i >= 0; i--)
        unmake_move(pos, pos->pv[0][i]);
}

bool within_first_second(const Position* pos)
{
    return get_elapsed_cs(pos) < FIRST_REPORT_CS;
}

// format_time hands out one static buffer; the table lines need its text
// next to other texts, so take a copy.
void copy_time_text(const Position* pos, char* buffer, int size)
{
    snprintf(buffer, size, "%s", format_time(u32(pos->search_start), get_time_cs()));
}

// " %s" or " ... %s" with the SAN of the move at the root.
void emit_root_move(Position* pos, Move move)
{
    if (pos->side_to_move == WHITE)
        emit_text(" %s", format_move_san(pos, move));
    else
        emit_text(" ... %s", format_move_san(pos, move));
}

void print_bound(Position* pos, int depth, int score, bool fail_high)
{
    if (!output_settings.output_enabled || within_first_second(pos))
        return;
    const Move move = pos->pv[0][0];
    const int plies = depth / ONE_PLY;
    if (output_settings.protocol_mode == PROTOCOL_UCI) {
        printf("info depth %d seldepth %d nodes %ld", plies, shown_sel_depth(plies),
               long(search_state.node_count));
        print_uci_score(score);
        printf(" %s nps %d pv %s\n", fail_high ? "lowerbound" : "upperbound",
               get_nodes_per_second(pos), format_move_coord(move));
        fflush(stdout);
        reported_line.last_pv_move = move;
        return;
    }
    if (output_settings.protocol_mode == PROTOCOL_XBOARD && search_settings.post_enabled) {
        printf("%d %d %u %ld %s\n", plies, xboard_score(score), get_elapsed_cs(pos),
               long(search_state.node_count), format_move_san(pos, move));
        if (search_settings.analyze_mode)
            printf(fail_high ? "++\n" : "--\n");
        fflush(stdout);
    }
    char time_text[32];
    copy_time_text(pos, time_text, sizeof time_text);
    emit_text(fail_high ? "  %2d/%-2d %6s     ++   " : "  %2d/%-2d %6s     --   ", plies,
              search_state.sel_depth, time_text);
    emit_root_move(pos, move);
    emit_text(fail_high ? "    \n" : "     \n");
}

} // namespace

unsigned get_elapsed_ms()
{
    return get_time_ms() - search_start_ms;
}

int uci_mate_distance(int score)
{
    if (score > MATE_THRESHOLD)
        return (SCORE_INFINITE + 1 - score) / 2;
    if (score < -MATE_THRESHOLD)
        return -((score + SCORE_INFINITE + 1) / 2);
    return 0;
}

void print_uci_score(int score)
{
    const int mate = uci_mate_distance(score);
    if (mate != 0)
        printf(" score mate %d", mate);
    else
        printf(" score cp %d", score);
}

int xboard_score(int score)
{
    const int mate = uci_mate_distance(score);
    if (mate > 0)
        return XBOARD_MATE_SCORE + mate;
    if (mate < 0)
        return -XBOARD_MATE_SCORE + mate;
    return score;
}

void print_pv(Position* pos, int depth, int score)
{
    if (!output_settings.output_enabled)
        return;
    extend_pv_from_hash(pos);
    if (output_settings.protocol_mode != PROTOCOL_UCI && !search_settings.analyze_mode &&
        within_first_second(pos))
        return;
    const int plies = depth / ONE_PLY;
    if (output_settings.protocol_mode == PROTOCOL_UCI) {
        if (plies > reported_line.reported_plies)
            reported_line.reported_plies = plies;
        print_uci_pv_line(pos, plies, score);
    } else if (output_settings.protocol_mode == PROTOCOL_XBOARD && search_settings.post_enabled) {
        print_xboard_pv_line(pos, plies, score);
    }
    char time_text[32], score_text[32];
    copy_time_text(pos, time_text, sizeof time_text);
    format_score(score_text, score);
    emit_text("  %2d/%-2d %6s %6s   ", plies, search_state.sel_depth, time_text, score_text);
    emit_table_moves(pos);
    emit_text("\n");
    // The line's walks through the hash table and its output count no
    // nodes: the clock is read after them.
    check_clock();
}

void print_iteration_end(Position* pos, int depth, int score)
{
    if (!output_settings.output_enabled || within_first_second(pos))
        return;
    char time_text[32], score_text[32];
    copy_time_text(pos, time_text, sizeof time_text);
    format_score(score_text, score);
    emit_text("  %2d--> %6s %6s   ", depth / ONE_PLY, time_text, score_text);
    emit_table_moves(pos);
    if (pos->pv_length[0] <= 2)
        emit_text("   ");
    emit_text("\n");
}

void print_new_best(Position* pos, int depth, int move)
{
    if (!output_settings.output_enabled || within_first_second(pos))
        return;
    char time_text[32];
    copy_time_text(pos, time_text, sizeof time_text);
    emit_text("  %2d/%-2d %6s   x.xx   ", depth / ONE_PLY, search_state.sel_depth, time_text);
    emit_root_move(pos, move);
    emit_text("    \n");
}

void print_fail_high(Position* pos, int depth, int score)
{
    print_bound(pos, depth, score, true);
}

void print_fail_low(Position* pos, int depth, int score)
{
    print_bound(pos, depth, score, false);
}

void print_current_move(Position* pos, int depth, int move)
{
    const int plies = depth / ONE_PLY;
    const bool shown = get_elapsed_cs(pos) >= FIRST_REPORT_CS;
    if (plies > reported_line.reported_plies)
        reported_line.reported_plies = plies;
    if (output_settings.protocol_mode == PROTOCOL_UCI) {
        if (shown) {
            printf("info depth %d seldepth %d nodes %ld hashfull %d nps %d currmove %s "
                   "currmovenumber %d\n",
                   plies, shown_sel_depth(plies), long(search_state.node_count),
                   get_hash_fill_permille(), get_nodes_per_second(pos), format_move_coord(move),
                   pos->root_index + 1);
            fflush(stdout);
        }
        return;
    }
    if (output_settings.protocol_mode != PROTOCOL_CONSOLE)
        return;
    if (shown && output_settings.output_enabled) {
        // The progress line is overwritten by the next one (it ends in a
        // carriage return), so it goes to the screen and never to the log.
        printf(plies < 10 ? "   %d..." : "  %d...", plies);
        printf(" %6s  %2d/%-2d    %s   \r", format_time(u32(pos->search_start), get_time_cs()),
               pos->root_index + 1, pos->root_count, format_move_san(pos, move));
    }
    fflush(stdout);
}

void print_search_stats(Position* pos)
{
    const u32 wall = get_time_cs() - u32(pos->search_start);
    const unsigned cpu = unsigned(get_cpu_time_cs() - pos->search_start_cpu);
    const float load = float(compute_percent(cpu, wall));
    const int nps = get_nodes_per_second(pos);
    if (output_settings.protocol_mode == PROTOCOL_UCI) {
        // On purpose: UCI lines go straight to standard output with printf,
        // past the output channel, which writes only in console mode.
        // Two clocks of centiseconds can put the ratio a step past the whole.
        const int per_mille = load < 0 ? 0 : load > 100 ? 1000 : int(load) * 10;
        // The time with the nodes: an interface reads the search's length
        // from its last line.
        printf("info nps %d nodes %ld time %u cpuload %d tbhits %lu\n", nps,
               long(search_state.node_count), get_elapsed_ms(), per_mille,
               (unsigned long)(table_hits_hook != nullptr ? table_hits_hook() : 0));
        fflush(stdout);
    }
    char time_text[32];
    copy_time_text(pos, time_text, sizeof time_text);
    emit_text("\n\nTime: %s, cpu %2.2f%%, nodes %ld, nps %d\n", time_text, load,
              long(search_state.node_count), nps);
    print_hash_usage();
    if (table_stats_print_hook != nullptr)
        table_stats_print_hook();
    emit_text("\n");
}

void print_uci_line_moves(Position* pos, const int* moves, int length, int score, bool main_line)
{
    // A copy: a mate line may be mended, and the search's own line stays.
    int line[MAX_PLY];
    length = length < MAX_PLY ? length : MAX_PLY;
    for (int i = 0; i < length; i++)
        line[i] = moves[i];
    const int shown = shown_line_length(pos, line, length, score);
    if (shown > 0)
        printf(" pv");
    for (int i = 0; i < shown; i++)
        printf(" %s", format_move_coord(line[i]));
    if (main_line && shown > 0)
        reported_line.last_pv_move = line[0];
}

void print_line_of_best_move(Position* pos)
{
    const Move move = pos->pv[0][0];
    if (output_settings.protocol_mode != PROTOCOL_UCI || !output_settings.output_enabled ||
        move == 0 || move == reported_line.last_pv_move)
        return;
    // Not lengthened from the hash table: after a fail high the line holds
    // the move alone, and the walk through the table is for complete lines.
    print_uci_pv_line(pos, reported_line.reported_plies, pos->root_score);
}

void print_answer_line(Position* pos)
{
    if (!output_settings.output_enabled || pos->pv_length[0] <= 0 || pos->pv[0][0] == 0)
        return;
    if (output_settings.protocol_mode == PROTOCOL_UCI)
        print_uci_pv_line(pos, reported_line.reported_plies, pos->root_score);
    else if (output_settings.protocol_mode == PROTOCOL_XBOARD && search_settings.post_enabled)
        print_xboard_pv_line(pos, reported_line.reported_plies, pos->root_score);
}

void print_finished_root(Position* pos)
{
    const bool mated = side_to_move_in_check(pos);
    if (output_settings.protocol_mode == PROTOCOL_UCI)
        printf(mated ? "info depth 0 score mate 0\n" : "info depth 0 score cp 0\n");
    else if (output_settings.protocol_mode == PROTOCOL_XBOARD && search_settings.post_enabled)
        printf("0 %d 0 0\n", mated ? -XBOARD_MATE_SCORE : 0);
    fflush(stdout);
}

void reset_search_stats()
{
    search_start_ms = get_time_ms();
    reported_line = ReportedLine{};
    reset_node_counters();
    reset_mate_line_budget();
    clear_hash_stats();
    reset_eval_counters();
    if (table_stats_reset_hook != nullptr)
        table_stats_reset_hook();
}
