/*
 * Rewrites a file in place: the old content stays when it is opened, and closing cuts off whatever
 * lies beyond the last write position.
 */
#include "compiler/rewrittenfile.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE *OpenForRewrite(const std::string &path, const char *mode)
{
    const int access = std::strchr(mode, '+') ? O_RDWR : O_WRONLY;
    const int fd = ::open(path.c_str(), access | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE *file = ::fdopen(fd, mode); // fdopen never truncates
    // Without a stream the descriptor still belongs to this function.
    if (!file)
        ::close(fd);
    return file;
}

bool CutAtPosition(std::FILE *file)
{
    // Buffered output must reach the file before its size is compared.
    if (std::fflush(file) != 0)
        return false;
    struct stat info{};
    if (::fstat(fileno(file), &info) != 0)
        return false;
    if (!S_ISREG(info.st_mode))
        return true; // a device or pipe has no length to cut
    // With 100 old bytes and 60 new ones, the file is cut to 60.
    const off_t end = ::ftello(file);
    return end >= 0 && (end == info.st_size || ::ftruncate(fileno(file), end) == 0);
}

bool CloseRewritten(std::FILE *file)
{
    // Cutting needs the open descriptor; fclose() runs even if it failed.
    const bool cut = CutAtPosition(file);
    return std::fclose(file) == 0 && cut;
}
