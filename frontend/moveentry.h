// The opponent's moves typed in coordinate notation.
#pragma once

#include "board/position.h"

// "Illegal move: ..." for the xboard interface: the move's squares, or the
// text as sent when it gave no move at all.
void print_illegal_move_text(Move move, const char* text);

// Enters the opponent's move in coordinate text (a token shaped like e2e4):
// played when legal, else refused with the board and the reason.
void enter_move(Position* pos, const char* text);

// 1 when the token has the shape of a coordinate move: letter, digit,
// letter, digit (e2e4, e7e8q, h7h8=Q).
int looks_like_move(const char* token);
