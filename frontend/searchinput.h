// Standard input during a search: the poll the search makes, the commands
// served while it thinks, the interrupt that makes it poll, and the status
// answer.
#pragma once

#include "frontend/linereader.h"

struct Position;

// Line read by the last poll or the main loop's read; pending_line may point into it.
extern char poll_line[POLL_LINE_SIZE];

// Installs handle_interrupt for SIGINT (the "xboard" command). The handler
// stays installed after it fires; interrupted reads are retried.
void input_install_interrupt();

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

// SIGINT handler: makes the search poll at its next node.
void handle_interrupt(int signal_number);

// Answer to the xboard status request ".".
void print_stat01(Position* pos);
