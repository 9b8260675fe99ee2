// $TMPDIR, else /tmp; files opened there without following links.
#include "platform/tempfile.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Joins name onto the temporary folder, adding a '/' only when the folder lacks one: "/tmp" and
// "log" give "/tmp/log", "/var/tmp/" and "log" give "/var/tmp/log".
std::string temp_file_path(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || dir[0] == '\0')
        dir = "/tmp";
    std::string path = dir;
    if (path.back() != '/')
        path += '/';
    path += name;
    return path;
}

FILE* open_own_temp_file(const char* path, bool append)
{
    // Non-blocking, so that a planted pipe cannot hang the run.
    const int fd = open(
        path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0),
        0666);
    if (fd < 0) {
        std::perror(path);
        return nullptr;
    }
    struct stat st;
    // The checks run on the open descriptor, so they apply to the very file opened; st_nlink != 1
    // refuses a file that has a second name.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) {
        std::fprintf(stderr, "%s: not a file of our own, left alone\n", path);
        close(fd);
        return nullptr;
    }
    FILE* stream = nullptr;
    // F_SETFL leaves only O_APPEND, which clears O_NONBLOCK again; the file is emptied only after
    // the checks passed.
    if (fcntl(fd, F_SETFL, append ? O_APPEND : 0) == 0 && (append || ftruncate(fd, 0) == 0))
        stream = fdopen(fd, append ? "a" : "w");
    // fdopen failed, so no stream owns fd and it is closed here.
    if (stream == nullptr) {
        std::perror(path);
        close(fd);
    }
    return stream;
}

long long process_id()
{
    return getpid();
}
