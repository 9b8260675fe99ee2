// What the search reports while it thinks: UCI "info" lines, xboard thinking
// lines, the console table with its progress line, and the end-of-search
// statistics.
#pragma once

struct Position;

void print_pv(Position* pos, int depth, int score);
void print_iteration_end(Position* pos, int depth, int score);
void print_new_best(Position* pos, int depth, int move);
void print_fail_high(Position* pos, int depth, int score);
void print_fail_low(Position* pos, int depth, int score);
void print_current_move(Position* pos, int depth, int move);
void print_search_stats(Position* pos);
// " pv" and the moves of line as far as a runner replaying them accepts
// them: to a move that ends the game by rule, within the announced mate.
// The main line's first move is remembered as the last one shown.
void print_uci_line_moves(Position* pos, const int* line, int length, int score, bool main_line);
// Before the answer: the UCI line of the move about to be sent when the last
// line printed began with another move (a fail high too early to report, a
// search stopped before its first line).
void print_line_of_best_move(Position* pos);
// The line of the search whose move is about to be sent, printed again
// (UCI info line, or xboard thinking line with "post"): after a ponder hit
// an interface takes a move's score only from lines that follow the hit.
void print_answer_line(Position* pos);
// The line of a root without legal moves, at the start of its search: UCI
// "info depth 0 score mate 0" or "score cp 0"; over xboard (with "post") a
// thinking line of depth 0 scored as mated now or as a draw, without moves.
void print_finished_root(Position* pos);
void reset_search_stats();
// Milliseconds since the running search started.
unsigned get_elapsed_ms();

// Mate distance in moves, negative when the side to move is mated; 0 for a
// score that is no mate (32767, the bound, included).
int uci_mate_distance(int score);
// " score mate N" for a mate score, " score cp N" otherwise, on standard output.
void print_uci_score(int score);
// xboard thinking lines give a mate in N as 100000 + N and mated in N as
// -100000 - N, which interfaces show as mates; other scores stay centipawns.
constexpr int XBOARD_MATE_SCORE = 100000;
int xboard_score(int score);
