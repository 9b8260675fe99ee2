// The book builder: replays the games of a PGN file up to a depth, counts
// every position reached after a move in a pool in memory and spills the
// pool as sorted run files (book/bookruns.cpp), which are merged and written
// as the book in place of its target (book/bookreplace.cpp). The files it
// creates on the way are owned by book/buildfiles.cpp.
#include "book/book.h"
#include "book/bookreplace.h"
#include "book/bookruns.h"
#include "book/buildfiles.h"
#include "book/pgnreader.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "board/attacks.h"
#include "board/clock.h"
#include "board/diagram.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/output.h"
#include "book/bookbuild.h"
#include "platform/fileopen.h"
#include "platform/filereplace.h"
#include "platform/signals.h"

namespace {

struct Builder {
    FILE* pgn;
    PgnReader* reader;
    Position* pos;
    BookEntry** index;
    BookEntry* pool_block;
    BookEntry** pool;
    int pool_count;
    int moves_counted; // moves that went into the book, over all games
    int depth;
    u32 last_progress;
};

// The build in progress, or nullptr.
Builder* active_build = nullptr;

// The builder's position, key index and entry pool, taken by the first
// build and kept for the process: a process that builds many books (tests,
// fuzzing) would pay for 11 MB of fresh pages on every build. A build hands
// the index back empty by clearing only the slots its entries used.
Position* kept_position = nullptr;
BookEntry** kept_index = nullptr;
BookEntry* kept_pool_block = nullptr;
BookEntry** kept_pool = nullptr;
bool kept_index_empty = false;

void take_build_tables(Builder* b)
{
    if (kept_index == nullptr) {
        kept_position = create_position();
        kept_index = static_cast<BookEntry**>(alloc_mem(sizeof(BookEntry*) * BOOK_INDEX_SLOTS));
        kept_pool_block = static_cast<BookEntry*>(alloc_mem(sizeof(BookEntry) * BOOK_POOL_SIZE));
        memset(kept_pool_block, 0, sizeof(BookEntry) * BOOK_POOL_SIZE);
        kept_pool = static_cast<BookEntry**>(alloc_mem(sizeof(BookEntry*) * BOOK_POOL_SIZE));
        for (int i = 0; i < BOOK_POOL_SIZE; i++)
            kept_pool[i] = &kept_pool_block[i];
    }
    // Also after a build that never handed the index back.
    if (!kept_index_empty)
        memset(kept_index, 0, sizeof(BookEntry*) * BOOK_INDEX_SLOTS);
    kept_index_empty = false;
    b->pos = kept_position;
    b->index = kept_index;
    b->pool_block = kept_pool_block;
    b->pool = kept_pool; // any order of the block's entries: each is cleared when taken
}

void give_back_build_tables(const Builder* b)
{
    // Once the pool has been written out and reused, slots may point at
    // entries that hold other keys now: only a full clear finds those.
    if (b->moves_counted >= BOOK_POOL_SIZE)
        return;
    for (int i = 0; i < b->pool_count; i++)
        b->index[book_entry_key(b->pool[i]) % BOOK_INDEX_SLOTS] = nullptr;
    kept_index_empty = true;
}

// Gives back what a running build_book holds.
void release_build()
{
    Builder* b = active_build;
    if (b == nullptr)
        return;
    active_build = nullptr;
    set_build_release(nullptr);
    restore_build_signals();
    close_pgn_reader(b->reader);
    free_mem(b->reader);
    fclose(b->pgn);
    give_back_build_tables(b);
}

// 0 when the move was refused: the board no longer follows the game.
int count_move(Builder* b, const char* text, int result)
{
    Position* pos = b->pos;
    int annotation = 0;
    for (const char* p = text; *p; p++) {
        if (*p == '!')
            annotation++;
        else if (*p == '?')
            annotation--;
    }
    Move move = parse_move(pos, text);
    const int mover = pos->side_to_move;
    int refused = move == 0 || !is_move_valid(pos, move);
    if (!refused) {
        make_move(pos, move);
        if (is_in_check(pos, mover)) {
            unmake_move(pos, move);
            refused = 1;
        }
    }
    if (refused) {
        report_invalid_move(pos, move);
        return 0;
    }

    const u64 key = *pos->key_top;
    BookEntry** slot = &b->index[key % BOOK_INDEX_SLOTS];
    BookEntry* entry = *slot;
    if (entry == nullptr || book_entry_key(entry) != key) {
        entry = b->pool[b->pool_count++];
        memset(entry, 0, sizeof *entry);
        entry->key_low = std::uint32_t(key);
        entry->key_high = std::uint32_t(key >> 32);
        entry->learn = BOOK_LEARN_UNIT;
        *slot = entry;
    }
    switch (annotation) {
        case -2: entry->flags |= BOOK_MARK_BAD; break;
        case -1: entry->flags |= BOOK_MARK_DUBIOUS; break;
        case 1: entry->flags |= BOOK_MARK_GOOD; break;
        case 2: entry->flags |= BOOK_MARK_VERY_GOOD; break;
        default: break;
    }
    entry->played++;
    if (result == RESULT_WHITE_WON)
        entry->white_wins++;
    else if (result == RESULT_BLACK_WON)
        entry->black_wins++;
    else if (result == RESULT_DRAW)
        entry->draws++;
    b->moves_counted++;

    if (b->pool_count >= BOOK_POOL_SIZE) {
        write_book_run(b->pool, BOOK_POOL_SIZE, b->depth);
        memset(b->pool_block, 0, sizeof(BookEntry) * BOOK_POOL_SIZE);
        b->pool_count = 0;
    }
    return 1;
}

// The result a game's moves count with: its own [Result tag, else the
// marker after its moves, else none (0: counted as played only). A [FEN
// tag takes the result away unless a [Result tag follows it.
int game_result(const PgnGame* game)
{
    if (game->fen_tag != PGN_FEN_NONE && game->fen_after_tag)
        return RESULT_NONE;
    if (game->result_tag == PGN_RESULT_ODD)
        return RESULT_NONE;
    if (game->result_tag != 0)
        return game->result_tag;
    return game->marker;
}

void count_game(Builder* b, const PgnGame* game, u32 start)
{
    if (game->number % 1000 == 0) {
        u32 now = get_time_cs();
        emit_text("Games %d, positions %d, %s(sec)\n", game->number, b->pool_count,
                  format_time(b->last_progress != 0 ? b->last_progress : start, now));
        b->last_progress = now;
    }
    if (game->fen_tag != PGN_FEN_NONE)
        emit_text("SN\n");
    if (game->result_tag == PGN_RESULT_ODD)
        emit_text("Game %d: result \"%s\" not understood, its moves are not counted\n",
                  game->number, game->odd_result);
    const int result = game_result(game);
    // Games are replayed from our own start position, so the moves of any
    // other set-up would write wrong positions.
    if (result == RESULT_NONE || game->fen_tag == PGN_FEN_OTHER)
        return;
    setup_new_game(b->pos);
    const int plies = game->kept < b->depth ? game->kept : b->depth;
    for (int i = 0; i < plies && state_stack_has_room(b->pos); i++)
        if (!count_move(b, pgn_move_text(game, i), result))
            break;
}

void read_games(Builder* b, u32 start)
{
    PgnGame game;
    while (read_pgn_game(b->reader, &game))
        count_game(b, &game, start);
}

} // namespace

void build_book(const char* pgn_file_name, const char* book_file_name, int depth, int min_played)
{
    const u32 start = get_time_cs();
    emit_text("Creating book %s %d\n", book_file_name, depth);

    // The target and the PGN file are checked before anything is taken that
    // would need giving back, and the target now rather than after the build.
    check_book_target(book_file_name, resolve_book_target(book_file_name));
    FILE* pgn = fopen(pgn_file_name, "rb");
    if (pgn == nullptr) {
        // Nothing was built: the exit code must not report success.
        perror(pgn_file_name);
        exit(1);
    }
    if (same_file(pgn, book_file_name)) {
        fclose(pgn);
        char text[160];
        snprintf(text, sizeof text, "Book file %.60s is the PGN file itself: nothing written",
                 book_file_name);
        exit_with_message(text);
    }

    Builder b;
    memset(&b, 0, sizeof b);
    b.pgn = pgn;
    take_build_tables(&b);
    setup_new_game(b.pos);
    b.depth = depth;
    b.reader = static_cast<PgnReader*>(alloc_mem(sizeof(PgnReader)));
    open_pgn_file(b.reader, pgn, depth < STATE_STACK_SIZE ? depth : STATE_STACK_SIZE);
    active_build = &b;
    set_build_release(release_build);
    catch_build_signals(on_build_signal);
    start_book_runs();

    read_games(&b, start);
    if (b.moves_counted == 0) {
        // An empty book would only replace a good one with nothing.
        char text[200];
        snprintf(text, sizeof text, "No game counted in %.60s: book %.60s left as it was",
                 pgn_file_name, book_file_name);
        fail_with_text(text);
    }
    write_book_run(b.pool, b.pool_count, depth);
    emit_text("\n");

    while (merge_book_runs() == 0) {
    }
    char run_name[BUILD_NAME_SIZE];
    run_file_name(run_name, sizeof run_name, 0);
    filter_book(run_name, book_file_name, min_played);
    remove_temporary_files(); // the merged run and the names' reservation
    release_build();
}
