// Command handler: line handling, move entry and the command chain.
#include "frontend/commands.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "book/book.h"
#include "book/bookchoice.h"
#include "frontend/clockcommands.h"
#include "frontend/config.h"
#include "frontend/editor.h"
#include "frontend/enginetables.h"
#include "frontend/frontend.h"

#include "board/output.h"
#include "board/position.h"
#include "frontend/moveentry.h"
#include "frontend/numbers.h"
#include "frontend/searchinput.h"
#include "frontend/uci.h"
#include "frontend/uci_options.h"
#include "search/history.h"
#include "search/legality.h"
#include "search/levels.h"
#include "search/multipv.h"
#include "search/root.h"
#include "search/search.h"
#include "search/searchmemory.h"
#include "search/searchstate.h"
#include "search/settings.h"
#include "search/timecontrol.h"
#include "search/transposition.h"
#include "tablebases/tbprobe.h"

namespace {

using CommandFunction = void (*)(Position* pos, int count, const char* const* tokens);
// Serves a line that arrives while the engine thinks. Returns 1 when it was
// served and the search goes on, 0 when the line is to stop the search.
using ServeFunction = int (*)(Position* pos, int count, const char* const* tokens);

struct Command {
    const char* word;
    CommandFunction run;
    // nullptr: during a search the line stops it and then waits for `run`.
    ServeFunction during_search;
};

// The line being handled, as received (setboard reads its FEN from it).
const char* handled_line = nullptr;

void forget_predictions()
{
    reset_search_predictions();
    protocol_state.ponder_score = 0;
    protocol_state.reply_predicted = 0;
}

// In analysis a new position is analysed at once.
void restart_analysis()
{
    if (search_settings.analyze_mode)
        protocol_state.search_requested = 1;
}

void command_undo(Position* pos, int, const char* const*)
{
    pop_game_move(pos);
    restart_analysis();
}

// The interface takes back a move of each side, as two "undo"s would: the
// turn stays with the side that was to move.
void command_remove(Position* pos, int, const char* const*)
{
    pop_game_move(pos);
    pop_game_move(pos);
    restart_analysis();
}

void command_xboard(Position*, int, const char* const*)
{
    input_install_interrupt();
    set_protocol_mode(PROTOCOL_XBOARD);
    protocol_state.force_mode = 0;
    protocol_state.search_requested = 0;
    set_show_diagram(0);
    init_tablebases_from_path();
}

void command_protover(Position*, int count, const char* const* tokens)
{
    if (count < 2 || !token_in_range(tokens[1], 1, INT_MAX, &protocol_state.protocol_version))
        return;
    // On purpose: "setboard=1" goes out twice, as interfaces have always seen it.
    printf("feature setboard=1\n");
    printf("feature analyze=1\n");
    printf("feature setboard=1\n");
    printf("feature myname=\"Quarvel %s\"\n", QUARVEL_VERSION);
    printf("feature ics=1\n");
    // Interfaces stop reading features at done=1.
    printf("feature ping=1\n");
    printf("feature done=1\n");
    fflush(stdout);
}

void command_nothing(Position*, int, const char* const*) {}

void command_ping(Position*, int count, const char* const* tokens)
{
    if (count < 2)
        return;
    printf("pong %s\n", tokens[1]);
}

void command_fritz(Position*, int, const char* const*)
{
    protocol_state.fritz_mode = 1;
    set_post_enabled(1);
}

void command_force(Position*, int, const char* const*)
{
    protocol_state.force_mode = 1;
    protocol_state.search_requested = 0;
}

void command_go(Position* pos, int count, const char* const* tokens)
{
    if (output_settings.protocol_mode == PROTOCOL_UCI) {
        uci_state.uci_go_unanswered = 1;
        uci_command_go(pos, count, tokens);
        return;
    }
    protocol_state.force_mode = 0;
    protocol_state.search_requested = 1;
}

void command_reset(Position* pos, int, const char* const*)
{
    clear_search_memory(pos);
    forget_predictions();
}

void command_new(Position* pos, int, const char* const*)
{
    if (!protocol_state.fritz_mode) {
        clear_search_memory(pos);
        forget_predictions();
    }
    pos->game->contempt = board_settings.default_contempt;
    clear_killers(pos);
    setup_new_game(pos);
    protocol_state.search_requested = 0;
    protocol_state.force_mode = 0;
    reset_game_limits();
    set_idle_flag(1);
    protocol_state.draw_offered = 0;
    restart_analysis();
}

// A UCI interface says when a game starts: all that "new" clears goes, and
// the new-game rule of "position" counts from here.
void command_ucinewgame(Position* pos, int count, const char* const* tokens)
{
    command_new(pos, count, tokens);
    set_previous_score(0);
    uci_state.uci_start_moves = 0;
}

void command_name(Position*, int count, const char* const* tokens)
{
    if (count < 2)
        return;
    emit_text("Playing %s\n", tokens[1]);
}

void command_rating(Position* pos, int count, const char* const* tokens)
{
    int own = 0, opponent = 0;
    if (count < 3 || !token_in_range(tokens[1], 0, INT_MAX, &own) ||
        !token_in_range(tokens[2], 0, INT_MAX, &opponent))
        return;
    pos->game->own_rating = own;
    pos->game->opponent_rating = opponent;
    if (static_cast<long>(pos->game->own_rating) >
        static_cast<long>(pos->game->opponent_rating) + 150)
        pos->game->contempt = -30;
    emit_text("Rating %s %s %d\n", tokens[1], tokens[2], pos->game->contempt);
}

void command_quit(Position*, int, const char* const*)
{
    fflush(stdout);
    close_log_file();
    exit(0);
}

// The side change starts the game afresh at the current position, as
// "setboard" does: the moves before it were made by the other side, so an
// "undo" past it would unmake them under the wrong side. A double step of
// the other side is no longer the last move, so no en-passant square stays.
void set_side(Position* pos, int side)
{
    char text[100], placement[80], castling[8];
    format_position_text(text, pos);
    if (sscanf(text, "%79s %*s %7s", placement, castling) != 2)
        return;
    char fen[100];
    snprintf(fen, sizeof fen, "%s %c %s -", placement, side == WHITE ? 'w' : 'b', castling);
    const int fifty = *pos->fifty_top;
    if (set_board_for_play(pos, fen))
        *pos->fifty_top = fifty;
}

void command_white(Position* pos, int, const char* const*)
{
    set_side(pos, WHITE);
    restart_analysis();
}
void command_black(Position* pos, int, const char* const*)
{
    set_side(pos, BLACK);
    restart_analysis();
}

void command_display(Position* pos, int, const char* const*)
{
    const int shown = output_settings.show_diagram;
    set_show_diagram(1);
    print_diagram(stdout, pos);
    set_show_diagram(shown);
}

void command_hard(Position*, int, const char* const*)
{
    protocol_state.ponder_enabled = 1;
}
void command_easy(Position*, int, const char* const*)
{
    protocol_state.ponder_enabled = 0;
}

void command_book(Position* pos, int count, const char* const* tokens)
{
    if (count == 1) {
        Move move = choose_book_move(pos);
        if (move == 0)
            printf("No book move\n");
        else
            printf("Suggested move: %s\n", format_move_san(pos, move));
        return;
    }
    if (count == 2) {
        if (strcmp(tokens[1], "on") == 0)
            set_book_enabled(1);
        else if (strcmp(tokens[1], "off") == 0)
            set_book_enabled(0);
    }
    printf("Book %s\n", book_settings.book_enabled ? "on" : "off");
}

void command_post(Position*, int, const char* const*)
{
    set_post_enabled(1);
}
void command_nopost(Position*, int, const char* const*)
{
    set_post_enabled(0);
}

void command_st(Position*, int count, const char* const* tokens)
{
    // 0 lifts the fixed time; a positive time below a centisecond is one,
    // not 0.
    int centiseconds = 0;
    if (count != 2 || tokens[1][0] == '-')
        return;
    if (!token_strict_centiseconds(tokens[1], &centiseconds)) {
        emit_text_any_mode("Error (bad value): %s\n", handled_line);
        return;
    }
    set_fixed_move_time(int(std::min<long long>(10LL * centiseconds, INT_MAX)));
}

void command_edit(Position* pos, int, const char* const*)
{
    edit_position(pos);
    restart_analysis();
}

void command_setboard(Position* pos, int count, const char* const*)
{
    if (count < 2)
        return;
    // The FEN is the raw text behind the command word, blanks included.
    const char* text = handled_line;
    while (*text != '\0' && isspace(static_cast<unsigned char>(*text)))
        text++;
    text += strlen("setboard");
    set_board_for_play(pos, text);
    restart_analysis();
}

void command_analyze(Position*, int, const char* const*)
{
    set_analyze_mode(1);
    set_own_clock(ENDLESS_CLOCK);
    protocol_state.search_requested = 1;
    set_post_enabled(1);
    protocol_state.force_mode = 0;
}

void command_best(Position* pos, int count, const char* const* tokens)
{
    int lines = 0;
    if (count != 2 || !token_in_range(tokens[1], 1, INT_MAX, &lines))
        return;
    analyse_multipv(pos, lines);
}

void command_ponder(Position* pos, int count, const char* const* tokens)
{
    if (count != 2)
        return;
    if (strcmp(tokens[1], "on") == 0) {
        protocol_state.ponder_enabled = 1;
        return;
    }
    if (strcmp(tokens[1], "off") == 0) {
        protocol_state.ponder_enabled = 0;
        return;
    }
    Move move = parse_move(pos, tokens[1]);
    if (move != 0 && root_picker_finds_move(pos, move)) {
        push_game_move(pos, move);
        if (!protocol_state.force_mode)
            protocol_state.search_requested = 1;
        return;
    }
    show_board(pos);
    emit_text("Cannot accept %s\n", tokens[1]);
    if (output_settings.protocol_mode == PROTOCOL_XBOARD)
        print_illegal_move_text(move, tokens[1]);
    else
        report_invalid_move(pos, move);
    protocol_state.search_requested = 0;
}

void command_draw(Position* pos, int, const char* const*)
{
    if (pos->draw_count >= 3)
        emit_text_any_mode("offer draw\n");
}

void command_result(Position* pos, int count, const char* const* tokens)
{
    if (count < 2)
        return;
    pos->game_active = 0;
    set_idle_flag(1);
    if (strcmp(tokens[1], "1-0") == 0)
        pos->game->result = RESULT_WHITE_WON;
    else if (strcmp(tokens[1], "0-1") == 0)
        pos->game->result = RESULT_BLACK_WON;
    else if (strcmp(tokens[1], "1/2-1/2") == 0)
        pos->game->result = RESULT_DRAW;
    learn_from_result(pos);
}

void command_exit(Position*, int, const char* const*)
{
    protocol_state.search_requested = 0;
    set_analyze_mode(0);
}

// The answers that cannot wait for the search's end, or change only what the
// search shows.
int serve_nothing(Position*, int, const char* const*)
{
    return 1;
}

int serve_post(Position* pos, int count, const char* const* tokens)
{
    command_post(pos, count, tokens);
    return 1;
}

int serve_nopost(Position* pos, int count, const char* const* tokens)
{
    command_nopost(pos, count, tokens);
    return 1;
}

// UCI wants the answer at once and the search to go on.
int serve_isready(Position* pos, int count, const char* const* tokens)
{
    uci_command_isready(pos, count, tokens);
    return 1;
}

// The offer is answered after the move, when the search found the game drawish.
int serve_draw(Position*, int, const char* const*)
{
    protocol_state.draw_offered = 1;
    return 1;
}

// While pondering or analysing no move is due: the answer comes at once and
// the search goes on. During the engine's own search it waits for the move.
int serve_ping(Position*, int count, const char* const* tokens)
{
    if (!search_settings.ponder_search && !search_settings.analyze_mode)
        return 0;
    // Without a number there is nothing to echo; the search goes on.
    if (count >= 2) {
        printf("pong %s\n", tokens[1]);
        fflush(stdout);
    }
    return 1;
}

// The chain in the order of its tests; the first token picks the entry.
constexpr Command COMMAND_CHAIN[] = {
    {"undo", command_undo, nullptr},
    {"remove", command_remove, nullptr},
    {"xboard", command_xboard, nullptr},
    {"protover", command_protover, nullptr},
    {"accepted", command_nothing, serve_nothing},
    {"ping", command_ping, serve_ping},
    {"fritz", command_fritz, nullptr},
    {"level", command_level, nullptr},
    {"force", command_force, nullptr},
    {"go", command_go, nullptr},
    {"reset", command_reset, nullptr},
    {"new", command_new, nullptr},
    {"name", command_name, nullptr},
    {"rating", command_rating, nullptr},
    {"ics", command_nothing, nullptr},
    {"quit", command_quit, nullptr},
    {"white", command_white, nullptr},
    {"black", command_black, nullptr},
    {"display", command_display, nullptr},
    {"hard", command_hard, nullptr},
    {"easy", command_easy, nullptr},
    {"book", command_book, nullptr},
    {"post", command_post, serve_post},
    {"nopost", command_nopost, serve_nopost},
    {"time", command_time, nullptr},
    {"otim", command_otim, nullptr},
    {"sd", command_sd, nullptr},
    {"depth", command_sd, nullptr},
    {"st", command_st, nullptr},
    {"edit", command_edit, nullptr},
    {"setboard", command_setboard, nullptr},
    {"analyze", command_analyze, nullptr},
    {"best", command_best, nullptr},
    {".", command_nothing, nullptr},
    {"?", command_nothing, nullptr},
    {"computer", command_nothing, nullptr},
    {"ponder", command_ponder, nullptr},
    {"draw", command_draw, serve_draw},
    {"result", command_result, nullptr},
    {"exit", command_exit, nullptr},
    {"random", command_nothing, nullptr},
    {"uci", uci_command_uci, nullptr},
    {"setoption", uci_command_setoption, nullptr},
    {"stop", uci_command_stop, nullptr},
    {"isready", uci_command_isready, serve_isready},
    {"ponderhit", uci_command_ponderhit, uci_serve_ponderhit},
    {"position", uci_command_position, nullptr},
    {"ucinewgame", command_ucinewgame, nullptr},
};

// Splits the copy at white space; tokens beyond the limit are dropped.
int split_tokens(char* copy, const char** tokens, int limit)
{
    int count = 0;
    char* p = copy;
    for (;;) {
        while (*p != '\0' && isspace(static_cast<unsigned char>(*p)))
            p++;
        if (*p == '\0' || count == limit)
            break;
        tokens[count++] = p;
        while (*p != '\0' && !isspace(static_cast<unsigned char>(*p)))
            p++;
        if (*p == '\0')
            break;
        *p++ = '\0';
    }
    return count;
}

} // namespace

int line_cancels_engine_move(const char* line)
{
    static const char* const WORDS[] = {"force", "new", "result", "setboard", "edit"};
    while (*line != '\0' && isspace(static_cast<unsigned char>(*line)))
        line++;
    for (const char* word : WORDS) {
        const size_t n = strlen(word);
        if (strncmp(line, word, n) == 0 &&
            (line[n] == '\0' || isspace(static_cast<unsigned char>(line[n]))))
            return 1;
    }
    return 0;
}

void handle_pending_line(Position* pos)
{
    static char line_copy[LINE_BUFFER_SIZE];
    static const char* tokens[LINE_TOKEN_LIMIT];

    const char* line = protocol_state.pending_line;
    if (line == nullptr)
        return;
    emit_text("[%s]\n", line);

    snprintf(line_copy, sizeof line_copy, "%s", line);
    int count = split_tokens(line_copy, tokens, LINE_TOKEN_LIMIT);
    if (count == 0)
        return;

    // looks_like_move reads four characters: only ask when the token has them.
    if (strlen(tokens[0]) >= 4 && looks_like_move(tokens[0])) {
        enter_move(pos, tokens[0]);
        return;
    }
    handled_line = line;
    for (const Command& command : COMMAND_CHAIN) {
        if (strcmp(tokens[0], command.word) == 0) {
            command.run(pos, count, tokens);
            handled_line = nullptr;
            return;
        }
    }
    handled_line = nullptr;
    emit_text("Unknown command, %s\n", line);
}

int serve_line_during_search(Position* pos, const char* line)
{
    // Apart from the buffers of handle_pending_line, which may be handling
    // the command that runs this search ("best"). The served commands read
    // two words at most.
    static char line_copy[LINE_BUFFER_SIZE];
    static const char* tokens[2];

    snprintf(line_copy, sizeof line_copy, "%s", line);
    const int count = split_tokens(line_copy, tokens, 2);
    if (count == 0)
        return 0;
    for (const Command& command : COMMAND_CHAIN)
        if (strcmp(tokens[0], command.word) == 0)
            return command.during_search != nullptr ? command.during_search(pos, count, tokens) : 0;
    return 0;
}
