// Writing a file beside the one it replaces and putting it in its place
// whole (the book and its builder's work files): a failed or interrupted
// write leaves the old file as it was.
#pragma once

#include <cstddef>
#include <cstdio>

// A new file opened for binary writing, which no one else can have
// prepared: an existing file or a planted symbolic link of that name makes
// it fail (errno EEXIST) instead of being written.
FILE* create_new_file(const char* name);
// Puts file from in the place of file to, replacing one that is there, in
// one step. 0 when done, else -1 with errno set.
int replace_file(const char* from, const char* to);
// The target of the symbolic link name into link (at most size - 1 bytes,
// terminated); its length, or -1 when name is no symbolic link.
int read_symbolic_link(const char* name, char* link, size_t size);
// Gives the file open in stream the permission bits mode (those of the file
// it is to replace). 0 when done, else -1 with errno set.
int set_file_mode(FILE* stream, int mode);
// What a file to be replaced is: a regular file or not, whether it may be
// written (its permission bits allow someone to, and this process may), and
// its permission bits.
struct FileStatus {
    bool regular;
    bool writable;
    int mode;
};
// The status of the file name; false with errno set when it cannot be
// looked at (when it does not exist, among others).
bool file_status(const char* name, FileStatus* status);
// Removes the file name; safe in a signal handler. 0 when done, else -1
// with errno set.
int remove_file(const char* name);
