// Opening the files the engine reads (endgame tables, the book, a test suite,
// the configuration file): without blocking, and only when they are regular
// files. A pipe or a device named like one would hang the engine, and a
// folder would read as an empty file.
#pragma once

#include <cerrno>
#include <cstdio>

// The errno of a file that exists but is no regular file and no folder
// (folders give EISDIR); file_error_text names it.
constexpr int NOT_REGULAR_FILE = EINVAL; // which these opens never give otherwise

// Like fopen with a reading mode ("r", "rb" or "rb+"); nullptr with errno
// set when the file cannot be opened or is not a regular file. "rb+" also
// refuses (EACCES) a file whose permission bits allow no one to write it,
// whoever runs the engine: the book builder's test of a read-only book.
FILE* open_regular_file(const char* name, const char* mode);
// Moves a stream just opened past a UTF-8 byte-order mark at its start,
// which some editors write before the first line; without one it stays at
// the start.
void skip_byte_order_mark(FILE* stream);
// The system's text for errno, or "not a regular file".
const char* file_error_text(int error);
// "NAME: reason" on standard error, as perror does.
void report_file_error(const char* name);
// True when name leads to the file open in stream, whatever the names.
bool same_file(FILE* stream, const char* name);
// Moves stream to byte offset from the start; offsets have 64 bits on every
// system. 0 when done, else -1 with errno set.
int seek_file(FILE* stream, long long offset);
// The length in bytes of the file open in stream, which is left at its end;
// -1 when it cannot be told.
long long file_length(FILE* stream);
// True only when nothing of that name exists (errno ENOENT); a file that
// exists but cannot be reached is not absent.
bool file_absent(const char* name);
