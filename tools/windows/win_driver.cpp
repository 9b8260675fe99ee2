// The Windows side of the checks under wine: starts the engine as a Windows
// interface does (CreatePipe, CreateProcess), plays a dialogue file line by
// line and prints every line both ways with its time since the start.
//
// Usage: win_driver DIALOGUE ENGINE [ENGINE ARGUMENTS...]
//
// A dialogue file holds one step a line ('#' starts a comment):
//   send TEXT                  writes TEXT and a line break to the engine
//   pause MS                   lets MS milliseconds pass, reading meanwhile
//   expect MS PREFIX           waits at most MS milliseconds, counted from the
//                              last send, for a line that starts with PREFIX
//   expect MS PREFIX ! OTHER   the same, failing on a line starting with
//                              OTHER first
//   exit CODE MS               closes the engine's input and waits at most MS
//                              milliseconds for it to end with exit code CODE
//   gone CODE MS               the same, but closes our end of its output
//                              instead and keeps its input open
// Exit code 0 when every step held, 1 when one failed, 2 on bad usage.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <windows.h>

namespace {

struct Engine {
    HANDLE process = nullptr;
    HANDLE to_engine = nullptr;   // our end of its standard input
    HANDLE from_engine = nullptr; // our end of its standard output
    std::string partial;          // bytes after the last line break
    std::vector<std::string> lines;
    size_t cursor = 0; // lines before this were looked at by an expect
    bool output_closed = false;
};

LARGE_INTEGER frequency, origin;
int64_t last_send_ms = 0;

int64_t now_ms()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (now.QuadPart - origin.QuadPart) * 1000 / frequency.QuadPart;
}

void stamp(const char* direction, const std::string& text)
{
    std::printf("%8.3f %s %s\n", double(now_ms()) / 1000.0, direction, text.c_str());
    std::fflush(stdout);
}

// A pipe of which the engine inherits one end only.
bool make_pipe(HANDLE* read_end, HANDLE* write_end, bool engine_reads)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(read_end, write_end, &inherit, 0))
        return false;
    return SetHandleInformation(engine_reads ? *write_end : *read_end, HANDLE_FLAG_INHERIT, 0);
}

std::string quoted(const char* argument)
{
    std::string text = "\"";
    for (const char* p = argument; *p != '\0'; p++)
        text += *p == '"' ? std::string("\\\"") : std::string(1, *p);
    return text + "\"";
}

bool start_engine(Engine* engine, int argc, char** argv)
{
    HANDLE engine_in, engine_out;
    if (!make_pipe(&engine_in, &engine->to_engine, true) ||
        !make_pipe(&engine->from_engine, &engine_out, false))
        return false;
    std::string command = quoted(argv[0]);
    for (int i = 1; i < argc; i++) {
        command += ' ';
        command += quoted(argv[i]);
    }
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = engine_in;
    startup.hStdOutput = engine_out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info;
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &info);
    CloseHandle(engine_in);
    CloseHandle(engine_out);
    if (!started)
        return false;
    CloseHandle(info.hThread);
    engine->process = info.hProcess;
    return true;
}

// Takes whatever the engine has written, without blocking.
void read_available(Engine* engine)
{
    while (!engine->output_closed) {
        DWORD available = 0;
        if (!PeekNamedPipe(engine->from_engine, nullptr, 0, nullptr, &available, nullptr)) {
            engine->output_closed = true;
            break;
        }
        if (available == 0)
            break;
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(engine->from_engine, buffer, sizeof buffer, &got, nullptr) || got == 0) {
            engine->output_closed = true;
            break;
        }
        engine->partial.append(buffer, got);
        size_t end;
        while ((end = engine->partial.find('\n')) != std::string::npos) {
            std::string text = engine->partial.substr(0, end);
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            engine->partial.erase(0, end + 1);
            stamp("<", text);
            engine->lines.push_back(text);
        }
    }
}

bool starts_with(const std::string& text, const std::string& prefix)
{
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// The waiting between reads: a millisecond, the resolution of the stamps.
void wait_a_little()
{
    Sleep(1);
}

bool send_line(Engine* engine, const std::string& text)
{
    const std::string line = text + "\n";
    DWORD written = 0;
    stamp(">", text);
    last_send_ms = now_ms();
    return WriteFile(engine->to_engine, line.data(), DWORD(line.size()), &written, nullptr) &&
           written == line.size();
}

void pause_for(Engine* engine, int64_t ms)
{
    const int64_t until = now_ms() + ms;
    while (now_ms() < until) {
        read_available(engine);
        wait_a_little();
    }
}

bool expect_line(Engine* engine, int64_t ms, const std::string& prefix, const std::string& other)
{
    const int64_t deadline = last_send_ms + ms;
    for (;;) {
        read_available(engine);
        while (engine->cursor < engine->lines.size()) {
            const std::string& line = engine->lines[engine->cursor++];
            if (starts_with(line, other)) {
                std::printf("FAILED: \"%s\" came before \"%s\"\n", line.c_str(), prefix.c_str());
                return false;
            }
            if (starts_with(line, prefix)) {
                std::printf("         ok: \"%s\" %lld ms after the last line sent\n",
                            prefix.c_str(), (long long)(now_ms() - last_send_ms));
                return true;
            }
        }
        if (engine->output_closed || now_ms() > deadline) {
            std::printf("FAILED: no \"%s\" within %lld ms\n", prefix.c_str(), (long long)ms);
            return false;
        }
        wait_a_little();
    }
}

bool expect_exit(Engine* engine, int64_t ms, DWORD code, bool output_gone)
{
    if (output_gone) {
        CloseHandle(engine->from_engine);
        engine->from_engine = nullptr;
        engine->output_closed = true;
        stamp("x", "output closed");
        last_send_ms = now_ms();
    } else {
        CloseHandle(engine->to_engine);
        engine->to_engine = nullptr;
    }
    const int64_t deadline = last_send_ms + ms;
    while (WaitForSingleObject(engine->process, 0) == WAIT_TIMEOUT) {
        read_available(engine);
        if (now_ms() > deadline) {
            std::printf("FAILED: still running %lld ms after the last line sent\n", (long long)ms);
            TerminateProcess(engine->process, 99);
            return false;
        }
        wait_a_little();
    }
    read_available(engine); // what it wrote just before it ended
    DWORD exit_code = 0;
    GetExitCodeProcess(engine->process, &exit_code);
    std::printf("%8.3f   exit code %lu\n", double(now_ms()) / 1000.0, (unsigned long)exit_code);
    return exit_code == code;
}

// One step of the dialogue; false when it failed.
bool run_step(Engine* engine, const std::string& step)
{
    char word[16] = "", rest[1024] = "";
    long long number = 0;
    if (std::sscanf(step.c_str(), "%15s", word) != 1 || word[0] == '#')
        return true;
    if (std::strcmp(word, "send") == 0)
        return send_line(engine, step.size() > 5 ? step.substr(5) : "");
    if (std::strcmp(word, "pause") == 0 && std::sscanf(step.c_str(), "%*s %lld", &number) == 1) {
        pause_for(engine, number);
        return true;
    }
    if (std::strcmp(word, "expect") == 0 &&
        std::sscanf(step.c_str(), "%*s %lld %1023[^\n]", &number, rest) == 2) {
        std::string prefix = rest, other;
        const size_t bang = prefix.find(" ! ");
        if (bang != std::string::npos) {
            other = prefix.substr(bang + 3);
            prefix.erase(bang);
        }
        return expect_line(engine, number, prefix, other);
    }
    long long code = 0;
    const bool gone = std::strcmp(word, "gone") == 0;
    if ((gone || std::strcmp(word, "exit") == 0) &&
        std::sscanf(step.c_str(), "%*s %lld %lld", &code, &number) == 2)
        return expect_exit(engine, number, DWORD(code), gone);
    std::printf("FAILED: bad step \"%s\"\n", step.c_str());
    return false;
}

bool read_dialogue(const char* name, std::vector<std::string>* steps)
{
    FILE* file = std::fopen(name, "r");
    if (file == nullptr)
        return false;
    char line[1100];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        line[std::strcspn(line, "\r\n")] = '\0';
        steps->push_back(line);
    }
    std::fclose(file);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> steps;
    if (argc < 3 || !read_dialogue(argv[1], &steps)) {
        std::fprintf(stderr, "usage: win_driver DIALOGUE ENGINE [ARGUMENTS...]\n");
        return 2;
    }
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&origin);
    Engine engine;
    if (!start_engine(&engine, argc - 2, argv + 2)) {
        std::printf("FAILED: cannot start %s (error %lu)\n", argv[2], GetLastError());
        return 1;
    }
    for (const std::string& step : steps) {
        if (!run_step(&engine, step)) {
            TerminateProcess(engine.process, 99);
            return 1;
        }
    }
    return 0;
}
