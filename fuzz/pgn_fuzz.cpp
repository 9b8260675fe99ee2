// Arbitrary text through the builder's PGN reader, read from memory, each
// game's kept moves replayed on a board as the builder replays them. The
// reader must end, number its games one by one, keep no more than asked and
// hand out only terminated move texts.
#include <cstring>

#include "book/pgnreader.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr int KEEP = 60;

Position* engine_position; // the engine's own, kept for the whole run
Position* replay_position;
PgnReader reader;

void check_game(const PgnGame* game, int number)
{
    if (game->number != number)
        fuzz_fail("games not numbered one by one");
    if (game->kept < 0 || game->kept > KEEP || game->kept > game->move_count)
        fuzz_fail("more move texts kept than read or asked for");
    if (game->result_tag < 0 || game->result_tag > PGN_RESULT_ODD || game->marker < 0 ||
        game->marker > RESULT_NONE || game->fen_tag < PGN_FEN_NONE || game->fen_tag > PGN_FEN_OTHER)
        fuzz_fail("game record out of range");
    if (strnlen(game->odd_result, sizeof game->odd_result) == sizeof game->odd_result)
        fuzz_fail("odd result not terminated");
}

void replay(const PgnGame* game)
{
    setup_new_game(replay_position);
    for (int i = 0; i < game->kept; i++) {
        const char* text = pgn_move_text(game, i);
        if (strnlen(text, PGN_MOVE_TEXT_MAX + 1) > PGN_MOVE_TEXT_MAX || text[0] == 0)
            fuzz_fail("move text empty or not terminated");
        const Move move = parse_move(replay_position, text);
        if (move == 0 || !is_move_valid(replay_position, move))
            return;
        const int mover = replay_position->side_to_move;
        make_move(replay_position, move);
        if (is_in_check(replay_position, mover))
            return;
    }
    fuzz_check_position(replay_position, "after a replayed game");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    engine_position = fuzz_engine_start();
    replay_position = create_position();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    open_pgn_text(&reader, data, size, KEEP);
    PgnGame game;
    int games = 0;
    while (read_pgn_game(&reader, &game)) {
        check_game(&game, ++games);
        replay(&game);
        if (size_t(games) > size)
            fuzz_fail("more games than bytes");
    }
    close_pgn_reader(&reader);
    return 0;
}
