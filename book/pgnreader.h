// The PGN reader of the book builder: splits a game file into games, each
// with the tags the builder needs, the move texts of its main line and its
// termination marker. Comments (braces and ";" to the end of the line),
// variations, numeric annotations and "%" escape lines are skipped wherever
// they stand; CR, LF and CR LF all end a line.
#pragma once

#include <cstdio>

#include <cstddef>

// Longer than any move text the board reads, so a cut text still fails.
constexpr int PGN_MOVE_TEXT_MAX = 63;
// Tag values and other tokens are kept up to this length, the rest dropped.
constexpr int PGN_TAG_VALUE_MAX = 255;
constexpr int PGN_BUFFER_SIZE = 65536;

// PgnGame::fen_tag
constexpr int PGN_FEN_NONE = 0;
constexpr int PGN_FEN_START = 1; // the standard start position, counters aside
constexpr int PGN_FEN_OTHER = 2;

// A result as the board's game record counts it (RESULT_WHITE_WON ..
// RESULT_NONE for "*"), 0 for none, or PGN_RESULT_ODD for a tag value that
// is none of the four.
constexpr int PGN_RESULT_ODD = 5;

// A tag, move number, move or termination marker (the reader's own use).
struct PgnToken {
    int kind;
    int number; // move number, or the result of a marker
    int dots;
    int well_formed;                   // a tag with its name, quoted value and bracket
    char text[PGN_TAG_VALUE_MAX + 1];  // move text or tag name
    char value[PGN_TAG_VALUE_MAX + 1]; // tag value, or the move glued to a number
};

struct PgnReader {
    FILE* stream; // nullptr: the text is all in memory
    const unsigned char* next;
    const unsigned char* end;
    int line_start; // the next character begins a line
    int games;      // games returned so far
    int keep;       // move texts kept per game
    char* texts;    // keep slots of PGN_MOVE_TEXT_MAX + 1
    int holding;    // `held` began the next game and waits for it
    PgnToken held;
    unsigned char buffer[PGN_BUFFER_SIZE];
};

struct PgnGame {
    int number;                             // 1 for the file's first game
    int result_tag;                         // value of the last [Result tag, 0 without one
    int fen_tag;                            // PGN_FEN_*, of the last [FEN tag
    int fen_after_tag;                      // a [FEN tag follows the last [Result tag
    int marker;                             // termination marker after the moves, 0 without one
    int move_count;                         // move texts of the main line
    int kept;                               // of those, held in `texts` (at most the reader's keep)
    const char* texts;                      // kept texts, slot i at i * (PGN_MOVE_TEXT_MAX + 1)
    char odd_result[PGN_TAG_VALUE_MAX + 1]; // an unexpected [Result value
};

// `keep` move texts per game are held; the rest are only counted.
void open_pgn_file(PgnReader* reader, FILE* stream, int keep);
// The reader reads `size` bytes at `data`, which must stay until it is closed.
void open_pgn_text(PgnReader* reader, const void* data, size_t size, int keep);
void close_pgn_reader(PgnReader* reader);
// 1 when a game was read into `game`, 0 at the end of the text.
int read_pgn_game(PgnReader* reader, PgnGame* game);

inline const char* pgn_move_text(const PgnGame* game, int i)
{
    return game->texts + i * (PGN_MOVE_TEXT_MAX + 1);
}
