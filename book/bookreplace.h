// The book written in place of its target: the target found at the end of
// its symbolic links and checked, the new book written beside it from the
// merged run and renamed into place once whole, so that a failed build
// leaves a good book as it was.
#pragma once

#include <string>

// Where the book really goes: the end of a chain of symbolic links, also
// when that end does not exist yet (it is then created, as any write through
// the link would). The links themselves stay.
std::string resolve_book_target(const char* book_name);

// The book replaces only a regular file the user may write (a device, a
// pipe or a folder of that name is not a book; a read-only book is kept
// from change, by root too). Returns the mode of the book it replaces, or
// -1 when there is none yet.
int check_book_target(const char* book_name, const std::string& target);

// The merged run written as the book, entries played fewer than min_played
// times left out, in place of the old book once whole.
void filter_book(const char* input_name, const char* book_name, int min_played);
