// Static evaluation: material, game phase, drawn-material recognisers, pawn
// structure from the pawn hash, a lazy exit with an adaptive margin, piece
// terms, king safety and passed pawns. Terms are summed from white's view and
// the total is turned round for black to move.
#include "search/evaluate.h"

#include <cstdint>
#include <cstdlib>

#include "board/bitboard.h"
#include "board/position.h"
#include "board/prefetch.h"
#include "search/evalmasks.h"
#include "search/evaltables.h"
#include "search/pawns.h"
#include "search/searchstate.h"

EvalCounters eval_counters;

namespace {

constexpr int MAX_STATIC_SCORE = 29999;

// Square from file letter and rank number, for the few squares named below.
constexpr int square_at(char file, int rank)
{
    // Squares count from a1 = 0 along each rank, so square_at('a', 7) = 6 * 8 + 0 = 48 and
    // square_at('h', 1) = 7.
    return (rank - 1) * 8 + (file - 'a');
}

// King steps between two squares, looked up: the evaluation asks about ten
// times a call, and the 4 KB stay in cache.
struct DistanceTable {
    int8_t steps[64][64];
};
// The lambda runs at compile time, so the whole table is constant data and no start-up code fills
// it.
constexpr DistanceTable DISTANCE = [] {
    DistanceTable t{};
    for (int a = 0; a < 64; a++)
        for (int b = 0; b < 64; b++)
            t.steps[a][b] = int8_t(square_distance(a, b));
    return t;
}();

inline int distance(int a, int b)
{
    // There is no range check: both squares must be 0..63.
    return DISTANCE.steps[a][b];
}
inline u64 same_colour_squares(int sq)
{
    // Returns the whole colour complex that holds sq, not just the one square, so callers can test
    // a bishop or pawns against every square of that colour.
    return (eval_masks.dark_square_mask & bit(sq)) ? eval_masks.dark_square_mask
                                                   : eval_masks.light_square_mask;
}
inline int attack_scale(int units)
{
    // Clamps the attack units into the table's 0..63 range: 70 units read entry 63 and -3 read
    // entry 0.
    return KING_ATTACK_SCALE[units < 0 ? 0 : (units > 63 ? 63 : units)];
}

// Colour-relative helpers: what a term says for white holds for black with the
// board turned round (square s ^ 56, ranks counted from black's side).
template <int C>
constexpr int rel_square(int sq)
{
    // XOR with 56 flips the rank and keeps the file: e2 = 12 becomes 12 ^ 56 = 52, which is e7.
    return C == WHITE ? sq : sq ^ 56;
}
template <int C>
inline u64 passers_of(const PawnHashEntry* e)
{
    // With no pawn-hash entry the passer set is empty, so every passer term quietly adds nothing.
    return e == nullptr ? 0 : (C == WHITE ? e->white_passers : e->black_passers);
}
template <int C>
inline int weak_files_of(const PawnHashEntry* e)
{
    // One bit per file, which eval_rooks reads as (byte >> file) & 1.
    return e == nullptr ? 0 : (C == WHITE ? e->white_byte : e->black_byte);
}
template <int C>
inline int pst(int kind, int phase, int sq)
{
    return eval_tables.pst_by_square[C][kind][phase][sq];
}
template <int C>
inline int single_table(int which, int sq)
{
    return eval_tables.single_by_square[C][which][sq];
}

// Whether the enemy of C is tied to its back ranks: king on its first rank or
// pawns still on its second.
template <int C>
inline bool seventh_rank_target(const Position* pos, int enemy_king)
{
    constexpr int O = 1 - C;
    // For white, a7 is square 48, the enemy's second rank; for black, 48 ^ 56 = 8 picks a2.
    // rank_mask is indexed by any square of the rank.
    const u64 enemy_second = bitboard_tables.rank_mask[rel_square<C>(square_at('a', 7))];
    return rel_rank<C>(enemy_king) == 7 || (pos->pawns[O] & enemy_second) != 0;
}

template <int C>
int eval_rooks(const Position* pos, const PawnHashEntry* entry, int phase, int enemy_king,
               int& attack)
{
    constexpr int O = 1 - C;
    int v = 0;
    u64 set = pos->rooks[C];
    while (set) {
        int sq = pop_lowest(set);
        int rank = sq >> 3, file = sq & 7;
        // The rook's own rank of the occupancy is shifted down to the low byte and masked to seven
        // bits; that pattern indexes the precomputed mobility score for this square.
        v += eval_masks.rank_mobility[sq][(pos->occupied >> (8 * rank)) & 127];
        // The 90-degree rotated occupancy keeps each file's squares in one contiguous byte, so the
        // same shift-and-mask reads the file.
        v += eval_masks.file_mobility[sq][(pos->occupied_rot90 >> (8 * file)) & 127];
        v += pst<C>(PST_KIND_ROOK, phase, sq);
        u64 ahead = ray_ahead<C>(sq);
        // An own passer anywhere on the ray in front of the rook earns the bonus.
        if (ahead & passers_of<C>(entry))
            v += ROOK_BEHIND_PASSER;
        // The rook counts toward the attack on the enemy king only when no own pawn stands in
        // front of it, weighted by how many files separate it from that king.
        if (!(ahead & pos->pawns[C]))
            attack += ROOK_FILE_TROPISM[file_distance(sq, enemy_king)];
        // No own pawn on the file: open if the enemy has none either (doubled when another own
        // rook stands ahead), otherwise half-open, worth more when the enemy pawn-hash byte marks
        // this file.
        if (!(bitboard_tables.file_mask[sq] & pos->pawns[C])) {
            if (!(bitboard_tables.file_mask[sq] & pos->pawns[O]))
                v += (ahead & pos->rooks[C]) ? ROOK_OPEN_FILE_DOUBLED : ROOK_OPEN_FILE;
            else
                v += ((weak_files_of<O>(entry) >> file) & 1) ? ROOK_HALF_OPEN_WEAK_PAWN
                                                             : ROOK_HALF_OPEN_FILE;
        }
        // Relative rank 6 is the seventh rank; the rook scores there only when the enemy king is
        // on its back rank or enemy pawns remain on their second rank.
        if (rel_rank<C>(sq) == 6 && seventh_rank_target<C>(pos, enemy_king)) {
            v += (rank_attacks_from(pos, sq) & (pos->queens[C] | pos->rooks[C]))
                     ? ROOK_SEVENTH_DOUBLED
                     : ROOK_SEVENTH;
            const u64 inner =
                C == WHITE ? eval_masks.rank7_inner_mask : eval_masks.rank2_inner_mask;
            // The extra shut-in bonus needs the endgame phase, the enemy king on its back rank and
            // no enemy piece on the inner squares of that rank.
            if (phase == ENDGAME_PHASE && rel_rank<C>(enemy_king) == 7 && !(pos->pieces[O] & inner))
                v += ROOK_SEVENTH_KING_SHUT_IN;
        }
    }
    return v;
}

template <int C>
int eval_knights(const Position* pos, int phase, int enemy_king, int& attack)
{
    constexpr int O = 1 - C;
    int v = 0;
    u64 set = pos->knights[C];
    while (set) {
        int sq = pop_lowest(set);
        v += pst<C>(PST_KIND_KNIGHT, phase, sq);
        // Tropism is looked up by king distance, 0..7, and goes into the attack units summed by
        // eval_pieces, not into v.
        attack += KNIGHT_TROPISM[distance(sq, enemy_king)];
        // A nonzero outpost-table value marks the square as an outpost and sets the size of the
        // bonus.
        int o = single_table<C>(SINGLE_OUTPOST, sq);
        // The outpost counts only when no enemy pawn is in the span ahead of the knight and at
        // least one own pawn attacks its square.
        if (o != 0 && !(span_ahead<C>(sq) & pos->pawns[O])) {
            int defenders = count_bits(pawns_attacking<C>(pos, sq));
            if (defenders >= 1) {
                // The bonus b is added once, once more when the enemy has no knight and no bishop
                // on this square colour, once more on every path, and once more with both
                // defenders: one defender against a knight gives 2b, two defenders against no such
                // minor give 4b.
                int bonus = KNIGHT_OUTPOST_SCALE * o;
                v += bonus;
                if (pos->knights[O] == 0 && !(pos->bishops[O] & same_colour_squares(sq)))
                    v += bonus;
                v += bonus;
                if (defenders == KNIGHT_OUTPOST_BOTH_DEFENDERS)
                    v += bonus;
            }
        }
    }
    return v;
}

template <int C>
int eval_bishops(const Position* pos, int phase, int enemy_king, int& attack)
{
    constexpr int O = 1 - C;
    int v = 0;
    u64 set = pos->bishops[C];
    while (set) {
        int sq = pop_lowest(set);
        v += pst<C>(PST_KIND_BISHOP, phase, sq);
        // The diagonal rotations put each diagonal's squares together; SHIFT45 and SHIFT315 move
        // the bishop's diagonal to the low bits for the mobility lookup.
        v += eval_masks.diag_a1h8_mobility[sq][(pos->occupied_rot45 >> SHIFT45[sq]) & 127];
        v += eval_masks.diag_h1a8_mobility[sq][(pos->occupied_rot315 >> SHIFT315[sq]) & 127];
        attack += BISHOP_TROPISM[distance(sq, enemy_king)];
        int o = single_table<C>(SINGLE_OUTPOST, sq);
        // Unlike the knight, a bishop outpost takes a single flat bonus whenever any own pawn
        // attacks the square.
        if (o != 0 && !(span_ahead<C>(sq) & pos->pawns[O]) && pawns_attacking<C>(pos, sq))
            v += BISHOP_OUTPOST_SCALE * o;
        // Shut in behind the enemy pawns after taking on a7 or h7.
        const u64 enemy_pawns = pos->pawns[O];
        // Names a square from white's side and turns it for black, so for black ('b', 6) tests b3.
        auto enemy_pawn_on = [&](char file, int rank) {
            return (enemy_pawns & bit(rel_square<C>(square_at(file, rank)))) != 0;
        };
        // rs is the bishop's square as white would see it: a7 or b8 for white stands for a2 or b1
        // for black.
        const int rs = rel_square<C>(sq);
        if ((rs == square_at('a', 7) || rs == square_at('b', 8)) && enemy_pawn_on('b', 6) &&
            enemy_pawn_on('c', 7))
            v -= TRAPPED_BISHOP_PENALTY;
        if ((rs == square_at('h', 7) || rs == square_at('g', 8)) && enemy_pawn_on('g', 6) &&
            enemy_pawn_on('f', 7))
            v -= TRAPPED_BISHOP_PENALTY;
    }
    return v;
}

template <int C>
int eval_queens(const Position* pos, int phase, int own_king, int enemy_king, int& attack,
                int& enemy_attack)
{
    int v = 0;
    u64 set = pos->queens[C];
    while (set) {
        int sq = pop_lowest(set);
        v += pst<C>(PST_KIND_QUEEN, phase, sq);
        attack += QUEEN_TROPISM[distance(sq, enemy_king)];
        // The queen's distance from its own king goes into the opponent's attack units, which
        // eval_pieces uses to scale the danger to this king.
        enemy_attack += QUEEN_KING_DISTANCE[distance(sq, own_king)];
        // A queen on the seventh scores only with another own queen or rook seen along that rank.
        if (rel_rank<C>(sq) == 6 && seventh_rank_target<C>(pos, enemy_king) &&
            (rank_attacks_from(pos, sq) & (pos->queens[C] | pos->rooks[C])))
            v += QUEEN_SEVENTH_DOUBLED;
    }
    return v;
}

// Kings in the opening and middle game: square, rook shut in by its own king,
// fianchetto and the hole in front of a castled king.
template <int C>
int eval_king_shelter_terms(const Position* pos, int phase, int king)
{
    constexpr int O = 1 - C;
    int v = pst<C>(PST_KIND_KING, phase, king);
    // The mask for the king's square marks where an own rook counts as shut in by the king.
    if (pos->rooks[C] & eval_masks.trapped_rook_mask[king])
        v -= ROOK_TRAPPED_BY_KING_PENALTY;
    const int file = king & 7;
    const bool own_g2 = (pos->pawns[C] & bit(rel_square<C>(square_at('g', 2)))) != 0;
    const bool own_b2 = (pos->pawns[C] & bit(rel_square<C>(square_at('b', 2)))) != 0;
    if (pos->bishops[C]) {
        const u64 kingside = C == WHITE ? eval_masks.pattern_g2_f3_h3 : eval_masks.pattern_g7_f6_h6;
        const u64 queenside =
            C == WHITE ? eval_masks.pattern_b2_a3_c3 : eval_masks.pattern_b7_a6_c6;
        // Fianchetto: king on files f..h with the g-pawn gone and a bishop on the kingside
        // pattern, or king on files a..c with the b-pawn gone and a bishop on the queenside
        // pattern.
        if ((file >= 5 && !own_g2 && (pos->bishops[C] & kingside)) ||
            (file <= 2 && !own_b2 && (pos->bishops[C] & queenside)))
            v += FIANCHETTO_BONUS;
    }
    // The hole penalty applies only to a king on its back rank while the enemy has a queen, when
    // an enemy pawn or bishop sits on f3 or c3 (from C's side) with the matching own pawn gone.
    if (rel_rank<C>(king) == 0 && pos->queens[O]) {
        const u64 intruders = pos->pawns[O] | pos->bishops[O];
        if (file >= 5 && !own_g2 && (intruders & bit(rel_square<C>(square_at('f', 3)))))
            v -= KING_HOLE_PENALTY;
        if (file <= 2 && !own_b2 && (intruders & bit(rel_square<C>(square_at('c', 3)))))
            v -= KING_HOLE_PENALTY;
    }
    return v;
}

template <int C>
int eval_blocked_passers(const Position* pos, const PawnHashEntry* entry)
{
    constexpr int O = 1 - C;
    int v = 0;
    u64 set = passers_of<C>(entry);
    while (set) {
        int sq = pop_lowest(set);
        int r = rel_rank<C>(sq);
        if (r == 7)
            continue; // a pawn on its last rank has no square in front
        int front = C == WHITE ? sq + 8 : sq - 8;
        // Any enemy piece on the stop square counts as a blocker; the penalty grows with the
        // passer's relative rank.
        if (pos->pieces[O] & bit(front))
            v -= PASSER_BLOCKED[r];
    }
    return v;
}

template <int C>
int eval_endgame_passers(const Position* pos, const PawnHashEntry* entry, int own_king,
                         int enemy_king)
{
    int v = 0;
    u64 set = passers_of<C>(entry);
    const bool own_move = pos->side_to_move == C;
    while (set) {
        int sq = pop_lowest(set);
        int r = rel_rank<C>(sq);
        // Which squares lie outside the pawn's square depends on whether C is to move; an enemy
        // king there and a clear path to promotion make the pawn uncatchable.
        const u64 outside = outside_square<C>(sq, own_move);
        if ((outside & bit(enemy_king)) && !(ray_ahead<C>(sq) & pos->occupied))
            v += PASSER_UNCATCHABLE[r];
        // Relative ranks 5 and 6 are the sixth and seventh; the own king must be level with the
        // pawn or ahead of it, on an adjacent file.
        if ((r == 5 || r == 6) && rel_rank<C>(own_king) >= r && file_distance(own_king, sq) == 1)
            v += PASSER_KING_SUPPORT[r];
        if (ray_behind<C>(sq) & pos->rooks[C])
            v += PASSER_ROOK_BEHIND;
    }
    return v;
}

// A rook pawn (or several on one rook file) that the defending king stops.
template <int C>
bool rook_pawn_stopped(const Position* pos, int defending_king)
{
    const u64 pawns = pos->pawns[C];
    if (pawns == 0)
        return false;
    // Returns false unless every pawn is on the a-file or every pawn is on the h-file.
    if ((pawns & ~FILE_A) != 0 && (pawns & ~FILE_H) != 0)
        return false;
    // The most advanced pawn: the highest square for white, the lowest for black.
    int front = C == WHITE ? highest_square(pawns) : lowest_square(pawns);
    // Example: white pawns a3 and a5 and the black king on b7; the front pawn a5 is on relative
    // rank 4, the king on 6 ≥ 4, one file away, so the pawn is stopped.
    return rel_rank<C>(defending_king) >= rel_rank<C>(front) &&
           file_distance(defending_king, front) <= 1;
}

// A bishop that cannot control the promotion square of its rook pawns.
template <int C>
bool wrong_bishop_draw(const Position* pos, int defending_king)
{
    constexpr int O = 1 - C;
    // Only the side with a lone minor, exactly one bishop and at least one pawn can hold this
    // draw; the other side may have at most a bishop's worth of material.
    if (pos->phase[C] != PHASE_LONE_MINOR || pos->bishop_count[C] != 1 || pos->pawn_count[C] == 0)
        return false;
    if (pos->material[O] > board_settings.piece_value[BISHOP - 1])
        return false;
    const u64 pawns = pos->pawns[C];
    if (pawns == 0 || pos->bishops[C] == 0)
        return false;
    const u64 bishop = pos->bishops[C];
    // The promotion corner of the a-file is light for white, dark for black.
    const u64 a_file_wrong =
        C == WHITE ? eval_masks.dark_square_mask : eval_masks.light_square_mask;
    const u64 h_file_wrong =
        C == WHITE ? eval_masks.light_square_mask : eval_masks.dark_square_mask;
    // The bishop is wrong when all pawns share one rook file and the bishop stands on the colour
    // opposite that file's promotion corner.
    bool wrong = (!(pawns & ~FILE_A) && (bishop & a_file_wrong)) ||
                 (!(pawns & ~FILE_H) && (bishop & h_file_wrong));
    if (!wrong)
        return false;
    int front = C == WHITE ? highest_square(pawns) : lowest_square(pawns);
    return rel_rank<C>(defending_king) >= rel_rank<C>(front) &&
           file_distance(defending_king, front) <= 1;
}

// Material configurations that cannot be won. Returns true when the position
// is a draw outright; may also cancel a small material lead.
bool drawn_material(const Position* pos, int& score, int wk, int bk)
{
    const int wp = pos->pawn_count[WHITE], bp = pos->pawn_count[BLACK];
    const bool equal_majors = pos->major_count[WHITE] == pos->major_count[BLACK];
    // Without white pawns: no pawns at all and equal phases is a draw. Otherwise a white lead of
    // 0..DRAWISH_MAX_LEAD, with equal major counts and few black pawns, is set to zero without
    // ending the evaluation.
    if (wp == 0) {
        if (bp == 0 && pos->phase[WHITE] == pos->phase[BLACK])
            return true;
        if (bp <= DRAWISH_MAX_PAWNS && equal_majors && score >= 0 && score <= DRAWISH_MAX_LEAD)
            score = 0;
    }
    // The same for a black lead: -score must lie in 0..DRAWISH_MAX_LEAD.
    if (bp == 0 && wp <= DRAWISH_MAX_PAWNS && equal_majors && -score >= 0 &&
        -score <= DRAWISH_MAX_LEAD)
        score = 0;

    const int bishop_value = board_settings.piece_value[BISHOP - 1];
    if (pos->material[WHITE] <= bishop_value && pos->material[BLACK] <= bishop_value) {
        if (pos->phase[WHITE] == PHASE_LONE_MINOR && bp <= DRAWISH_MAX_PAWNS)
            return true;
        if (pos->phase[BLACK] == PHASE_LONE_MINOR && wp <= DRAWISH_MAX_PAWNS)
            return true;
    }

    // Equal phases from 1 to PHASE_ROOK and a single pawn: the defending king on the pawn's file
    // in front of it is a draw. Pawn e4 = 28 and black king e6 = 44: files match and rank 5 > 3.
    if (pos->phase[WHITE] == pos->phase[BLACK] && pos->phase[WHITE] >= 1 &&
        pos->phase[WHITE] <= PHASE_ROOK) {
        if (wp == 1 && bp == 0) {
            int p = lowest_square(pos->pawns[WHITE]);
            if ((bk & 7) == (p & 7) && (bk >> 3) > (p >> 3))
                return true;
        }
        if (bp == 1 && wp == 0) {
            int p = lowest_square(pos->pawns[BLACK]);
            if ((wk & 7) == (p & 7) && (wk >> 3) < (p >> 3))
                return true;
        }
    }

    // Each side is tried as the side with the bishop, with the other king defending.
    if (wrong_bishop_draw<WHITE>(pos, bk))
        return true;
    if (wrong_bishop_draw<BLACK>(pos, wk))
        return true;
    return false;
}

// King placement in the endgame, by the wings the pawns stand on.
int eval_endgame_kings(const Position* pos, int wk, int bk)
{
    const u64 all_pawns = pos->pawns[WHITE] | pos->pawns[BLACK];
    const bool pieces_equal = pos->phase[WHITE] == pos->phase[BLACK] && pos->phase[WHITE] != 0;
    const bool no_pieces = pos->phase[WHITE] == 0 && pos->phase[BLACK] == 0;
    const int wf = wk & 7, bf = bk & 7;
    int v = 0;
    // All pawns on files a..d. With no pawns at all, the final else applies and the centre table
    // is used.
    if (all_pawns && !(all_pawns & eval_masks.files_e_to_h)) {
        v += single_table<WHITE>(SINGLE_KING_END_QUEENSIDE, wk) -
             single_table<BLACK>(SINGLE_KING_END_QUEENSIDE, bk);
        // With equal nonzero phases, half the material lead is taken back: a white lead of 300
        // loses 150.
        if (pieces_equal)
            v -= (pos->material[WHITE] - pos->material[BLACK]) / 2;
        if (no_pieces) {
            // In a pure pawn ending, black's king on files e..h and white's at least two files
            // nearer the a-file gives white the bonus; the next test is the mirror.
            if (bf >= 4 && wf <= bf - 2)
                v += KING_NEARER_PAWNS_BONUS;
            if (wf >= 4 && bf <= wf - 2)
                v -= KING_NEARER_PAWNS_BONUS;
        }
    } else if (all_pawns && !(all_pawns & eval_masks.files_a_to_d)) {
        v += single_table<WHITE>(SINGLE_KING_END_KINGSIDE, wk) -
             single_table<BLACK>(SINGLE_KING_END_KINGSIDE, bk);
        if (pieces_equal)
            v -= (pos->material[WHITE] - pos->material[BLACK]) / 2;
        if (no_pieces) {
            if (bf <= 3 && wf >= bf + 2)
                v += KING_NEARER_PAWNS_BONUS;
            if (wf <= 3 && bf >= wf + 2)
                v -= KING_NEARER_PAWNS_BONUS;
        }
    } else {
        v += single_table<WHITE>(SINGLE_KING_END_CENTRE, wk) -
             single_table<BLACK>(SINGLE_KING_END_CENTRE, bk);
    }
    return v;
}

inline int from_mover(const Position* pos, int white_view)
{
    return pos->side_to_move == WHITE ? white_view : -white_view;
}

// Pawn-pattern terms; false when the ending is a known draw.
inline bool eval_pawn_patterns(Position* pos, PawnHashEntry* entry, int phase, int wk, int bk,
                               int& score)
{
    const bool no_pieces = pos->phase[WHITE] == 0 && pos->phase[BLACK] == 0;
    // Flags come from a table indexed by the two sides' pawn-file bytes.
    const int flags = eval_masks.pawn_file_pattern[entry->white_files][entry->black_files];
    if (phase == ENDGAME_PHASE && no_pieces) {
        if (entry->white_passers)
            score += PAWN_ENDING_PASSER_BONUS;
        if (entry->black_passers)
            score -= PAWN_ENDING_PASSER_BONUS;
        if (flags & WHITE_OUTSIDE_PAWN)
            score += PAWN_ENDING_OUTSIDE_BONUS;
        if (flags & BLACK_OUTSIDE_PAWN)
            score -= PAWN_ENDING_OUTSIDE_BONUS;
        // A side with no pawns facing a stopped rook pawn gives false, and evaluate then returns 0
        // before the race term is added.
        if (pos->pawn_count[BLACK] == 0 && rook_pawn_stopped<WHITE>(pos, bk))
            return false;
        if (pos->pawn_count[WHITE] == 0 && rook_pawn_stopped<BLACK>(pos, wk))
            return false;
        score += eval_pawn_race(pos, entry);
    }
    // The outside-pawn weight for the phase applies in every phase, so in a pure pawn ending it is
    // added on top of the ending bonus.
    if (flags & WHITE_OUTSIDE_PAWN)
        score += PAWN_PATTERN_WEIGHT[phase];
    if (flags & BLACK_OUTSIDE_PAWN)
        score -= PAWN_PATTERN_WEIGHT[phase];
    return true;
}

inline int eval_minor_balance(const Position* pos)
{
    const int white_minors = pos->knight_count[WHITE] + pos->bishop_count[WHITE];
    const int black_minors = pos->knight_count[BLACK] + pos->bishop_count[BLACK];
    int score = 0;
    // The bonus is flat, not per piece; with unequal major counts the minor surplus must reach
    // MINOR_SURPLUS_WITH_UNEQUAL_MAJORS.
    if (pos->major_count[WHITE] == pos->major_count[BLACK]) {
        if (white_minors > black_minors)
            score += MINOR_ADVANTAGE_BONUS;
        if (black_minors > white_minors)
            score -= MINOR_ADVANTAGE_BONUS;
    } else {
        if (white_minors >= black_minors + MINOR_SURPLUS_WITH_UNEQUAL_MAJORS)
            score += MINOR_ADVANTAGE_BONUS;
        if (black_minors >= white_minors + MINOR_SURPLUS_WITH_UNEQUAL_MAJORS)
            score -= MINOR_ADVANTAGE_BONUS;
    }
    return score;
}

// Piece terms, king shelter, bishop pair and king safety, white's view.
inline int eval_pieces(Position* pos, const PawnHashEntry* entry, int phase, int wk, int bk)
{
    int score = 0;
    // Attack units are summed by reference across the piece evaluators: white_attack is white's
    // pressure on the black king.
    int white_attack = 0;
    int black_attack = 0;
    score += eval_rooks<WHITE>(pos, entry, phase, bk, white_attack);
    score -= eval_rooks<BLACK>(pos, entry, phase, wk, black_attack);
    score += eval_knights<WHITE>(pos, phase, bk, white_attack);
    score -= eval_knights<BLACK>(pos, phase, wk, black_attack);
    score += eval_bishops<WHITE>(pos, phase, bk, white_attack);
    score -= eval_bishops<BLACK>(pos, phase, wk, black_attack);
    score += eval_queens<WHITE>(pos, phase, wk, bk, white_attack, black_attack);
    score -= eval_queens<BLACK>(pos, phase, bk, wk, black_attack, white_attack);

    if (phase <= LAST_KING_SAFETY_PHASE) {
        score += eval_king_shelter_terms<WHITE>(pos, phase, wk);
        score -= eval_king_shelter_terms<BLACK>(pos, phase, bk);
    }

    const int pawns_on_board = pos->pawn_count[WHITE] + pos->pawn_count[BLACK];
    // The pair bonus is looked up by pawns on the board; counts above BISHOP_PAIR_LAST_PAWN_COUNT
    // use the last entry.
    const int pair_bonus =
        BISHOP_PAIR_BONUS[pawns_on_board < 0 ? 0
                                             : (pawns_on_board > BISHOP_PAIR_LAST_PAWN_COUNT
                                                    ? BISHOP_PAIR_LAST_PAWN_COUNT
                                                    : pawns_on_board)];
    // Exactly two bishops: a third bishop cancels the pair bonus.
    if (pos->bishop_count[WHITE] == 2)
        score += pair_bonus;
    if (pos->bishop_count[BLACK] == 2)
        score -= pair_bonus;

    if (phase <= LAST_KING_SAFETY_PHASE) {
        KingDangers dangers;
        // Only the low 16 bits of the king-safety result are kept, read as a signed value.
        const int k = int16_t(eval_king_safety(pos, &dangers));
        const int total_phase = pos->phase[WHITE] + pos->phase[BLACK];
        const int db2 = dangers.black_king_danger * (pos->queens[WHITE] ? QUEEN_DANGER_FACTOR : 1);
        const int dw2 = dangers.white_king_danger * (pos->queens[BLACK] ? QUEEN_DANGER_FACTOR : 1);
        // Each term is scaled by the summed phase units and divided separately, so king safety
        // shrinks as pieces leave; each division truncates toward zero.
        score += (total_phase * k) / KING_SAFETY_DIVISOR +
                 (total_phase * attack_scale(white_attack) * db2) / KING_SAFETY_DIVISOR -
                 (total_phase * attack_scale(black_attack) * dw2) / KING_SAFETY_DIVISOR;
    }
    return score;
}

// Endgame bishops: pawns fixed on the bishop's colour, and opposite bishops,
// which halve a bishop ending and pull a rook-and-bishop ending toward a draw.
inline void eval_endgame_bishops(const Position* pos, int& score)
{
    u64 white_bishop_colour = 0, black_bishop_colour = 0;
    // A single bishop costs its side one penalty per own pawn on the bishop's colour.
    if (pos->bishop_count[WHITE] == 1 && pos->bishops[WHITE]) {
        white_bishop_colour = same_colour_squares(lowest_square(pos->bishops[WHITE]));
        score -= BAD_BISHOP_PAWN_PENALTY * count_bits(pos->pawns[WHITE] & white_bishop_colour);
    }
    if (pos->bishop_count[BLACK] == 1 && pos->bishops[BLACK]) {
        black_bishop_colour = same_colour_squares(lowest_square(pos->bishops[BLACK]));
        score += BAD_BISHOP_PAWN_PENALTY * count_bits(pos->pawns[BLACK] & black_bishop_colour);
    }
    // The colour masks differ only when the bishops stand on opposite colours.
    if (white_bishop_colour && black_bishop_colour && white_bishop_colour != black_bishop_colour) {
        if (pos->phase[WHITE] == PHASE_LONE_MINOR && pos->phase[BLACK] == PHASE_LONE_MINOR) {
            // Halves the whole score accumulated so far, material and pawn terms included.
            score /= 2;
        } else if (pos->phase[WHITE] == PHASE_ROOK_AND_MINOR &&
                   pos->phase[BLACK] == PHASE_ROOK_AND_MINOR) {
            // In rook-and-minor endings the leader in material is pulled back by a fixed amount.
            if (pos->material[WHITE] > pos->material[BLACK])
                score -= OPPOSITE_BISHOPS_ROOKS_PULL;
            if (pos->material[BLACK] > pos->material[WHITE])
                score += OPPOSITE_BISHOPS_ROOKS_PULL;
        }
    }
}

} // namespace

// One rule for the evaluation and the pawn-hash prefetch in make_move: both
// must pick the same entry.
int get_game_phase(Position* pos)
{
    return game_phase_of(pos);
}

void reset_eval_counters()
{
    // The pawn-hash statistics are cleared along with the evaluation counters.
    eval_counters = EvalCounters{};
    reset_pawn_hash_counters();
}

// alpha and beta, from the mover's side, serve only the lazy exit.
int evaluate(Position* pos, int alpha, int beta)
{
    eval_counters.eval_calls++;
    const int phase = get_game_phase(pos);
    const int wk = eval_king_square(pos, WHITE);
    const int bk = eval_king_square(pos, BLACK);
    int score = pos->material[WHITE] - pos->material[BLACK];

    // A recognised drawn ending returns 0 before the pawn hash is read; drawn_material may also
    // zero a small lead.
    if (phase == ENDGAME_PHASE) {
        if (drawn_material(pos, score, wk, bk))
            return 0;
        score += eval_endgame_kings(pos, wk, bk);
    }

    PawnHashEntry scratch;
    // scratch is given as storage for the entry; a null result skips every pawn-hash term below.
    PawnHashEntry* entry = lookup_pawn_hash(pos, phase, &scratch);
    if (entry != nullptr) {
        score += entry->score;
        if (!eval_pawn_patterns(pos, entry, phase, wk, bk, score))
            return 0;
    }
    score += eval_minor_balance(pos);

    // The estimate, from the mover's side, widened by the shared margin: with margin 150, beta 100
    // and estimate 260, 260 - 150 ≥ 100 returns beta itself, not the estimate.
    const int lazy = from_mover(pos, score);
    if (lazy - search_state.lazy_margin >= beta) {
        eval_counters.eval_lazy_exits++;
        return beta;
    }
    if (lazy + search_state.lazy_margin <= alpha) {
        eval_counters.eval_lazy_exits++;
        return alpha;
    }
    // Kept from white's view so the drift of the full score can be measured.
    const int estimate = score;

    score += eval_pieces(pos, entry, phase, wk, bk);

    if (entry != nullptr) {
        score += eval_blocked_passers<WHITE>(pos, entry);
        score -= eval_blocked_passers<BLACK>(pos, entry);
    }

    if (phase == ENDGAME_PHASE && entry != nullptr) {
        score += eval_endgame_passers<WHITE>(pos, entry, wk, bk);
        score -= eval_endgame_passers<BLACK>(pos, entry, bk, wk);
        eval_endgame_bishops(pos, score);
    }

    // The margin only ever grows here: estimate 40, full score 230 and margin 150 give drift 190,
    // the new margin.
    const int drift = std::abs(score - estimate);
    if (drift > search_state.lazy_margin)
        search_state.lazy_margin = drift;
    // Only a hand-made position (dozens of queens) gets near the mate range;
    // a static score must never read as a mate.
    if (score > MAX_STATIC_SCORE)
        score = MAX_STATIC_SCORE;
    if (score < -MAX_STATIC_SCORE)
        score = -MAX_STATIC_SCORE;
    // The clamped score is turned round for black to move, matching the lazy estimate.
    return from_mover(pos, score);
}
