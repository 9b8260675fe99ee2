// Creation and release of the Position record, and the from-scratch rebuild
// of everything that derives from the board array.
#include "board/position.h"

#include <cstring>

#include "board/bitboard.h"
#include "board/diagram.h"
#include "board/fen.h"
#include "board/output.h"

BoardSettings board_settings;

void set_piece_value(int kind, int value)
{
    // kind - 1 maps PAWN to QUEEN onto 0 to 4: set_piece_value(ROOK, 500) writes index 3.
    board_settings.piece_value[kind - 1] = value;
}

void set_default_contempt(int contempt)
{
    board_settings.default_contempt = contempt;
}

void reset_board_settings()
{
    reset_output_settings();
    board_settings = BoardSettings{};
}

Position* create_position()
{
    // Cleared so that nothing ever reads an indeterminate field, even before
    // the first set-up.
    Position* pos = static_cast<Position*>(alloc_mem(sizeof(Position)));
    memset(pos, 0, sizeof(Position));
    // The root-move array and the search-move list live outside the record and are cleared the
    // same way.
    pos->root_moves = static_cast<RootMove*>(alloc_mem(sizeof(RootMove) * ROOT_MOVES_CAPACITY));
    memset(pos->root_moves, 0, sizeof(RootMove) * ROOT_MOVES_CAPACITY);
    pos->search_moves = static_cast<int*>(alloc_mem(sizeof(int) * SEARCH_MOVES_CAPACITY));
    memset(pos->search_moves, 0, sizeof(int) * SEARCH_MOVES_CAPACITY);
    pos->game = static_cast<GameRecord*>(alloc_mem(sizeof(GameRecord)));
    memset(pos->game, 0, sizeof(GameRecord));
    pos->game->move_count = 0;
    // A zero first entry leaves the 0-terminated search-move list empty.
    pos->search_moves[0] = 0;
    // Every top starts at entry 0, which then holds the current state, and state_depth is 0.
    pos->castle_top = pos->castle_stack;
    pos->key_top = pos->key_stack;
    pos->pawn_key_top = pos->pawn_key_stack;
    pos->fifty_top = pos->fifty_stack;
    pos->ep_top = pos->ep_stack;
    return pos;
}

// A null pointer is accepted. The three blocks are freed before the record that holds their
// pointers.
void destroy_position(Position* pos)
{
    if (!pos)
        return;
    free_mem(pos->game);
    free_mem(pos->root_moves);
    free_mem(pos->search_moves);
    free_mem(pos);
}

void rebuild_bitboards(Position* pos)
{
    // All derived counts and sets are cleared first, because the scan below only adds to them.
    for (int c = 0; c < 2; c++) {
        pos->phase[c] = pos->bishop_count[c] = pos->knight_count[c] = 0;
        pos->major_count[c] = pos->pawn_count[c] = 0;
        pos->pieces[c] = pos->pawns[c] = pos->knights[c] = 0;
        pos->bishops[c] = pos->rooks[c] = pos->queens[c] = 0;
    }
    pos->occupied = pos->occupied_rot90 = pos->occupied_rot45 = pos->occupied_rot315 = 0;
    for (int sq = 0; sq < 64; sq++) {
        int code = pos->board[sq];
        if (!code)
            continue;
        u64 m = u64(1) << sq;
        pos->occupied |= m;
        pos->occupied_rot90 |= u64(1) << ROT90_INDEX[sq];
        pos->occupied_rot45 |= u64(1) << ROT45_INDEX[sq];
        pos->occupied_rot315 |= u64(1) << ROT315_INDEX[sq];
        int c;
        // A nonzero code outside both colour ranges still sets the occupancy bits, but none of
        // either colour's sets.
        if (code >= W_PAWN && code <= W_KING)
            c = WHITE;
        else if (code >= B_PAWN && code <= B_KING)
            c = BLACK;
        else
            continue;
        pos->pieces[c] |= m;
        switch (code & 7) {
            case PAWN:
                pos->pawns[c] |= m;
                pos->pawn_count[c]++;
                break;
            case KNIGHT:
                pos->knights[c] |= m;
                pos->knight_count[c]++;
                // Phase weights are 3 for a knight or bishop, 5 for a rook and 10 for a queen, so
                // a full set of pieces gives 6 + 6 + 10 + 10 = 32. Pawns and kings add nothing.
                pos->phase[c] += 3;
                break;
            case BISHOP:
                pos->bishops[c] |= m;
                pos->bishop_count[c]++;
                pos->phase[c] += 3;
                break;
            case ROOK:
                pos->rooks[c] |= m;
                pos->major_count[c] += 1;
                pos->phase[c] += 5;
                break;
            case QUEEN:
                pos->queens[c] |= m;
                // A queen counts as two majors: two rooks and a queen give 4.
                pos->major_count[c] += 2;
                pos->phase[c] += 10;
                break;
            // king_square is not cleared above, so a colour with no king keeps its old square.
            case KING: pos->king_square[c] = sq; break;
        }
    }
}

void compute_material(Position* pos)
{
    pos->material[0] = pos->material[1] = 0;
    for (int sq = 0; sq < 64; sq++) {
        int code = pos->board[sq];
        int kind = code & 7;
        // Empty squares and kings are skipped. The starting position gives 800 + 600 + 600 + 1000
        // + 970 = 3970 per side.
        if (kind < PAWN || kind > QUEEN)
            continue;
        if (code & WHITE_BIT)
            pos->material[0] += board_settings.piece_value[kind - 1];
        else if (code & BLACK_BIT)
            pos->material[1] += board_settings.piece_value[kind - 1];
    }
}

void check_material(Position* pos)
{
    // The kept totals are saved first because compute_material overwrites them. Any difference
    // from the fresh count ends the program.
    int white = pos->material[0], black = pos->material[1];
    compute_material(pos);
    if (pos->material[0] != white)
        exit_with_message("material");
    if (pos->material[1] != black)
        exit_with_message("material");
}
