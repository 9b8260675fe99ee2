// The builder's sorted run files and their merge.
#include "book/bookruns.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/output.h"
#include "book/book.h"
#include "book/buildfiles.h"
#include "platform/fileopen.h"
#include "platform/filereplace.h"

// Seeks to the start each time, so the same call writes the early placeholder and the final
// header. Returns 1 on success and 0 when the seek or the write fails.
int write_header(FILE* stream, const BookHeader* header)
{
    unsigned char bytes[BOOK_HEADER_SIZE];
    book_encode_header(header, bytes);
    if (seek_file(stream, 0) != 0)
        return 0;
    return fwrite(bytes, BOOK_HEADER_SIZE, 1, stream) == 1;
}

void write_entry(FILE* stream, const BookEntry* entry)
{
    unsigned char bytes[BOOK_ENTRY_SIZE];
    book_encode_entry(entry, bytes);
    if (fwrite(bytes, BOOK_ENTRY_SIZE, 1, stream) != 1)
        fail_io("fwrite");
}

// A trailing piece shorter than one entry reads as the end, not as an error; only ferror ends the
// program.
int read_entry(FILE* stream, BookEntry* out)
{
    unsigned char bytes[BOOK_ENTRY_SIZE];
    if (fread(bytes, BOOK_ENTRY_SIZE, 1, stream) != 1) {
        if (ferror(stream))
            fail_io("fread");
        return 0;
    }
    book_decode_entry(bytes, out);
    return 1;
}

// fclose flushes what is still buffered, so a failed write may first show up here.
void close_checked(FILE* stream)
{
    if (fclose(stream) != 0)
        fail_io("fwrite");
}

namespace {

// Counts are summed and flags are combined by OR, so a mark from any source survives.
void add_counts(BookEntry* into, const BookEntry* from)
{
    into->played += from->played;
    into->white_wins += from->white_wins;
    into->black_wins += from->black_wins;
    into->draws += from->draws;
    into->flags |= from->flags;
}

void set_version(BookHeader* header, const char* created)
{
    memset(header, 0, sizeof *header);
    memcpy(header->version, BOOK_VERSION, sizeof BOOK_VERSION);
    snprintf(header->created, sizeof header->created, "%s", created);
}

// to_come starts from the run's header; has_current tells whether current holds an entry not yet
// written or folded into another.
struct MergeRun {
    FILE* stream;
    char name[BUILD_NAME_SIZE];
    int to_come; // entries not yet consumed, the current one included
    int has_current;
    BookEntry current;
};

void fetch_next(MergeRun* run)
{
    if (read_entry(run->stream, &run->current))
        run->has_current = 1;
    else
        run->to_come = 0; // a run shorter than its header: nothing more will come
}

} // namespace

// runs_owned is reset before the names are reserved, so cleanup never removes run files left by an
// earlier build.
void start_book_runs()
{
    book_settings.book_run_count = 0;
    note_runs_owned(0);
    reserve_build_names();
}

const char* format_current_date()
{
    static char text[32];
    time_t now = time(nullptr);
    const char* formatted = ctime(&now); // single-threaded: its buffer is ours
    // ctime's text ends in a newline after 24 characters, which "%.24s" drops; a null result gives
    // an empty date. The static buffer is overwritten on each call.
    snprintf(text, sizeof text, "%.24s", formatted != nullptr ? formatted : "");
    return text;
}

int compare_book_entries(const void* a, const void* b)
{
    // qsort sorts an array of pointers, so each argument points to a BookEntry pointer.
    const BookEntry* x = *static_cast<const BookEntry* const*>(a);
    const BookEntry* y = *static_cast<const BookEntry* const*>(b);
    const u64 kx = book_entry_key(x), ky = book_entry_key(y);
    // Comparing instead of subtracting, because the difference of two 64-bit keys does not fit an
    // int.
    return kx < ky ? -1 : kx > ky ? 1 : 0;
}

void write_book_run(BookEntry** entries, int count, int depth)
{
    char name[BUILD_NAME_SIZE];
    // The new run's number is reserved first, but runs_owned grows only once the file exists, so
    // cleanup never removes a file that is not ours.
    run_file_name(name, sizeof name, book_settings.book_run_count);
    note_runs_owned(book_settings.book_run_count);
    book_settings.book_run_count++;
    const SignalHold before = hold_signals();
    FILE* stream = create_exclusive(name);
    if (stream != nullptr)
        note_runs_owned(book_settings.book_run_count);
    release_signals(before);
    if (stream == nullptr)
        fail_with_perror(name);
    if (count > 0)
        qsort(entries, size_t(count), sizeof(BookEntry*), compare_book_entries);

    BookHeader header;
    set_version(&header, "1999");
    header.entry_count = count;
    header.depth = depth;
    if (!write_header(stream, &header))
        fail_with_perror(name);

    // After sorting, equal keys sit side by side and are folded into one entry. Keys 5, 5, 7 in 3
    // entries write two entries and a header count of 2.
    for (int i = 0; i < count;) {
        BookEntry copy = *entries[i];
        const u64 key = book_entry_key(&copy);
        int j = i + 1;
        for (; j < count && book_entry_key(entries[j]) == key; j++) {
            add_counts(&copy, entries[j]);
            header.entry_count--;
        }
        write_entry(stream, &copy);
        i = j;
    }
    if (!write_header(stream, &header))
        fail_with_perror(name);
    close_checked(stream);
}

namespace {

// Opens the n newest runs, newest first, and reads their headers; returns
// the newest run's header, which the merged run takes over.
BookHeader open_merge_runs(MergeRun* runs, int n)
{
    BookHeader first_header;
    for (int i = 0; i < n; i++) {
        MergeRun* run = &runs[i];
        // Each run opened lowers book_run_count. With runs 0 to 4 and n = 3, runs[0..2] are runs
        // 4, 3 and 2, and the count ends at 2.
        book_settings.book_run_count--;
        run_file_name(run->name, sizeof run->name, book_settings.book_run_count);
        run->stream = fopen(run->name, "rb");
        BookHeader header;
        if (run->stream == nullptr || read_book_header(run->stream, &header) != 1)
            fail_with_perror(run->name);
        if (i == 0)
            first_header = header;
        run->to_come = header.entry_count > 0 ? header.entry_count : 0;
        run->has_current = 0;
    }
    return first_header;
}

// Merges the runs' entries (each sorted by key) into out, the counts of
// equal keys added up into the earliest run's entry; returns how many
// entries it wrote.
int merge_run_entries(MergeRun* runs, int n, FILE* out)
{
    int written = 0;
    for (;;) {
        // Refills every run whose entry was used; a run with nothing left drops out of the rounds.
        int any = 0;
        for (int i = 0; i < n; i++) {
            if (runs[i].to_come > 0 && !runs[i].has_current)
                fetch_next(&runs[i]);
            if (runs[i].to_come > 0)
                any = 1;
        }
        if (!any)
            break;
        // Equal keys across runs are folded into the lower index and the folded run moves on.
        // Current keys 9, 9 and 4 fold run 1 into run 0; the round then writes key 4 from run 2.
        for (int a = 0; a < n; a++) {
            if (runs[a].to_come <= 0)
                continue;
            for (int b = a + 1; b < n; b++) {
                if (runs[b].to_come <= 0 ||
                    book_entry_key(&runs[b].current) != book_entry_key(&runs[a].current))
                    continue;
                add_counts(&runs[a].current, &runs[b].current);
                runs[b].to_come--;
                runs[b].has_current = 0;
                if (runs[b].to_come > 0)
                    fetch_next(&runs[b]);
            }
        }
        // The smallest current key is written, which keeps the output sorted because each run is
        // sorted and holds no repeated key.
        int best = -1;
        for (int i = 0; i < n; i++) {
            if (runs[i].to_come <= 0)
                continue;
            if (best < 0 || book_entry_key(&runs[i].current) < book_entry_key(&runs[best].current))
                best = i;
        }
        if (best < 0)
            break;
        write_entry(out, &runs[best].current);
        written++;
        runs[best].to_come--;
        runs[best].has_current = 0;
    }
    return written;
}

// The merged runs go, newest first, so the runs still present stay numbered
// from 0 on; the merged file then takes the first free number. The rename
// replaces whatever took the free name in between.
void replace_merged_runs(MergeRun* runs, int n)
{
    for (int i = 0; i < n; i++)
        fclose(runs[i].stream);
    // runs[i] is number book_run_count + n - 1 - i, so removing newest first lets runs_owned
    // shrink to match after each removal.
    for (int i = 0; i < n; i++) {
        const SignalHold before = hold_signals();
        const int removed = remove(runs[i].name) == 0;
        if (removed)
            note_runs_owned(book_settings.book_run_count + n - 1 - i);
        release_signals(before);
        if (!removed)
            fail_with_perror(runs[i].name);
    }

    char name[BUILD_NAME_SIZE];
    // The merged file takes the number of the oldest removed run, the first free one, so the run
    // numbers stay continuous from 0.
    run_file_name(name, sizeof name, book_settings.book_run_count);
    const SignalHold before = hold_signals();
    const int renamed = replace_file(merge_file_name(), name) == 0;
    if (renamed) {
        note_merge_file_owned(0);
        book_settings.book_run_count++;
        note_runs_owned(book_settings.book_run_count);
    }
    release_signals(before);
    if (!renamed)
        fail_with_perror("rename");
}

} // namespace

int merge_book_runs()
{
    int n = book_settings.book_run_count;
    // With fewer than two runs there is nothing to merge.
    if (n < 2)
        return -1;
    if (n > BOOK_MERGE_MAX)
        n = BOOK_MERGE_MAX;

    emit_text("Merging");
    for (int i = 0; i < n; i++) {
        char name[BUILD_NAME_SIZE];
        run_file_name(name, sizeof name, book_settings.book_run_count - 1 - i);
        emit_text(" %s", name);
    }
    emit_text("\n");

    MergeRun runs[BOOK_MERGE_MAX];
    const BookHeader first_header = open_merge_runs(runs, n);

    const SignalHold before = hold_signals();
    FILE* out = create_exclusive(merge_file_name());
    if (out != nullptr)
        note_merge_file_owned(1);
    release_signals(before);
    if (out == nullptr || !write_header(out, &first_header))
        fail_with_perror(merge_file_name());

    // Version and depth come from the newest run's header; only the count and the date are
    // replaced.
    BookHeader header = first_header;
    header.entry_count = merge_run_entries(runs, n, out);
    snprintf(header.created, sizeof header.created, "%.27s", format_current_date());
    if (!write_header(out, &header))
        fail_with_perror("fwrite");
    close_checked(out);
    replace_merged_runs(runs, n);
    return 0;
}
