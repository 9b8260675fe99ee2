// The files a book build owns, and their removal when it fails or is
// interrupted.
#include "book/buildfiles.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "board/output.h"
#include "platform/filereplace.h"
#include "platform/tempfile.h"

namespace {

// A signal handler reads these, so they are plain flags and fixed buffers,
// changed only while the signals are held (see hold_signals).
char stem[BUILD_NAME_SIZE];                 // "book.tmp.T", once reserved
volatile sig_atomic_t stem_owned = 0;       // the file "book.tmp.T" is ours
char merge_name[BUILD_NAME_SIZE];           // "book.tmp.T.merge"
volatile sig_atomic_t runs_owned = 0;       // run files 0 .. runs_owned - 1
volatile sig_atomic_t merge_file_owned = 0; // the merge output
char book_temp_name[BOOK_TEMP_NAME_SIZE];   // the new book beside its target, until renamed
// The running build's release (set_build_release); null between builds.
void (*build_release)() = nullptr;

void release_running_build()
{
    if (build_release != nullptr)
        build_release();
}

// text, then '.' and number when number >= 0, into buffer; async-signal-safe.
void join_name(char* buffer, size_t size, const char* text, long long number)
{
    size_t at = 0;
    for (const char* p = text; *p && at + 1 < size; p++)
        buffer[at++] = *p;
    if (number >= 0) {
        char digits[24];
        int n = 0;
        do
            digits[n++] = char('0' + number % 10);
        while ((number /= 10) != 0 && n < int(sizeof digits));
        if (at + 1 < size)
            buffer[at++] = '.';
        while (n > 0 && at + 1 < size)
            buffer[at++] = digits[--n];
    }
    buffer[at] = 0;
}

} // namespace

void reserve_build_names()
{
    // A noted reservation belongs to an earlier build, which may have worked
    // in another folder: its name here could be anyone's file.
    stem_owned = 0;
    const long long first = process_id();
    char name[BUILD_NAME_SIZE];
    for (long long tag = first; tag < first + 1000; tag++) {
        join_name(name, sizeof name, "book.tmp", tag);
        const SignalHold before = hold_signals();
        FILE* stream = create_exclusive(name);
        if (stream != nullptr) {
            std::memcpy(stem, name, sizeof stem);
            std::snprintf(merge_name, sizeof merge_name, "%.40s.merge", stem);
            stem_owned = 1;
        }
        release_signals(before);
        if (stream != nullptr) {
            if (fclose(stream) != 0)
                fail_with_perror(name);
            return;
        }
        if (errno != EEXIST)
            break; // the folder refuses new files
    }
    fail_with_perror(name);
}

void run_file_name(char* buffer, size_t size, int number)
{
    join_name(buffer, size, stem, number);
}

const char* merge_file_name()
{
    return merge_name;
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
    char name[BUILD_NAME_SIZE];
    for (int i = 0; i < runs_owned; i++) {
        run_file_name(name, sizeof name, i);
        remove_file(name);
    }
    runs_owned = 0;
    if (merge_file_owned)
        remove_file(merge_name);
    merge_file_owned = 0;
    if (book_temp_name[0] != 0)
        remove_file(book_temp_name);
    book_temp_name[0] = 0;
    // Last: while any other file of the build is left, its names stay taken.
    if (stem_owned)
        remove_file(stem);
    stem_owned = 0;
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

void set_build_release(void (*release)())
{
    build_release = release;
}

[[noreturn]] void fail_with_perror(const char* what)
{
    perror(what);
    remove_temporary_files();
    release_running_build();
    exit(1);
}

[[noreturn]] void fail_with_text(const char* text)
{
    remove_temporary_files();
    release_running_build();
    exit_with_message(text);
}

[[noreturn]] void fail_io(const char* operation)
{
    char text[160];
    snprintf(text, sizeof text, "book: %s: %s", operation, strerror(errno ? errno : EIO));
    fail_with_text(text);
}
