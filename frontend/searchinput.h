// Standard input during a search: the line the polls read into, the
// interrupt that makes the search poll, and the status answer (the poll
// itself is the search's hook, frontend/hooks.h).
#pragma once

#include "frontend/linereader.h"

struct Position;

// Line read by the last poll or the main loop's read; pending_line may point into it.
extern char poll_line[POLL_LINE_SIZE];

// Installs handle_interrupt for SIGINT (the "xboard" command). The handler
// stays installed after it fires; interrupted reads are retried.
void input_install_interrupt();

// SIGINT handler: makes the search poll at its next node.
void handle_interrupt(int signal_number);

// Answer to the xboard status request ".".
void print_stat01(Position* pos);
