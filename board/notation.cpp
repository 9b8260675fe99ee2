// Move text in and out. The parser builds a candidate code from SAN,
// coordinate or castling text and leaves legality to the caller, but it
// never returns a code that would mislead make_move: every square is checked,
// pawn text needs an own pawn, and a promotion field only comes with a pawn
// reaching the last rank.
#include "board/notation.h"

#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/legalmoves.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/output.h"

// Index is file + 8 * rank, so a1 is 0, h1 is 7 and h8 is 63: the same layout that square_at
// computes and that the move code's 6-bit square fields hold.
const char* const square_name[64] = {
    "a1", "b1", "c1", "d1", "e1", "f1", "g1", "h1", "a2", "b2", "c2", "d2", "e2", "f2", "g2", "h2",
    "a3", "b3", "c3", "d3", "e3", "f3", "g3", "h3", "a4", "b4", "c4", "d4", "e4", "f4", "g4", "h4",
    "a5", "b5", "c5", "d5", "e5", "f5", "g5", "h5", "a6", "b6", "c6", "d6", "e6", "f6", "g6", "h6",
    "a7", "b7", "c7", "d7", "e7", "f7", "g7", "h7", "a8", "b8", "c8", "d8", "e8", "f8", "g8", "h8",
};

namespace {

// Longest text parse_move accepts; together with the terminator it fills the local 32-byte copy
// exactly.
constexpr int MAX_MOVE_TEXT = 31;

inline bool is_file(char ch)
{
    return ch >= 'a' && ch <= 'h';
}
inline bool is_rank(char ch)
{
    return ch >= '1' && ch <= '8';
}
// No range check: callers test the two characters with is_file and is_rank first. Example: "e4"
// gives 4 + 8 * 3 = 28.
inline int square_at(const char* s)
{
    return (s[0] - 'a') + 8 * (s[1] - '1');
}
// True on rank 1 (0-7) and rank 8 (56-63) for either colour; parse_pawn_move derives `from` so
// that a pawn only reaches the rank it moves towards.
inline bool last_rank(int sq)
{
    return sq < 8 || sq >= 56;
}

// Either case is accepted; any other character gives -1, which parse_move turns into a refused
// move.
int promo_of_letter(char ch)
{
    switch (ch) {
        case 'Q':
        case 'q': return PROMO_QUEEN;
        case 'R':
        case 'r': return PROMO_ROOK;
        case 'B':
        case 'b': return PROMO_BISHOP;
        case 'N':
        case 'n': return PROMO_KNIGHT;
        default: return -1;
    }
}

// Own pieces of a kind (knight to queen) that reach `to` with the current
// occupancy.
u64 piece_candidates(const Position* pos, int kind, int to)
{
    // Attacks are taken from the target square outward: a knight, bishop, rook or queen reaches
    // `to` exactly when it stands on a square that the same kind of attack from `to` covers.
    const int c = pos->side_to_move;
    switch (kind) {
        case KNIGHT: return bitboard_tables.knight_attacks[to] & pos->knights[c];
        case BISHOP: return diagonal_attacks_from(pos, to) & pos->bishops[c];
        case ROOK: return straight_attacks_from(pos, to) & pos->rooks[c];
        default:
            return (diagonal_attacks_from(pos, to) | straight_attacks_from(pos, to)) &
                   pos->queens[c];
    }
}

// Keeps the candidates on the file or rank a disambiguation character names.
u64 narrow(u64 candidates, char ch)
{
    // Both masks are indexed by square, so a file letter picks its rank-1 square and a rank digit
    // its a-file square: 'c' uses file_mask[2], '5' uses rank_mask[32]. Characters that are
    // neither, such as 'x', change nothing.
    if (is_file(ch))
        return candidates & bitboard_tables.file_mask[ch - 'a'];
    if (is_rank(ch))
        return candidates & bitboard_tables.rank_mask[8 * (ch - '1')];
    return candidates;
}

Move parse_piece_move(Position* pos, const char* s, int length, int kind)
{
    const int c = pos->side_to_move;
    // The caller has checked that the last two characters form a square.
    const int to = square_at(s + length - 2);
    const int target = pos->board[to];
    if (target && piece_colour(target) == c)
        return 0;
    // No candidate search for the king: the move starts from the recorded king square, and the
    // caller's legality test decides whether it can reach `to`.
    if (kind == KING) {
        const int from = pos->king_square[c];
        if (pos->board[from] != make_piece(c, KING))
            return 0;
        return make_move_code(from, to, pos->board[from], target, 0);
    }
    u64 candidates = piece_candidates(pos, kind, to);
    // Only extra characters narrow the set: in "Nbd7" s[1] is 'b', in "Qh4e1" s[1] and s[2] are
    // 'h' and '4'. Once a single candidate is left, further characters are not consulted.
    if (count_bits(candidates) > 1 && length >= 4)
        candidates = narrow(candidates, s[1]);
    if (count_bits(candidates) > 1 && length >= 5)
        candidates = narrow(candidates, s[2]);
    if (count_bits(candidates) > 1) {
        // Drop the candidates that are pinned against their own king.
        u64 left = candidates;
        candidates = 0;
        while (left) {
            // Each remaining candidate is tried on the board and kept only if the own king is not
            // in check afterwards. Every make_move is undone before the next try.
            const int from = pop_lowest(left);
            const Move move = make_move_code(from, to, pos->board[from], target, 0);
            // make_move pushes onto the state stacks, so a full stack refuses the text instead of
            // overrunning them.
            if (!state_stack_has_room(pos))
                return 0;
            make_move(pos, move);
            if (!is_in_check(pos, c))
                candidates |= u64(1) << from;
            unmake_move(pos, move);
        }
    }
    // No candidate, or one that still cannot be told apart from another, gives no move.
    if (count_bits(candidates) != 1)
        return 0;
    const int from = lowest_square(candidates);
    return make_move_code(from, to, pos->board[from], target, 0);
}

Move parse_pawn_move(Position* pos, const char* s, int length, int promo)
{
    const int c = pos->side_to_move;
    const int own_pawn = make_piece(c, PAWN);
    if (length < 2 || !is_file(s[length - 2]) || !is_rank(s[length - 1]))
        return 0;
    const int to = square_at(s + length - 2);
    const int to_rank = to >> 3;
    int from;
    // A capture form, either "exd5" or "ed5"; `other` is the file written after the optional 'x'.
    if (s[1] == 'x' || is_file(s[1])) {
        const char other = s[1] == 'x' ? s[2] : s[1];
        // The pawn's file is s[0] and must be next to the target file: in "exd5", 'e' - 'd' is 1.
        const int df = s[0] - other;
        if (df != 1 && df != -1)
            return 0;
        // A capture comes from one rank behind the target in the mover's direction. A white
        // capture onto rank 1 gives rank -1 and is refused.
        const int from_rank = c == WHITE ? to_rank - 1 : to_rank + 1;
        if (from_rank < 0 || from_rank > 7)
            return 0;
        from = from_rank * 8 + (s[0] - 'a');
        if (pos->board[from] != own_pawn)
            return 0;
        // A diagonal step onto an empty square can only be en passant, so it is encoded that way.
        // Whether en passant is really possible is left to the caller.
        if (pos->board[to] == 0)
            return encode_ep_capture(from, pos, to);
    } else {
        // A push looks one square back and then, if that square is empty, two back. Example for
        // white "e4": to is 28, so from is 20 (e3), and 12 (e2) if e3 is empty. The starting rank
        // of a double step is left to the legality test.
        const int step = c == WHITE ? -8 : 8;
        from = to + step;
        if (from < 0 || from > 63)
            return 0;
        if (pos->board[from] == 0) {
            from += step;
            if (from < 0 || from > 63)
                return 0;
        }
        if (pos->board[from] != own_pawn)
            return 0;
    }
    const int target = pos->board[to];
    if (target && piece_colour(target) == c)
        return 0;
    // With no promotion letter, a pawn reaching the last rank becomes a queen: "e8" is encoded
    // with PROMO_QUEEN.
    return make_move_code(from, to, own_pawn, target,
                          last_rank(to) ? (promo ? promo : PROMO_QUEEN) : 0);
}

Move parse_coordinate_move(Position* pos, const char* s, int length, int promo)
{
    const int from = square_at(s), to = square_at(s + 2);
    // The current castling rights are the entry at the top of the castle stack.
    const int rights = *pos->castle_top;
    // King text is turned into a castling constant only while the matching right is held;
    // otherwise it goes through the ordinary path below.
    if (length == 4) {
        if (!strncmp(s, "e1g1", 4) && (rights & CASTLE_WHITE_SHORT))
            return MOVE_WHITE_SHORT;
        if (!strncmp(s, "e1c1", 4) && (rights & CASTLE_WHITE_LONG))
            return MOVE_WHITE_LONG;
        if (!strncmp(s, "e8g8", 4) && (rights & CASTLE_BLACK_SHORT))
            return MOVE_BLACK_SHORT;
        if (!strncmp(s, "e8c8", 4) && (rights & CASTLE_BLACK_LONG))
            return MOVE_BLACK_LONG;
    }
    // The code is built from the board whoever stands on the squares: the
    // caller's legality test refuses what cannot be played, and its report
    // then names the squares the user typed.
    const int piece = pos->board[from];
    const bool pawn = piece == W_PAWN || piece == B_PAWN;
    // A pawn changing file onto an empty square is taken as en passant, just as in
    // parse_pawn_move.
    if (pawn && (from & 7) != (to & 7) && pos->board[to] == 0)
        return encode_ep_capture(from, pos, to);
    return make_move_code(from, to, piece, pos->board[to],
                          pawn && last_rank(to) ? (promo ? promo : PROMO_QUEEN) : 0);
}

} // namespace

// The captured field holds the opponent's pawn even though the target square is empty, which tells
// en passant apart from a quiet diagonal move.
Move encode_ep_capture(int from, Position* pos, int to)
{
    return make_move_code(from, to, pos->board[from], pos->side_to_move == WHITE ? B_PAWN : W_PAWN,
                          0);
}

Move parse_move(Position* pos, const char* text)
{
    if (!text)
        return 0;
    const size_t full = strlen(text);
    // Empty text, or text longer than the local copy, is refused before anything is copied.
    if (full == 0 || full > MAX_MOVE_TEXT)
        return 0;
    // The copy is cut in place: every step below writes a terminator and keeps `length` equal to
    // the string's length, so strchr and strstr only see the part that is still live.
    char s[MAX_MOVE_TEXT + 1];
    memcpy(s, text, full + 1);
    int length = int(full);

    char letter = 0;
    // Everything from '=' on is dropped once the letter after it is kept: "e8=Q+" becomes "e8"
    // with 'Q'. A bare "e8=" is refused.
    if (char* eq = strchr(s, '=')) {
        letter = eq[1];
        if (!letter)
            return 0;
        *eq = 0;
        length = int(eq - s);
    }
    // Check and annotation marks are stripped from the end, so "Nf3+!" becomes "Nf3".
    while (length > 0 && strchr("+#?!", s[length - 1]))
        s[--length] = 0;
    // A promotion letter written without '=', as in "e7e8q" or "e8Q", is taken from the end after
    // the marks are gone; it replaces a letter given after '='.
    if (length > 0 && strchr("QRBNqrbn", s[length - 1])) {
        letter = s[length - 1];
        s[--length] = 0;
    }
    int promo = 0;
    // A letter that names no promotion piece, as in "e8=K", refuses the whole text.
    if (letter) {
        promo = promo_of_letter(letter);
        if (promo < 0)
            return 0;
    }
    // "ep" anywhere ends the text, so "exd6ep" is read as "exd6".
    if (char* ep = strstr(s, "ep")) {
        *ep = 0;
        length = int(ep - s);
    }
    if (length < 2)
        return 0;

    const int c = pos->side_to_move;
    // The whole remaining text must match, so "O-O-O+" works only after the '+' is stripped above.
    // Castling rights are not consulted here.
    if (s[0] == 'O' || s[0] == '0') {
        if (!strcmp(s, "O-O") || !strcmp(s, "0-0"))
            return c == WHITE ? MOVE_WHITE_SHORT : MOVE_BLACK_SHORT;
        if (!strcmp(s, "O-O-O") || !strcmp(s, "0-0-0"))
            return c == WHITE ? MOVE_WHITE_LONG : MOVE_BLACK_LONG;
        return 0;
    }
    // The console and xboard modes write coordinate moves as e2-e4; read
    // that form back like e2e4.
    if (length >= 5 && s[2] == '-' && is_file(s[0]) && is_rank(s[1]) && is_file(s[3]) &&
        is_rank(s[4])) {
        // This moves length - 2 bytes, which carries the terminator at s[length] along: "e2-e4"
        // becomes "e2e4".
        memmove(s + 2, s + 3, size_t(length - 2));
        length--;
    }
    // Coordinates are tried before SAN, so "e2e4" is not read as a pawn move and "b1c3" is a
    // knight's coordinate move, not a bishop.
    if (length >= 4 && is_file(s[0]) && is_rank(s[1]) && is_file(s[2]) && is_rank(s[3]))
        return parse_coordinate_move(pos, s, length, promo);
    // A lowercase file letter means a pawn. Lowercase piece letters other than 'b' are not files
    // and are refused by the switch below.
    if (is_file(s[0]))
        return parse_pawn_move(pos, s, length, promo);

    int kind;
    switch (s[0]) {
        case 'K': kind = KING; break;
        case 'N': kind = KNIGHT; break;
        case 'B': kind = BISHOP; break;
        case 'R': kind = ROOK; break;
        case 'Q': kind = QUEEN; break;
        default: return 0;
    }
    // Piece text must end on a square, so "N" and "Nf" are refused.
    if (length < 3 || !is_file(s[length - 2]) || !is_rank(s[length - 1]))
        return 0;
    return parse_piece_move(pos, s, length, kind);
}

const char* format_move_coord(Move move)
{
    // The static buffer is overwritten by every call, so the result is only valid until the next
    // one. Its 16 bytes hold "e7-e8=q" and "Nomove".
    static char buffer[16];
    if (!move)
        return strcpy(buffer, "Nomove");
    const int promo = move_promo(move);
    // Indexed by promotion kind: 1 gives 'n', 4 gives 'q'.
    static const char letters[] = " nbrq";
    const char* from = square_name[move_from(move)];
    const char* to = square_name[move_to(move)];
    if (output_settings.protocol_mode == PROTOCOL_UCI) {
        if (promo >= PROMO_KNIGHT && promo <= PROMO_QUEEN)
            snprintf(buffer, sizeof buffer, "%s%s%c", from, to, letters[promo]);
        else
            snprintf(buffer, sizeof buffer, "%s%s", from, to);
    } else {
        // Outside UCI the form is "e2-e4" or "e7-e8=q", which parse_move reads back.
        if (promo >= PROMO_KNIGHT && promo <= PROMO_QUEEN)
            snprintf(buffer, sizeof buffer, "%s-%s=%c", from, to, letters[promo]);
        else
            snprintf(buffer, sizeof buffer, "%s-%s", from, to);
    }
    return buffer;
}

const char* format_move_san(Position* pos, Move move)
{
    // This buffer is separate from format_move_coord's, so that result can be printed into it. The
    // longest text, "Illegal move: e7-e8=q", takes 22 bytes.
    static char buffer[48];
    if (!move)
        return strcpy(buffer, "Nomove");
    // A code that does not fit the position is never made on the board.
    if (!is_move_valid(pos, move) || !state_stack_has_room(pos)) {
        snprintf(buffer, sizeof buffer, "Illegal move: %s", format_move_coord(move));
        return buffer;
    }
    const int from = move_from(move), to = move_to(move);
    const int piece = move_piece(move), kind = piece & 7;
    const int mover = pos->side_to_move;
    char* out = buffer;

    if (is_castling_move(move)) {
        // Castling codes are the king's move, so a target on the g-file (6) means the short side.
        out += sprintf(out, "%s", (to & 7) == 6 ? "O-O" : "O-O-O");
    } else {
        static const char letters[] = "  NBRQK";
        if (kind != PAWN) {
            *out++ = letters[kind];
            // The mover's pawns are masked out of get_attackers' result; of the rest, only pieces
            // with the same code as the mover, other than the mover itself, need telling apart.
            u64 candidates = get_attackers(pos, to, mover) & ~pos->pawns[mover];
            u64 same = 0;
            for (u64 set = candidates; set;) {
                int sq = pop_lowest(set);
                if (pos->board[sq] == piece && sq != from)
                    same |= u64(1) << sq;
            }
            if (same) {
                const bool on_file = same & bitboard_tables.file_mask[from];
                const bool on_rank = same & bitboard_tables.rank_mask[from];
                // If same pieces share both the file and the rank, the full square is written; if
                // they share only the file, the rank is written; otherwise the file is. Knights on
                // g1 and d2 going to f3 give "Ngf3"; rooks on a1 and a5 going to a3 give "R1a3".
                if (on_file && on_rank) {
                    *out++ = square_name[from][0];
                    *out++ = square_name[from][1];
                } else if (on_file) {
                    *out++ = square_name[from][1];
                } else {
                    *out++ = square_name[from][0];
                }
            }
        }
        if (move_captured(move)) {
            // Pawn captures are named by their starting file ("exd5"). En passant codes carry a
            // captured pawn, so they get the 'x' too.
            if (kind == PAWN)
                *out++ = square_name[from][0];
            *out++ = 'x';
        }
        *out++ = square_name[to][0];
        *out++ = square_name[to][1];
        const int promo = move_promo(move);
        if (promo >= PROMO_KNIGHT && promo <= PROMO_QUEEN) {
            *out++ = '=';
            *out++ = " NBRQ"[promo];
        }
        *out = 0;
    }

    make_move(pos, move);
    // A move that leaves the own king in check is reported like an invalid code; the SAN written
    // so far is discarded.
    if (is_in_check(pos, mover)) {
        unmake_move(pos, move);
        snprintf(buffer, sizeof buffer, "Illegal move: %s", format_move_coord(move));
        return buffer;
    }
    // A check with no legal reply is mate: '#' instead of '+'.
    if (is_in_check(pos, mover ^ 1)) {
        Move list[MAX_MOVES];
        int n = gen_all_moves(pos, list);
        n = remove_illegal_moves(pos, list, n);
        *out++ = n ? '+' : '#';
        *out = 0;
    }
    // Every path that makes the move undoes it before returning, so the position is left as it was
    // found.
    unmake_move(pos, move);
    return buffer;
}
