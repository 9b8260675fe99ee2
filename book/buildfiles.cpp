// The files a book build owns, and their removal when it fails or is
// interrupted.
#include "book/buildfiles.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "board/filereplace.h"
#include "board/output.h"

namespace {

// A signal handler reads these, so they are plain flags and a fixed buffer,
// changed only while the signals are held (see hold_signals).
volatile sig_atomic_t runs_owned = 0;       // run files 0 .. runs_owned - 1
volatile sig_atomic_t merge_file_owned = 0; // "book.tmp"
char book_temp_name[BOOK_TEMP_NAME_SIZE];   // the new book beside its target, until renamed

} // namespace

void run_file_name(char* buffer, size_t size, int number)
{
    char digits[16];
    int n = 0;
    unsigned value = unsigned(number);
    do
        digits[n++] = char('0' + value % 10);
    while ((value /= 10) != 0 && n < int(sizeof digits));
    size_t at = 0;
    for (const char* p = MERGE_FILE_NAME; *p && at + 1 < size; p++)
        buffer[at++] = *p;
    if (at + 1 < size)
        buffer[at++] = '.';
    while (n > 0 && at + 1 < size)
        buffer[at++] = digits[--n];
    buffer[at] = 0;
}

void note_runs_owned(int count)
{
    runs_owned = count;
}

void note_merge_file_owned(int owned)
{
    merge_file_owned = owned;
}

void note_book_temp(const char* name)
{
    std::snprintf(book_temp_name, sizeof book_temp_name, "%s", name);
}

const char* book_temp_file()
{
    return book_temp_name;
}

void remove_temporary_files()
{
    char name[32];
    for (int i = 0; i < runs_owned; i++) {
        run_file_name(name, sizeof name, i);
        unlink(name);
    }
    runs_owned = 0;
    if (merge_file_owned)
        unlink(MERGE_FILE_NAME);
    merge_file_owned = 0;
    if (book_temp_name[0] != 0)
        unlink(book_temp_name);
    book_temp_name[0] = 0;
}

void on_build_signal(int signal_number)
{
    remove_temporary_files();
    end_by_signal(signal_number);
}

SignalHold hold_signals()
{
    return hold_build_signals();
}

void release_signals(const SignalHold& before)
{
    release_build_signals(before);
}

FILE* create_exclusive(const char* name)
{
    return create_new_file(name);
}

[[noreturn]] void fail_with_perror(const char* what)
{
    perror(what);
    remove_temporary_files();
    release_build();
    exit(1);
}

[[noreturn]] void fail_with_text(const char* text)
{
    remove_temporary_files();
    release_build();
    exit_with_message(text);
}

[[noreturn]] void fail_io(const char* operation)
{
    char text[160];
    snprintf(text, sizeof text, "book: %s: %s", operation, strerror(errno ? errno : EIO));
    fail_with_text(text);
}
