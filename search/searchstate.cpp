// Definitions of the running search's shared state.
#include "search/searchstate.h"

#include <cstring>

#include "board/position.h"

// search_side's start value 0 means White only while WHITE is 0; the build fails otherwise.
static_assert(WHITE == 0, "search_side starts with White");
SearchState search_state;
volatile std::sig_atomic_t node_countdown = 0;

void reset_node_counters()
{
    search_state.node_count = SearchState{}.node_count;
}

void request_search_stop()
{
    search_state.stop_search = 1;
}

void clear_search_stop()
{
    search_state.stop_search = SearchState{}.stop_search;
}

void reset_search_state()
{
    // node_countdown lives outside the record, so it is zeroed on its own.
    search_state = SearchState{};
    node_countdown = std::sig_atomic_t{};
}
