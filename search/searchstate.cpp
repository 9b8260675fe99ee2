// Definitions of the running search's shared state.
#include "search/searchstate.h"

#include <cstring>

#include "board/position.h"

int iteration_depth = 0;
int max_depth = DEPTH_UNLIMITED;
int level_max_depth = DEPTH_UNLIMITED;
int root_alpha = -SCORE_INFINITE;
int root_beta = SCORE_INFINITE;
int extend_time = 0;
int stop_search = 0;
int search_side = WHITE;
char current_move_text[32] = "";

int64_t node_count = 0;
volatile std::sig_atomic_t node_countdown = 0;
int node_countdown_reload = NODE_COUNTDOWN_RELOAD_START;
int sel_depth = 0;

void reset_node_counters()
{
    node_count = 0;
}

void set_start_depth_limit(int depth)
{
    max_depth = depth;
    level_max_depth = depth;
}

void set_depth_limit(int depth)
{
    max_depth = depth;
}

void request_search_stop()
{
    stop_search = 1;
}

void clear_search_stop()
{
    stop_search = 0;
}

void reset_search_state()
{
    iteration_depth = 0;
    max_depth = DEPTH_UNLIMITED;
    level_max_depth = DEPTH_UNLIMITED;
    root_alpha = -SCORE_INFINITE;
    root_beta = SCORE_INFINITE;
    extend_time = 0;
    stop_search = 0;
    search_side = WHITE;
    memset(current_move_text, 0, sizeof current_move_text);
    node_count = 0;
    node_countdown = 0;
    node_countdown_reload = NODE_COUNTDOWN_RELOAD_START;
    sel_depth = 0;
}
