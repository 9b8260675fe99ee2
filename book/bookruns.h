// The builder's sorted run files and their merge: the entry stream of a
// run or a book, a run written sorted by key, and the newest runs merged
// into one by streaming (up to BOOK_MERGE_MAX at a time).
#pragma once

#include <cstdio>

#include "book/book.h"

int write_header(FILE* stream, const BookHeader* header);
void write_entry(FILE* stream, const BookEntry* entry);
// 1 when an entry was read, 0 at the end of the stream.
int read_entry(FILE* stream, BookEntry* out);
void close_checked(FILE* stream);

// A build's first run is number 0; the build's temporary names are taken
// here (reserve_build_names), after its signal handler is in place.
void start_book_runs();

// The entries, sorted by key, written as the next run file.
void write_book_run(BookEntry** entries, int count, int depth);
int compare_book_entries(const void* a, const void* b);
// Merges the newest runs (at most BOOK_MERGE_MAX) into one in their place:
// 0, or -1 when fewer than two runs are left.
int merge_book_runs();
const char* format_current_date();
