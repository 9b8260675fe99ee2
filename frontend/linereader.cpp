// The byte-level line reader of standard input: one buffered reader of file
// descriptor 0 for the whole program.
//
// The reader works on raw read() calls into its own buffer. A poll() with a
// zero timeout tells whether new bytes are there; they are taken with one
// read() and the buffer is then searched for a line end, so a poll never
// blocks on half a line, whether the other end is a pipe or a terminal.
#include "frontend/linereader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/output.h"
#include "platform/inputcheck.h"
#include "platform/signals.h"

int position_line_dropped = 0;
int line_held_nul = 0;

namespace {

// Longest line handed out; longer ones are dropped whole.
constexpr int LINE_LIMIT = POLL_LINE_SIZE - 1;
// Room for one line of the longest length with its line end, and more.
constexpr int READ_BUFFER_SIZE = 2 * POLL_LINE_SIZE;

char read_buffer[READ_BUFFER_SIZE];
int buffer_start = 0;           // first unread byte
int buffer_end = 0;             // one past the last byte read
bool end_of_input = false;      // read() gave 0 or failed for good
bool discarding = false;        // inside an overlong line that is being dropped
bool dropping_position = false; // the line being dropped is a "position" command
bool initialised = false;
// No byte of the input has been looked at yet: a UTF-8 byte-order mark
// there (written by some interfaces before their first command) is dropped.
bool at_input_start = true;

// Bytes handed out in place of descriptor 0 (input_use_memory), or nullptr.
const char* memory_next = nullptr;
const char* memory_end = nullptr;

// Whether the line starting at `start` (of which `length` bytes are at hand)
// is a "position" command.
bool starts_position(const char* start, int length)
{
    int i = 0;
    while (i < length && (start[i] == ' ' || start[i] == '\t'))
        i++;
    return length - i > 8 && std::strncmp(start + i, "position", 8) == 0 &&
           (start[i + 8] == ' ' || start[i + 8] == '\t');
}

// A UCI interface hears of the dropped line, and a dropped "position" leaves
// the interface's position unknown: it is not searched until the next one.
void report_long_line()
{
    emit_text("Input line longer than %d characters ignored\n", LINE_LIMIT);
    if (output_settings.protocol_mode == PROTOCOL_UCI) {
        std::printf("info string Input line longer than %d characters ignored\n", LINE_LIMIT);
        std::fflush(stdout);
    }
    if (dropping_position)
        position_line_dropped = 1;
    dropping_position = false;
}

// Drops the line of `length` bytes at the buffer's start.
void drop_whole_line(int length, int consumed)
{
    dropping_position = starts_position(read_buffer + buffer_start, length);
    buffer_start += consumed;
    report_long_line();
}

// Starts dropping an overlong line whose end has not arrived yet.
void start_dropping(int available)
{
    dropping_position = starts_position(read_buffer + buffer_start, available);
    discarding = true;
}

// Drops the bytes of an overlong line that are in the buffer. Returns true
// when the line has ended (its line end consumed, or end of input reached).
bool drop_long_line()
{
    char* start = read_buffer + buffer_start;
    char* newline = static_cast<char*>(std::memchr(start, '\n', size_t(buffer_end - buffer_start)));
    if (newline == nullptr) {
        buffer_start = buffer_end = 0;
        if (!end_of_input)
            return false;
    } else {
        buffer_start = int(newline - read_buffer) + 1;
    }
    discarding = false;
    report_long_line();
    return true;
}

// Takes the next whole line out of the buffer into out (cut to size - 1
// bytes), without its '\n'. Returns its length, LINE_NONE when no whole line
// is buffered yet, or LINE_END_OF_INPUT when input has ended and nothing is left.
int take_line(char* out, int size)
{
    for (;;) {
        if (discarding && !drop_long_line())
            return LINE_NONE;
        const int available = buffer_end - buffer_start;
        char* start = read_buffer + buffer_start;
        char* newline = static_cast<char*>(std::memchr(start, '\n', size_t(available)));
        int length;
        if (newline != nullptr) {
            length = int(newline - start);
        } else if (available > LINE_LIMIT) {
            // Too long already: drop it, and the rest of it as it arrives.
            start_dropping(available);
            continue;
        } else if (end_of_input && available > 0) {
            length = available; // a last line without a line end
        } else {
            return end_of_input ? LINE_END_OF_INPUT : LINE_NONE;
        }
        const int consumed = length + (newline != nullptr ? 1 : 0);
        if (length > LINE_LIMIT) {
            drop_whole_line(length, consumed);
            continue;
        }
        line_held_nul = std::memchr(start, '\0', size_t(length)) != nullptr ? 1 : 0;
        const int kept = length < size - 1 ? length : size - 1;
        std::memcpy(out, start, size_t(kept));
        out[kept] = '\0';
        buffer_start += consumed;
        return kept;
    }
}

// Drops a byte-order mark at the very start of the input once its three
// bytes have arrived; anything else there decides that there is none.
void skip_byte_order_mark()
{
    static const char MARK[] = "\xEF\xBB\xBF";
    const int available = buffer_end - buffer_start;
    const char* start = read_buffer + buffer_start;
    if (available >= 3) {
        if (std::memcmp(start, MARK, 3) == 0)
            buffer_start += 3;
        at_input_start = false;
    } else if (end_of_input || std::memcmp(start, MARK, size_t(available)) != 0) {
        at_input_start = false;
    }
}

// The memory source's counterpart of one read(): the next bytes that fit,
// or the end of input once the block is used up.
void read_memory()
{
    const size_t room = size_t(READ_BUFFER_SIZE - buffer_end);
    const size_t left = size_t(memory_end - memory_next);
    const size_t n = left < room ? left : room;
    if (n == 0) {
        end_of_input = true;
        return;
    }
    std::memcpy(read_buffer + buffer_end, memory_next, n);
    memory_next += n;
    buffer_end += int(n);
}

// One read() into the free end of the buffer. A blocking caller retries
// interrupted reads; a polling caller treats them as "nothing yet".
void read_more(bool blocking)
{
    if (end_of_input)
        return;
    if (buffer_start > 0) {
        std::memmove(read_buffer, read_buffer + buffer_start, size_t(buffer_end - buffer_start));
        buffer_end -= buffer_start;
        buffer_start = 0;
    }
    if (buffer_end == READ_BUFFER_SIZE)
        return; // cannot happen: a full buffer always holds a line end or is being dropped
    if (memory_next != nullptr) {
        read_memory();
        return;
    }
    if (blocking && !input_wait()) {
        end_of_input = true;
        return;
    }
    for (;;) {
        const long n = input_read(read_buffer + buffer_end, size_t(READ_BUFFER_SIZE - buffer_end));
        if (n > 0) {
            buffer_end += int(n);
            return;
        }
        if (n == 0) {
            end_of_input = true;
            return;
        }
        if (errno == EINTR) {
            if (blocking)
                continue;
            return;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Someone made descriptor 0 non-blocking: wait for it when asked to.
            if (!blocking)
                return;
            if (!input_wait()) {
                end_of_input = true;
                return;
            }
            continue;
        }
        end_of_input = true; // a read error ends input like a closed pipe
        return;
    }
}

void fill_buffer(bool blocking)
{
    read_more(blocking);
    if (at_input_start)
        skip_byte_order_mark();
}

// Whether take_line would now hand out a line or the end of input. Overlong
// lines at the front are dropped first, so that a true answer never leaves a
// reader blocked behind a line it is going to throw away.
bool whole_line_buffered()
{
    for (;;) {
        if (discarding && !drop_long_line())
            return false;
        const int available = buffer_end - buffer_start;
        char* start = read_buffer + buffer_start;
        char* newline = static_cast<char*>(std::memchr(start, '\n', size_t(available)));
        if (newline != nullptr) {
            if (newline - start <= LINE_LIMIT)
                return true;
            drop_whole_line(int(newline - start), int(newline - start) + 1);
            continue;
        }
        if (available > LINE_LIMIT) {
            start_dropping(available);
            continue;
        }
        return end_of_input;
    }
}

} // namespace

void input_init()
{
    if (initialised)
        return;
    initialised = true;
    ignore_broken_pipe();
    input_check_init();
}

int input_read_line(char* buffer, int size)
{
    input_init();
    if (buffer == nullptr || size < 1)
        return -1;
    for (;;) {
        const int length = take_line(buffer, size);
        if (length >= 0)
            return length;
        if (length == LINE_END_OF_INPUT) {
            buffer[0] = '\0';
            return -1;
        }
        fill_buffer(true);
    }
}

int input_take_line(char* out, int size)
{
    return take_line(out, size);
}

int input_line_waiting()
{
    input_init();
    if (whole_line_buffered())
        return 1;
    if (memory_next != nullptr) {
        fill_buffer(false);
        return whole_line_buffered() ? 1 : 0;
    }
    const InputState state = input_state();
    if (state == INPUT_NOTHING)
        return 0; // nothing, or interrupted: the next poll will see it
    if (state == INPUT_CLOSED) {
        end_of_input = true; // descriptor 0 is closed
        return 1;
    }
    fill_buffer(false);
    return whole_line_buffered() ? 1 : 0;
}

void input_use_memory(const char* bytes, int size)
{
    memory_next = bytes;
    memory_end = bytes + size;
    buffer_start = buffer_end = 0;
    end_of_input = discarding = false;
    at_input_start = true;
}

int input_at_end()
{
    return end_of_input && !discarding && buffer_start == buffer_end ? 1 : 0;
}

int output_lost()
{
    // The reader found gone without writing, so that a silent engine (nopost,
    // pondering) notices it as a failed write would.
    return std::ferror(stdout) || output_reader_gone() ? 1 : 0;
}
