// Wiring of the search's calls upward (search/hooks.h) to the front end and
// the endgame tables.
#pragma once

struct Position;

// Installs the input poll, the test-suite check and the table probe with its
// statistics. Start-up calls it before the first search.
void install_search_hooks();

// Poll made by the search every 8000 nodes and by the main loop before it
// blocks. Returns 1 when the search must stop because a line is now pending.
// Reads nothing while stop_search is set. End of input stops the search
// (stop_search = 1) without a pending line; the main loop's blocking read
// then meets the end and the program ends in order.
int poll_input(Position* pos);

// Serves "." and the commands whose row in the command table says they may be
// served during a search ("draw", "ponderhit", "ping" while pondering,
// "post", "isready", ...) at once; any other line becomes pending_line and
// sets stop_search (result 1). The line is trimmed in place.
int handle_input_while_thinking(Position* pos, char* line);
