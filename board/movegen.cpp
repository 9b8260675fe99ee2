// Pseudo-legal move generation. The order in which moves are appended is
// fixed (move ordering starts from it and node counts depend on it): white
// generators mostly walk squares upwards, black ones downwards, with the
// exceptions noted at each generator.
#include "board/movegen.h"

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/makemove.h"

namespace {

// Removes and returns one square of `set`: the lowest when ASC is true, otherwise the highest.
// White generators pass true and black ones false, which is how the two colours get mirrored
// orders. Every caller calls it only inside a loop that runs while the set is non-empty.
template <bool ASC>
inline int next_square(u64& set)
{
    return ASC ? pop_lowest(set) : pop_highest(set);
}

// The promotion code defaults to 0, the value move_fits requires for every move that is not a
// promotion. The captured argument is used as given, so callers pass board[to], which is 0 on an
// empty square, or the enemy pawn for en passant.
inline Move code(int from, int to, int piece, int captured, int promo = 0)
{
    return make_move_code(from, to, piece, captured, promo);
}

// Four promotions, queen first.
inline Move* add_promotions(Move* out, int from, int to, int piece, int captured)
{
    // Counts down from PROMO_QUEEN to PROMO_KNIGHT. move_fits accepts this same closed range as a
    // promotion field, so every generated promotion passes that check. out advances by four.
    for (int promo = PROMO_QUEEN; promo >= PROMO_KNIGHT; promo--)
        *out++ = code(from, to, piece, captured, promo);
    return out;
}

template <int C>
inline int attacked_by_enemy(const Position* pos, int sq)
{
    return square_attacked_by<C ^ 1>(pos, sq);
}

template <int C>
inline int pinned(const Position* pos, int sq)
{
    // Asks the colour-specific pin test with this side's own king square. The evasion helpers use
    // it to drop pinned pieces altogether.
    return C == WHITE ? is_pinned_white(pos->king_square[WHITE], sq, pos)
                      : is_pinned_black(pos->king_square[BLACK], sq, pos);
}

// A king of this side really stands on its recorded square (a set-up without
// a king keeps a stale king_square, which must not produce king moves).
template <int C>
inline bool has_king(const Position* pos)
{
    // This compares the board byte instead of trusting king_square. That is what makes gen_quiet
    // and gen_captures skip king steps, and gen_evasions skip check detection, when a set-up has
    // no king.
    return pos->board[pos->king_square[C]] == make_piece(C, KING);
}

// Attack set of a knight, bishop, rook or queen standing on `from`.
template <int KIND>
inline u64 piece_targets(const Position* pos, int from)
{
    // The branch is chosen at compile time. Any KIND other than knight, bishop or rook gets the
    // union of both slider sets. Slider sets come from the current occupancy and can include own
    // pieces, so callers must mask them.
    if constexpr (KIND == KNIGHT)
        return bitboard_tables.knight_attacks[from];
    else if constexpr (KIND == BISHOP)
        return diagonal_attacks_from(pos, from);
    else if constexpr (KIND == ROOK)
        return straight_attacks_from(pos, from);
    else
        return diagonal_attacks_from(pos, from) | straight_attacks_from(pos, from);
}

// Appends piece moves of one kind: every piece in FROM_ASC order, its targets
// (attack set & allowed) in TO_ASC order.
template <bool FROM_ASC, bool TO_ASC, int KIND, int C>
inline Move* add_piece_moves(const Position* pos, Move* out, u64 pieces, u64 allowed)
{
    // The captured field is read from board[to]. One helper therefore serves quiet moves (allowed
    // is the empty squares, captured is 0) and captures (allowed is the enemy pieces).
    constexpr int piece = make_piece(C, KIND);
    while (pieces) {
        int from = next_square<FROM_ASC>(pieces);
        u64 targets = piece_targets<KIND>(pos, from) & allowed;
        while (targets) {
            int to = next_square<TO_ASC>(targets);
            *out++ = code(from, to, piece, pos->board[to]);
        }
    }
    return out;
}

// Knight, bishop, rook and queen moves, kind by kind in that order.
template <bool FROM_ASC, bool TO_ASC, int C>
inline Move* add_all_piece_moves(const Position* pos, Move* out, u64 allowed)
{
    // The order of these calls is part of the fixed append order; swapping them changes the move
    // lists.
    out = add_piece_moves<FROM_ASC, TO_ASC, KNIGHT, C>(pos, out, pos->knights[C], allowed);
    out = add_piece_moves<FROM_ASC, TO_ASC, BISHOP, C>(pos, out, pos->bishops[C], allowed);
    out = add_piece_moves<FROM_ASC, TO_ASC, ROOK, C>(pos, out, pos->rooks[C], allowed);
    return add_piece_moves<FROM_ASC, TO_ASC, QUEEN, C>(pos, out, pos->queens[C], allowed);
}

template <int C>
int gen_quiet(Position* pos, Move* list)
{
    constexpr bool ASC = C == WHITE;
    constexpr int pawn = make_piece(C, PAWN);
    constexpr int king = make_piece(C, KING);
    Move* out = list;
    const u64 empty = ~pos->occupied;

    // Keeps only pawns with an empty square straight ahead: for white, bit s of empty >> 8 is set
    // when square s + 8 is empty. Pawns on the seventh rank (black: the second) are left out
    // because their pushes are promotions, which gen_captures emits.
    u64 pawns = C == WHITE ? pos->pawns[C] & ~RANK_7 & (empty >> 8)
                           : pos->pawns[C] & ~RANK_2 & (empty << 8);
    while (pawns) {
        int from = next_square<ASC>(pawns);
        if (C == WHITE) {
            *out++ = code(from, from + 8, pawn, 0);
            // The one-step square is already known to be empty from the mask above, so only the
            // start rank and the landing square are tested. For example, e2 (12) needs e4 (28) to
            // be empty.
            if ((bit(from) & RANK_2) && (empty & bit(from + 16)))
                *out++ = code(from, from + 16, pawn, 0);
        } else {
            *out++ = code(from, from - 8, pawn, 0);
            if ((bit(from) & RANK_7) && (empty & bit(from - 16)))
                *out++ = code(from, from - 16, pawn, 0);
        }
    }
    // Knight, bishop, rook and queen moves onto empty squares come after all pawn pushes, with
    // pieces and targets both walked in the side's order.
    out = add_all_piece_moves<ASC, ASC, C>(pos, out, empty);

    if (has_king<C>(pos)) {
        const int ks = pos->king_square[C];
        // King steps go only onto empty squares; king captures are emitted by gen_captures.
        // Whether the destination is attacked is not tested.
        u64 targets = bitboard_tables.king_attacks[ks] & empty;
        while (targets)
            *out++ = code(ks, next_square<ASC>(targets), king, 0);
    }

    // Castling needs the right bit, an empty path, and neither the king's square nor the square it
    // crosses (f1 or d1, f8 or d8) attacked. Short castling is appended before long.
    const int rights = *pos->castle_top;
    if (C == WHITE) {
        if ((rights & CASTLE_WHITE_SHORT) &&
            !(pos->occupied & bitboard_tables.castle_path_white_short) &&
            !square_attacked_by<BLACK>(pos, SQ_E1) && !square_attacked_by<BLACK>(pos, SQ_F1))
            *out++ = MOVE_WHITE_SHORT;
        if ((rights & CASTLE_WHITE_LONG) &&
            !(pos->occupied & bitboard_tables.castle_path_white_long) &&
            !square_attacked_by<BLACK>(pos, SQ_E1) && !square_attacked_by<BLACK>(pos, SQ_D1))
            *out++ = MOVE_WHITE_LONG;
    } else {
        if ((rights & CASTLE_BLACK_SHORT) &&
            !(pos->occupied & bitboard_tables.castle_path_black_short) &&
            !square_attacked_by<WHITE>(pos, SQ_E8) && !square_attacked_by<WHITE>(pos, SQ_F8))
            *out++ = MOVE_BLACK_SHORT;
        if ((rights & CASTLE_BLACK_LONG) &&
            !(pos->occupied & bitboard_tables.castle_path_black_long) &&
            !square_attacked_by<WHITE>(pos, SQ_E8) && !square_attacked_by<WHITE>(pos, SQ_D8))
            *out++ = MOVE_BLACK_LONG;
    }
    // Returns the number appended, so a caller can continue at list + n, as gen_all_moves does.
    return int(out - list);
}

template <int C>
int gen_captures(Position* pos, Move* list)
{
    constexpr int E = C ^ 1;
    constexpr bool FROM_ASC = C == WHITE;
    // Targets are walked in the opposite order to the pieces. White takes pieces upwards and each
    // piece's targets downwards; black does the reverse.
    constexpr bool TO_ASC = !FROM_ASC;
    constexpr int pawn = make_piece(C, PAWN);
    constexpr int king = make_piece(C, KING);
    Move* out = list;
    const u64 enemy = pos->pieces[E];
    const u64 empty = ~pos->occupied;
    // Every pawn on this rank is visited, even one with no capture, because its straight push is a
    // promotion and is generated here rather than in gen_quiet.
    const u64 promo_rank = C == WHITE ? RANK_7 : RANK_2;
    const u64* pawn_attacks =
        C == WHITE ? bitboard_tables.pawn_attacks_white : bitboard_tables.pawn_attacks_black;

    // Pawns before promotion, and pawns with a target diagonally ahead (the
    // attack steps undone without wrapping round the board edge).
    const u64 hitting = C == WHITE ? ((enemy >> 7) & ~FILE_A) | ((enemy >> 9) & ~FILE_H)
                                   : ((enemy << 9) & ~FILE_A) | ((enemy << 7) & ~FILE_H);
    // Example of the edge mask: an enemy on h2 (15) gives 15 >> 7 = 8, which is a2, but a white
    // pawn on a2 cannot take up-left, so ~FILE_A drops it. The real attacker of h2, on g1, comes
    // from 15 >> 9 = 6.
    u64 pawns = pos->pawns[C] & (promo_rank | hitting);
    while (pawns) {
        int from = next_square<FROM_ASC>(pawns);
        const bool promoting = bit(from) & promo_rank;
        if (promoting) {
            // A push promotion is added only onto an empty square. A promoting pawn whose front
            // square is blocked and which has no capture adds nothing.
            int ahead = C == WHITE ? from + 8 : from - 8;
            if (empty & bit(ahead))
                out = add_promotions(out, from, ahead, pawn, 0);
        }
        // Uses the own-colour attack table against enemy pieces only. A promoting pawn's capture
        // promotions follow its push promotions, with four moves per target.
        u64 targets = pawn_attacks[from] & enemy;
        while (targets) {
            int to = next_square<TO_ASC>(targets);
            if (promoting)
                out = add_promotions(out, from, to, pawn, pos->board[to]);
            else
                *out++ = code(from, to, pawn, pos->board[to]);
        }
    }

    const int ep = *pos->ep_top;
    if (ep) {
        // A pawn of C attacks ep exactly when a pawn of the other colour standing on ep would
        // attack the pawn's square, so the other colour's table indexed by ep yields the
        // capturers. They are taken lowest first for both colours. The captured field names the
        // enemy pawn although board[ep] is empty, which is the pattern move_fits recognises as en
        // passant.
        u64 capturers = pos->pawns[C] & (C == WHITE ? bitboard_tables.pawn_attacks_black[ep]
                                                    : bitboard_tables.pawn_attacks_white[ep]);
        while (capturers)
            *out++ = code(pop_lowest(capturers), ep, pawn, make_piece(E, PAWN));
    }

    // Piece captures follow all pawn captures and the en passant captures.
    out = add_all_piece_moves<FROM_ASC, TO_ASC, C>(pos, out, enemy);

    if (has_king<C>(pos)) {
        const int ks = pos->king_square[C];
        u64 targets = bitboard_tables.king_attacks[ks] & enemy;
        while (targets) {
            // King captures use the piece order (upwards for white, downwards for black), not the
            // reversed target order used for the other pieces.
            int to = next_square<FROM_ASC>(targets);
            *out++ = code(ks, to, king, pos->board[to]);
        }
    }
    return int(out - list);
}

// Appends the moves of unpinned pieces of one kind onto the squares in
// `targets`, pieces and targets in ASC order.
template <bool ASC, int KIND, int C>
inline Move* add_unpinned_moves(const Position* pos, Move* out, u64 pieces, u64 allowed)
{
    constexpr int piece = make_piece(C, KIND);
    while (pieces) {
        int from = next_square<ASC>(pieces);
        u64 targets = piece_targets<KIND>(pos, from) & allowed;
        // The pin test runs only for pieces that have at least one target. Pinned pieces are
        // dropped outright: while in check, a pinned piece cannot block or take the checker
        // without leaving its pin line.
        if (!targets || pinned<C>(pos, from))
            continue;
        while (targets) {
            int to = next_square<ASC>(targets);
            *out++ = code(from, to, piece, pos->board[to]);
        }
    }
    return out;
}

// The king of C and the lines of the (at most two) checkers through it.
struct CheckLines {
    int king_square;
    int low;  // lowest checker square
    int high; // highest checker square (== low for a single check)
    // The direction_table entry from the king to the low checker. king_step_ok compares it with
    // the direction from a destination square back to the king.
    int low_direction;
    int high_direction;
    // True for any checker that is not an enemy pawn. Only these have their line tested in
    // king_step_ok; a pawn's attack is covered by the attacked-by test alone.
    bool low_slides; // a piece other than a pawn checks from low
    bool high_slides;
};

// A king step is lost when it retreats along a checking line: the king
// itself still hides that square from the attacked-by test.
template <int C>
inline bool king_step_ok(const Position* pos, const CheckLines* lines, int to)
{
    // Tested with the king still on its square, using the current occupancy.
    if (attacked_by_enemy<C>(pos, to))
        return false;
    // The direction from the destination to the king equals the king-to-checker direction only
    // when the step moves straight away from the checker. Example: a rook on e8 checks a king on
    // e4, and e4 to e8 is upwards. For a step to e3, the direction from e3 to e4 is also upwards,
    // so e3 is refused.
    int s = bitboard_tables.direction_table[to][lines->king_square];
    if (lines->low_slides && s == lines->low_direction)
        return false;
    if (lines->high_slides && s == lines->high_direction)
        return false;
    return true;
}

template <int C>
inline CheckLines check_lines(const Position* pos, int ks, u64 checkers)
{
    constexpr int enemy_pawn = make_piece(C ^ 1, PAWN);
    CheckLines lines;
    lines.king_square = ks;
    // The lowest and highest checker squares. With one checker both are the same square, which is
    // how gen_evasions tells a single check from a double check.
    lines.low = lowest_square(checkers);
    lines.high = highest_square(checkers);
    lines.low_direction = bitboard_tables.direction_table[ks][lines.low];
    lines.high_direction = bitboard_tables.direction_table[ks][lines.high];
    lines.low_slides = pos->board[lines.low] != enemy_pawn;
    lines.high_slides = pos->board[lines.high] != enemy_pawn;
    return lines;
}

// Unpinned pawns and pieces of C that take the single checker, the en
// passant capture of a checking pawn included.
template <int C>
inline Move* add_checker_captures(const Position* pos, Move* out, int checker)
{
    constexpr int pawn = make_piece(C, PAWN);
    constexpr int enemy_pawn = make_piece(C ^ 1, PAWN);
    const u64 promo_rank = C == WHITE ? RANK_7 : RANK_2;
    const u64* reversed =
        C == WHITE ? bitboard_tables.pawn_attacks_black : bitboard_tables.pawn_attacks_white;
    const int captured = pos->board[checker];
    // These are the pawns attacking the checker: the squares that a pawn of the other colour
    // standing on the checker would attack. A pawn on the seventh rank (black: the second)
    // captures with four promotions.
    u64 pawns = pos->pawns[C] & reversed[checker];
    while (pawns) {
        int from = pop_lowest(pawns);
        if (pinned<C>(pos, from))
            continue;
        if (bit(from) & promo_rank)
            out = add_promotions(out, from, checker, pawn, captured);
        else
            *out++ = code(from, checker, pawn, captured);
    }
    const int ep = *pos->ep_top;
    // En passant answers the check only when the checker is the pawn that has just double-stepped,
    // one rank beyond ep as seen from C. For white the ep square is checker + 8; for example, a
    // checker on d5 (35) gives ep on d6 (43).
    if (ep && ep == (C == WHITE ? checker + 8 : checker - 8)) {
        u64 capturers = pos->pawns[C] & reversed[ep];
        while (capturers) {
            int from = pop_lowest(capturers);
            if (!pinned<C>(pos, from))
                *out++ = code(from, ep, pawn, enemy_pawn);
        }
    }
    // Attacks are symmetric, so sliders of C that reach the checker are found by casting bishop
    // and rook rays from the checker's own square over the current occupancy. A queen uses both
    // rays.
    const u64 diagonal = diagonal_attacks_from(pos, checker);
    const u64 straight = straight_attacks_from(pos, checker);
    struct {
        u64 set;
        int piece;
    } capturers[4] = {
        {pos->knights[C] & bitboard_tables.knight_attacks[checker], make_piece(C, KNIGHT)},
        {pos->bishops[C] & diagonal, make_piece(C, BISHOP)},
        {pos->rooks[C] & straight, make_piece(C, ROOK)},
        {pos->queens[C] & (diagonal | straight), make_piece(C, QUEEN)}};
    // Groups run knight, bishop, rook, queen, each lowest square first for both colours. King
    // captures of the checker are left to add_king_evasions.
    for (auto& group : capturers)
        while (group.set) {
            int from = pop_lowest(group.set);
            if (!pinned<C>(pos, from))
                *out++ = code(from, checker, group.piece, captured);
        }
    return out;
}

// Unpinned pawns (single and double steps) and pieces of C that step
// between a distant single checker and the king.
template <int C>
inline Move* add_interpositions(const Position* pos, Move* out, int checker, int ks)
{
    constexpr bool LATE_ASC = C == WHITE; // order of the interpositions
    constexpr int pawn = make_piece(C, PAWN);
    const u64 empty = ~pos->occupied;
    const u64 promo_rank = C == WHITE ? RANK_7 : RANK_2;
    const u64 between = get_squares_between(checker, ks);
    // Selects pawns one step behind a between square (for white, between >> 8). Their single step
    // lands on the checking line; if that square is on the last rank, the step becomes four
    // promotions.
    u64 pawns = pos->pawns[C] & (C == WHITE ? between >> 8 : between << 8);
    while (pawns) {
        int from = next_square<LATE_ASC>(pawns);
        if (pinned<C>(pos, from))
            continue;
        int to = C == WHITE ? from + 8 : from - 8;
        if (bit(from) & promo_rank)
            out = add_promotions(out, from, to, pawn, 0);
        else
            *out++ = code(from, to, pawn, 0);
    }
    // A double step needs the start rank, a landing square on the line two ranks ahead and an
    // empty square in front. Double steps are appended after all single steps.
    u64 doubles = C == WHITE ? pos->pawns[C] & RANK_2 & (between >> 16) & (empty >> 8)
                             : pos->pawns[C] & RANK_7 & (between << 16) & (empty << 8);
    while (doubles) {
        int from = next_square<LATE_ASC>(doubles);
        if (!pinned<C>(pos, from))
            *out++ = code(from, C == WHITE ? from + 16 : from - 16, pawn, 0);
    }
    // Piece blocks follow the pawn blocks, kind by kind. Each piece keeps only its targets among
    // the between squares, in the colour's order.
    out = add_unpinned_moves<LATE_ASC, KNIGHT, C>(pos, out, pos->knights[C], between);
    out = add_unpinned_moves<LATE_ASC, BISHOP, C>(pos, out, pos->bishops[C], between);
    out = add_unpinned_moves<LATE_ASC, ROOK, C>(pos, out, pos->rooks[C], between);
    out = add_unpinned_moves<LATE_ASC, QUEEN, C>(pos, out, pos->queens[C], between);
    return out;
}

// King captures (always upwards) or king steps to empty squares (in the
// colour's late order) that leave check.
template <int C, bool CAPTURES>
inline Move* add_king_evasions(const Position* pos, Move* out, const CheckLines* lines)
{
    // Captures are always walked upwards; quiet steps follow the colour's order.
    constexpr bool ORDER_ASC = CAPTURES || C == WHITE;
    constexpr int king = make_piece(C, KING);
    const int ks = lines->king_square;
    // Captures target enemy pieces and steps target empty squares, so neither set contains own
    // pieces.
    u64 targets =
        bitboard_tables.king_attacks[ks] & (CAPTURES ? pos->pieces[C ^ 1] : ~pos->occupied);
    while (targets) {
        int to = next_square<ORDER_ASC>(targets);
        if (king_step_ok<C>(pos, lines, to))
            *out++ = code(ks, to, king, CAPTURES ? pos->board[to] : 0);
    }
    return out;
}

inline bool adjacent_squares(int a, int b)
{
    // The rank is square >> 3 and the file is square & 7. Example: e2 (12) and f3 (21) give dr =
    // -1 and df = -1, so they are adjacent. Two equal squares also count as adjacent.
    const int dr = (a >> 3) - (b >> 3), df = (a & 7) - (b & 7);
    return dr <= 1 && dr >= -1 && df <= 1 && df >= -1;
}

template <int C>
int gen_evasions(Position* pos, Move* list)
{
    Move* out = list;
    const int ks = pos->king_square[C];
    // Without a real king, checkers is forced to 0, and full pseudo-legal generation follows.
    const u64 checkers = has_king<C>(pos) ? get_attackers(pos, ks, C ^ 1) : 0;
    if (!checkers) {
        // Not in check after all: every move is an evasion.
        out += gen_captures<C>(pos, out);
        out += gen_quiet<C>(pos, out);
        return int(out - list);
    }
    const CheckLines lines = check_lines<C>(pos, ks, checkers);
    const bool single = lines.low == lines.high;
    // The append order is: captures of a single checker, king captures, interpositions, then king
    // steps. In a double check only the two king passes run.
    if (single)
        out = add_checker_captures<C>(pos, out, lines.low);
    out = add_king_evasions<C, true>(pos, out, &lines);
    // An adjacent checker leaves no square in between to block.
    if (single && !adjacent_squares(lines.low, ks))
        out = add_interpositions<C>(pos, out, lines.low, ks);
    out = add_king_evasions<C, false>(pos, out, &lines);
    return int(out - list);
}

// The piece-by-piece half of is_move_valid, once the moving piece is known
// to be of side C and to stand on the from-square.
template <int C>
int move_fits(Position* pos, Move move)
{
    constexpr int E = C ^ 1;
    const int from = move_from(move), to = move_to(move);
    const int piece = move_piece(move), captured = move_captured(move), promo = move_promo(move);
    const int target = pos->board[to];
    const int ep = *pos->ep_top;
    const int kind = piece & 7;
    const u64 last_rank = C == WHITE ? RANK_8 : RANK_1;

    // The captured field must describe the target square (en passant aside),
    // and the target never holds an own piece: make_move trusts both.
    const bool ep_capture =
        kind == PAWN && ep && to == ep && target == 0 && captured == make_piece(E, PAWN);
    // Outside en passant, the captured field must equal the target square's content exactly, which
    // is 0 for a quiet move. An en passant code passes only with an empty target on ep and the
    // enemy pawn as captured.
    if (!ep_capture && captured != target)
        return 0;
    // Refuses any target holding a piece of the mover's own colour, even when the captured field
    // matches it.
    if (target && piece_colour(target) == C)
        return 0;
    // A promotion field exactly when a pawn reaches the last rank.
    const bool promotes = kind == PAWN && (bit(to) & last_rank);
    // Rejects a pawn reaching the last rank without a code in PROMO_KNIGHT..PROMO_QUEEN. It also
    // rejects an in-range code on a move that does not promote.
    if (promotes != (promo >= PROMO_KNIGHT && promo <= PROMO_QUEEN))
        return 0;
    // Catches the remaining case: a non-promoting move with an out-of-range, non-zero code. The
    // check above lets this through because both of its sides are false.
    if (!promotes && promo)
        return 0;

    switch (kind) {
        case PAWN: {
            const int forward = C == WHITE ? 8 : -8;
            const u64 start_rank = C == WHITE ? RANK_2 : RANK_7;
            // Pushes are matched first. A pawn move that is neither push must be one of the pawn's
            // two diagonal attacks.
            if (to == from + forward)
                return target == 0;
            // Start rank, empty middle square and empty target confirm a double step; for example,
            // e2 (12) to e4 (28) needs e3 (20) empty.
            if (to == from + 2 * forward)
                return (bit(from) & start_rank) && pos->board[from + forward] == 0 && target == 0;
            const u64 attacks = C == WHITE ? bitboard_tables.pawn_attacks_white[from]
                                           : bitboard_tables.pawn_attacks_black[from];
            if (!(attacks & bit(to)))
                return 0;
            // En passant also needs the pawn on rank index 4 (the fifth rank) for white, or index
            // 3 for black, where the enemy pawn that double-stepped stands beside it.
            if (ep_capture)
                return (C == WHITE ? (from >> 3) == 4 : (from >> 3) == 3);
            // Any other diagonal move must capture something. Colour and captured field were
            // already checked above.
            return target != 0;
        }
        case KNIGHT: return (bitboard_tables.knight_attacks[from] & bit(to)) != 0;
        case BISHOP: return (diagonal_attacks_from(pos, from) & bit(to)) != 0;
        case ROOK: return (straight_attacks_from(pos, from) & bit(to)) != 0;
        case QUEEN:
            return ((diagonal_attacks_from(pos, from) | straight_attacks_from(pos, from)) &
                    bit(to)) != 0;
        case KING: {
            // Any one-square king step passes on geometry alone. The target's colour and captured
            // field were settled before the switch.
            int dr = (to >> 3) - (from >> 3), df = (to & 7) - (from & 7);
            if (dr >= -1 && dr <= 1 && df >= -1 && df <= 1)
                return 1;
            // A longer king move is accepted only as its colour's exact castling code. It must
            // pass the same rights, empty-path and unattacked king-square and crossing-square
            // tests that gen_quiet applies; anything else ends at return 0.
            const int rights = *pos->castle_top;
            if (C == WHITE) {
                if (move == MOVE_WHITE_SHORT)
                    return (rights & CASTLE_WHITE_SHORT) &&
                           !(pos->occupied & bitboard_tables.castle_path_white_short) &&
                           !square_attacked_by<BLACK>(pos, SQ_E1) &&
                           !square_attacked_by<BLACK>(pos, SQ_F1);
                if (move == MOVE_WHITE_LONG)
                    return (rights & CASTLE_WHITE_LONG) &&
                           !(pos->occupied & bitboard_tables.castle_path_white_long) &&
                           !square_attacked_by<BLACK>(pos, SQ_E1) &&
                           !square_attacked_by<BLACK>(pos, SQ_D1);
            } else {
                if (move == MOVE_BLACK_SHORT)
                    return (rights & CASTLE_BLACK_SHORT) &&
                           !(pos->occupied & bitboard_tables.castle_path_black_short) &&
                           !square_attacked_by<WHITE>(pos, SQ_E8) &&
                           !square_attacked_by<WHITE>(pos, SQ_F8);
                if (move == MOVE_BLACK_LONG)
                    return (rights & CASTLE_BLACK_LONG) &&
                           !(pos->occupied & bitboard_tables.castle_path_black_long) &&
                           !square_attacked_by<WHITE>(pos, SQ_E8) &&
                           !square_attacked_by<WHITE>(pos, SQ_D8);
            }
            return 0;
        }
        // Any piece kind outside pawn to king.
        default: return 0;
    }
}

} // namespace

// Non-template entry points, one per colour and generator; each only instantiates the matching
// template.
int gen_quiet_white(Position* pos, Move* list)
{
    return gen_quiet<WHITE>(pos, list);
}
int gen_quiet_black(Position* pos, Move* list)
{
    return gen_quiet<BLACK>(pos, list);
}
int gen_captures_white(Position* pos, Move* list)
{
    return gen_captures<WHITE>(pos, list);
}
int gen_captures_black(Position* pos, Move* list)
{
    return gen_captures<BLACK>(pos, list);
}
int gen_evasions_white(Position* pos, Move* list)
{
    return gen_evasions<WHITE>(pos, list);
}
int gen_evasions_black(Position* pos, Move* list)
{
    return gen_evasions<BLACK>(pos, list);
}

// Captures come first, and quiet moves are appended after them, in the side to move's order.
// gen_evasions is not used here, even when the side is in check.
int gen_all_moves(Position* pos, Move* list)
{
    int n;
    if (pos->side_to_move == WHITE) {
        n = gen_captures<WHITE>(pos, list);
        n += gen_quiet<WHITE>(pos, list + n);
    } else {
        n = gen_captures<BLACK>(pos, list);
        n += gen_quiet<BLACK>(pos, list + n);
    }
    return n;
}

int is_move_valid(Position* pos, Move move)
{
    const int from = move_from(move);
    const int piece = move_piece(move);
    // Rejects the empty move and any move whose recorded piece is not the one standing on its
    // from-square.
    if (move == 0 || pos->board[from] != piece)
        return 0;
    // Only a piece of the side to move can move.
    if (pos->side_to_move == WHITE) {
        // The colour is checked by range: for white the piece must lie in W_PAWN..W_KING.
        // move_fits then treats the mover as side C.
        if (piece < W_PAWN || piece > W_KING)
            return 0;
        return move_fits<WHITE>(pos, move);
    }
    if (piece < B_PAWN || piece > B_KING)
        return 0;
    return move_fits<BLACK>(pos, move);
}
