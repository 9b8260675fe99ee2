// The files a book build creates: their names, which of them this build
// owns, and their removal when the build fails or is interrupted. A file of
// the same name that was there before is not the build's to delete.
#pragma once

#include <climits>
#include <cstdio>

#include "board/signals.h"

constexpr char MERGE_FILE_NAME[] = "book.tmp";
// Room for the name of the new book beside its target.
constexpr int BOOK_TEMP_NAME_SIZE = PATH_MAX + 32;

// "book.tmp.N" without the C library's formatting, which a signal handler
// may not call.
void run_file_name(char* buffer, size_t size, int number);

// What the build owns now. Each is noted in the same step as the file is
// created, renamed or removed, while the signals are held (hold_signals).
void note_runs_owned(int count); // run files 0 .. count - 1
void note_merge_file_owned(int owned);
// The new book beside its target, until renamed; "" for none.
void note_book_temp(const char* name);
const char* book_temp_file();

// Removes the files the build owns; safe inside a signal handler.
void remove_temporary_files();
// An interrupted build leaves no temporary file to block the next one; the
// signal then ends the program as it would have without the builder.
void on_build_signal(int signal_number);

// Creating or renaming a file and noting it are one step for the handler.
SignalHold hold_signals();
void release_signals(const SignalHold& before);

// A new file that no one else can have prepared (board/filereplace.h).
FILE* create_exclusive(const char* name);

// A build that fails leaves neither files nor memory behind: processes that
// run the builder and go on after its exit (tests, fuzzing) see no leak.
[[noreturn]] void fail_with_perror(const char* what);
[[noreturn]] void fail_with_text(const char* text);
[[noreturn]] void fail_io(const char* operation);

// Gives back what a running build_book holds; defined with the builder
// (book/bookbuild.cpp).
void release_build();
