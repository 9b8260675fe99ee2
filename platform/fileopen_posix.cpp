// Regular files only, opened without blocking; files told apart by device
// and inode.
#include "platform/fileopen.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FILE* open_regular_file(const char* name, const char* mode)
{
    const int access_mode = std::strchr(mode, '+') != nullptr ? O_RDWR : O_RDONLY;
    // Non-blocking, so that opening a pipe without a writer returns at once.
    const int fd = open(name, access_mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = NOT_REGULAR_FILE;
    else if (access_mode == O_RDWR && (st.st_mode & 0222) == 0)
        error = EACCES; // made read-only on purpose: root, who may open it anyway, too
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    FILE* stream = error == 0 ? fdopen(fd, mode) : nullptr;
    if (stream == nullptr) {
        if (error == 0)
            error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}

bool same_file(FILE* stream, const char* name)
{
    struct stat a, b;
    return fstat(fileno(stream), &a) == 0 && stat(name, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

int seek_file(FILE* stream, long long offset)
{
    return fseeko(stream, off_t(offset), SEEK_SET);
}

long long file_length(FILE* stream)
{
    if (fseeko(stream, 0, SEEK_END) != 0)
        return -1;
    return static_cast<long long>(ftello(stream));
}

bool file_absent(const char* name)
{
    return access(name, F_OK) != 0 && errno == ENOENT;
}
