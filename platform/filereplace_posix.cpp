// rename() replaces in one step; new files refuse to follow links.
#include "platform/filereplace.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FILE* create_new_file(const char* name)
{
    // O_EXCL makes an existing name fail with EEXIST, O_NOFOLLOW refuses a link, and the process
    // umask narrows 0666.
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE* stream = fdopen(fd, "wb");
    // Closed here so a failed fdopen leaves no open descriptor.
    if (stream == nullptr)
        close(fd);
    return stream;
}

int replace_file(const char* from, const char* to)
{
    // rename replaces within one file system, keeping its errno.
    return rename(from, to) == 0 ? 0 : -1;
}

int read_symbolic_link(const char* name, char* link, size_t size)
{
    struct stat st;
    if (size == 0 || lstat(name, &st) != 0 || !S_ISLNK(st.st_mode))
        return -1;
    // readlink writes no terminator, so one byte stays free for it; a longer target is cut to size
    // - 1.
    const ssize_t length = readlink(name, link, size - 1);
    if (length < 0)
        return -1;
    link[length] = 0;
    return int(length);
}

int set_file_mode(FILE* stream, int mode)
{
    return fchmod(fileno(stream), mode_t(mode)) == 0 ? 0 : -1;
}

bool file_status(const char* name, FileStatus* status)
{
    struct stat st;
    if (stat(name, &st) != 0)
        return false;
    status->regular = S_ISREG(st.st_mode);
    // Permission bits must allow someone to write, and access must grant this process.
    status->writable = (st.st_mode & 0222) != 0 && access(name, W_OK) == 0;
    // 07777 keeps permission and setuid, setgid, sticky bits, dropping the file type.
    status->mode = int(st.st_mode & 07777);
    return true;
}

int remove_file(const char* name)
{
    return unlink(name);
}
