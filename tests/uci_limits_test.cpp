// Whole-process dialogues for lines as interfaces really send them and for
// the limits of the machine: option names in any case, tablebase options in
// any order, memory the system cannot give, configuration files of any size,
// and tables that are resident when "readyok" says they are ready.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/helpers/engine_process.h"

namespace {

using Steps = std::vector<std::string>;
const int WAIT = scaled_timeout(60000);
const Steps UCI = {"> uci", "= uciok"};
const Steps SYNC = {"> isready", "= readyok"};
const std::string NO_CONFIG = "/nonexistent-quarvel-dir/quarvel.cfg";

std::string temp_dir()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/quarvel_limXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) != nullptr ? std::string(name.data()) : "";
}

std::vector<std::string> log_lines_with(const std::string& log, const std::string& prefix)
{
    std::istringstream in(read_text_file(log));
    std::vector<std::string> kept;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            kept.push_back(line);
    return kept;
}

// Names and check values are matched without regard to case; the protocol
// says so, and scid spells "MultiPv". Each spelling reaches its option (a
// name not found is logged as "Ignored:").
TEST(UciLimits, OptionNamesAndCheckValuesWithoutCase)
{
    const std::string dir = temp_dir(), log = dir + "/quarvel.log";
    ASSERT_FALSE(dir.empty());
    const Steps spellings = {
        "> setoption name MultiPv value 3",    "> setoption name hash value 1",
        "> setoption name HASH value 2",       "> setoption name ownbook value FALSE",
        "> setoption name Ponder value True",  "> setoption name CLEAR HASH",
        "> setoption name play LEVEL value 11"};
    Steps steps = steps_of(
        {UCI,
         spellings,
         SYNC,
         {"> position startpos", "> go depth 2", "^ info multipv 3 depth 2 ", "^ bestmove "}});
    EXPECT_EQ(run_dialogue({"spellings", {"-l", log}, steps}, WAIT), "");
    EXPECT_EQ(log_lines_with(log, "Ignored"), Steps{});
    EXPECT_EQ(log_lines_with(log, "Total hash size"),
              (Steps{"Total hash size 32M", "Total hash size 1M", "Total hash size 2M"}));
    std::system(("rm -rf " + dir).c_str());
}

// The cache size may come first (alphabetical order), a first path may find
// nothing: the last path given is used with the cache size given before it,
// and each path's outcome reaches the interface.
TEST(UciLimits, TablebaseOptionsInAnyOrder)
{
    const std::string dir = temp_dir(), log = dir + "/quarvel.log";
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(
        std::system((std::string(QUARVEL_BUILD_DIR) + "/tbgen " + dir + " raw >/dev/null").c_str()),
        0);
    Steps steps = steps_of({UCI,
                            {"> setoption name NalimovCache value 4",
                             "> setoption name NalimovPath value /nonexistent",
                             "= info string No endgame tables found in /nonexistent",
                             "> setoption name NalimovPath value " + dir,
                             "= info string Endgame tables found: 6, up to 3 men",
                             "> position fen 8/8/8/5k2/8/8/1Q6/K7 w - - 0 1", "> go depth 6",
                             "~ score mate 10 ", "^ bestmove "}});
    EXPECT_EQ(run_dialogue({"cache first", {"-l", log}, steps}, WAIT), "");
    EXPECT_EQ(log_lines_with(log, "Initializing tablebase cache"),
              Steps{"Initializing tablebase cache: 4M"});

    // xboard and the console hear it as plain text.
    std::ofstream(dir + "/empty.cfg") << "TB_PATH \"/nonexistent\"\n";
    std::ofstream(dir + "/tables.cfg") << "TB_PATH \"" << dir << "\"\n";
    EXPECT_EQ(run_dialogue({"xboard without tables",
                            {"-c", dir + "/empty.cfg"},
                            {"> xboard", "= No endgame tables found in /nonexistent"}},
                           WAIT),
              "");
    EXPECT_EQ(run_dialogue({"xboard with tables",
                            {"-c", dir + "/tables.cfg"},
                            {"> xboard", "= Endgame tables found: 6, up to 3 men"}},
                           WAIT),
              "");
    std::system(("rm -rf " + dir).c_str());
}

// The engine under a limit of its address space (ulimit -v), with the
// arguments after the configuration and book settings of start_quarvel.
bool start_limited(EngineProcess* proc, long kilobytes, const std::vector<std::string>& args)
{
    std::vector<std::string> full = {
        "-c",           "ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\" \"$@\"",
        quarvel_path(), "-c",
        NO_CONFIG,      "-o"};
    full.insert(full.end(), args.begin(), args.end());
    const char* tmp = std::getenv("TMPDIR");
    return process_start(proc, "/bin/sh", full, tmp != nullptr && *tmp ? tmp : "/tmp");
}

std::string run_limited(long kilobytes, const std::vector<std::string>& args, const Steps& steps)
{
    EngineProcess proc;
    if (!start_limited(&proc, kilobytes, args))
        return "not started";
    size_t mark = 0;
    for (const std::string& step : steps) {
        std::string error = process_step(&proc, step, WAIT, &mark);
        if (!error.empty())
            return "step \"" + step + "\": " + error + "\n" + process_transcript(&proc) +
                   proc.err_text;
    }
    process_close_input(&proc);
    const int code = process_wait_exit(&proc, WAIT);
    process_read_to_end(&proc, 1000);
    return code == 0 ? "" : "exit code " + std::to_string(code) + "\n" + proc.err_text;
}

// Under a limit far below the sizes asked for, every way of choosing a size
// goes on with what the system gives, says so, and stays ready. (The
// sanitizers reserve more address space than any such limit allows.)
TEST(UciLimits, MemoryTheSystemCannotGiveIsNotFatal)
{
    if (sanitized_build())
        GTEST_SKIP() << "the sanitizers need more address space than the limit";
    const long LIMIT_KB = 400000;
    const std::string dir = temp_dir(), config = dir + "/hash.cfg";
    ASSERT_FALSE(dir.empty());
    std::ofstream(config) << "HASH 2047M\n";
    const Steps play = {"> position startpos", "> go depth 4", "^ bestmove "};
    const struct {
        const char* name;
        std::vector<std::string> args;
        Steps steps;
    } cases[] = {
        {"Hash option",
         {},
         steps_of({UCI,
                   {"> setoption name Hash value 2047",
                    "^ info string Not enough memory for hash size 2047M, using "},
                   SYNC,
                   play})},
        {"-h at start-up",
         {"-h", "2047M"},
         steps_of({{"^ Not enough memory for hash size 2047M, using "}, UCI, SYNC, play})},
        {"configuration file",
         {"-c", config},
         steps_of({{"^ Not enough memory for hash size 2047M, using "}, UCI, SYNC, play})},
        // The hash leaves too little for the largest cache.
        {"NalimovCache",
         {},
         steps_of({UCI,
                   {"> setoption name Hash value 300", "> setoption name NalimovPath value " + dir,
                    "= info string Endgame tables found: 6, up to 3 men",
                    "> setoption name NalimovCache value 128",
                    "^ info string Not enough memory for a tablebase cache of 128M, using "},
                   SYNC,
                   play})},
    };
    ASSERT_EQ(
        std::system((std::string(QUARVEL_BUILD_DIR) + "/tbgen " + dir + " raw >/dev/null").c_str()),
        0);
    for (const auto& c : cases)
        EXPECT_EQ(run_limited(LIMIT_KB, c.args, c.steps), "") << c.name;
    std::system(("rm -rf " + dir).c_str());
}

// Resident set of the process in megabytes (Linux), -1 when unknown.
long resident_megabytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6) / 1024;
    return -1;
}

// Interfaces start the clock once "readyok" comes: by then the tables are
// resident, not pages the kernel hands out during the first search. A Hash
// of 128 MB holds tables of 64, 32 and 24 MB; "R" checks that all of them
// are resident, after the option and after "Clear Hash" emptied them.
TEST(UciLimits, TablesAreResidentWhenReady)
{
    if (access("/proc/self/status", R_OK) != 0)
        GTEST_SKIP() << "no /proc";
    const long TABLES_MB = 64 + 32 + 24;
    auto resident = [&](EngineProcess* proc, const std::string& step, std::string* error) {
        if (step != "R")
            return false;
        const long mb = resident_megabytes(proc->pid);
        if (mb < TABLES_MB)
            *error = "resident " + std::to_string(mb) + " MB";
        return true;
    };
    Steps steps = steps_of(
        {UCI,
         {"> setoption name Hash value 128"},
         SYNC,
         {"R", "> position startpos", "> go depth 8", "^ bestmove ", "> setoption name Clear Hash"},
         SYNC,
         {"R"}});
    EXPECT_EQ(run_dialogue({"resident", {}, steps}, WAIT, resident), "");
}

// A configuration file of absurd size is read only as far as any real one
// goes, with one warning; control bytes end a word, so a run of NUL bytes is
// no endless word and a key right behind one is still read.
TEST(UciLimits, ConfigurationFileOfAbsurdSize)
{
    const std::string dir = temp_dir();
    ASSERT_FALSE(dir.empty());
    {
        std::ofstream nul(dir + "/nul.cfg", std::ios::binary);
        nul << std::string("RESIGN\0HASH 16M\n", 16);
        std::ofstream tail(dir + "/tail.cfg", std::ios::binary);
        tail << "HASH 8M\n" << std::string(2 << 20, '\0') << "\nHASH 4M\n";
    }
    // A sparse gigabyte: no disk space, all of it NUL bytes.
    const std::string huge = dir + "/huge.cfg";
    std::FILE* file = std::fopen(huge.c_str(), "w");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(ftruncate(fileno(file), 1L << 30), 0);
    std::fclose(file);
    const std::string cut = " longer than 1048576 bytes, the rest ignored";
    const struct {
        std::string file;
        Steps steps;
    } cases[] = {
        {"nul.cfg", {"= Warning: no value for RESIGN", "= Total hash size 16M"}},
        {"tail.cfg",
         {"= Warning: configuration file " + dir + "/tail.cfg" + cut, "|", "= Total hash size 8M",
          "x Warning"}},
        {"huge.cfg",
         {"= Warning: configuration file " + huge + cut, "|", "= Total hash size 32M", "> xboard",
          "> ping 1", "= pong 1", "x Warning"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run_dialogue({c.file, {"-c", dir + "/" + c.file}, c.steps}, WAIT), "") << c.file;
    std::system(("rm -rf " + dir).c_str());
}

} // namespace
