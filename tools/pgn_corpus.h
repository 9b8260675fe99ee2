// A PGN corpus of random legal games written in every form the book builder
// reads: line ends (LF, CR LF, CR), brace comments glued and apart (holding
// ")", "(", "{", ";" and "%"), ";" comments, "%" escape lines, variations
// nested around comments, NAGs glued and apart, annotation suffixes, checks,
// castling with O and 0, move numbers glued and apart, results by tag, by
// marker, by both, by neither, odd result tags, and games from a [FEN
// start. Beside it the same games for a reader that knows no ";" comment
// and drops the moves of a game without a marker (pgn-extract 19.04): its
// ";" comments written as brace comments, a "*" closing each game without
// a marker. Each game's expected result comes with it.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "board/board.h"

struct PgnCorpusGame {
    bool counted; // the builder counts its moves
    int result;   // then: 0 played only, else RESULT_*
};

struct PgnCorpus {
    std::string text;   // what the builder reads
    std::string oracle; // the same games for the independent reader
    std::vector<PgnCorpusGame> games;
};

namespace pgn_corpus {

struct Writer {
    PgnCorpus* corpus;
    std::string end; // this game's line end
};

// Appends to both texts.
inline void both(Writer* w, const std::string& s)
{
    w->corpus->text += s;
    w->corpus->oracle += s;
}

// Appends to each text its own form.
inline void each(Writer* w, const std::string& ours, const std::string& theirs)
{
    w->corpus->text += ours;
    w->corpus->oracle += theirs;
}

inline const char* result_text(int result)
{
    static const char* const texts[] = {"", "1-0", "0-1", "1/2-1/2", "*"};
    return texts[result];
}

// Something between two moves, chosen by r.
inline void write_between(Writer* w, unsigned r, std::mt19937_64& rng)
{
    static const char* const comments[] = {"{a ) b}",          "{( x}",   "{a {b}", "{}",
                                           "{[%clk 0:01:02]}", "{50%; y}"};
    switch (r % 12) {
        case 0: both(w, " "); break;
        case 1: both(w, comments[rng() % 6]); break; // glued
        case 2: both(w, " " + std::string(comments[rng() % 6]) + " "); break;
        case 3: both(w, " $" + std::to_string(rng() % 20) + " "); break;
        case 4: each(w, " ; rest ) of { line" + w->end, " {rest ) of line}" + w->end); break;
        case 5: both(w, w->end + "%escape ( { line" + w->end); break;
        case 6: both(w, w->end); break;
        case 7: both(w, "\t "); break;
        case 8: both(w, " {two" + w->end + "lines}" + w->end); break;
        default: both(w, " "); break;
    }
}

// A variation replacing the move just made: `alternative` and a reply, with
// a comment holding a ")" and a nested variation.
inline void write_variation(Writer* w, Position* pos, Move alternative, int ply, unsigned r)
{
    std::string number = std::to_string(ply / 2 + 1) + (ply % 2 ? "..." : ".");
    std::string text = "(" + number + std::string(format_move_san(pos, alternative));
    make_move(pos, alternative);
    Move list[MAX_MOVES];
    const int n = remove_illegal_moves(pos, list, gen_all_moves(pos, list));
    if (n > 0) {
        text += " {odd ) here} ";
        text += format_move_san(pos, list[0]);
        if (r % 2 && n > 1)
            text += " (" + std::string(format_move_san(pos, list[n - 1])) + ")";
    }
    unmake_move(pos, alternative);
    if (r % 3 == 0) {
        each(w, text + " ; ) (" + w->end + ")", text + " {) (}" + w->end + ")");
    } else {
        both(w, text + ")");
    }
}

// The SAN of a move with the decoration r picks.
inline std::string decorated(const char* san, unsigned r)
{
    std::string s = san;
    if (s.rfind("O-O", 0) == 0 && r % 2)
        for (char& c : s)
            c = c == 'O' ? '0' : c;
    static const char* const suffixes[] = {"!", "?", "!!", "??", "!?", "?!"};
    if (r % 5 == 1)
        s += suffixes[(r / 5) % 6];
    if (r % 7 == 2)
        s += "$" + std::to_string(r % 9 + 1); // a NAG glued to its move
    return s;
}

// The move number before a move: glued, apart, with Black's dots or none.
inline std::string move_number(int ply, bool after_break, unsigned r)
{
    const std::string n = std::to_string(ply / 2 + 1);
    if (ply % 2 == 0)
        return n + (r % 3 == 0 ? "." : ". ");
    if (!after_break && r % 2)
        return "";
    return n + (r % 3 == 0 ? "..." : "... ");
}

// The moves of one random legal game of `plies` plies from `pos`.
inline void write_moves(Writer* w, Position* pos, int plies, int first_ply, std::mt19937_64& rng)
{
    bool after_break = true;
    for (int i = 0; i < plies; i++) {
        const int ply = first_ply + i;
        Move list[MAX_MOVES];
        const int n = remove_illegal_moves(pos, list, gen_all_moves(pos, list));
        if (n == 0)
            return;
        const Move move = list[rng() % n];
        const unsigned r = unsigned(rng());
        both(w, move_number(ply, after_break, r) + decorated(format_move_san(pos, move), r >> 3));
        if (r % 11 == 4 && n > 1) {
            int other = int(rng() % n);
            if (list[other] == move)
                other = (other + 1) % n;
            write_variation(w, pos, list[other], ply, r >> 5);
        }
        make_move(pos, move);
        unsigned between = unsigned(rng());
        if (between % 12 == 3 && r % 11 == 4)
            between++; // a NAG belongs to a move, not to a variation
        write_between(w, between, rng);
        after_break = between % 12 != 0 && between % 12 < 9;
    }
}

// Result forms: 0 tag only, 1 marker only, 2 both, 3 both disagreeing,
// 4 neither, 5 tag "?", 6 tag with a blank before "]", 7 tag "*", 8 tag
// "2-0".
inline PgnCorpusGame write_result_tag(Writer* w, int form, int result)
{
    const std::string value = result_text(result);
    switch (form) {
        case 0:
        case 2: both(w, "[Result \"" + value + "\"]" + w->end); return {true, result};
        case 3: both(w, "[Result \"" + value + "\"]" + w->end); return {true, result};
        case 5: both(w, "[Result \"?\"]" + w->end); return {false, 0};
        case 6: both(w, "[Result \"" + value + "\" ]" + w->end); return {true, result};
        case 7: both(w, "[Result \"*\"]" + w->end); return {false, 0};
        case 8: both(w, "[Result \"2-0\"]" + w->end); return {false, 0};
        default: return {true, form == 1 ? result : 0};
    }
}

// One game: `fen` 0 none, 1 another position, 2 the start before its
// [Result tag, 3 the start after it.
inline void write_game(PgnCorpus* corpus, int g, int fen, std::mt19937_64& rng)
{
    static const char* const ends[] = {"\n", "\r\n", "\r"};
    Writer w{corpus, ends[g % 3]};
    const int form = (g / 3) % 9;
    const int result = 1 + int(rng() % 3);
    OwnedPosition pos = create_position();
    setup_new_game(pos);
    both(&w, "[Event \"g" + std::to_string(g) + "\"]" + w.end);
    int first_ply = 0;
    std::string fen_tag;
    if (fen == 1) {
        for (int i = 0; i < 6; i++) {
            Move list[MAX_MOVES];
            make_move(pos, list[rng() % remove_illegal_moves(pos, list, gen_all_moves(pos, list))]);
        }
        char buffer[128];
        std::string text = format_position_text(buffer, pos);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        fen_tag = "[FEN \"" + text + " 0 4\"]";
        first_ply = 6;
    } else if (fen > 1) {
        fen_tag = std::string("[FEN \"") + START_POSITION_FEN + " 0 1\"]";
    }
    if (fen == 1 || fen == 2)
        both(&w, fen_tag + w.end + "[SetUp \"1\"]" + w.end);
    PgnCorpusGame expected = write_result_tag(&w, form, result);
    if (fen == 3)
        both(&w, fen_tag + w.end + "[SetUp \"1\"]" + w.end);
    // A [FEN tag takes the result away unless a [Result tag follows it, and
    // only a game from the start position counts.
    if (fen == 1 || fen == 3 || (fen == 2 && (form == 1 || form == 4)))
        expected.counted = false;
    corpus->games.push_back(expected);
    both(&w, w.end);
    write_moves(&w, pos, 10 + int(rng() % 60), first_ply, rng);
    int marker = result;
    if (form == 3)
        marker = result % 3 + 1;
    if (form == 0 || form == 4)
        each(&w, w.end, " *" + w.end);
    else
        both(&w, std::string(" ") + result_text(marker) + w.end);
    both(&w, w.end);
}

} // namespace pgn_corpus

// `games` games from `seed`; tables and keys set up first.
inline PgnCorpus make_pgn_corpus(int games, std::uint64_t seed)
{
    PgnCorpus corpus;
    std::mt19937_64 rng(seed);
    for (int g = 0; g < games; g++) {
        const int fen = g % 7 == 3 ? 1 : g % 11 == 5 ? 2 : g % 13 == 6 ? 3 : 0;
        pgn_corpus::write_game(&corpus, g, fen, rng);
    }
    return corpus;
}
