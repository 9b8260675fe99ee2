// The standard input handle: a pipe (what every GUI gives its engines) is
// peeked at, a console is asked for its waiting input events, and a file
// always has something to read. The kind is found once, on the first check.
#include "frontend/inputcheck.h"

#include <cerrno>
#include <windows.h>

namespace {

enum InputKind { KIND_UNKNOWN, KIND_PIPE, KIND_CONSOLE, KIND_FILE, KIND_NONE };

InputKind input_kind = KIND_UNKNOWN;
HANDLE input_handle = nullptr;

// A console asks for line input; its reads must stay below the console's
// own buffer limit.
constexpr size_t CONSOLE_READ_LIMIT = 4096;
// The console events that are no key presses.
constexpr DWORD WINDOW_AND_MOUSE_INPUT = 0x8 | 0x10;

void find_input_kind()
{
    input_handle = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input_handle == nullptr || input_handle == INVALID_HANDLE_VALUE) {
        input_kind = KIND_NONE;
    } else if (GetConsoleMode(input_handle, &mode)) {
        input_kind = KIND_CONSOLE;
        // Only key presses are counted as waiting input.
        SetConsoleMode(input_handle, mode & ~WINDOW_AND_MOUSE_INPUT);
        FlushConsoleInputBuffer(input_handle);
        FlushConsoleInputBuffer(input_handle);
    } else if (GetFileType(input_handle) == FILE_TYPE_PIPE) {
        input_kind = KIND_PIPE;
    } else {
        input_kind = KIND_FILE;
    }
}

} // namespace

void input_check_init()
{
    if (input_kind == KIND_UNKNOWN)
        find_input_kind();
}

InputState input_state()
{
    if (input_kind == KIND_UNKNOWN)
        find_input_kind();
    switch (input_kind) {
        case KIND_PIPE: {
            DWORD available = 0;
            // A failed peek is a pipe without a writer: the read meets the end.
            if (!PeekNamedPipe(input_handle, nullptr, 0, nullptr, &available, nullptr))
                return INPUT_READABLE;
            return available > 0 ? INPUT_READABLE : INPUT_NOTHING;
        }
        case KIND_CONSOLE: {
            DWORD events = 0;
            if (!GetNumberOfConsoleInputEvents(input_handle, &events))
                return INPUT_READABLE;
            return events > 1 ? INPUT_READABLE : INPUT_NOTHING;
        }
        case KIND_NONE: return INPUT_CLOSED;
        default: return INPUT_READABLE;
    }
}

long input_read(char* buffer, size_t size)
{
    if (input_kind == KIND_UNKNOWN)
        find_input_kind();
    if (input_kind == KIND_NONE)
        return 0;
    if (input_kind == KIND_CONSOLE && size > CONSOLE_READ_LIMIT)
        size = CONSOLE_READ_LIMIT;
    DWORD got = 0;
    if (ReadFile(input_handle, buffer, DWORD(size), &got, nullptr))
        return long(got);
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
        return 0;
    errno = EIO;
    return -1;
}

bool input_wait()
{
    return true; // the read that follows blocks, and fails once the pipe is closed
}

bool output_reader_gone()
{
    return false; // a write to a pipe without a reader fails, which output_lost sees
}

void input_from_idle_pipe()
{
    HANDLE reader, writer;
    if (CreatePipe(&reader, &writer, nullptr, 0)) {
        SetStdHandle(STD_INPUT_HANDLE, reader);
        input_kind = KIND_UNKNOWN;
    }
}
