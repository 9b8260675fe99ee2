// The files a book build creates: their names, which of them this build
// owns, and their removal when the build fails or is interrupted. A file of
// the same name that was there before is not the build's to delete.
//
// Each build takes names of its own: it first creates "book.tmp.T" (T its
// process number, or the next number free), which stays until the build's
// last other file is gone, and names its runs "book.tmp.T.N" and its merge
// output "book.tmp.T.merge". A build killed outright (SIGKILL, a power cut)
// leaves its files behind, but they never block a later build: the name
// that reserves them is still taken.
#pragma once

#include <climits>
#include <cstdio>

#include "platform/signals.h"

// Room for any temporary name of a build, terminator included.
constexpr int BUILD_NAME_SIZE = 48;
// Room for the name of the new book beside its target.
constexpr int BOOK_TEMP_NAME_SIZE = PATH_MAX + 32;

// Takes this build's names (creating "book.tmp.T"); a reservation noted by
// an earlier build is forgotten, not removed. Fails the build when no name
// can be had.
void reserve_build_names();
// "book.tmp.T.N" without the C library's formatting, which a signal handler
// may not call.
void run_file_name(char* buffer, size_t size, int number);
// "book.tmp.T.merge".
const char* merge_file_name();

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

// A new file that no one else can have prepared (platform/filereplace.h).
FILE* create_exclusive(const char* name);

// A build that fails leaves neither files nor memory behind: processes that
// run the builder and go on after its exit (tests, fuzzing) see no leak.
[[noreturn]] void fail_with_perror(const char* what);
[[noreturn]] void fail_with_text(const char* text);
[[noreturn]] void fail_io(const char* operation);

// What the failure exits give back besides the files: the builder names its
// own release (memory, the open PGN file) when a build starts, and null when
// it ends, so that this file never calls back up into the builder.
void set_build_release(void (*release)());
