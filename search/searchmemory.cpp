#include "search/searchmemory.h"

#include "search/hashmem.h"
#include "search/history.h"
#include "search/timecontrol.h"
#include "search/transposition.h"

void clear_search_memory(Position* pos)
{
    clear_hash();
    clear_pawn_and_eval_cache();
    clear_history();
    clear_killers(pos);
    reset_hash_age();
    // The first poll of the next search comes at its first node, as in a
    // fresh process.
    poll_at_next_node();
}
