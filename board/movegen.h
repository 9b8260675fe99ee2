// Pseudo-legal move generation in a fixed, observable order and stored-move
// validation (the legality filter is board/legalmoves.h). Every generator appends to a list the
// caller owns (room for MAX_MOVES) and returns the number appended.
#pragma once

#include "board/position.h"

int gen_quiet_white(Position* pos, Move* list);
int gen_quiet_black(Position* pos, Move* list);
int gen_captures_white(Position* pos, Move* list);
int gen_captures_black(Position* pos, Move* list);
int gen_evasions_white(Position* pos, Move* list);
int gen_evasions_black(Position* pos, Move* list);
int gen_all_moves(Position* pos, Move* list);
// Whether a stored move code (hash move, killer, book or hash line, parsed
// text) can be made here: a piece of the side to move, moving as its kind
// may, with captured and promotion fields that match the board; the own
// king's safety is not looked at. Called by the move picker, the hash
// line walk, the notation reader and the book builder before make_move.
int is_move_valid(Position* pos, Move move);
