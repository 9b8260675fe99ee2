// Checked memory, fatal errors and the one output channel with its log file.
#pragma once

#include <cstddef>
#include <cstdio>

// Protocol modes held in protocol_mode.
constexpr int PROTOCOL_CONSOLE = 0;
constexpr int PROTOCOL_XBOARD = 1;
constexpr int PROTOCOL_UCI = 2;

extern FILE* log_file;

// How the output channel speaks; reset_output_settings brings it back to
// the start values below.
struct OutputSettings {
    // PROTOCOL_CONSOLE, _XBOARD or _UCI; set by the command handler and only
    // ever raised ("xboard", "uci").
    int protocol_mode = PROTOCOL_CONSOLE;
    int output_enabled = 1; // 0: the output channel prints nothing (-q)
    int show_diagram = 0;   // 1: board diagrams are printed (-d; "xboard" clears it)
    friend bool operator==(const OutputSettings&, const OutputSettings&) = default;
};
extern OutputSettings output_settings;

void set_protocol_mode(int mode);
void set_output_enabled(int enabled);
void set_show_diagram(int shown);
void reset_output_settings();

int emit_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
int emit_text_any_mode(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A message for the user where the interface shows it: an "info string" line
// in UCI mode, the plain line in the xboard and console modes.
int emit_notice(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Null instead of the fatal exit when the memory cannot be had.
void* try_alloc_mem(size_t bytes);
void open_log_file(const char* name);
void close_log_file();
[[noreturn]] void exit_with_message(const char* text);
void* alloc_mem(size_t bytes);
void free_mem(void* block);
char* dup_string(const char* text);
