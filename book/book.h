// Opening book: the file records, opening the book and looking positions up
// (book.cpp). The weighted move choice and learning from game results are
// book/bookchoice.h; the builder that turns PGN games into a book is
// book/bookbuild.h (its runs book/bookruns.h, its replacement of the file
// book/bookreplace.h, the games read through book/pgnreader.h).
//
// The book file is a 68-byte header followed by 32-byte entries, all
// integers little-endian, entries sorted ascending by their 64-bit Zobrist
// key. Each entry describes the position reached after a book move, so the
// key tables of board/zobrist are part of the file format.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/position.h"

constexpr int BOOK_HEADER_SIZE = 68;
constexpr int BOOK_ENTRY_SIZE = 32;
constexpr int BOOK_CACHE_SLOTS = 10000;
constexpr int BOOK_SCAN_LIMIT = 512;
constexpr std::uint32_t BOOK_LEARN_UNIT = 50000;
constexpr std::uint32_t BOOK_LEARN_MIN = 12500;
constexpr std::uint32_t BOOK_LEARN_MAX = 200000;
inline constexpr char BOOK_VERSION[] = "0.3";

// Builder capacities.
constexpr int BOOK_INDEX_SLOTS = 1000000;
constexpr int BOOK_POOL_SIZE = 100000;
constexpr int BOOK_MERGE_MAX = 20;

// BookEntry::flags: bits 0-2 the last learned result, then annotation marks.
constexpr std::uint32_t BOOK_LAST_MASK = 7;
constexpr std::uint32_t BOOK_LAST_WON = 1;
constexpr std::uint32_t BOOK_LAST_LOST = 2;
constexpr std::uint32_t BOOK_LAST_DRAW = 4;
constexpr std::uint32_t BOOK_MARK_GOOD = 8;
constexpr std::uint32_t BOOK_MARK_VERY_GOOD = 16;
constexpr std::uint32_t BOOK_MARK_DUBIOUS = 32;
constexpr std::uint32_t BOOK_MARK_BAD = 64;

// In-memory forms of the little-endian file records. The files are read and
// written field by field (book_decode_*/book_encode_*), never as raw structs.
struct BookHeader {
    char version[32]; // "0.3"
    char created[28]; // ctime text without its line break
    std::int32_t entry_count;
    std::int32_t depth;
};
static_assert(sizeof(BookHeader) == BOOK_HEADER_SIZE, "BookHeader mirrors the 68-byte header");

struct BookEntry {
    std::uint32_t key_low;
    std::uint32_t key_high;
    std::uint32_t played;
    std::uint32_t white_wins;
    std::uint32_t black_wins;
    std::uint32_t draws;
    std::uint32_t learn;
    std::uint32_t flags;
};
static_assert(sizeof(BookEntry) == BOOK_ENTRY_SIZE, "BookEntry mirrors the 32-byte entry");

struct BookCandidate {
    BookEntry entry;
    int weight;
};

struct BookCacheSlot {
    std::uint64_t key; // 0: empty
    int index;
};

inline std::uint64_t book_entry_key(const BookEntry* entry)
{
    return (std::uint64_t(entry->key_high) << 32) | entry->key_low;
}

// The book's switches; reset_book_settings brings them back to these start
// values.
struct BookSettings {
    // 1: the engine may play from the book (option -o and "book off" clear it).
    int book_enabled = 1;
    int book_read_only = 0;
    // Number of the builder's next temporary run file.
    int book_run_count = 0;
    friend bool operator==(const BookSettings&, const BookSettings&) = default;
};
extern BookSettings book_settings;

// The open book: owned resources, released by their own functions.
struct OpenBook {
    // The open book stream, or nullptr when no book is open.
    FILE* book_file = nullptr;
    // Whole entries the open file holds; every lookup stays below it.
    int book_entry_limit = 0;
    BookCacheSlot* book_cache = nullptr;
    std::uint32_t book_cache_probes = 0;
    std::uint32_t book_cache_hits = 0;
};
extern OpenBook book_stream;

// The switch of "book on|off", -o and the UCI option OwnBook.
void set_book_enabled(int on);
// The switches and the builder's run counter as at start-up; an open book
// stays open.
void reset_book_settings();

// Record coding.
void book_decode_header(const unsigned char* bytes, BookHeader* out);
void book_encode_header(const BookHeader* header, unsigned char* bytes);
void book_decode_entry(const unsigned char* bytes, BookEntry* out);
void book_encode_entry(const BookEntry* entry, unsigned char* bytes);

// 0 when a book was opened, -1 when the book is off.
int open_book(const char* file_name);
int read_book_header(FILE* stream, BookHeader* out);
// 1 on success; 0 when the book broke, which turns it off (close_broken_book).
int read_book_entry(int index, BookEntry* out);
int write_book_entry(int index, const BookEntry* entry);
// A book that breaks after start-up (cut short, unreadable, changed under
// the engine) is reported with `reason` and turned off; the game goes on.
void close_broken_book(const char* reason);
int scan_book_entries(Position* pos, int count, const BookEntry* entries);
int find_book_entry(Position* pos, int first, int end);
