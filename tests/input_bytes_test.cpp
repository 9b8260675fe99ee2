// Bytes as the machine hands them over, seen from outside: a byte-order mark
// before the first command or line of a file, bytes above 127 at a line's
// end, a non-blocking output pipe whose reader pauses, and a file at the
// size limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tools/helpers/engine_process.h"

namespace {

const std::string BOM = "\xEF\xBB\xBF";

struct Scratch {
    std::string path;
    Scratch()
    {
        char name[] = "/tmp/quarvel-bytes-XXXXXX";
        path = mkdtemp(name);
    }
    ~Scratch() { std::filesystem::remove_all(path); }
    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path + "/" + name, std::ios::binary) << text;
    }
};

std::string first_line_of(const std::string& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line + "\n";
}

TEST(InputBytes, ByteOrderMarkBeforeTheFirstCommandAndInFiles)
{
    const std::string games = std::string(QUARVEL_DATA_DIR) + "/pgn/engine-games.pgn";
    std::ifstream pgn(games);
    std::string one_game, line;
    for (int i = 0; i < 17 && std::getline(pgn, line); i++)
        one_game += line + "\n";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string file, input, expected, refused;
    } rows[] = {
        {"uci", {}, "", BOM + "uci\nisready", "uciok", "Unknown command"},
        {"xboard", {}, "", BOM + "xboard\nprotover 2", "feature done=1", "Error"},
        {"config",
         {"-c", "bom.cfg"},
         BOM + "HASH 3M\n",
         "quit",
         "Total hash size 3M",
         "unknown symbol"},
        {"epd",
         {"-T", "bom.epd", "-t", "1"},
         BOM + first_line_of(std::string(QUARVEL_DATA_DIR) + "/epd/wac.epd"),
         "",
         "Summary: 1/1",
         "Bad epd"},
        {"pgn",
         {"-I", "bom.pgn", "-B", "bom.bok", "-P", "1"},
         BOM + one_game,
         "",
         "Creating book bom.bok",
         "Invalid move"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Scratch dir;
        std::vector<std::string> args = {"-o"};
        if (!r.file.empty())
            dir.write(r.args[1], r.file);
        args.insert(args.end(), r.args.begin(), r.args.end());
        EngineProcess engine;
        ASSERT_TRUE(process_start(&engine, quarvel_path(), args, dir.path));
        if (!r.input.empty())
            process_send(&engine, r.input);
        process_close_input(&engine);
        ASSERT_TRUE(process_read_to_end(&engine, scaled_timeout(20000)));
        EXPECT_EQ(process_wait_exit(&engine, scaled_timeout(5000)), 0);
        const std::string all = process_transcript(&engine) + engine.err_text;
        EXPECT_NE(all.find(r.expected), std::string::npos) << all;
        EXPECT_EQ(all.find(r.refused), std::string::npos) << all;
    }
}

TEST(InputBytes, OnlyAsciiControlsAreTrimmedFromALinesEnd)
{
    EngineProcess engine;
    ASSERT_TRUE(start_quarvel(&engine));
    for (const char* line :
         {"uci", "isready\r\t", "setoption name NalimovPath value /nonexistent-quarvel/\xC3\xA9\r"})
        process_send(&engine, line);
    ASSERT_TRUE(process_expect_line(&engine, "readyok", scaled_timeout(5000)))
        << process_transcript(&engine);
    // The path keeps its last letter, and the tables are looked for there.
    ASSERT_TRUE(process_expect_line(
        &engine, "info string No endgame tables found in /nonexistent-quarvel/\xC3\xA9",
        scaled_timeout(5000)))
        << process_transcript(&engine);
    process_send(&engine, "quit");
    EXPECT_EQ(process_wait_exit(&engine, scaled_timeout(5000)), 0);
}

// The engine with its standard input filled beforehand and a small
// non-blocking pipe as its standard output, as some interfaces give it.
pid_t start_on_nonblocking_pipe(const std::string& input, int* from_engine)
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return -1;
    fcntl(out[1], F_SETPIPE_SZ, 4096);
    fcntl(out[1], F_SETFL, O_NONBLOCK);
    if (write(in[1], input.data(), input.size()) != ssize_t(input.size()))
        return -1;
    const std::string engine = quarvel_path();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]})
            close(fd);
        execl(engine.c_str(), engine.c_str(), "-o", "-c", "/nonexistent-quarvel/q.cfg",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(in[1]);
    close(out[1]);
    *from_engine = out[0];
    return pid;
}

// The process's state letter ('S' sleeping, 'Z' ended), or 0 when gone.
char state_of(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : 0;
}

TEST(InputBytes, NonBlockingOutputWhoseReaderPausesLosesNoLine)
{
    // More output than the pipe holds, and every command already waiting:
    // the engine sleeps only when it waits for room.
    std::string input = "uci\nposition startpos\ngo depth 3\n";
    constexpr int READIES = 600;
    for (int i = 0; i < READIES; i++)
        input += "isready\n";
    input += "quit\n";
    EngineProcess engine;
    engine.pid = start_on_nonblocking_pipe(input, &engine.from_child);
    ASSERT_GT(engine.pid, 0);
    // The reader pauses until the engine can go no further: it waits for
    // room (sleeping) or has given up (ended).
    char state = state_of(engine.pid);
    for (int waited = 0; state != 'S' && state != 'Z' && state != 0; waited++) {
        ASSERT_LT(waited, scaled_timeout(20000)) << "the engine never stopped: " << state;
        poll(nullptr, 0, 1);
        state = state_of(engine.pid);
    }
    ASSERT_TRUE(process_read_to_end(&engine, scaled_timeout(20000)));
    EXPECT_EQ(process_wait_exit(&engine, scaled_timeout(5000)), 0);
    int readies = 0, uciok = 0, bestmove = 0;
    for (const std::string& l : engine.lines) {
        readies += l == "readyok";
        uciok += l == "uciok";
        bestmove += l.rfind("bestmove ", 0) == 0;
    }
    EXPECT_EQ(uciok, 1);
    EXPECT_EQ(bestmove, 1);
    EXPECT_EQ(readies, READIES) << process_transcript(&engine);
}

TEST(InputBytes, FileAtTheSizeLimitEndsAsAFullDisk)
{
    Scratch dir;
    const struct {
        const char* name;
        const char* command;
    } rows[] = {
        {"full disk", "exec \"$0\" -o -c none.cfg >/dev/full"},
        {"size limit", "ulimit -f 1 && exec \"$0\" -o -c none.cfg >limited.out"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EngineProcess engine;
        ASSERT_TRUE(process_start(&engine, "/bin/sh", {"-c", r.command, quarvel_path()}, dir.path));
        // The option list alone outgrows a limit of one block.
        process_send(&engine, "uci");
        process_send(&engine, "isready");
        EXPECT_EQ(process_wait_exit(&engine, scaled_timeout(10000)), 0);
    }
    EXPECT_GT(std::filesystem::file_size(dir.path + "/limited.out"), 0u);
}

} // namespace
