// UCI command words of the command chain.
//
// The command handler (frontend/commands.cpp) splits a line into tokens and,
// when token 0 is one of the UCI words below, calls the matching function with
// the whole token list: tokens[0] is the command word, tokens[1..count-1] its
// arguments. Each function is called only while no search runs; none of them
// searches itself: "go" only sets the flags and limits that the main loop acts on.
#pragma once

#include <cstdint>

struct Position;

// Buffer for the four FEN fields of "position fen", terminator included.
constexpr int FEN_TEXT_LIMIT = 80;
// What the UCI protocol keeps between commands; reset_uci_settings brings it back to these start values.
struct UciState {
    // Moves of the last "position startpos ..." command; a drop of more than
    // NEW_GAME_MOVE_DROP moves against it starts a new game ("UCI New game"):
    // a takeback of a few moves is not one.
    int uci_start_moves = 0;
    // Set by a UCI "go" until its "bestmove" is out. Only a "go" asks for a
    // search over UCI: words of the other protocols that would start one ("new"
    // or "undo" in analysis, a move) start none, and no answer comes twice.
    int uci_go_unanswered = 0;
    friend bool operator==(const UciState&, const UciState&) = default;
};
extern UciState uci_state;
constexpr int NEW_GAME_MOVE_DROP = 5;
void reset_uci_settings();

void uci_command_uci(Position* pos, int token_count, const char* const* tokens);
void uci_command_stop(Position* pos, int token_count, const char* const* tokens);
void uci_command_isready(Position* pos, int token_count, const char* const* tokens);
void uci_command_ponderhit(Position* pos, int token_count, const char* const* tokens);
// "ponderhit" during a search: the ponder search goes on as the real one.
int uci_serve_ponderhit(Position* pos, int token_count, const char* const* tokens);
void uci_command_position(Position* pos, int token_count, const char* const* tokens);
// "go" in UCI mode only; in the other modes "go" is the xboard command.
void uci_command_go(Position* pos, int token_count, const char* const* tokens);

// The move answer in UCI mode.
//
// uci_send_bestmove writes "bestmove <move>" (" ponder <reply>" when reply is
// not 0) straight to standard output and flushes. A move of 0 (no legal move
// in the position) is written as "bestmove 0000", the UCI null move, so that
// a GUI always gets its answer. A reply that is no legal answer to the move
// is left out rather than offered for pondering.
//
// The answer is held back while uci_answer_must_wait: the search that
// produced the move was a ponder search ("go ponder" without a "ponderhit"
// yet) or an infinite search ("go infinite"). Such a search may end by itself
// (a mate found, the depth limit reached), but UCI forbids the answer before
// "stop" or "ponderhit". The main loop holds it meanwhile (frontend/mainloop.cpp):
// it answers "isready", takes "ponderhit" as the end of a ponder search's
// wait, and leaves any other line ("stop", "quit", ...) in pending_line,
// which releases the answer.
void uci_send_bestmove(Position* pos, std::uint32_t move, std::uint32_t ponder_reply);

// True while the answer to the running "go" must be held back (see above).
bool uci_answer_must_wait();
// A line that came while the answer is held: true when it was "ponderhit",
// which ends the wait of a ponder search.
bool uci_serve_held_ponderhit(const char* line);
