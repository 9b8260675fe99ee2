// Standard input during a search: the poll the search makes every few
// thousand nodes, and the serving of the commands that may not wait for the
// search to end (the command table says which).
#include "frontend/searchinput.h"

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "frontend/commands.h"
#include "frontend/frontend.h"
#include "frontend/linereader.h"
#include "frontend/mainloop.h"
#include "frontend/testsuite.h"
#include "platform/signals.h"
#include "search/root.h"
#include "search/search.h"
#include "search/timecontrol.h"

char poll_line[POLL_LINE_SIZE];

void input_install_interrupt()
{
    input_init();
    catch_interrupt(handle_interrupt);
}

int poll_input(Position* pos)
{
    if (stop_search)
        return 0;
    // Nobody reads the output any more: finish as at the end of input (a
    // test-suite run goes on, as it does without input).
    if (output_lost() && !test_mode) {
        request_search_stop();
        return 0;
    }
    if (!input_line_waiting())
        return 0;
    const int length = input_take_line(poll_line, POLL_LINE_SIZE);
    if (length == LINE_NONE)
        return 0; // never block inside a search
    if (length == LINE_END_OF_INPUT) {
        // A test-suite run has no interface to lose: it runs every position
        // to its time even from a script with nothing on standard input.
        if (test_mode)
            return 0;
        // The interface has gone: finish this search now; the main loop's
        // read then meets the end of input and the program ends in order.
        request_search_stop();
        return 0;
    }
    return handle_input_while_thinking(pos, poll_line);
}

int handle_input_while_thinking(Position* pos, char* line)
{
    trim_line_end(line);
    if (line[0] == '\0')
        return 0;
    if (std::strcmp(line, ".") == 0) {
        print_stat01(pos);
        return 0;
    }
    emit_text("{%s}\n", line);
    if (serve_line_during_search(pos, line))
        return 0;
    pending_line = line;
    request_search_stop();
    return 1;
}

void handle_interrupt(int)
{
    poll_at_next_node();
}

void print_stat01(Position* pos)
{
    if (!output_enabled)
        return;
    int moves_left = pos->root_count - pos->root_index - 1;
    if (moves_left < 0)
        moves_left = 0;
    std::printf("stat01: %d %ld %d %d %d", int(get_elapsed_cs(pos)), long(node_count),
                iteration_depth / ONE_PLY, moves_left, pos->root_count);
    if (protocol_version >= 2)
        std::printf(" %s", current_move_text);
    std::printf("\n");
    std::fflush(stdout);
}
