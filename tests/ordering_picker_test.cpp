// The staged move picker: every pseudo-legal move exactly once, in the stage
// order (hash move, winning captures, killers, quiet moves by history, losing
// captures), over the positions of the perft suite and all their children.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "board/position.h"
#include "search/evaltables.h"
#include "search/history.h"
#include "tests/search_support.h"

using namespace search_support;

namespace {

// Calls the generator for the side to move. It writes into a buffer of MAX_MOVES and returns the
// count, and the vector is cut to that count.
std::vector<Move> generate(Position* pos, int (*white)(Position*, Move*),
                           int (*black)(Position*, Move*))
{
    std::vector<Move> list(MAX_MOVES);
    list.resize(
        size_t(pos->side_to_move == WHITE ? white(pos, list.data()) : black(pos, list.data())));
    return list;
}

// Sorting copies lets whole lists be compared as multisets, regardless of the order they were
// produced in.
std::vector<Move> sorted(std::vector<Move> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

bool contains(const std::vector<Move>& list, Move m)
{
    return std::find(list.begin(), list.end(), m) != list.end();
}

// Score a capture or promotion should get (no recapture bonus at ply 1 with
// no previous move), recomputed here: under-promotions last, the
// queen promotion and losing-looking captures by static exchange, the rest
// by victim minus attacker.
int capture_score(Position* pos, Move m)
{
    switch (move_promo(m)) {
        case PROMO_KNIGHT: return -3000;
        case PROMO_BISHOP: return -2000;
        case PROMO_ROOK: return -1000;
        // The queen promotion gets its static exchange plus the queen's value from board_settings,
        // not from the exchange table.
        case PROMO_QUEEN:
            return eval_static_exchange(pos, move_from(m), move_to(m)) +
                   board_settings.piece_value[QUEEN - 1];
        default: break;
    }
    // Victim minus attacker from the exchange table. A positive difference is used as it is, as
    // with a pawn taking a knight. A zero or negative one, as with a queen taking a pawn, falls
    // back to the static exchange, so an undefended victim can still rank as winning.
    const int s = eval_tables.piece_value_by_code[move_captured(m)] -
                  eval_tables.piece_value_by_code[move_piece(m)];
    return s <= 0 ? eval_static_exchange(pos, move_from(m), move_to(m)) : s;
}

// Moves planted in the hash slot and the two killer slots before picking; 0 means none.
struct PickerSetup {
    Move hash = 0, killer_new = 0, killer_old = 0;
};

std::vector<Move> run_picker(Position* pos, const PickerSetup& setup)
{
    pos->move_list_end[0] = 7; // this ply's moves start behind someone else's
    pos->current_move[0] = 0;
    // The picker reads the check flag for ply 1 from in_check[1], so it is filled from the real
    // position.
    pos->in_check[1] = is_in_check(pos, pos->side_to_move);
    pos->hash_move[1] = setup.hash;
    // Slot 1 holds the newer killer and slot 0 the older, the order check_picker expects them back
    // in.
    pos->killers[1][1] = setup.killer_new;
    pos->killers[1][0] = setup.killer_old;
    std::vector<Move> picked;
    // The bound on the list size turns a picker that keeps repeating moves into a failing list
    // rather than an endless loop.
    for (Move m = pick_first_move(pos, 1); m != 0 && picked.size() <= 2 * MAX_MOVES;
         m = pick_next_move(pos, 1))
        picked.push_back(m);
    return picked;
}

// Asserts that scores along picked[i..] (while in `group`) never rise.
void expect_group_descending(const std::vector<Move>& picked, size_t& i, size_t count,
                             const std::vector<Move>& group, const std::function<int(Move)>& score)
{
    // Starting at the largest int lets the first score pass. i is taken by reference, so the
    // caller carries on with the next stage where this one ended; equal scores are allowed.
    int last = 0x7fffffff;
    for (size_t k = 0; k < count; ++k, ++i) {
        ASSERT_LT(i, picked.size());
        ASSERT_TRUE(contains(group, picked[i])) << "position " << i << " is in the wrong stage";
        ASSERT_LE(score(picked[i]), last);
        last = score(picked[i]);
    }
}

void check_picker(Position* pos, const PickerSetup& setup)
{
    const int side = pos->side_to_move;
    const std::vector<Move> picked = run_picker(pos, setup);
    // In check, only the evasion generator's moves are expected, and no stage order is checked
    // beyond the hash move.
    const bool in_check = is_in_check(pos, side);
    std::vector<Move> expected, captures, quiets;
    if (in_check) {
        expected = generate(pos, gen_evasions_white, gen_evasions_black);
    } else {
        captures = generate(pos, gen_captures_white, gen_captures_black);
        quiets = generate(pos, gen_quiet_white, gen_quiet_black);
        expected = captures;
        expected.insert(expected.end(), quiets.begin(), quiets.end());
    }
    // Exactly once: the picked multiset equals the generated set.
    ASSERT_EQ(sorted(picked), sorted(expected))
        << "picked " << picked.size() << " of " << expected.size();
    // Every fully legal move must appear among the picked pseudo-legal ones.
    for (Move m : legal_moves(pos))
        ASSERT_TRUE(contains(picked, m)) << "legal move missing: " << format_move_coord(m);
    if (in_check) {
        // The hash move must come first only if it is one of the evasions and there is more than
        // one evasion.
        if (contains(expected, setup.hash) && expected.size() > 1) {
            ASSERT_EQ(picked[0], setup.hash);
        }
        return;
    }
    size_t i = 0;
    // A hash move absent from this position's generated moves (junk or foreign) must not be handed
    // out in front.
    const Move hash = contains(expected, setup.hash) ? setup.hash : 0;
    if (hash != 0) {
        ASSERT_EQ(picked[i++], hash);
    }
    std::vector<Move> good, bad;
    // The captures other than the hash move are split by recomputed score: 0 or more counts as
    // winning and is expected next, the rest go to the tail.
    for (Move m : captures)
        if (m != hash)
            (capture_score(pos, m) >= 0 ? good : bad).push_back(m);
    auto by_capture = [pos](Move m) { return capture_score(pos, m); };
    ASSERT_NO_FATAL_FAILURE(expect_group_descending(picked, i, good.size(), good, by_capture));
    // The newer killer comes first, and an older killer equal to it is expected only once. A
    // killer equal to the hash move, or one that is not among this position's quiet moves (a
    // capture or invalid here), must not appear in the killer stage.
    for (Move killer :
         {setup.killer_new, setup.killer_old == setup.killer_new ? Move(0) : setup.killer_old})
        if (killer != 0 && killer != hash && contains(quiets, killer)) {
            ASSERT_EQ(picked[i++], killer);
        }
    // The quiet stage is taken as the run of quiet moves after the killers. It must be ordered by
    // history, which is indexed by side and the move's low 12 bits.
    size_t quiet_count = 0;
    while (i + quiet_count < picked.size() && contains(quiets, picked[i + quiet_count]))
        ++quiet_count;
    auto by_history = [side](Move m) { return move_history.history[side][m & 0xfff]; };
    ASSERT_NO_FATAL_FAILURE(expect_group_descending(picked, i, quiet_count, quiets, by_history));
    // Whatever is left must be exactly the losing captures, also in descending score, so the
    // negatively scored under-promotions end the list.
    ASSERT_EQ(picked.size() - i, bad.size()) << "the tail holds only losing captures";
    ASSERT_NO_FATAL_FAILURE(expect_group_descending(picked, i, bad.size(), bad, by_capture));
}

TEST(OrderingPicker, EveryMoveExactlyOnceInStageOrderOverPerftSuiteAndChildren)
{
    const std::vector<std::string> fens = perft_fens();
    ASSERT_GE(fens.size(), 100u);
    init_engine_once();
    std::srand(12345);
    // Random history values in 0..4999 give the quiet stage a real order to check. The table is
    // zeroed again at the end so later tests start from empty history.
    for (int& h : move_history.history[0])
        h = std::rand() % 5000;
    for (int& h : move_history.history[1])
        h = std::rand() % 5000;
    // Under sanitizers only every third suite position is visited to bound the run time; the
    // minimum counts below scale with the same stride.
    const size_t stride = sanitized() ? 3 : 1;
    int positions = 0, in_check_positions = 0;
    Move foreign_quiet = 0; // a quiet move from another position, often invalid here
    for (size_t f = 0; f < fens.size(); f += stride) {
        OwnedPosition pos = board_position(fens[f].c_str());
        const std::vector<Move> children = legal_moves(pos);
        // Index -1 is the suite position itself; every other index makes one legal child, checks
        // it, and unmakes it.
        for (int child = -1; child < int(children.size()); ++child) { // -1: the position itself
            if (child >= 0)
                make_move(pos, children[size_t(child)]);
            ++positions;
            const bool in_check = is_in_check(pos, pos->side_to_move);
            in_check_positions += in_check;
            const std::vector<Move> caps = generate(pos, gen_captures_white, gen_captures_black);
            const std::vector<Move> quiet = generate(pos, gen_quiet_white, gen_quiet_black);
            auto at = [](const std::vector<Move>& list, size_t i) {
                return i < list.size() ? list[i] : Move(0);
            };
            const size_t nq = quiet.size();
            // Setups: nothing planted; a middle capture as hash with the last and first quiet
            // moves as killers (only with two or more quiets); a hash move that is also the newer
            // killer; junk.
            std::vector<PickerSetup> setups = {
                {},
                {at(caps, caps.size() / 2), nq > 1 ? quiet.back() : 0, nq > 1 ? quiet[0] : 0},
                {at(quiet, nq / 3), at(quiet, nq / 3), at(quiet, 2)}, // hash move also a killer
                // Junk hash move, a foreign killer, a capture stripped to look quiet.
                {Move(0x7fffffffu & (unsigned(foreign_quiet) * 7u + 12345u)), foreign_quiet,
                 caps.empty() ? 0 : (caps[0] & ~(63 << 16))},
            };
            // In check, one more setup plants the last evasion as the hash move.
            if (in_check)
                setups.push_back(
                    {generate(pos, gen_evasions_white, gen_evasions_black).back(), 0, 0});
            for (size_t k = 0; k < setups.size(); ++k) {
                SCOPED_TRACE(testing::Message() << fens[f] << " child=" << child << " setup=" << k);
                check_picker(pos, setups[k]);
                // The first fatal failure ends the whole test instead of repeating across
                // thousands of positions.
                if (HasFatalFailure())
                    return;
            }
            // foreign_quiet is taken after the checks, so the next position receives a quiet move
            // from this one.
            if (!quiet.empty())
                foreign_quiet = quiet[quiet.size() / 2];
            if (child >= 0)
                unmake_move(pos, children[size_t(child)]);
        }
    }
    EXPECT_GT(positions, int(2000 / stride));
    EXPECT_GT(in_check_positions, int(60 / stride));
    std::memset(move_history.history, 0, sizeof move_history.history);
}

TEST(OrderingPicker, WorkedOrders)
{
    // Single evasion (h1 checked along the first rank, g2/h2 covered): only Rxa1, flagged.
    OwnedPosition pos = board_position("R7/8/8/7k/8/8/1r6/r6K w - -");
    // The picker is driven by hand here, so the check flag and the start of the move list are set
    // directly.
    pos->in_check[1] = 1;
    pos->move_list_end[0] = 0;
    // From 56 (a8) to 0 (a1), the white rook takes the black rook. single_reply is 1 while this is
    // the only move and drops to 0 once the picker is exhausted.
    EXPECT_EQ(pick_first_move(pos, 1), make_move_code(56, 0, W_ROOK, B_ROOK, 0));
    EXPECT_EQ(pos->single_reply, 1);
    EXPECT_EQ(pick_next_move(pos, 1), 0);
    EXPECT_EQ(pos->single_reply, 0);

    // A hash move that captures is handed out first and once.
    pos = board_position("4k3/8/8/3p4/4P3/8/8/4K3 w - -");
    // 28 is e4 and 35 is d5.
    const Move exd5 = make_move_code(28, 35, W_PAWN, B_PAWN, 0);
    std::vector<Move> picked = run_picker(pos, PickerSetup{exd5, 0, 0});
    ASSERT_FALSE(picked.empty());
    EXPECT_EQ(picked[0], exd5);
    EXPECT_EQ(std::count(picked.begin(), picked.end(), exd5), 1);

    // Killer Nb1-c3 from elsewhere; here c3 holds a pawn: only the capture, once.
    pos = board_position("4k3/8/8/8/8/2p5/8/1N2K3 w - -");
    // The killer is encoded as a quiet move. On this board c3 (18) holds a pawn, so only the
    // capture encoding with B_PAWN may be picked.
    const Move killer = make_move_code(1, 18, W_KNIGHT, 0, 0);
    picked = run_picker(pos, PickerSetup{0, killer, 0});
    EXPECT_FALSE(contains(picked, killer));
    EXPECT_EQ(std::count(picked.begin(), picked.end(), make_move_code(1, 18, W_KNIGHT, B_PAWN, 0)),
              1);

    // Under-promotions last as rook, bishop, knight; the losing Qxd7 just above them.
    pos = board_position("4k3/1P1p4/8/8/8/8/8/3QK3 w - -");
    // Under-promotions score -1000, -2000 and -3000, so rook, bishop and knight end the list. Qxd7
    // is defended by the king, so its exchange is negative but above -1000, putting it just before
    // them.
    picked = run_picker(pos, PickerSetup{});
    ASSERT_GE(picked.size(), 5u);
    const size_t n = picked.size();
    EXPECT_EQ(move_promo(picked[0]), PROMO_QUEEN);
    EXPECT_EQ(picked[n - 4], make_move_code(3, 51, W_QUEEN, B_PAWN, 0));
    EXPECT_EQ(move_promo(picked[n - 3]), PROMO_ROOK);
    EXPECT_EQ(move_promo(picked[n - 2]), PROMO_BISHOP);
    EXPECT_EQ(move_promo(picked[n - 1]), PROMO_KNIGHT);

    // Two equal NxN captures: the recapture on the square just moved to comes first.
    pos = board_position("4k3/8/8/2n1n3/8/3N4/8/4K3 w - -");
    // Knights stand on c5 (34) and e5 (36). current_move at ply 0 fakes a black knight arriving on
    // the tested square from eight squares above it. The equal NxN scores must then break in
    // favour of the capture on that square.
    for (int square : {34, 36}) {
        pos->move_list_end[0] = 0;
        pos->current_move[0] = make_move_code(square + 8, square, B_KNIGHT, 0, 0);
        // All planted slots are cleared on each pass so only the previous move differs between the
        // two squares.
        pos->in_check[1] = pos->hash_move[1] = pos->killers[1][0] = pos->killers[1][1] = 0;
        EXPECT_EQ(move_to(pick_first_move(pos, 1)), square);
    }
}

TEST(OrderingPicker, SortKeepsTheOrderOfEqualKeys)
{
    // Each row pairs the scores of moves 1..n with the move order expected after sorting. {5,3,3}
    // gives 1,2,3: the two equal 3s keep their order.
    const std::vector<std::pair<std::vector<int>, std::vector<Move>>> rows = {
        {{5, 3, 3}, {1, 2, 3}},
        {{3, 5, 4}, {2, 3, 1}},
        {{1, 1, 1, 1}, {1, 2, 3, 4}},
        {{0, 9}, {2, 1}},
        {{7}, {1}},
    };
    for (const auto& [input, expected] : rows) {
        std::vector<Move> moves;
        for (size_t i = 0; i < input.size(); ++i)
            moves.push_back(Move(i + 1));
        std::vector<int> scores = input;
        sort_moves(moves.data(), scores.data(), int(moves.size()));
        EXPECT_EQ(moves, expected);
    }
}

// The sort's order, ties included, read straight from its description: the
// candidate starts at `last` and is replaced by any earlier strictly lower
// score; it swaps moves with `last` and takes over the score at `last`.
void reference_sort(std::vector<Move>& moves, std::vector<int>& scores)
{
    // Selection from the end: each pass brings the lowest score's move to position last. An
    // earlier slot replaces the candidate only when strictly lower, which decides ties. Scores are
    // not swapped: the candidate slot receives the score from last. Trace {3,5,4}: pass one moves
    // move 1 to the end, giving moves 3,2,1 with scores 4,5,4; pass two swaps slots 0 and 1,
    // giving 2,3,1 with scores 5,5,4.
    for (int last = int(moves.size()) - 1; last >= 1; --last) {
        int candidate = last;
        for (int i = 0; i < last; ++i)
            if (scores[i] < scores[candidate])
                candidate = i;
        std::swap(moves[candidate], moves[last]);
        scores[candidate] = scores[last];
    }
}

TEST(OrderingPicker, SortMatchesItsDescriptionOnRandomLists)
{
    std::mt19937 random(12345);
    // Few distinct values give long runs of ties; wide ones, none.
    for (int spread : {1, 3, 10, 1000000000})
        for (int count = 0; count <= 80; ++count)
            for (int round = 0; round < 20; ++round) {
                // Counts start at 0, so empty and one-element lists are covered.
                std::vector<Move> moves(count);
                std::vector<int> scores(count);
                for (int i = 0; i < count; ++i) {
                    moves[i] = i + 1;
                    // Scores are uniform in -spread..spread. Spread 1 gives only three values, and
                    // 2u*spread+1 still fits in unsigned at 1000000000.
                    scores[i] = int(random() % (2u * spread + 1)) - spread;
                }
                std::vector<Move> want_moves = moves;
                std::vector<int> want_scores = scores;
                reference_sort(want_moves, want_scores);
                sort_moves(moves.data(), scores.data(), count);
                ASSERT_EQ(moves, want_moves) << "count " << count << " spread " << spread;
                // The leftover score array is compared too, so sort_moves must overwrite scores
                // exactly as the reference does.
                ASSERT_EQ(scores, want_scores) << "count " << count << " spread " << spread;
            }
}

TEST(OrderingPicker, IsLegalMoveAndRootMovesAgreeWithTheLegalityFilter)
{
    const std::vector<std::string> fens = perft_fens();
    for (size_t f = 0; f < fens.size(); f += 4) {
        SCOPED_TRACE(fens[f]);
        OwnedPosition pos = board_position(fens[f].c_str());
        const std::vector<Move> legal = legal_moves(pos);
        // An empty searchmoves list (first entry 0) puts every legal move into the root list.
        pos->search_moves[0] = 0;
        build_root_moves(pos);
        std::vector<Move> root;
        for (int i = 0; i < pos->root_count; ++i)
            root.push_back(pos->root_moves[i].move);
        ASSERT_EQ(sorted(root), sorted(legal));
        std::vector<Move> pseudo = generate(pos, gen_captures_white, gen_captures_black);
        for (Move m : generate(pos, gen_quiet_white, gen_quiet_black))
            pseudo.push_back(m);
        for (Move m : pseudo)
            ASSERT_EQ(root_picker_finds_move(pos, m), contains(legal, m) ? 1 : 0);
        EXPECT_EQ(root_picker_finds_move(pos, 0), 0);
        if (legal.size() >= 2) { // searchmoves restricts the list
            // The searchmoves list is zero-terminated; two entries must give exactly two root
            // moves.
            pos->search_moves[0] = legal[1];
            pos->search_moves[1] = legal[0];
            pos->search_moves[2] = 0;
            build_root_moves(pos);
            ASSERT_EQ(pos->root_count, 2);
        }
    }
}

TEST(OrderingPicker, KillersAndHistoryUpdate)
{
    OwnedPosition pos = board_position("4k3/8/8/8/8/8/8/R3K3 w - -");
    std::memset(pos->killers, 0, sizeof pos->killers);
    std::memset(move_history.history, 0, sizeof move_history.history);
    pos->in_check[3] = 0;
    const Move a = make_move_code(0, 8, W_ROOK, 0, 0), b = make_move_code(0, 16, W_ROOK, 0, 0);
    // The expected values imply the history entry grows by depth squared: 12 adds 144 and 24 adds
    // 576, 720 in all. Storing the same killer twice leaves the older slot at 0.
    update_killers_history(pos, a, 3, 12);
    update_killers_history(pos, a, 3, 24);
    EXPECT_EQ(pos->killers[3][1], a);
    EXPECT_EQ(pos->killers[3][0], 0);
    EXPECT_EQ(move_history.history[WHITE][a & 0xfff], 144 + 576);
    // A new killer b moves a into the older slot.
    update_killers_history(pos, b, 3, 12);
    // Captures, promotions and positions in check change nothing.
    update_killers_history(pos, make_move_code(0, 56, W_ROOK, B_KNIGHT, 0), 3, 12);
    update_killers_history(pos, make_move_code(52, 60, W_PAWN, 0, PROMO_QUEEN), 3, 12);
    pos->in_check[3] = 1;
    update_killers_history(pos, a, 3, 12);
    EXPECT_EQ(pos->killers[3][1], b);
    EXPECT_EQ(pos->killers[3][0], a);
    EXPECT_EQ(move_history.history[WHITE][a & 0xfff], 720);
    // Very many deep cut-offs: the entry saturates instead of wrapping.
    pos->in_check[3] = 0;
    // At depth 768 each call adds 589824 by that rule, and 10000 calls would pass the int range;
    // the entry must stay positive.
    for (int i = 0; i < 10000; ++i)
        update_killers_history(pos, a, 3, 768);
    EXPECT_GT(move_history.history[WHITE][a & 0xfff], 0);
    // History is zeroed so later tests start from empty history.
    std::memset(move_history.history, 0, sizeof move_history.history);
}

} // namespace
