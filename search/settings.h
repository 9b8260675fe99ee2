// Settings the search reads and the front end sets: what kind of search runs
// and how its reports look. Defined in search/settings.cpp.
#pragma once

// What kind of search runs and how its reports look; each field holds its
// start value, and reset_search_settings brings the record back to it.
struct SearchSettings {
    // 1: nothing to ponder; the main loop blocks for the next line. The main
    // loop's state, which a search that ends by itself (a mate, the game's
    // end) sets too.
    int idle_flag = 1;
    int ponder_search = 0;     // 1 while a ponder search runs (cleared by "ponderhit")
    int analyze_mode = 0;      // 1: endless analysis ("analyze", -a, UCI "go infinite")
    int post_enabled = 0;      // 1: thinking output in xboard mode
    int show_move_numbers = 0; // 1: principal variations carry move numbers (-n)
    // Lines asked for by the UCI option MultiPV or the option -N; 1 = normal search.
    int multipv_lines = 1;
    int test_mode = 0; // 1 while a test suite runs; the search asks test_solution_hook only then
    int show_hash_usage = 0; // 1: the reports show the hash table's filling (-h)
    friend bool operator==(const SearchSettings&, const SearchSettings&) = default;
};
extern SearchSettings search_settings;

// What one game carries from search to search.
struct SearchPredictions {
    // Opponent reply expected after the engine's move (0 none). The search
    // finds it; the engine's turn trades it for the ponder search's reply
    // (set_expected_reply).
    int expected_reply = 0;
    int previous_score = 0; // score of the previous search of the engine
    friend bool operator==(const SearchPredictions&, const SearchPredictions&) = default;
};
extern SearchPredictions search_predictions;

// The front end's changes of the settings.
void set_idle_flag(int value);
void set_ponder_search(int value);
void set_analyze_mode(int value);
void set_post_enabled(int value);
void set_show_move_numbers(int value);
void set_multipv_lines(int value);
void set_test_mode(int value);
void set_show_hash_usage(int value);
void set_previous_score(int value);

// A new game or "reset": no reply is expected, no score carried over.
void reset_search_predictions();

// Every setting and limit of search/ as at start-up: these, the running
// search's state, the clock, the level's weights and the table's age. The
// tables themselves keep their size and contents (clear_search_memory).
void reset_search_settings();
