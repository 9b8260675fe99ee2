// Settings the search reads and the front end sets: what kind of search runs
// and how its reports look. Defined in search/settings.cpp.
#pragma once

// 1: nothing to ponder; the main loop blocks for the next line.
// Written in two folders: the main loop's state, which a search that ends by
// itself (a mate, the game's end) sets too.
extern int idle_flag;
// 1 while a ponder search runs (cleared by "ponderhit").
extern int ponder_search;
// 1: endless analysis ("analyze", -a, UCI "go infinite").
extern int analyze_mode;
// 1: thinking output in xboard mode.
extern int post_enabled;
// Opponent reply expected after the engine's move (0 none). The search
// finds it; the engine's turn trades it for the ponder search's reply
// (set_expected_reply).
extern int expected_reply;
// Score of the previous search of the engine, kept across turns.
extern int previous_score;
// 1: principal variations carry move numbers (-n).
extern int show_move_numbers;
// Lines asked for by the UCI option MultiPV or the option -N; 1 = normal search.
extern int multipv_lines;
// 1 while a test suite runs; the search asks test_solution_hook only then.
extern int test_mode;

// A new game or "reset": no reply is expected, no score carried over.
void reset_search_predictions();

// Every setting and limit of search/ as at start-up: these, the running
// search's state, the clock, the level's weights and the table's age. The
// tables themselves keep their size and contents (clear_search_memory).
void reset_search_settings();
