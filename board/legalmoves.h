// The legality filter over the generated moves: a move is legal when it
// leaves the mover's own king unattacked.
#pragma once

#include "board/position.h"

int remove_illegal_moves(Position* pos, Move* list, int count);
int count_legal_moves(Position* pos);
// Whether making move leaves the mover's own king unattacked (made, tested,
// unmade); false when the state stacks have no room to make it.
bool leaves_king_safe(Position* pos, Move move);
// The first legal move in generation order, 0 when there is none.
Move first_legal_move(Position* pos);
// Whether move is one of the legal moves of the side to move, found by full
// generation; unlike the picker-based root_picker_finds_move it touches no search
// state. Called by the UCI front end, the test-suite runner and the fuzzers.
int is_generated_legal_move(Position* pos, Move move);
