// The PGN the builder reads: every form of line end, comment, variation,
// annotation and move number real files hold, and which result a game's
// moves count with. Each text is built into a book, which must equal the
// positions of the games listed as counted, replayed here from their SAN.
#include <map>

#include "book/bookbuild.h"
#include "book_support.h"

namespace {

// One game the build must count: the SAN moves that replay from the start position and the result
// whose tally each of its positions gains.
struct Counted {
    std::vector<const char*> moves; // from the start position, as counted
    int result;                     // 0: played only, else RESULT_*
};

// The book the counted games make, every position kept.
std::vector<RawEntry> book_of(const std::vector<Counted>& games)
{
    // Keyed by position key, so a position reached by several counted games becomes one entry
    // whose counts add up, and the entries come out in ascending key order, the order the
    // comparison with book.entries expects.
    std::map<uint64_t, RawEntry> entries;
    for (const Counted& game : games) {
        // Starting at one leaves the start position itself out. Each prefix gives the position
        // after its last move, so RUY yields six keys: after e4, after e4 e5, and so on up to
        // after a6.
        for (size_t n = 1; n <= game.moves.size(); n++) {
            // Each prefix is replayed from the start again; the games here are at most 17 plies
            // long.
            const uint64_t key =
                key_after(std::vector<const char*>(game.moves.begin(), game.moves.begin() + n));
            // operator[] value-initializes an entry the first time a key is seen, so its counts
            // start from zero.
            RawEntry& e = entries[key];
            e.key = key;
            e.played++;
            // Each comparison adds 0 or 1, so a game raises at most one of the three result counts
            // of a position, while played always grows.
            e.white_wins += game.result == RESULT_WHITE_WON;
            e.black_wins += game.result == RESULT_BLACK_WON;
            e.draws += game.result == RESULT_DRAW;
        }
    }
    // Flattened in the map's key order, so a wrong count and a missing or extra position both make
    // the vectors differ.
    std::vector<RawEntry> out;
    for (const auto& [key, e] : entries)
        out.push_back(e);
    return out;
}

// Six plies of one opening and three of another. The cases reuse them, so different notations of
// the same moves must produce identical keys.
const std::vector<const char*> RUY = {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"};
const std::vector<const char*> QG = {"d4", "d5", "c4"};

using BookPgn = BookTest;

TEST_F(BookPgn, EveryFormOfTheTextCountsTheSameGames)
{
    // Short names keep each case's list of counted games on one line.
    const int W = RESULT_WHITE_WON, B = RESULT_BLACK_WON, D = RESULT_DRAW;
    // Every case is a name, its PGN, the games that must be counted in file order, and a text the
    // build must print. In "results: tag, marker, both, neither", the game with both a tag of
    // 1/2-1/2 and a marker of 1-0 is expected as a draw. The one with neither counts with a result
    // of 0.
    const struct {
        const char* what;
        std::string pgn;
        std::vector<Counted> counted;
        const char* output = ""; // printed by the build
    } cases[] = {
        {"CR line ends",
         "[Event \"a\"]\r[Result \"1-0\"]\r\r1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\r",
         {{RUY, W}}},
        {"CR LF line ends, an escape line, a ; comment",
         "[Event \"a\"]\r\n[Result \"0-1\"]\r\n\r\n1. e4 e5 ; note { ( [\r\n%escape 2. d4\r\n"
         "2. Nf3 Nc6 3. Bb5 a6 0-1\r\n",
         {{RUY, B}}},
        {"comments glued to moves, empty, over lines",
         "[Result \"1/2-1/2\"]\n1. e4{good}e5{}2.Nf3 {a\nb} Nc6 {x}3. Bb5{\n}a6 1/2-1/2\n",
         {{RUY, D}}},
        {"a comment ends at the first }",
         "[Result \"1-0\"]\n1. e4 {a {b c} e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n",
         {{RUY, W}}},
        {"variations around comments and ; comments",
         "[Result \"1-0\"]\n1. e4 (1. d4 {a ) b} d5 (1... Nf6 {c ( d}) 2. c4) e5 2. Nf3 (2. f4 ; "
         ")\n"
         "exf4) Nc6(2...d6)3. Bb5 a6 1-0\n",
         {{RUY, W}}},
        {"NAGs, suffixes, glued and apart move numbers",
         "[Result \"0-1\"]\n1.e4 $1 1...e5$2 2. Nf3!? 2... Nc6 3 . Bb5 ... a6 0-1\n",
         {{RUY, B}}},
        {"castling both ways, checks",
         "[Result \"1-0\"]\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0 Nf6 5. d3 d6 6. Be3 Bg4 7. Nc3 "
         "Qd7 "
         "8. Qd2 O-O-O 9. Bxf7+ 1-0\n",
         {{{"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5", "O-O", "Nf6", "d3", "d6", "Be3", "Bg4", "Nc3",
            "Qd7", "Qd2", "O-O-O", "Bxf7"},
           W}}},
        {"results: tag, marker, both, neither",
         "[Event \"tag\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6\n\n"
         "[Event \"marker\"]\n\n1. d4 d5 2. c4 0-1\n\n"
         "[Event \"both\"]\n[Result \"1/2-1/2\"]\n\n1. d4 d5 2. c4 1-0\n\n"
         "[Event \"neither\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6\n",
         {{RUY, W}, {QG, B}, {QG, D}, {RUY, 0}}},
        {"games of markers alone, one after the other",
         "1. d4 d5 2. c4 1/2-1/2 1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 * d4 d5 c4 0-1",
         {{QG, D}, {QG, B}}},
        {"odd result tags",
         "[Event \"a\"]\n[Result \"1-0\" ]\n\n1. d4 d5 2. c4 1-0\n\n"
         "[Event \"b\"]\n[Result \"?\"]\n\n1. e4 e5 1-0\n\n"
         "[Event \"c\"]\n[ Result  \"0-1\" ]\n\n1. d4 d5 2. c4 0-1\n\n"
         "[Event \"d\"]\n[Result 1-0]\n\n1. e4 e5 1-0\n\n"
         "[Event \"e\"]\n[Result \"2-0\"]\n\n1. e4 1-0\n",
         {{QG, W}, {QG, B}},
         "Game 2: result \"?\" not understood, its moves are not counted\n"},
        {"a set-up game", // counted only from the start position, with a [Result after it
         "[Event \"a\"]\n[Result \"1-0\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w "
         "KQkq "
         "- 0 1\"]\n\n1. e4 e5 1-0\n\n[Event \"b\"]\n[FEN "
         "\"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR "
         "w KQkq - 0 1\"]\n[Result \"0-1\"]\n\n1. d4 d5 2. c4 0-1\n\n"
         "[Event \"c\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n[Result \"1-0\"]\n\n1. Kd2 1-0\n",
         {{QG, B}}},
    };
    // Each case is checked on its own: its own build, book and captured output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A scratch directory for each case, living only for this iteration.
        ScratchDir scratch;
        write_file("g.pgn", c.pgn);
        // Only the build's standard output is captured, so the checks below see its messages
        // alone.
        testing::internal::CaptureStdout();
        // A depth of 60 is above the longest game here (17 plies), so the depth never cuts a
        // counted game short.
        build_book("g.pgn", "g.bok", 60, 1);
        const std::string output = testing::internal::GetCapturedStdout();
        RawBook book;
        ASSERT_TRUE(read_raw_book("g.bok", &book));
        // Exact equality: a game counted that should not be, a move taken from a comment or
        // variation, or a wrong result all make the books differ.
        EXPECT_EQ(book.entries, book_of(c.counted));
        EXPECT_NE(output.find(c.output), std::string::npos) << output;
        // No form of text may lead the builder to try a move it then rejects.
        EXPECT_EQ(output.find("Invalid move"), std::string::npos) << output;
    }
}

} // namespace
