// Process-wide state of the front end: the flags that the main loop, the
// command handler, the input poll, the engine's turn and the search share.
// Each global is defined once in frontend/state.cpp.
#pragma once

#include <cstdint>
#include <string>

// output_enabled, protocol_mode and the PROTOCOL_ modes belong to the output
// channel, show_diagram to the diagram; the settings the search reads to search/settings.h.
#include "board/diagram.h"
#include "board/output.h"
#include "board/position.h"
#include "search/settings.h"

// Version text shown by -v, the "feature myname" line and the UCI id line:
// the build's project version (CMakeLists.txt), which the archives share.
constexpr const char* QUARVEL_VERSION = QUARVEL_VERSION_TEXT;

// Longest command line read from standard input, terminator included: room
// for a UCI "position" line with the moves of the longest game the record
// holds, a promotion each (the move list of an 18000-ply game is 90 to 108 KB).
constexpr int LINE_BUFFER_SIZE = 1 << 17;
static_assert(LINE_BUFFER_SIZE > 6 * GAME_MAX_MOVES + 256);
// Most tokens a command line is split into: as many as the longest line can
// hold (a character and a separator each), so that no token is ever dropped.
constexpr int LINE_TOKEN_LIMIT = LINE_BUFFER_SIZE / 2;

// The front end's protocol state; reset_frontend_settings brings it back to these start values.
struct ProtocolState {
    // Number given by the xboard "protover" command (0 before it).
    int protocol_version = 0;
    // Command line waiting for handle_pending_line, or nullptr. Points into a buffer
    // that stays valid until the command has been handled.
    char* pending_line = nullptr;
    // 1: the main loop lets the engine take its turn for the side to move.
    int search_requested = 0;
    // 1: moves are only recorded, the engine does not answer them.
    int force_mode = 0;
    // 1: the engine may think on the opponent's time.
    int ponder_enabled = 1;
    // 1: the opponent offered a draw during this turn.
    int draw_offered = 0;
    // 1: the opponent played the reply the engine expected.
    int reply_predicted = 0;
    // Result of the last ponder search: its root score, its running time in
    // centiseconds and the reply it expects after the engine's coming move.
    int ponder_score = 0;
    int ponder_time = 0;
    int ponder_reply = 0;
    // Opponent's time left in centiseconds ("otim").
    int opponent_clock = 0;
    // 1: compatibility mode for the fritz interface; never cleared.
    int fritz_mode = 0;
    friend bool operator==(const ProtocolState&, const ProtocolState&) = default;
};
extern ProtocolState protocol_state;

// The block handed to the tablebase cache; owned memory, kept across resets.
struct TableCacheMemory {
    // Memory block handed to the tablebase cache (start-up, "xboard",
    // UCI NalimovCache); nullptr until tables are registered.
    void* tb_cache_buffer = nullptr;
    int tb_cache_buffer_bytes = 0; // its size
    friend bool operator==(const TableCacheMemory&, const TableCacheMemory&) = default;
};
extern TableCacheMemory tb_cache_memory;

// The front end's flags above as at start-up.
void reset_frontend_settings();

// The test-suite files the Windows paths name "c:\temp\NAME" live in the
// system temporary directory: $TMPDIR/NAME, or /tmp/NAME when TMPDIR is
// unset or empty.
std::string temp_path(const char* name);
