// The weighted choice of a book move and learning from game results.
#pragma once

#include "book/book.h"

// A book move for the side to move, or 0.
Move choose_book_move(Position* pos);
void sort_book_candidates(int count, Move* moves, BookCandidate* candidates);
void learn_from_result(Position* pos);
