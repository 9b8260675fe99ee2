// The command handler: one chain of command words serving the xboard
// protocol, UCI and the console together, plus the entry of the opponent's
// moves in coordinate notation.
#pragma once

#include "board/position.h"

// Acts on the line at pending_line (trimmed, not empty). Called only while no
// search runs; "quit" ends the program.
void handle_pending_line(Position* pos);

// Serves a line that arrived during a search when its command's row says it
// may be served then (the answers that cannot wait, "post", "draw", ...).
// Returns 1 when served and the search goes on, 0 when the line is to stop
// the search and wait for handle_pending_line.
int serve_line_during_search(Position* pos, const char* line);

// 1 when the line's command takes the engine off the move: the game or the
// position changes under the search ("force", "new", "result", "setboard",
// "edit"), so the move it found is not to be played.
int line_cancels_engine_move(const char* line);
