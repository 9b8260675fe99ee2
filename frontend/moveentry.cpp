// The opponent's moves typed in coordinate notation, and the answer to one
// the engine cannot accept.
#include "frontend/moveentry.h"

#include <cctype>
#include <cstdio>

#include "board/board.h"
#include "board/output.h"
#include "frontend/frontend.h"
#include "search/legality.h"
#include "search/root.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/timecontrol.h"

namespace {

// "Illegal move: <from><to>" for the xboard interface.
void print_illegal_move(Move move)
{
    printf("Illegal move: %s%s\n", square_name[move_from(move)], square_name[move_to(move)]);
    fflush(stdout);
}

} // namespace

// The same reply for text that gave no move code at all: the interface is
// answered with the move it sent, not with the squares of move 0.
void print_illegal_move_text(Move move, const char* text)
{
    if (move != 0) {
        print_illegal_move(move);
        return;
    }
    printf("Illegal move: %s\n", text);
    fflush(stdout);
}

// Opponent's move in coordinate text (first token shaped like e2e4).
void enter_move(Position* pos, const char* text)
{
    protocol_state.reply_predicted = 0;
    Move move = parse_move(pos, text);
    bool accepted = false;
    if (move != 0 && root_picker_finds_move(pos, move)) {
        int piece = pos->board[move_from(move)];
        int own_bit = pos->side_to_move == WHITE ? WHITE_BIT : BLACK_BIT;
        accepted = (piece & own_bit) != 0;
    }
    if (!accepted) {
        show_board(pos);
        report_invalid_move(pos, move);
        if (output_settings.protocol_mode == PROTOCOL_XBOARD)
            print_illegal_move_text(move, text);
        protocol_state.search_requested = 0;
        return;
    }
    push_game_move(pos, move);
    if (move == search_predictions.expected_reply) {
        emit_text("Predicted move!!\n");
        protocol_state.reply_predicted = 1;
    }
    if (!protocol_state.force_mode)
        protocol_state.search_requested = 1;
}

int looks_like_move(const char* token)
{
    auto c = [token](int i) { return static_cast<unsigned char>(token[i]); };
    return isalpha(c(0)) && isdigit(c(1)) && isalpha(c(2)) && isdigit(c(3));
}
