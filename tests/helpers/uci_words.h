// Reading the engine's UCI lines back in tests: their words, and a move of
// one of them found among the legal moves of a position.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"

inline std::vector<std::string> words_of(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// 0 when the text names no legal move of pos.
inline Move legal_move_named(Position* pos, const std::string& text)
{
    Move list[MAX_MOVES];
    const int count = remove_illegal_moves(pos, list, gen_all_moves(pos, list));
    for (int i = 0; i < count; i++)
        if (text == format_move_coord(list[i]))
            return list[i];
    return 0;
}
