// The search reaches the front end and the tables only through these: the
// input poll, which serves the lines that may not wait for the search to
// end (the command table says which), the test-suite check and the tables.
#include "frontend/hooks.h"

#include <cstring>

#include "board/board.h"
#include "frontend/commands.h"
#include "frontend/frontend.h"
#include "frontend/linereader.h"
#include "frontend/mainloop.h"
#include "frontend/searchinput.h"
#include "frontend/testsuite.h"
#include "search/hooks.h"
#include "search/root.h"
#include "search/search.h"
#include "search/searchstate.h"
#include "search/settings.h"
#include "search/timecontrol.h"
#include "tablebases/tbprobe.h"

namespace {

int table_men_now()
{
    return tablebase_settings.tb_enabled ? tb_max_men : 0;
}

uint64_t table_hits_now()
{
    return tb_stats.tb_hits;
}

} // namespace

int poll_input(Position* pos)
{
    if (search_state.stop_search)
        return 0;
    // Nobody reads the output any more: finish as at the end of input (a
    // test-suite run goes on, as it does without input).
    if (output_lost() && !search_settings.test_mode) {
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
        if (search_settings.test_mode)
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
    protocol_state.pending_line = line;
    request_search_stop();
    return 1;
}

void install_search_hooks()
{
    input_poll_hook = poll_input;
    test_solution_hook = check_test_solution;
    table_men_hook = table_men_now;
    table_probe_hook = probe_tablebases;
    table_hits_hook = table_hits_now;
    table_stats_print_hook = print_tb_stats;
    table_stats_reset_hook = reset_tb_stats;
}
