// Definitions of the settings the front end gives the search.
#include "search/settings.h"

#include "search/evaltables.h"
#include "search/evaluate.h"
#include "search/levels.h"
#include "search/search.h"
#include "search/searchstate.h"
#include "search/timecontrol.h"
#include "search/transposition.h"

SearchSettings search_settings;
SearchPredictions search_predictions;

void set_idle_flag(int value)
{
    search_settings.idle_flag = value;
}

void set_ponder_search(int value)
{
    search_settings.ponder_search = value;
}

void set_analyze_mode(int value)
{
    search_settings.analyze_mode = value;
}

void set_post_enabled(int value)
{
    search_settings.post_enabled = value;
}

void set_show_move_numbers(int value)
{
    search_settings.show_move_numbers = value;
}

// Above 1, think hands the whole search to analyse_multipv instead of its own iterative deepening.
void set_multipv_lines(int value)
{
    search_settings.multipv_lines = value;
}

// While set, think reports each iteration and each root fail high to test_solution_hook, and skips
// its early stops.
void set_test_mode(int value)
{
    search_settings.test_mode = value;
}

void set_show_hash_usage(int value)
{
    search_settings.show_hash_usage = value;
}

void set_previous_score(int value)
{
    // An iteration 40 below this score may extend time, and check_iteration_time stops early only
    // while the root stays above it less 20.
    search_predictions.previous_score = value;
}

void reset_search_predictions()
{
    search_predictions = SearchPredictions{};
}

void reset_search_settings()
{
    search_settings = SearchSettings{};
    search_predictions = SearchPredictions{};
    reset_search_state();
    // This also drops any level, increment and clock given before, so they must be set again
    // afterwards.
    reset_time_control();
    reset_level_settings();
    reset_hash_age();
}
