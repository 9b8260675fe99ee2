// The line shown with a mate score. A runner replays it: a mate in N must
// come with the N moves (2N - 1 plies; 2N when the side to move is mated)
// that end in that mate, and no more.
#pragma once

struct Position;

// Plies of a mate in `mate` moves (negative: the side to move is mated).
int mate_line_plies(int mate);

// `line` (room for MAX_PLY moves) holds `length` plies of a line scored as a
// mate in `mate` moves. Returns the plies to show: the whole mate when the
// line, or the line mended from the hash table or a short search of its
// last plies, is shown to end in that mate on the board (line[] then holds
// it); 0 when that cannot be shown, since any move shown would then claim
// more than is known. The position is left as it was.
int mate_line_length(Position* pos, int* line, int length, int mate);
// Each search may spend a bounded effort on mending lines; called as it starts.
void reset_mate_line_budget();
