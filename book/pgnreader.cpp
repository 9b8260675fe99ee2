// Reading PGN the way the tools that write it do: the export format and the
// looser forms real files hold (comments glued to moves, move numbers glued
// to moves, old Mac line ends, escape lines, tags with blanks).
#include "book/pgnreader.h"

#include <cstddef>
#include <cstring>

#include "board/fen.h"
#include "board/output.h"
#include "board/position.h"

namespace {

constexpr int TOKEN_END = 0;
constexpr int TOKEN_TAG = 1;
constexpr int TOKEN_NUMBER = 2; // a move number indication
constexpr int TOKEN_MOVE = 3;
constexpr int TOKEN_MARKER = 4; // a termination marker

constexpr int TEXT_SLOT = PGN_MOVE_TEXT_MAX + 1;

int refill(PgnReader* r)
{
    if (r->stream == nullptr)
        return 0;
    const size_t n = fread(r->buffer, 1, sizeof r->buffer, r->stream);
    r->next = r->buffer;
    r->end = r->buffer + n;
    return n > 0;
}

inline int peek(PgnReader* r)
{
    if (r->next == r->end && !refill(r))
        return EOF;
    return *r->next;
}

inline int take(PgnReader* r)
{
    if (r->next == r->end && !refill(r))
        return EOF;
    return *r->next++;
}

// A UTF-8 byte-order mark before the first tag (written by editors and by
// some databases on export) is no text of the file.
void skip_byte_order_mark(PgnReader* r)
{
    if (peek(r) != EOF && r->end - r->next >= 3 && memcmp(r->next, "\xEF\xBB\xBF", 3) == 0)
        r->next += 3;
}

inline bool is_line_end(int c)
{
    return c == '\n' || c == '\r';
}

inline bool is_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Characters that end a move text: each begins or ends something else.
inline bool ends_symbol(int c)
{
    return c == EOF || is_blank(c) || c == '{' || c == '}' || c == '(' || c == ')' || c == ';' ||
           c == '[' || c == ']' || c == '$';
}

// Up to and including the next line end: a ";" comment or "%" escape line.
void skip_line(PgnReader* r)
{
    for (;;) {
        if (r->next == r->end && !refill(r))
            return;
        const unsigned char* at = r->next;
        while (at < r->end && !is_line_end(*at))
            at++;
        r->next = at;
        if (at < r->end) {
            r->next++;
            r->line_start = 1;
            return;
        }
    }
}

// A brace comment ends at the first "}", whatever it holds.
void skip_comment(PgnReader* r)
{
    for (;;) {
        if (r->next == r->end && !refill(r))
            return;
        const void* close = memchr(r->next, '}', size_t(r->end - r->next));
        if (close != nullptr) {
            r->next = static_cast<const unsigned char*>(close) + 1;
            r->line_start = 0;
            return;
        }
        r->line_start = is_line_end(r->end[-1]);
        r->next = r->end;
    }
}

// Up to the ")" that closes the variation just opened; comments, escape
// lines and variations inside it are skipped whole.
void skip_variation(PgnReader* r)
{
    int depth = 1;
    for (;;) {
        const int c = take(r);
        const int at_line_start = r->line_start;
        r->line_start = is_line_end(c);
        if (c == EOF)
            return;
        if (c == '{')
            skip_comment(r);
        else if (c == ';' || (c == '%' && at_line_start))
            skip_line(r);
        else if (c == '(')
            depth++;
        else if (c == ')' && --depth == 0)
            return;
    }
}

void skip_nag(PgnReader* r)
{
    int c;
    while ((c = peek(r)) >= '0' && c <= '9')
        r->next++;
}

// A string of at most the value's room; 1 when its closing quote came
// before the line's end.
int read_string(PgnReader* r, char* value)
{
    int length = 0;
    for (;;) {
        int c = peek(r);
        if (c == EOF || is_line_end(c))
            break;
        r->next++;
        if (c == '"') {
            value[length] = 0;
            return 1;
        }
        if (c == '\\') {
            const int escaped = peek(r);
            if (escaped == '"' || escaped == '\\')
                c = take(r);
        }
        if (length < PGN_TAG_VALUE_MAX)
            value[length++] = char(c);
    }
    value[length] = 0;
    return 0;
}

void skip_spaces(PgnReader* r)
{
    int c;
    while ((c = peek(r)) == ' ' || c == '\t')
        r->next++;
}

// After "[": name, quoted value and "]", blanks allowed between them. A
// tag that breaks off ends with its line.
void read_tag(PgnReader* r, PgnToken* t)
{
    t->kind = TOKEN_TAG;
    t->well_formed = 0;
    t->value[0] = 0;
    skip_spaces(r);
    int length = 0, c;
    while (!ends_symbol(c = peek(r)) && c != '"') {
        r->next++;
        if (length < PGN_TAG_VALUE_MAX)
            t->text[length++] = char(c);
    }
    t->text[length] = 0;
    skip_spaces(r);
    if (peek(r) == '"') {
        r->next++;
        if (read_string(r, t->value)) {
            skip_spaces(r);
            if (peek(r) == ']') {
                r->next++;
                t->well_formed = 1;
            }
        }
    }
    r->line_start = 0;
    if (!t->well_formed) {
        // The rest of the line, for a message naming the value.
        size_t length = strlen(t->value);
        int c;
        while ((c = take(r)) != EOF && !is_line_end(c))
            if (length < PGN_TAG_VALUE_MAX)
                t->value[length++] = char(c);
        t->value[length] = 0;
        r->line_start = 1;
    }
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

int marker_of(const char* text)
{
    if (strcmp(text, "1-0") == 0)
        return RESULT_WHITE_WON;
    if (strcmp(text, "0-1") == 0)
        return RESULT_BLACK_WON;
    if (strcmp(text, "1/2-1/2") == 0)
        return RESULT_DRAW;
    if (strcmp(text, "*") == 0)
        return RESULT_NONE;
    return 0;
}

// The rest of a symbol whose first character is c; a move number glued to
// its move ("1.e4", "12...Nf6") leaves the move for the next read.
void read_symbol(PgnReader* r, int c, PgnToken* t)
{
    int length = 0;
    for (;;) {
        if (length < PGN_TAG_VALUE_MAX)
            t->text[length++] = char(c);
        if (ends_symbol(peek(r)))
            break;
        c = take(r);
    }
    t->text[length] = 0;
    r->line_start = 0;
    t->number = marker_of(t->text);
    t->kind = t->number != 0 ? TOKEN_MARKER : TOKEN_MOVE;
    if (t->kind == TOKEN_MARKER || !is_digit(t->text[0]))
        return;
    int digits = 0, number = 0;
    while (is_digit(t->text[digits])) {
        number = number < 100000 ? number * 10 + (t->text[digits] - '0') : number;
        digits++;
    }
    int dots = 0;
    while (t->text[digits + dots] == '.')
        dots++;
    if (t->text[digits + dots] != 0 && dots == 0)
        return; // "0-0" and other texts that only begin with a digit
    t->kind = TOKEN_NUMBER;
    t->number = number;
    t->dots = dots;
    memmove(t->value, t->text + digits + dots, strlen(t->text + digits + dots) + 1);
}

// The next tag, move number, move or marker; what lies between them is skipped.
void read_token(PgnReader* r, PgnToken* t)
{
    for (;;) {
        const int c = take(r);
        const int at_line_start = r->line_start;
        r->line_start = is_line_end(c);
        if (c == EOF) {
            t->kind = TOKEN_END;
            return;
        }
        if (is_blank(c) || c == ')' || c == '}' || c == ']')
            continue; // stray closing marks mean nothing
        if (c == '{')
            skip_comment(r);
        else if (c == ';' || (c == '%' && at_line_start))
            skip_line(r);
        else if (c == '(')
            skip_variation(r);
        else if (c == '$')
            skip_nag(r);
        else if (c == '[')
            return read_tag(r, t);
        else {
            read_symbol(r, c, t);
            // "..." alone, as some tools write before Black's move, and a
            // text of "*" signs before a move say nothing.
            const char* text = t->text;
            if (t->kind == TOKEN_MOVE) {
                while (*text == '*' || *text == '.')
                    text++;
                if (*text == 0)
                    continue;
                memmove(t->text, text, strlen(text) + 1);
            }
            return;
        }
    }
}

// The token that began the next game first.
void take_token(PgnReader* r, PgnToken* t)
{
    if (r->holding) {
        memcpy(t, &r->held, sizeof *t);
        r->holding = 0;
    } else {
        read_token(r, t);
    }
}

// The [FEN value: the standard start position with any move counters?
int fen_kind(const char* value)
{
    while (*value == ' ')
        value++;
    const size_t fields = strlen(START_POSITION_FEN);
    return strncmp(value, START_POSITION_FEN, fields) == 0 &&
                   (value[fields] == 0 || value[fields] == ' ')
               ? PGN_FEN_START
               : PGN_FEN_OTHER;
}

void note_tag(PgnGame* g, const PgnToken* t)
{
    if (strcmp(t->text, "Result") == 0) {
        const int result = t->well_formed ? marker_of(t->value) : 0;
        g->result_tag = result != 0 ? result : PGN_RESULT_ODD;
        if (result == 0)
            snprintf(g->odd_result, sizeof g->odd_result, "%s", t->value);
        g->fen_after_tag = 0;
    } else if (strcmp(t->text, "FEN") == 0) {
        g->fen_tag = fen_kind(t->value);
        g->fen_after_tag = 1;
    }
}

void keep_move(PgnReader* r, PgnGame* g, const char* text)
{
    if (g->kept < r->keep) {
        char* slot = r->texts + g->kept * TEXT_SLOT;
        const size_t length = strnlen(text, PGN_MOVE_TEXT_MAX);
        memcpy(slot, text, length);
        slot[length] = 0;
        g->kept++;
    }
    g->move_count++;
}

} // namespace

void open_pgn_file(PgnReader* reader, FILE* stream, int keep)
{
    memset(reader, 0, offsetof(PgnReader, buffer));
    reader->stream = stream;
    reader->next = reader->end = reader->buffer;
    reader->line_start = 1;
    reader->keep = keep > 0 ? keep : 0;
    reader->texts = static_cast<char*>(alloc_mem(size_t(reader->keep + 1) * TEXT_SLOT));
    if (stream != nullptr)
        skip_byte_order_mark(reader);
}

void open_pgn_text(PgnReader* reader, const void* data, size_t size, int keep)
{
    open_pgn_file(reader, nullptr, keep);
    reader->next = static_cast<const unsigned char*>(data);
    reader->end = reader->next + size;
    skip_byte_order_mark(reader);
}

void close_pgn_reader(PgnReader* reader)
{
    free_mem(reader->texts);
    reader->texts = nullptr;
}

// A game is its tags, then its moves up to its termination marker; without
// a marker it ends where the next game's tags or first move number begin.
int read_pgn_game(PgnReader* r, PgnGame* g)
{
    memset(g, 0, offsetof(PgnGame, odd_result));
    g->odd_result[0] = 0;
    g->texts = r->texts;
    int started = 0, moves_begun = 0;
    PgnToken t;
    for (;;) {
        take_token(r, &t);
        const bool next_game =
            moves_begun &&
            (t.kind == TOKEN_TAG || (t.kind == TOKEN_NUMBER && t.number == 1 && t.dots == 1));
        if (t.kind == TOKEN_END || next_game) {
            if (next_game) {
                memcpy(&r->held, &t, sizeof t);
                r->holding = 1;
            }
            break;
        }
        started = 1;
        if (t.kind == TOKEN_TAG)
            note_tag(g, &t);
        else if (t.kind == TOKEN_MARKER) {
            g->marker = t.number;
            break;
        } else {
            moves_begun = 1;
            if (t.kind == TOKEN_MOVE)
                keep_move(r, g, t.text);
            else if (t.value[0] != 0)
                keep_move(r, g, t.value); // "1.e4"
        }
    }
    if (!started)
        return 0;
    g->number = ++r->games;
    return 1;
}
