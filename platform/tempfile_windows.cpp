// %TEMP% (as GetTempPath finds it), the user's own temporary folder; a
// device or pipe name planted there is refused.
#include "platform/tempfile.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

std::string temp_file_path(const char* name)
{
    char dir[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof dir, dir);
    // A zero length, or one too long for the buffer, falls back to the current folder ".\\".
    std::string path = length > 0 && length < sizeof dir ? std::string(dir, length) : ".\\";
    if (path.back() != '\\' && path.back() != '/')
        path += '\\';
    path += name;
    return path;
}

FILE* open_own_temp_file(const char* path, bool append)
{
    const int fd = _open(path, _O_WRONLY | _O_CREAT | _O_NOINHERIT | (append ? _O_APPEND : 0),
                         _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        std::perror(path);
        return nullptr;
    }
    // Anything but a disk file (a device name such as CON, or a pipe) is refused before _chsize
    // could touch it.
    if (GetFileType(HANDLE(_get_osfhandle(fd))) != FILE_TYPE_DISK) {
        std::fprintf(stderr, "%s: not a file of our own, left alone\n", path);
        _close(fd);
        return nullptr;
    }
    FILE* stream = nullptr;
    // Appending keeps the content; otherwise the file is emptied, and only once the type check has
    // passed.
    if (append || _chsize(fd, 0) == 0)
        stream = _fdopen(fd, append ? "a" : "w");
    // No stream owns fd here, so it is closed to avoid leaking it.
    if (stream == nullptr) {
        std::perror(path);
        _close(fd);
    }
    return stream;
}

long long process_id()
{
    return GetCurrentProcessId();
}
