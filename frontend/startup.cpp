#include "frontend/startup.h"

#include "board/board.h"
#include "book/book.h"
#include "frontend/config.h"
#include "frontend/enginetables.h"
#include "frontend/frontend.h"
#include "frontend/hooks.h"
#include "frontend/numbers.h"
#include "frontend/testsuite.h"
#include "frontend/uci.h"
#include "search/evaluate.h"
#include "search/hashmem.h"
#include "search/settings.h"
#include "search/timecontrol.h"
#include "search/transposition.h"
#include "tablebases/tbprobe.h"

void restore_startup_settings()
{
    reset_board_settings();
    reset_search_settings();
    reset_book_settings();
    reset_tablebase_settings();
    reset_config_settings();
    reset_frontend_settings();
    reset_test_suite_state();
    reset_uci_settings();
}

void start_engine(Position* pos, bool search_tables)
{
    // The evaluation tables build the bitboard tables first; the hash keys
    // take the first random draws and the pawn hash's keys the next ones.
    init_eval_tables();
    set_hash_sizes(config_numbers.hash_total_bytes);
    if (search_tables) {
        init_hash_keys();
        alloc_search_tables();
    } else {
        init_zobrist_keys();
    }
    install_search_hooks();
    setup_new_game(pos);
    set_own_clock(START_CLOCK);
}
