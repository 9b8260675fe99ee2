// MoveFileEx replaces in one step where rename() refuses an existing
// target. Links are left to the system: a book is replaced where it is named.
#include "platform/filereplace.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

FILE* create_new_file(const char* name)
{
    const int fd = _open(name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                         _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    FILE* stream = _fdopen(fd, "wb");
    if (stream == nullptr)
        _close(fd);
    return stream;
}

int replace_file(const char* from, const char* to)
{
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    const DWORD error = GetLastError();
    errno = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? EACCES
            : error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT
                                                                             : EIO;
    return -1;
}

int read_symbolic_link(const char*, char*, size_t)
{
    return -1;
}

// Only the write permission exists here, and a book that lacks it is never
// replaced (the builder refuses read-only targets).
int set_file_mode(FILE*, int)
{
    return 0;
}

bool file_status(const char* name, FileStatus* status)
{
    struct _stat64 st;
    if (_stat64(name, &st) != 0)
        return false;
    status->regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    status->writable = (st.st_mode & 0222) != 0 && _access(name, 2) == 0;
    status->mode = int(st.st_mode & 07777);
    return true;
}

int remove_file(const char* name)
{
    return _unlink(name);
}
