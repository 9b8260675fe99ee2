// The input check of the POSIX build on the descriptors an interface hands
// the engine: what a pipe with or without bytes and writer, or a missing
// standard input, reads as; a reader of standard output that has gone; and
// the idle pipe of the benchmarks.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/inputcheck.h"

namespace {

// Puts fd in the place of descriptor `target` for the test's span.
struct DescriptorSwap {
    int target, saved;
    DescriptorSwap(int fd, int target_fd) : target(target_fd), saved(dup(target_fd))
    {
        if (fd >= 0)
            dup2(fd, target);
        else
            close(target);
    }
    ~DescriptorSwap()
    {
        dup2(saved, target);
        close(saved);
    }
};

TEST(InputCheck, PipeStates)
{
    const struct {
        const char* what;
        const char* bytes; // written before the check
        bool close_writer;
        InputState state;
        long read; // what a read then gives
    } cases[] = {
        {"empty, writer open", "", false, INPUT_NOTHING, -2},
        {"a line waiting", "uci\n", false, INPUT_READABLE, 4},
        {"half a line waiting", "isre", false, INPUT_READABLE, 4},
        {"writer gone", "", true, INPUT_READABLE, 0},
        {"last bytes, writer gone", "quit\n", true, INPUT_READABLE, 5},
    };
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const ssize_t length = ssize_t(std::strlen(c.bytes));
        ASSERT_EQ(write(fds[1], c.bytes, size_t(length)), length);
        if (c.close_writer)
            close(fds[1]);
        {
            DescriptorSwap in(fds[0], 0);
            EXPECT_EQ(input_state(), c.state) << c.what;
            if (c.read != -2) {
                char buffer[64];
                EXPECT_EQ(input_read(buffer, sizeof buffer), c.read) << c.what;
            }
        }
        close(fds[0]);
        if (!c.close_writer)
            close(fds[1]);
    }
}

TEST(InputCheck, NoStandardInput)
{
    DescriptorSwap in(-1, 0);
    EXPECT_EQ(input_state(), INPUT_CLOSED);
}

TEST(InputCheck, OutputReaderGone)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        DescriptorSwap out(fds[1], 1);
        EXPECT_FALSE(output_reader_gone());
        close(fds[0]);
        EXPECT_TRUE(output_reader_gone());
    }
    close(fds[1]);
    EXPECT_FALSE(output_reader_gone()); // the test's own output again
}

// In place of an input that has ended (always readable): one that never is.
TEST(InputCheck, IdlePipeNeverReady)
{
    const int null = open("/dev/null", O_RDONLY);
    ASSERT_GE(null, 0);
    DescriptorSwap in(null, 0);
    close(null);
    ASSERT_EQ(input_state(), INPUT_READABLE);
    input_from_idle_pipe();
    EXPECT_EQ(input_state(), INPUT_NOTHING);
}

} // namespace
