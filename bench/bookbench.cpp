// Opening-book speed: lookups per second in a large book file (found and
// missing keys, with the cache hit rate) and games per second of the book
// builder over the shared game file read several times, beside polyglot's
// make-book on the same file when polyglot is installed.
// Usage: bookbench [entries, default 1000000] [copies of the game file,
// default 50] [game file, default data/pgn/engine-games.pgn of the repository]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "book/bookbuild.h"
#include "book/bookruns.h"

#ifndef QUARVEL_DATA_DIR
#define QUARVEL_DATA_DIR "data"
#endif

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void write_book(const char* name, const std::vector<std::uint64_t>& keys)
{
    FILE* f = fopen(name, "wb");
    if (!f) {
        perror(name);
        exit(1);
    }
    BookHeader header{};
    snprintf(header.version, sizeof header.version, "%s", BOOK_VERSION);
    snprintf(header.created, sizeof header.created, "%s", format_current_date());
    header.entry_count = int(keys.size());
    unsigned char bytes[BOOK_HEADER_SIZE];
    book_encode_header(&header, bytes);
    fwrite(bytes, sizeof bytes, 1, f);
    for (std::uint64_t key : keys) {
        BookEntry e{std::uint32_t(key), std::uint32_t(key >> 32), 1, 1, 0, 0, BOOK_LEARN_UNIT, 0};
        unsigned char entry[BOOK_ENTRY_SIZE];
        book_encode_entry(&e, entry);
        fwrite(entry, sizeof entry, 1, f);
    }
    if (fclose(f) != 0) {
        perror(name);
        exit(1);
    }
}

// The polyglot program on the PATH or in /usr/games, or "".
std::string find_polyglot()
{
    const char* path = getenv("PATH");
    std::string dirs = std::string(path != nullptr ? path : "") + ":/usr/games";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string name = dirs.substr(at, end - at) + "/polyglot";
        if (end > at && access(name.c_str(), X_OK) == 0)
            return name;
        at = end + 1;
    }
    return "";
}

// polyglot's make-book on the same file with the same depth and minimum
// (whole processes, the fastest of three), beside the builder's time.
void compare_with_polyglot(int games, double ours)
{
    const std::string polyglot = find_polyglot();
    if (polyglot.empty()) {
        printf("polyglot make-book: not installed, no comparison\n");
        return;
    }
    const std::string command = polyglot +
                                " make-book -pgn games.pgn -bin poly.bin -max-ply 60 -min-game 2"
                                " >/dev/null 2>&1";
    double t = 1e9;
    for (int run = 0; run < 3; run++) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            printf("polyglot make-book: failed\n");
            return;
        }
        t = std::min(t, seconds_since(start));
    }
    remove("poly.bin");
    printf("polyglot make-book: games %d seconds %.3f games-per-second %.0f (%s make-book -pgn "
           "FILE -bin "
           "FILE -max-ply 60 -min-game 2)\n",
           games, t, games / t, polyglot.c_str());
    printf("ratio quarvel/polyglot %.2f\n", t / ours);
}

} // namespace

int main(int argc, char** argv)
{
    const int entries = argc > 1 ? atoi(argv[1]) : 1000000;
    const int copies = argc > 2 ? atoi(argv[2]) : 50;
    const std::string default_pgn = std::string(QUARVEL_DATA_DIR) + "/pgn/engine-games.pgn";
    const char* pgn_name = argc > 3 ? argv[3] : default_pgn.c_str();
    std::string games;
    if (FILE* in = fopen(pgn_name, "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
            games.append(buffer, n);
        fclose(in);
    } else {
        perror(pgn_name);
        return 1;
    }
    init_bitboard_tables();
    init_hash_keys();
    set_output_enabled(0);

    char dir[] = "/tmp/quarvel-bookbench-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) {
        perror("bookbench");
        return 1;
    }

    std::mt19937_64 rng(1);
    std::set<std::uint64_t> unique;
    while (int(unique.size()) < entries)
        unique.insert(rng() | 1); // odd keys; even keys are never in the book
    std::vector<std::uint64_t> keys(unique.begin(), unique.end());
    write_book("bench.bok", keys);
    if (open_book("bench.bok") != 0)
        return 1;

    Position* pos = create_position();
    setup_new_game(pos);
    const int lookups = 50000;
    int found = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < lookups; i++) {
        *pos->key_top = i % 2 ? keys[rng() % keys.size()] : rng() & ~std::uint64_t(1);
        found += find_book_entry(pos, 0, entries) >= 0;
    }
    double t = seconds_since(start);
    printf(
        "book lookups: entries %d lookups %d found %d seconds %.3f per-second %.0f cache %.2f%%\n",
        entries, lookups, found, t, lookups / t,
        compute_percent(book_stream.book_cache_hits, book_stream.book_cache_probes));

    FILE* out = fopen("games.pgn", "wb");
    for (int i = 0; i < copies; i++)
        fwrite(games.data(), 1, games.size(), out);
    fclose(out);
    // The fastest of three runs, for the builder and for polyglot alike: the
    // machine may be shared.
    t = 1e9;
    for (int run = 0; run < 3; run++) {
        start = std::chrono::steady_clock::now();
        build_book("games.pgn", "built.bok", 60, 2);
        t = std::min(t, seconds_since(start));
    }
    const int game_count = 200 * copies;
    BookHeader built{};
    FILE* book = fopen("built.bok", "rb");
    if (book == nullptr || read_book_header(book, &built) != 1)
        return 1;
    fclose(book);
    printf("book build: games %d depth 60 entries %d seconds %.3f games-per-second %.0f\n",
           game_count, built.entry_count, t, game_count / t);
    compare_with_polyglot(game_count, t);

    destroy_position(pos);
    remove("bench.bok");
    remove("games.pgn");
    remove("built.bok");
    if (chdir("/tmp") == 0)
        rmdir(dir);
    return 0;
}
