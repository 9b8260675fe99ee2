// The reports of a file that could not be opened; the opening itself is
// the platform's (fileopen_posix.cpp, fileopen_windows.cpp).
#include "platform/fileopen.h"

#include <cstring>

const char* file_error_text(int error)
{
    return error == NOT_REGULAR_FILE ? "not a regular file" : std::strerror(error);
}

void report_file_error(const char* name)
{
    const int error = errno;
    std::fprintf(stderr, "%s: %s\n", name, file_error_text(error));
    std::fflush(stderr);
}

void skip_byte_order_mark(FILE* stream)
{
    unsigned char head[3];
    if (std::fread(head, 1, sizeof head, stream) == sizeof head &&
        std::memcmp(head, "\xEF\xBB\xBF", sizeof head) == 0)
        return;
    std::rewind(stream);
}
