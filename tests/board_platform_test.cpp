// The platform layer of the ground floor as the POSIX build has it: telling
// one file under two names, creating and replacing files beside a book, the
// temporary folder and its planted names, the build's signals held and
// ignored, and the two clocks.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fileopen.h"
#include "platform/filereplace.h"
#include "platform/signals.h"
#include "platform/sysclock.h"
#include "platform/tempfile.h"

namespace {

// Each test gets its own new directory from mkdtemp, which replaces the X's in place and creates
// it readable only by its owner. The destructor removes the directory with everything planted in
// it.
struct PlatformFiles : ::testing::Test {
    std::string dir;
    PlatformFiles()
    {
        char name[] = "/tmp/quarvel-platform-XXXXXX";
        dir = mkdtemp(name);
    }
    ~PlatformFiles() override { std::filesystem::remove_all(dir); }
    std::string path(const char* name) const { return dir + "/" + name; }
    // Binary mode keeps the bytes exact, so reads compare "a\nb" without newline translation.
    void write(const char* name, const std::string& text) const
    {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string read(const char* name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Identity goes by the file, not the name or contents. A hard link and a symbolic link to "a"
// match it, a copy with equal text does not, and a missing path gives false rather than failing.
TEST_F(PlatformFiles, SameFileWhateverTheName)
{
    write("a", "one");
    write("b", "one");
    ASSERT_EQ(link(path("a").c_str(), path("hard").c_str()), 0);
    ASSERT_EQ(symlink("a", path("soft").c_str()), 0);
    const struct {
        const char* name;
        bool same;
    } cases[] = {{"a", true}, {"hard", true}, {"soft", true}, {"b", false}, {"missing", false}};
    FILE* a = std::fopen(path("a").c_str(), "rb");
    ASSERT_NE(a, nullptr);
    for (const auto& c : cases)
        EXPECT_EQ(same_file(a, path(c.name).c_str()), c.same) << c.name;
    std::fclose(a);
}

TEST_F(PlatformFiles, NewFilesAreNeverPrepared)
{
    write("existing", "keep");
    ASSERT_EQ(symlink("target", path("planted").c_str()), 0);
    for (const char* name : {"existing", "planted"}) {
        errno = 0;
        EXPECT_EQ(create_new_file(path(name).c_str()), nullptr) << name;
        EXPECT_EQ(errno, EEXIST) << name;
    }
    EXPECT_EQ(read("existing"), "keep");
    EXPECT_FALSE(std::filesystem::exists(path("target")));
    FILE* fresh = create_new_file(path("fresh").c_str());
    ASSERT_NE(fresh, nullptr);
    std::fputs("a\nb", fresh);
    std::fclose(fresh);
    EXPECT_EQ(read("fresh"), "a\nb");
}

// replace_file puts the new file in place of the old one and consumes the source. It also works
// when the destination does not exist yet. A missing source returns -1 with ENOENT and leaves the
// destination untouched.
TEST_F(PlatformFiles, ReplacingKeepsOneWholeFile)
{
    write("book", "old");
    write("book.new", "new");
    EXPECT_EQ(replace_file(path("book.new").c_str(), path("book").c_str()), 0);
    EXPECT_EQ(read("book"), "new");
    EXPECT_FALSE(std::filesystem::exists(path("book.new")));
    write("fresh.new", "first");
    EXPECT_EQ(replace_file(path("fresh.new").c_str(), path("fresh").c_str()), 0);
    EXPECT_EQ(read("fresh"), "first");
    errno = 0;
    EXPECT_EQ(replace_file(path("absent").c_str(), path("book").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(read("book"), "new");
}

TEST_F(PlatformFiles, LinksAndModes)
{
    write("book", "x");
    ASSERT_EQ(symlink("book", path("link").c_str()), 0);
    char target[64];
    // The return value is the length without the terminator. With a 3-byte buffer only 2
    // characters fit before the null. A regular file or a missing name gives -1.
    EXPECT_EQ(read_symbolic_link(path("link").c_str(), target, sizeof target), 4);
    EXPECT_STREQ(target, "book");
    EXPECT_EQ(read_symbolic_link(path("link").c_str(), target, 3), 2); // cut, terminated
    EXPECT_STREQ(target, "bo");
    EXPECT_EQ(read_symbolic_link(path("book").c_str(), target, sizeof target), -1);
    EXPECT_EQ(read_symbolic_link(path("absent").c_str(), target, sizeof target), -1);

    FILE* stream = std::fopen(path("book").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(set_file_mode(stream, 0640), 0);
    std::fclose(stream);
    struct stat st;
    ASSERT_EQ(stat(path("book").c_str(), &st), 0);
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits that
    // st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(PlatformFiles, TemporaryFolderFromTheEnvironment)
{
    const char* saved = std::getenv("TMPDIR");
    // The value is copied because a later setenv may invalidate the pointer getenv returned.
    const std::string before = saved != nullptr ? saved : "";
    const struct {
        const char* tmpdir; // nullptr: unset
        // A trailing slash on TMPDIR is not doubled, and an empty or unset TMPDIR falls back to
        // /tmp.
        const char* path;
    } cases[] = {{"/var/x", "/var/x/quarvel.test"},
                 {"/var/x/", "/var/x/quarvel.test"},
                 {"", "/tmp/quarvel.test"},
                 {nullptr, "/tmp/quarvel.test"}};
    for (const auto& c : cases) {
        if (c.tmpdir != nullptr)
            setenv("TMPDIR", c.tmpdir, 1);
        else
            unsetenv("TMPDIR");
        EXPECT_EQ(temp_file_path("quarvel.test"), c.path) << (c.tmpdir ? c.tmpdir : "unset");
    }
    if (saved != nullptr)
        setenv("TMPDIR", before.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST_F(PlatformFiles, PlantedTemporaryNamesAreLeftAlone)
{
    write("victim", "precious");
    ASSERT_EQ(symlink("victim", path("symlink").c_str()), 0);
    ASSERT_EQ(link(path("victim").c_str(), path("hardlink").c_str()), 0);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(path("folder").c_str(), 0700), 0);
    // Each planted kind is refused whether appending or rewriting: a symbolic link, a file with a
    // second hard link, a FIFO and a directory. The victim's contents must survive all eight
    // attempts.
    for (const char* name : {"symlink", "hardlink", "fifo", "folder"})
        for (bool append : {false, true}) {
            FILE* stream = open_own_temp_file(path(name).c_str(), append);
            EXPECT_EQ(stream, nullptr) << name << (append ? " appended" : " rewritten");
            if (stream != nullptr)
                std::fclose(stream);
        }
    EXPECT_EQ(read("victim"), "precious");

    write("log", "one\n");
    const struct {
        bool append;
        const char* after;
    } writes[] = {{true, "one\ntwo\n"}, {false, "two\n"}, {true, "two\ntwo\n"}};
    for (const auto& w : writes) {
        FILE* stream = open_own_temp_file(path("log").c_str(), w.append);
        ASSERT_NE(stream, nullptr);
        std::fputs("two\n", stream);
        std::fclose(stream);
        EXPECT_EQ(read("log"), w.after);
    }
}

// volatile sig_atomic_t is the object type a signal handler may write and ordinary code may then
// read.
volatile sig_atomic_t caught_signal = 0;

void note_signal(int signal_number)
{
    caught_signal = signal_number;
}

// A signal sent while the build holds them arrives only when released, and
// one the caller ignores stays ignored.
TEST(PlatformSignals, BuildSignalsHeldThenDelivered)
{
    // While the signals are held, the raised signal stays pending, and releasing them delivers it
    // before the next check. restore_build_signals then puts back the earlier actions for the next
    // round.
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        caught_signal = 0;
        catch_build_signals(note_signal);
        const SignalHold before = hold_build_signals();
        raise(signal_number);
        EXPECT_EQ(caught_signal, 0) << signal_number;
        release_build_signals(before);
        EXPECT_EQ(caught_signal, signal_number);
        restore_build_signals();
    }
    // With SIGHUP ignored beforehand, catch_build_signals leaves it ignored, so the raise reaches
    // no handler. Reading back SIG_IGN from std::signal shows the restore kept that setting.
    void (*previous)(int) = std::signal(SIGHUP, SIG_IGN);
    caught_signal = 0;
    catch_build_signals(note_signal);
    raise(SIGHUP);
    restore_build_signals();
    EXPECT_EQ(caught_signal, 0);
    EXPECT_EQ(std::signal(SIGHUP, previous), SIG_IGN);
}

TEST(PlatformSignals, InterruptStaysInstalled)
{
    struct sigaction before;
    sigaction(SIGINT, nullptr, &before);
    catch_interrupt(note_signal);
    // Three deliveries in a row show the handler is not reset to the default after the first one.
    for (int round = 0; round < 3; round++) {
        caught_signal = 0;
        raise(SIGINT);
        EXPECT_EQ(caught_signal, SIGINT) << round;
    }
    sigaction(SIGINT, &before, nullptr);
}

TEST(PlatformSignals, FileSizeSignalIgnored)
{
    struct sigaction before;
    sigaction(SIGXFSZ, nullptr, &before);
    ignore_file_size_signal();
    raise(SIGXFSZ); // the default action would end the test program
    struct sigaction now;
    sigaction(SIGXFSZ, nullptr, &now);
    // The disposition is read back after the raise to show it is still SIG_IGN; the saved action
    // is then restored.
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    sigaction(SIGXFSZ, &before, nullptr);
}

TEST(PlatformSignalsDeathTest, EndedByTheSignalItself)
{
    // With note_signal installed, end_by_signal must still end the process by SIGTERM itself
    // rather than having it caught. The empty pattern places no demand on standard error.
    EXPECT_EXIT(
        {
            catch_build_signals(note_signal);
            end_by_signal(SIGTERM);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

TEST(PlatformClocks, NeverGoBack)
{
    int64_t wall = monotonic_ms();
    int cpu = process_cpu_cs();
    EXPECT_GE(cpu, 0);
    // ASSERT rather than EXPECT stops at the first backward step instead of reporting up to a
    // thousand failures.
    for (int i = 0; i < 1000; i++) {
        const int64_t next_wall = monotonic_ms();
        const int next_cpu = process_cpu_cs();
        ASSERT_GE(next_wall, wall);
        ASSERT_GE(next_cpu, cpu);
        wall = next_wall;
        cpu = next_cpu;
    }
}

} // namespace
