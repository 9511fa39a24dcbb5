#include "platform/safesave.h"

#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

namespace plat {

namespace {

// A sync that the file system does not offer is no error; one that fails is (a full disk may
// show only when the data goes out: delayed allocation, network file systems).
bool synced(int fd)
{
    return ::fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

bool CommitSaveFile(QSaveFile &file)
{
    if (!file.isOpen())
        return false;
    const bool ok = file.flush() && file.error() == QFileDevice::NoError && (file.handle() < 0 || synced(file.handle()));
    if (!ok) {
        file.cancelWriting();
        file.commit(); // drops the temporary file
        return false;
    }
    return file.commit();
}

bool WriteFileSafely(const std::string &path, std::string_view bytes)
{
    if (path.empty())
        return false;
    // A link is followed: the file it names is replaced, the link stays.
    std::string target = path;
    struct stat st;
    bool existing = ::lstat(path.c_str(), &st) == 0;
    if (existing && S_ISLNK(st.st_mode)) {
        char *real = ::realpath(path.c_str(), nullptr);
        if (real) {
            target = real;
            std::free(real);
        }
        existing = ::stat(target.c_str(), &st) == 0;
    }
    if (existing && !S_ISREG(st.st_mode))
        return false;

    // The temporary file lies beside the target, so the rename stays on one file system.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + ".tmp" + std::to_string(random() % 1000000000);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes) && synced(fd);
    // A rewritten file keeps its permissions.
    if (ok && existing)
        ok = ::fchmod(fd, st.st_mode & 07777) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

} // namespace plat
