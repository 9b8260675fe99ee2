// The book written in place of its target.
#include "book/bookreplace.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "board/output.h"
#include "book/book.h"
#include "book/bookruns.h"
#include "book/buildfiles.h"
#include "platform/filereplace.h"
#include "platform/tempfile.h"

// Follows the link chain for at most 40 hops and returns the first path for which
// read_symbolic_link reports failure. A relative link is read from the directory holding the link:
// for "books/main.bin" linking to "real.bin" the next path is "books/real.bin". An absolute link,
// or a path with no slash, is taken as the link text itself.
std::string resolve_book_target(const char* book_name)
{
    std::string path = book_name;
    for (int hops = 0; hops < 40; hops++) {
        char link[PATH_MAX];
        if (read_symbolic_link(path.c_str(), link, sizeof link) < 0)
            return path;
        const size_t slash = path.rfind('/');
        path = link[0] == '/' || slash == std::string::npos ? std::string(link)
                                                            : path.substr(0, slash + 1) + link;
    }
    // Forty hops without an end count as a loop; fail_with_perror removes the build's files and
    // exits with status 1.
    errno = ELOOP;
    fail_with_perror(book_name);
}

int check_book_target(const char* book_name, const std::string& target)
{
    FileStatus status;
    // When the target cannot be examined, it is taken as not existing yet, and -1 tells the caller
    // to keep the new file's own mode.
    if (!file_status(target.c_str(), &status))
        return -1;
    const char* refusal = nullptr;
    if (!status.regular)
        refusal = "is not a regular file";
    else if (!status.writable)
        refusal = "is read-only";
    if (refusal != nullptr) {
        char text[160];
        // "%.60s" bounds the user's name so the whole message fits the 160-byte buffer.
        snprintf(text, sizeof text, "Book file %.60s %s: nothing written", book_name, refusal);
        fail_with_text(text);
    }
    return status.mode;
}

namespace {

// The book is written beside its target and renamed into place once whole,
// so a failed build leaves a good book as it was; it keeps the mode of the
// book it replaces.
FILE* create_book_temp(const char* book_name, std::string* target)
{
    *target = resolve_book_target(book_name);
    const int mode = check_book_target(book_name, *target);
    for (int attempt = 0; attempt < 100; attempt++) {
        // The temporary goes beside the target so the final rename stays inside one folder. For
        // target "book.bin", process 4321 and attempt 2, the name is "book.bin.new4323".
        std::string name = *target + ".new";
        name += std::to_string(process_id() + attempt);
        // note_book_temp copies the name into a buffer of BOOK_TEMP_NAME_SIZE bytes, so a longer
        // name would be cut short there and cleanup would aim at another file.
        if (name.size() >= size_t(BOOK_TEMP_NAME_SIZE)) {
            errno = ENAMETOOLONG;
            break;
        }
        // Creating and noting the file happen with signals held, so an interrupt either finds no
        // file or finds it noted and removes it.
        const SignalHold before = hold_signals();
        FILE* stream = create_exclusive(name.c_str());
        if (stream != nullptr)
            note_book_temp(name.c_str());
        release_signals(before);
        if (stream != nullptr) {
            if (mode >= 0 && set_file_mode(stream, mode) != 0)
                fail_with_perror(book_name);
            return stream;
        }
        // EEXIST only means the number is taken; the next attempt adds one, up to 100 tries.
        if (errno != EEXIST)
            break; // the directory refuses new files
    }
    fail_with_perror(book_name);
}

} // namespace

void filter_book(const char* input_name, const char* book_name, int min_played)
{
    emit_text("Removing moves played lesser then %d times\n", min_played);
    std::string target;
    // The temporary exists before the input is opened, so each later failure path goes through
    // cleanup that removes it.
    FILE* book = create_book_temp(book_name, &target);
    FILE* input = fopen(input_name, "rb");
    if (input == nullptr)
        fail_with_perror(input_name);

    BookHeader header;
    if (read_book_header(input, &header) != 1) {
        if (!ferror(input))
            errno = EIO;
        fail_io("fread");
    }
    // A placeholder header; write_header seeks to 0, so the header is written again at the end
    // with the real count.
    if (!write_header(book, &header))
        fail_io("fwrite");

    int written = 0;
    u64 previous = 0; // every key must be above 0 and above the one before
    BookEntry entry;
    while (read_entry(input, &entry)) {
        const u64 key = book_entry_key(&entry);
        // Keys must rise strictly: a repeat, a lower key or a zero key (previous starts at 0)
        // stops the filter.
        if (key <= previous) {
            fclose(book);
            fail_with_text("Duplicated hashkeys");
        }
        previous = key;
        // With min_played 3, an entry played twice is dropped and one played 3 times is kept.
        if (entry.played >= std::uint32_t(min_played)) {
            write_entry(book, &entry);
            written++;
        }
    }

    if (written == 0) {
        // An empty book would only replace a good one with nothing.
        fclose(book);
        fclose(input);
        char text[160];
        snprintf(text, sizeof text,
                 "No position played at least %d times: book %.60s left as it was", min_played,
                 book_name);
        fail_with_text(text);
    }

    snprintf(header.created, sizeof header.created, "%.27s", format_current_date());
    header.entry_count = written;
    if (!write_header(book, &header))
        fail_io("fwrite");
    // Buffered writes may fail only here, before the rename can put a short book in place.
    close_checked(book);
    fclose(input);
    // Renaming and clearing the noted name happen together, so an interrupt can never remove the
    // file that now holds the target's name.
    const SignalHold before = hold_signals();
    const int renamed = replace_file(book_temp_file(), target.c_str()) == 0;
    if (renamed)
        note_book_temp("");
    release_signals(before);
    if (!renamed)
        fail_with_perror(book_name);
}
