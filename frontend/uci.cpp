// UCI command words: the handshake, the options, the position and the search
// request. The main loop does the searching; "go" only sets its limits.
#include "frontend/uci.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/output.h"
#include "board/position.h"
#include "frontend/frontend.h"
#include "frontend/linereader.h"
#include "frontend/numbers.h"
#include "frontend/uci_options.h"
#include "search/root.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/timecontrol.h"
#include "search/transposition.h"

UciState uci_state;

namespace {

// Entries of the searchmoves list, its 0 terminator included.
constexpr int SEARCH_MOVES_LIMIT = 256;
static_assert(SEARCH_MOVES_CAPACITY >= SEARCH_MOVES_LIMIT);

bool same(const char* a, const char* b)
{
    return a != nullptr && std::strcmp(a, b) == 0;
}

const char* token_at(int count, const char* const* tokens, int index)
{
    return index < count ? tokens[index] : nullptr;
}

// Why the last "position" was refused; empty when it was set up. Until a
// good one comes, "go" is answered without a search: any position the engine
// chose instead would not be the interface's.
char position_refusal[160] = "";

void refuse_position(const char* what, const char* text = "")
{
    std::snprintf(position_refusal, sizeof position_refusal, "%s%s%.120s", what,
                  text[0] != '\0' ? " " : "", text);
    emit_text("Position refused: %s\n", position_refusal);
    std::printf("info string Position refused: %s\n", position_refusal);
    std::fflush(stdout);
}

bool line_starts_with_word(const char* line, const char* word)
{
    while (*line == ' ' || *line == '\t')
        line++;
    size_t n = std::strlen(word);
    return std::strncmp(line, word, n) == 0 &&
           (line[n] == '\0' || std::isspace(static_cast<unsigned char>(line[n])));
}

bool takes_value(const char* word)
{
    static const char* const WORDS[] = {"wtime", "btime", "winc", "binc",    "movestogo",
                                        "depth", "nodes", "mate", "movetime"};
    for (const char* w : WORDS)
        if (same(word, w))
            return true;
    return false;
}

// One "go" keyword with its value. A value below the keyword's range is
// ignored as if it were missing; one above is cut to the range. A clock
// below zero is a fallen flag: no time left.
void set_go_limit(const Position* pos, SearchLimits* limits, const char* word, long long value)
{
    if (same(word, "wtime") || same(word, "btime")) {
        if (pos->side_to_move == (same(word, "wtime") ? WHITE : BLACK))
            set_own_clock(int(clamp_value(value, 0, INT_MAX) / 10));
        return;
    }
    if (same(word, "movetime")) {
        // Milliseconds, as given; 0 means "no fixed time".
        if (value >= 0)
            limits->fixed_move_time = int(clamp_value(value, 0, INT_MAX));
        return;
    }
    if (same(word, "winc") || same(word, "binc")) {
        if (value >= 0)
            limits->increment[same(word, "winc") ? WHITE : BLACK] =
                int(clamp_value(value, 0, INT_MAX) / 10);
        return;
    }
    if (value < 1)
        return;
    if (same(word, "movestogo"))
        limits->moves_to_go = int(clamp_value(value, 1, 1000));
    else if (same(word, "depth"))
        limits->max_depth =
            ONE_PLY * int(clamp_value(value, 1, MAX_PLY)); // the per-ply arrays' depth
    else if (same(word, "mate"))
        limits->mate_limit = int(clamp_value(value, 1, MAX_PLY));
    else
        limits->node_limit = value;
}

// A line of one move holds no reply to ponder on; the table may know one.
// The probe's per-ply slots are the next search's: they are put back.
Move reply_from_hash(Position* pos, Move move)
{
    const int kept_move = pos->hash_move[0];
    const int kept_threat = pos->threat[0];
    make_move(pos, move);
    int alpha = -SCORE_INFINITE;
    int beta = SCORE_INFINITE;
    probe_hash(pos, DEPTH_UNLIMITED, 0, &alpha, &beta);
    Move reply = Move(pos->hash_move[0]);
    if (reply != 0 && !is_generated_legal_move(pos, reply))
        reply = 0;
    unmake_move(pos, move);
    pos->hash_move[0] = kept_move;
    pos->threat[0] = kept_threat;
    return reply;
}

} // namespace

void uci_command_uci(Position*, int, const char* const*)
{
    set_protocol_mode(PROTOCOL_UCI);
    protocol_state.ponder_enabled = 0;
    set_moves_per_control(0);
    std::printf("id name Quarvel %s\n", QUARVEL_VERSION);
    std::printf("id author Tolvenar\n");
    print_uci_options();
    std::printf("uciok\n");
    std::fflush(stdout);
}

void uci_command_stop(Position*, int, const char* const*)
{
    // A "stop" during a search has already ended it (the input poll); here
    // no search runs any more.
}

void uci_command_isready(Position*, int, const char* const*)
{
    std::printf("readyok\n");
    std::fflush(stdout);
}

void uci_command_ponderhit(Position*, int, const char* const*)
{
    protocol_state.reply_predicted = 1;
}

int uci_serve_ponderhit(Position*, int, const char* const*)
{
    set_ponder_search(0);
    return 1;
}

namespace {

bool all_digits(const char* word)
{
    if (*word == '\0')
        return false;
    for (; *word != '\0'; word++)
        if (!std::isdigit(static_cast<unsigned char>(*word)))
            return false;
    return true;
}

// The first word of a "position" line that has no place in it, or nullptr:
// startpos or fen first, after startpos nothing but "moves", after a FEN's
// four fields at most its two move counters. (A line with too few FEN
// fields is left to the FEN's own refusal.) moves_at is the index of
// "moves", or count.
const char* misplaced_word(int count, const char* const* tokens, int moves_at)
{
    const char* kind = token_at(count, tokens, 1);
    if (!same(kind, "startpos") && !same(kind, "fen"))
        return kind;
    if (same(kind, "startpos"))
        return moves_at > 2 ? tokens[2] : nullptr;
    for (int i = 6; i < moves_at; i++)
        if (i >= 8 || !all_digits(tokens[i]))
            return tokens[i];
    return nullptr;
}

// Sets up the FEN of tokens 2 .. moves_at - 1; false when it was refused.
bool set_fen_position(Position* pos, int count, const char* const* tokens, int moves_at)
{
    // Four fields are needed; the move counters behind them are not used.
    bool bad = moves_at - 2 < 4;
    char fen[FEN_TEXT_LIMIT];
    if (!bad) {
        int length = std::snprintf(fen, sizeof fen, "%s %s %s %s", tokens[2], tokens[3], tokens[4],
                                   tokens[5]);
        bad = length < 0 || length >= FEN_TEXT_LIMIT;
    }
    if (bad) {
        std::string text;
        for (int i = 2; i < moves_at && i < count; i++) {
            if (i > 2)
                text += ' ';
            text += tokens[i];
        }
        std::printf("Bad epd format: %s\n", text.c_str());
        std::fflush(stdout);
        refuse_position("bad FEN", text.c_str());
        return false; // its moves belong to another position
    }
    if (!set_board_for_play(pos, fen)) {
        refuse_position("bad FEN", fen); // set_board has told why
        return false;
    }
    return true;
}

} // namespace

void uci_command_position(Position* pos, int count, const char* const* tokens)
{
    position_line_dropped = 0;
    position_refusal[0] = '\0';
    setup_new_game(pos);
    int moves_at = count;
    for (int i = 1; i < count; i++)
        if (same(tokens[i], "moves")) {
            moves_at = i;
            break;
        }

    // Every word must find its place: a position set up from part of the
    // line would be searched as if it were the interface's.
    if (line_held_nul) {
        refuse_position("NUL byte in the line");
        return;
    }
    if (count < 2) {
        refuse_position("nothing to set up");
        return;
    }
    if (const char* word = misplaced_word(count, tokens, moves_at)) {
        refuse_position("unexpected word", word);
        return;
    }
    const bool start = same(tokens[1], "startpos");
    if (!start && !set_fen_position(pos, count, tokens, moves_at))
        return;

    int made = 0;
    for (int i = moves_at + 1; i < count; i++) {
        Move move = parse_move(pos, tokens[i]);
        if (!is_generated_legal_move(pos, move)) {
            refuse_position("illegal move", tokens[i]);
            return;
        }
        make_room_for_game_move(pos);
        make_move(pos, move);
        made++;
    }

    if (start) {
        if (made + NEW_GAME_MOVE_DROP < uci_state.uci_start_moves) {
            emit_text("UCI New game\n");
            pos->game->contempt = board_settings.default_contempt;
            set_previous_score(0);
        }
        uci_state.uci_start_moves = made;
    }
}

void uci_command_go(Position* pos, int count, const char* const* tokens)
{
    set_analyze_mode(0);
    reset_search_limits();
    SearchLimits limits;
    protocol_state.search_requested = 1;
    pos->search_moves[0] = 0;

    for (int i = 1; i < count; i++) {
        const char* word = tokens[i];
        const char* value = token_at(count, tokens, i + 1);
        if (same(word, "searchmoves")) {
            int n = 0;
            for (int j = i + 1; j < count && n < SEARCH_MOVES_LIMIT - 1; j++) {
                Move move = parse_move(pos, tokens[j]);
                if (move == 0)
                    break; // an unreadable word ends the list
                if (is_generated_legal_move(pos, move))
                    pos->search_moves[n++] = move;
            }
            pos->search_moves[n] = 0;
            break;
        } else if (same(word, "ponder")) {
            set_ponder_search(1);
            protocol_state.reply_predicted = 0;
            protocol_state.ponder_enabled = 1;
            set_idle_flag(0);
            protocol_state.search_requested = 0;
        } else if (same(word, "infinite")) {
            set_analyze_mode(1);
            set_own_clock(ENDLESS_CLOCK);
            protocol_state.search_requested = 1;
        } else if (takes_value(word)) {
            if (value == nullptr)
                break; // a keyword without its value ends the line
            i++;
            set_go_limit(pos, &limits, word, read_decimal(value));
        } else {
            emit_text("FIXME undefined command\n");
        }
    }
    set_search_limits(limits);
    // With a node limit the search's first poll comes at once and times the
    // next one for when the limit is due.
    if (limits.node_limit != 0)
        poll_at_next_node();
    if (position_line_dropped || position_refusal[0] != '\0') {
        // Never search a position other than the interface's.
        if (position_line_dropped)
            std::printf("info string Position unknown: its line was too long\n");
        else
            std::printf("info string Position unknown: %s\n", position_refusal);
        std::printf("bestmove 0000\n");
        std::fflush(stdout);
        protocol_state.search_requested = 0;
        set_analyze_mode(0);
        set_ponder_search(0);
        set_idle_flag(1);
        uci_state.uci_go_unanswered = 0;
    }
}

bool uci_serve_held_ponderhit(const char* line)
{
    if (!line_starts_with_word(line, "ponderhit"))
        return false;
    // The guess was right; a ponder search that already ended by itself now
    // counts as the real one.
    set_ponder_search(0);
    return true;
}

bool uci_answer_must_wait()
{
    if (output_settings.protocol_mode != PROTOCOL_UCI ||
        (search_settings.ponder_search == 0 && search_settings.analyze_mode == 0))
        return false;
    if (protocol_state.pending_line == nullptr)
        return true;
    // A line ended the search: "stop" (or anything but "isready") releases the answer.
    return line_starts_with_word(protocol_state.pending_line, "isready");
}

void uci_send_bestmove(Position* pos, std::uint32_t move_code, std::uint32_t reply_code)
{
    Move move = Move(move_code);
    Move reply = Move(reply_code);
    uci_state.uci_go_unanswered = 0;
    if (move == 0) {
        std::printf("bestmove 0000\n");
        std::fflush(stdout);
        return;
    }
    // A ponder move is only offered when it is a legal reply to the move.
    if (reply != 0) {
        make_move(pos, move);
        bool legal = is_generated_legal_move(pos, reply);
        unmake_move(pos, move);
        if (!legal)
            reply = 0;
    }
    if (reply == 0)
        reply = reply_from_hash(pos, move);
    char text[16];
    std::snprintf(text, sizeof text, "%s", format_move_coord(move));
    if (reply != 0)
        std::printf("bestmove %s ponder %s\n", text, format_move_coord(reply));
    else
        std::printf("bestmove %s\n", text);
    std::fflush(stdout);
}

void reset_uci_settings()
{
    uci_state = UciState{};
}
