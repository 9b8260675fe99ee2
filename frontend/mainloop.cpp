// Main loop.
#include "frontend/mainloop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/diagram.h"
#include "board/output.h"
#include "frontend/commands.h"
#include "frontend/frontend.h"
#include "frontend/hooks.h"
#include "frontend/linereader.h"
#include "frontend/searchinput.h"
#include "frontend/turn.h"
#include "frontend/uci.h"
#include "search/history.h"
#include "search/multipv.h"
#include "search/searchinfo.h"
#include "search/settings.h"
#include "search/timecontrol.h"

namespace {

// The engine offers a draw only with little material left: the phase counts
// of both sides (minor 3, rook 5, queen 10) below this, so a rook and a
// minor a side at most.
constexpr int DRAW_OFFER_PHASE_LIMIT = 21;

// The line being handled. Every line the loop reads waits in poll_line, as
// the lines the search's polls take do, so that the pending line is in one
// buffer; it is copied here to be handled, so that a line a search reads while
// a command runs ("best") can be told apart from the one being handled and is kept.
char loop_line[LINE_BUFFER_SIZE];

[[noreturn]] void end_of_input()
{
    fflush(stdout);
    close_log_file();
    exit(0);
}

// The loop's one blocking read: the next line into poll_line, trimmed.
// Returns its length (0 for an empty line), or -1 at the end of input.
int read_command()
{
    if (output_settings.protocol_mode == PROTOCOL_CONSOLE)
        emit_text("quarvel: ");
    if (input_read_line(poll_line, POLL_LINE_SIZE) < 0)
        return -1;
    return trim_line_end(poll_line);
}

void handle_pending(Position* pos)
{
    if (protocol_state.pending_line != loop_line) {
        snprintf(loop_line, sizeof loop_line, "%s", protocol_state.pending_line);
        protocol_state.pending_line = loop_line;
    }
    if (loop_line[0] != '\0')
        handle_pending_line(pos);
    fflush(stdout);
    // A command that searched may have left a new line behind.
    if (protocol_state.pending_line == loop_line)
        protocol_state.pending_line = nullptr;
}

// How the turn that answers a UCI "go" ends.
enum AnswerKind { ANSWER_ANALYSIS, ANSWER_NO_MOVE, ANSWER_MOVE };

// The answer to a UCI "go" and the rest of its turn. While uci_answer_must_wait
// it is held: the loop then reads and serves lines in hold_answer_step
// instead of handling commands, until one releases it.
struct HeldAnswer {
    bool held;
    AnswerKind kind;
    Move move;
    Move reply;
    bool pondered; // the "go" was a ponder search
};
HeldAnswer held_answer = {};

// Sends the held answer and ends its turn.
void release_answer(Position* pos)
{
    held_answer.held = false;
    const Move move = held_answer.move;
    if (held_answer.kind == ANSWER_MOVE && held_answer.pondered)
        print_answer_line(pos);
    uci_send_bestmove(pos, static_cast<std::uint32_t>(move),
                      static_cast<std::uint32_t>(held_answer.reply));
    if (held_answer.kind == ANSWER_ANALYSIS) {
        set_idle_flag(1); // answered: a "go ponder infinite" is not searched again
        return;
    }
    set_ponder_search(0);
    if (held_answer.kind == ANSWER_MOVE) {
        char score_text[32];
        emit_text("Best move: %s score %s\n\n", format_move_san(pos, move),
                  format_score(score_text, pos->root_score));
    } else {
        protocol_state.draw_offered = 0;
    }
    // Under UCI the interface keeps the game: the move is not recorded.
    set_idle_flag(1);
    protocol_state.search_requested = 0;
    fflush(stdout);
}

void answer_uci_go(Position* pos, AnswerKind kind, Move move, Move reply, bool pondered = false)
{
    held_answer = {true, kind, move, reply, pondered};
    if (!uci_answer_must_wait())
        release_answer(pos);
}

// One step of the hold: serves what came meanwhile, reads the next line, or
// releases the answer.
void hold_answer_step(Position* pos)
{
    if (!uci_answer_must_wait()) {
        release_answer(pos);
        return;
    }
    if (protocol_state.pending_line != nullptr) {
        // "isready" is answered and the wait goes on.
        printf("readyok\n");
        fflush(stdout);
        protocol_state.pending_line = nullptr;
        return;
    }
    if (output_lost() || read_command() < 0) {
        // End of input or output: answer; the loop then ends in order.
        release_answer(pos);
        return;
    }
    if (poll_line[0] == '\0')
        return;
    emit_text("{%s}\n", poll_line);
    // "ponderhit" ends the wait of a ponder search; everything else, "stop"
    // included, is handled by the command chain once the answer is out.
    if (!uci_serve_held_ponderhit(poll_line))
        protocol_state.pending_line = poll_line;
}

int phase_sum(const Position* pos)
{
    return pos->phase[WHITE] + pos->phase[BLACK];
}

void run_analysis(Position* pos)
{
    give_endless_time();
    if (search_settings.multipv_lines > 1)
        analyse_multipv(pos, search_settings.multipv_lines);
    else
        play_engine_move(pos);
    set_ponder_search(0);
    // An xboard analysis goes on after a line that stopped it, unless the
    // line ends it ("exit") or stops the engine ("force"); one that ended by
    // itself (the depth limit, a mate) waits for a new position.
    protocol_state.search_requested =
        output_settings.protocol_mode != PROTOCOL_UCI && protocol_state.pending_line != nullptr ? 1
                                                                                                : 0;
    if (output_settings.protocol_mode == PROTOCOL_UCI) {
        ensure_legal_best_move(pos);
        answer_uci_go(pos, ANSWER_ANALYSIS, pos->pv[0][0], 0);
    }
}

void run_engine_move(Position* pos)
{
    const std::int64_t turn_start_us = get_time_us();
    // A move found on a ponder hit gets its line again before it is sent.
    const bool pondered =
        output_settings.protocol_mode == PROTOCOL_UCI
            ? search_settings.ponder_search != 0
            : protocol_state.reply_predicted != 0 && protocol_state.ponder_enabled != 0;
    set_idle_flag(0);
    play_engine_move(pos);
    // The interface took the engine off the move while it searched: the
    // move it found would land in a game that no longer expects it.
    if (output_settings.protocol_mode != PROTOCOL_UCI && protocol_state.pending_line != nullptr &&
        line_cancels_engine_move(protocol_state.pending_line)) {
        protocol_state.draw_offered = 0;
        protocol_state.search_requested = 0;
        set_idle_flag(1);
        return;
    }
    if (!pos->game_active) {
        // A UCI interface waits for an answer even when there is no move.
        if (output_settings.protocol_mode == PROTOCOL_UCI) {
            answer_uci_go(pos, ANSWER_NO_MOVE, 0, 0);
            return;
        }
        protocol_state.draw_offered = 0;
        protocol_state.search_requested = 0;
        fflush(stdout);
        return;
    }
    ensure_legal_best_move(pos);
    Move move = pos->pv[0][0];

    if (protocol_state.draw_offered && pos->draw_count >= 3 &&
        phase_sum(pos) < DRAW_OFFER_PHASE_LIMIT)
        emit_text_any_mode("offer draw\n");
    // The offer has been answered (or declined) with this move.
    protocol_state.draw_offered = 0;

    if (output_settings.protocol_mode == PROTOCOL_XBOARD) {
        if (pondered)
            print_answer_line(pos);
        send_move(move);
    }
    if (output_settings.protocol_mode == PROTOCOL_UCI) {
        answer_uci_go(pos, ANSWER_MOVE, move, Move(search_predictions.expected_reply), pondered);
        return;
    }
    charge_own_clock(pos->side_to_move, (get_time_us() - turn_start_us) / 1000);
    char score_text[32];
    emit_text("Best move: %s score %s\n\n", format_move_san(pos, move),
              format_score(score_text, pos->root_score));
    push_game_move(pos, move);
    if (*pos->fifty_top >= 100) {
        emit_text_any_mode("1/2-1/2 {Drawn by 50-move rule}\n");
        pos->game_active = 0;
        set_idle_flag(1);
    }
    if (pos->draw_count >= 3 && pos->draw_count % 3 == 0 && phase_sum(pos) < DRAW_OFFER_PHASE_LIMIT)
        emit_text_any_mode("offer draw\n");
    protocol_state.search_requested = 0;
    fflush(stdout);
}

// A UCI "go" (with "ponder" too) that has not been searched yet.
bool uci_go_due()
{
    return output_settings.protocol_mode == PROTOCOL_UCI &&
           (protocol_state.search_requested ||
            (protocol_state.ponder_enabled && !search_settings.idle_flag));
}

void take_turn(Position* pos)
{
    if (output_settings.protocol_mode == PROTOCOL_UCI && !uci_state.uci_go_unanswered) {
        // Over UCI only a "go" asks for a search (and gets its one answer).
        protocol_state.search_requested = 0;
        set_analyze_mode(0);
        set_idle_flag(1);
        return;
    }
    // A finished game shows in the interface's pane at once, not only
    // with the answer that an analysis gives at its end.
    if ((output_settings.protocol_mode == PROTOCOL_UCI || search_settings.analyze_mode) &&
        count_legal_moves(pos) == 0)
        print_finished_root(pos);
    if (output_settings.protocol_mode != PROTOCOL_XBOARD)
        show_board(pos);
    age_move_order_memory(pos);
    if (search_settings.analyze_mode) {
        run_analysis(pos);
    } else if (!protocol_state.search_requested && output_settings.protocol_mode != PROTOCOL_UCI) {
        if (protocol_state.ponder_enabled && !search_settings.idle_flag && pos->game_active)
            start_pondering_or_end_game(pos);
        else
            set_idle_flag(1);
    } else {
        run_engine_move(pos);
    }
}

} // namespace

int trim_line_end(char* line)
{
    int length = static_cast<int>(strlen(line));
    while (length > 0) {
        // Only ASCII controls go: a byte above 127 ends a name or a path
        // written in UTF-8 or a code page ("/tables/\xc3\xa9").
        unsigned char c = static_cast<unsigned char>(line[length - 1]);
        if (c >= 0x20 && c != 0x7f)
            break;
        line[--length] = '\0';
    }
    return length;
}

void run_main_loop(Position* pos)
{
    for (;;) {
        if (held_answer.held) {
            hold_answer_step(pos);
            continue;
        }
        // Once input has ended nothing new can arrive: an analysis or a ponder
        // search would only restart and stop at once, forever. Nobody reads
        // the output any more: the same.
        if (protocol_state.pending_line == nullptr && !protocol_state.search_requested &&
            input_at_end())
            end_of_input();
        if (output_lost())
            end_of_input();
        // A line left by the turn (one that released a held UCI answer) is
        // handled before the next is read, so that no line is lost.
        if (protocol_state.pending_line != nullptr) {
            handle_pending(pos);
            continue;
        }
        // A UCI "go" is searched before the next line is read: handled first,
        // a second "go" would replace this one, which then got no answer.
        if (uci_go_due()) {
            take_turn(pos);
            continue;
        }
        bool polled_line = false;
        // A request to move stays set when a line arrives before the turn:
        // the line is handled first, and commands that cancel the request
        // ("force", "new", "exit", ...) clear it themselves.
        if (poll_input(pos)) {
            polled_line = true;
        } else if (protocol_state.search_requested) {
            take_turn(pos);
            continue;
        }

        bool read_now = true;
        if (!protocol_state.force_mode && !polled_line) {
            if (poll_input(pos) == 0) {
                if (protocol_state.pending_line != nullptr) {
                    read_now = false;
                } else if (protocol_state.ponder_enabled && !search_settings.idle_flag) {
                    take_turn(pos);
                    continue;
                }
            } else {
                read_now = protocol_state.pending_line == nullptr;
            }
        } else {
            read_now = protocol_state.pending_line == nullptr;
        }

        if (read_now) {
            if (read_command() < 0)
                end_of_input();
            protocol_state.pending_line = poll_line;
        }
        handle_pending(pos);
    }
}
