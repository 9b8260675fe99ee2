// Standard input during a search: the line the polls read into, the
// interrupt that makes the search poll, and the status answer.
#include "frontend/searchinput.h"

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/output.h"
#include "frontend/frontend.h"
#include "frontend/linereader.h"
#include "platform/signals.h"
#include "search/root.h"
#include "search/search.h"
#include "search/searchstate.h"
#include "search/timecontrol.h"

char poll_line[POLL_LINE_SIZE];

void input_install_interrupt()
{
    input_init();
    catch_interrupt(handle_interrupt);
}

void handle_interrupt(int)
{
    poll_at_next_node();
}

void print_stat01(Position* pos)
{
    if (!output_settings.output_enabled)
        return;
    int moves_left = pos->root_count - pos->root_index - 1;
    if (moves_left < 0)
        moves_left = 0;
    std::printf("stat01: %d %ld %d %d %d", int(get_elapsed_cs(pos)), long(search_state.node_count),
                search_state.iteration_depth / ONE_PLY, moves_left, pos->root_count);
    if (protocol_state.protocol_version >= 2)
        std::printf(" %s", search_state.current_move_text);
    std::printf("\n");
    std::fflush(stdout);
}
