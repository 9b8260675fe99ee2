// The builder that turns PGN games into a book.
#pragma once

// Builds a book from a PGN file (option -I).
void build_book(const char* pgn_file_name, const char* book_file_name, int depth, int min_played);
