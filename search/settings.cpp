// Definitions of the settings the front end gives the search.
#include "search/settings.h"

#include "search/evaltables.h"
#include "search/evaluate.h"
#include "search/levels.h"
#include "search/search.h"
#include "search/searchstate.h"
#include "search/timecontrol.h"
#include "search/transposition.h"

int idle_flag = 1;
int ponder_search = 0;
int analyze_mode = 0;
int post_enabled = 0;
int expected_reply = 0;
int previous_score = 0;
int show_move_numbers = 0;
int test_mode = 0;
int multipv_lines = 1;

void reset_search_predictions()
{
    previous_score = 0;
    expected_reply = 0;
}

void reset_search_settings()
{
    idle_flag = 1;
    ponder_search = 0;
    analyze_mode = 0;
    post_enabled = 0;
    expected_reply = 0;
    previous_score = 0;
    show_move_numbers = 0;
    test_mode = 0;
    multipv_lines = 1;
    reset_search_state();
    reset_time_control();
    reset_level_settings();
    qsearch_depth_limit = QSEARCH_DEPTH_LIMIT_START;
    lazy_margin = LAZY_MARGIN_START;
    reset_hash_age();
    show_hash_usage = 0;
}
