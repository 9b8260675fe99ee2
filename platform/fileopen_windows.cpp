// Regular files only: a device name (CON, NUL, COM1) or a pipe reads as no
// file at all, and a folder as EISDIR. Opened with every sharing right, so
// that a book in use can still be replaced by a new one. A read-only file
// refuses writing to every user (ERROR_ACCESS_DENIED, EACCES) by itself.
#include "platform/fileopen.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

int errno_of(DWORD error)
{
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        default: return EIO;
    }
}

// Folders open too (backup semantics), so that they can be told apart.
HANDLE open_handle(const char* name, bool writing)
{
    const DWORD access = GENERIC_READ | (writing ? GENERIC_WRITE : 0);
    return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool identify(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info)
{
    return GetFileInformationByHandle(handle, info) != 0;
}

} // namespace

FILE* open_regular_file(const char* name, const char* mode)
{
    const bool writing = std::strchr(mode, '+') != nullptr;
    HANDLE handle = open_handle(name, writing);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errno_of(GetLastError());
        return nullptr;
    }
    int error = 0;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK)
        error = NOT_REGULAR_FILE;
    else if (!identify(handle, &info))
        error = errno_of(GetLastError());
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        error = EISDIR;
    if (error != 0) {
        CloseHandle(handle);
        errno = error;
        return nullptr;
    }
    const int text = std::strchr(mode, 'b') != nullptr ? _O_BINARY : _O_TEXT;
    const int fd = _open_osfhandle(intptr_t(handle), (writing ? _O_RDWR : _O_RDONLY) | text);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return nullptr;
    }
    FILE* stream = _fdopen(fd, mode);
    if (stream == nullptr) {
        error = errno;
        _close(fd);
        errno = error;
    }
    return stream;
}

bool same_file(FILE* stream, const char* name)
{
    HANDLE own = HANDLE(_get_osfhandle(_fileno(stream)));
    HANDLE other = open_handle(name, false);
    if (own == INVALID_HANDLE_VALUE || other == INVALID_HANDLE_VALUE) {
        if (other != INVALID_HANDLE_VALUE)
            CloseHandle(other);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION a, b;
    const bool same = identify(own, &a) && identify(other, &b) &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                      a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(other);
    return same;
}

int seek_file(FILE* stream, long long offset)
{
    return _fseeki64(stream, offset, SEEK_SET);
}

long long file_length(FILE* stream)
{
    if (_fseeki64(stream, 0, SEEK_END) != 0)
        return -1;
    return _ftelli64(stream);
}

bool file_absent(const char* name)
{
    return _access(name, 0) != 0 && errno == ENOENT;
}
