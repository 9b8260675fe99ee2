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

// 1 when the token has the shape of a coordinate move: letter, digit,
// letter, digit (e2e4, e7e8q, h7h8=Q).
int looks_like_move(const char* token);

// 1 when the line's command takes the engine off the move: the game or the
// position changes under the search ("force", "new", "result", "setboard",
// "edit"), so the move it found is not to be played.
int line_cancels_engine_move(const char* line);

// Registers the endgame tables of tb_path and gives them their cache, when
// tables are enabled. The user hears how many were found, and when none
// were, if `say_none` (a path the user gave) or tb_path was configured;
// a later path can still find some.
void load_tablebases(bool say_none);
void init_tablebases_from_path();
// The tablebase cache at tb_cache_bytes, or the largest size down to 1 MB
// (halving) the system gives; the cache in use stays when none can be had.
void size_tb_cache();
