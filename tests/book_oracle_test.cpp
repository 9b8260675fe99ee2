// The builder's reading of PGN against an independent reader, Debian's
// pgn-extract: over a corpus written in every form the builder reads
// (tools/pgn_corpus.h) and over the repository's game file, the games it
// finds and the moves of each must be the ones pgn-extract replays, and the
// book must hold exactly the positions of those moves, replayed through
// the engine's own board, with each game's result. Skipped where
// pgn-extract is not installed (.ci/run installs it).
#include <cstdlib>
#include <map>

#include "board/output.h"
#include "book/bookbuild.h"
#include "book/pgnreader.h"
#include "book_support.h"
#include "tools/pgn_corpus.h"

namespace {

constexpr int DEPTH = 40;

std::string find_pgn_extract()
{
    std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
    std::istringstream dirs(path + ":/usr/games");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/pgn-extract").c_str(), X_OK) == 0)
            return dir + "/pgn-extract";
    return "";
}

// "e2-e4" and "g7g8=n" (the console's forms), "g7g8N" (pgn-extract's) as
// "e2e4" and "g7g8n".
std::string uci_form(std::string move)
{
    std::erase(move, '-');
    std::erase(move, '=');
    for (char& c : move)
        c = char(tolower(c));
    return move;
}

struct ReplayedGame {
    std::string result; // the Result tag pgn-extract writes
    bool set_up = false;
    std::vector<std::string> moves; // coordinate moves
};

// pgn-extract's games, each with its moves in coordinate form.
std::vector<ReplayedGame> replay_with_pgn_extract(const std::string& program,
                                                  const std::string& file)
{
    const std::string command = program + " -s -Wuci -w100000 " + file + " 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    std::vector<ReplayedGame> games;
    ReplayedGame game;
    bool in_tags = false;
    char line[1 << 16];
    while (out != nullptr && fgets(line, sizeof line, out) != nullptr) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (text.rfind("[", 0) == 0) {
            in_tags = true;
            if (text.rfind("[Result \"", 0) == 0)
                game.result = text.substr(9, text.find('"', 9) - 9);
            game.set_up |= text.rfind("[FEN ", 0) == 0;
        } else if (!text.empty() && in_tags) {
            std::istringstream tokens(text);
            for (std::string token; tokens >> token;)
                game.moves.push_back(uci_form(token));
            game.moves.pop_back(); // the termination marker
            games.push_back(game);
            game = ReplayedGame();
            in_tags = false;
        }
    }
    if (out != nullptr)
        pclose(out);
    return games;
}

// The coordinate moves of each game as our reader finds them, replayed from
// the start position as far as they go.
std::vector<std::vector<std::string>> read_with_our_reader(const std::string& file,
                                                           std::vector<int>* move_counts)
{
    FILE* stream = fopen(file.c_str(), "rb");
    PgnReader* reader = new PgnReader;
    open_pgn_file(reader, stream, 2000);
    std::vector<std::vector<std::string>> games;
    OwnedPosition pos = create_position();
    PgnGame game;
    while (read_pgn_game(reader, &game)) {
        setup_new_game(pos);
        std::vector<std::string> moves;
        for (int i = 0; i < game.kept; i++) {
            const Move move = parse_move(pos, pgn_move_text(&game, i));
            if (move == 0 || !is_move_valid(pos, move))
                break;
            moves.push_back(uci_form(format_move_coord(move)));
            make_move(pos, move);
        }
        games.push_back(moves);
        move_counts->push_back(game.move_count);
    }
    close_pgn_reader(reader);
    delete reader;
    fclose(stream);
    return games;
}

int result_of_tag(const std::string& tag)
{
    return tag == "1-0" ? RESULT_WHITE_WON : tag == "0-1" ? RESULT_BLACK_WON : RESULT_DRAW;
}

using BookOracle = BookTest;

TEST_F(BookOracle, BuilderCountsWhatPgnExtractReplays)
{
    const std::string program = find_pgn_extract();
    if (program.empty())
        GTEST_SKIP() << "pgn-extract is not installed";
    output_settings.output_enabled = 0;
    const PgnCorpus corpus = make_pgn_corpus(400, 38);
    const struct {
        const char* what;
        std::string text, oracle_text;
        std::vector<PgnCorpusGame> expected; // empty: every game counts with its tag's result
    } cases[] = {
        {"generated corpus", corpus.text, corpus.oracle, corpus.games},
        {"engine-games.pgn",
         read_text(QUARVEL_DATA_DIR "/pgn/engine-games.pgn"),
         read_text(QUARVEL_DATA_DIR "/pgn/engine-games.pgn"),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("ours.pgn", c.text);
        write_file("theirs.pgn", c.oracle_text);
        const std::vector<ReplayedGame> theirs = replay_with_pgn_extract(program, "theirs.pgn");
        std::vector<int> move_counts;
        const auto ours = read_with_our_reader("ours.pgn", &move_counts);
        ASSERT_EQ(ours.size(), theirs.size());
        ASSERT_TRUE(c.expected.empty() || c.expected.size() == theirs.size());

        // Game by game the same moves, and the book those moves make.
        std::map<uint64_t, RawEntry> wanted;
        int plies = 0;
        for (size_t g = 0; g < theirs.size(); g++) {
            SCOPED_TRACE(testing::Message() << "game " << g + 1);
            EXPECT_EQ(move_counts[g], int(theirs[g].moves.size()));
            if (!theirs[g].set_up) {
                EXPECT_EQ(ours[g], theirs[g].moves);
            }
            const PgnCorpusGame expected =
                c.expected.empty()
                    ? PgnCorpusGame{!theirs[g].set_up, result_of_tag(theirs[g].result)}
                    : c.expected[g];
            if (!expected.counted)
                continue;
            OwnedPosition pos = create_position();
            setup_new_game(pos);
            for (int i = 0; i < DEPTH && i < int(theirs[g].moves.size()); i++, plies++) {
                make_move(pos, parse_move(pos, theirs[g].moves[i].c_str()));
                RawEntry& e = wanted[*pos->key_top];
                e.key = *pos->key_top;
                e.played++;
                e.white_wins += expected.result == RESULT_WHITE_WON;
                e.black_wins += expected.result == RESULT_BLACK_WON;
                e.draws += expected.result == RESULT_DRAW;
            }
        }
        build_book("ours.pgn", "ours.bok", DEPTH, 1);
        RawBook book;
        ASSERT_TRUE(read_raw_book("ours.bok", &book));
        for (RawEntry& e : book.entries)
            e.flags = 0; // the marks of "!" and "?" are not pgn-extract's to tell
        std::vector<RawEntry> expected_entries;
        int our_plies = 0;
        for (const auto& [key, e] : wanted)
            expected_entries.push_back(e);
        for (const RawEntry& e : book.entries)
            our_plies += int(e.played);
        EXPECT_EQ(book.entries, expected_entries);
        printf("%s: games %zu (pgn-extract %zu), plies counted %d (%d), entries %zu (%zu)\n",
               c.what, ours.size(), theirs.size(), our_plies, plies, book.entries.size(),
               expected_entries.size());
    }
}

} // namespace
