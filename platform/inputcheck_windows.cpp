// The standard input handle: a pipe (what every GUI gives its engines) is
// read by a thread of its own into a buffer that the checks look at, a
// console is asked for its waiting input events, and a file always has
// something to read. The kind is found once, on the first check.
//
// The pipe's reader thread: PeekNamedPipe fails on a pipe that is no
// Windows pipe (a Linux pipe under wine), and a blocking read would not
// notice the reader of standard output leaving while the engine waits.
#include "platform/inputcheck.h"

#include <cerrno>
#include <cstring>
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

// The pipe's bytes as the reader thread hands them over: chunk_filled is
// set while the chunk holds unread bytes or the end of input, and
// chunk_drained lets the thread read the next one. The events order the
// chunk's writes and reads between the two threads.
HANDLE reader_thread = nullptr;
HANDLE chunk_filled = nullptr;  // manual reset
HANDLE chunk_drained = nullptr; // automatic reset
char chunk[65536];
DWORD chunk_length = 0, chunk_used = 0;

DWORD WINAPI read_pipe(void*)
{
    for (;;) {
        WaitForSingleObject(chunk_drained, INFINITE);
        DWORD got = 0;
        if (!ReadFile(input_handle, chunk, sizeof chunk, &got, nullptr))
            got = 0; // a closed pipe or a failed read: the end of input
        chunk_length = got;
        chunk_used = 0;
        SetEvent(chunk_filled);
        if (got == 0)
            return 0;
    }
}

// Started on the first look at the pipe, after input_from_idle_pipe has
// had its say.
void start_pipe_reader()
{
    if (reader_thread != nullptr)
        return;
    chunk_filled = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    chunk_drained = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    reader_thread = CreateThread(nullptr, 0, read_pipe, nullptr, 0, nullptr);
}

long read_chunk(char* buffer, size_t size)
{
    start_pipe_reader();
    WaitForSingleObject(chunk_filled, INFINITE);
    if (chunk_length == 0)
        return 0; // the end stays: the thread has ended
    const DWORD left = chunk_length - chunk_used;
    const DWORD n = size < left ? DWORD(size) : left;
    std::memcpy(buffer, chunk + chunk_used, n);
    chunk_used += n;
    if (chunk_used == chunk_length) {
        ResetEvent(chunk_filled);
        SetEvent(chunk_drained);
    }
    return long(n);
}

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
        case KIND_PIPE:
            start_pipe_reader();
            return WaitForSingleObject(chunk_filled, 0) == WAIT_OBJECT_0 ? INPUT_READABLE
                                                                         : INPUT_NOTHING;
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
    if (input_kind == KIND_PIPE)
        return read_chunk(buffer, size);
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
    if (input_kind == KIND_UNKNOWN)
        find_input_kind();
    if (input_kind != KIND_PIPE)
        return true; // a console or a file: the read that follows returns
    start_pipe_reader();
    // Looks at the output a few times a second meanwhile.
    while (WaitForSingleObject(chunk_filled, 100) != WAIT_OBJECT_0)
        if (output_reader_gone())
            return false;
    return true;
}

bool output_reader_gone()
{
    // The pipe's state as the system keeps it (its "closing" state once the
    // other end is closed), asked without writing; for a file, a console or
    // a pipe the system cannot tell about, a failed write tells instead.
    struct PipeStatus {
        union {
            LONG status;
            void* pointer;
        };
        ULONG_PTR information;
    };
    struct PipeLocalInformation {
        ULONG type, configuration, maximum_instances, current_instances, inbound_quota,
            read_data_available, outbound_quota, write_quota_available, state, end;
    };
    using QueryFile = LONG(WINAPI*)(HANDLE, PipeStatus*, void*, ULONG, ULONG);
    constexpr ULONG FILE_PIPE_LOCAL_INFORMATION = 24;
    constexpr ULONG FILE_PIPE_CLOSING_STATE = 4;
    static const QueryFile query = reinterpret_cast<QueryFile>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationFile")));
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (query == nullptr || output == nullptr || output == INVALID_HANDLE_VALUE ||
        GetFileType(output) != FILE_TYPE_PIPE)
        return false;
    PipeStatus status;
    PipeLocalInformation info;
    std::memset(&info, 0, sizeof info);
    return query(output, &status, &info, sizeof info, FILE_PIPE_LOCAL_INFORMATION) >= 0 &&
           info.state == FILE_PIPE_CLOSING_STATE;
}

void input_from_idle_pipe()
{
    HANDLE reader, writer;
    if (CreatePipe(&reader, &writer, nullptr, 0)) {
        SetStdHandle(STD_INPUT_HANDLE, reader);
        input_kind = KIND_UNKNOWN;
    }
}

bool input_is_terminal()
{
    if (input_kind != KIND_UNKNOWN)
        return input_kind == KIND_CONSOLE;
    // Asked before the first check: the console keeps what was typed.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}
