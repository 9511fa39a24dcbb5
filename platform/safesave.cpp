#include "platform/safesave.h"

#include <QSaveFile>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace plat {

namespace {

// A sync that the file system does not offer is no error; one that fails is (a full disk may
// show only when the data goes out: delayed allocation, network file systems).
bool synced(int fd)
{
    return ::fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

// 0 or the errno of the failed write.
int writeAll(int fd, std::string_view bytes, off_t offset = -1)
{
    while (!bytes.empty()) {
        const ssize_t written = offset < 0 ? ::write(fd, bytes.data(), bytes.size())
                                           : ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        bytes.remove_prefix(static_cast<std::size_t>(written));
        if (offset >= 0)
            offset += written;
    }
    return 0;
}

// The folder refused the temporary file: a reason of its own, since the file itself may well be
// writable.
constexpr int kFolderLocked = -1;

// Rewrites an existing file in place. Room for the whole new content is reserved first, so a
// full disk or a size limit fails before a byte of the old content changes.
int rewriteInPlace(const std::string &target, std::string_view bytes)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st;
    int error = ::fstat(fd, &st) == 0 ? 0 : errno;
    // A size limit cuts writes inside the old length too.
    struct rlimit limit;
    if (error == 0 && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && bytes.size() > limit.rlim_cur)
        error = EFBIG;
    if (error == 0 && !bytes.empty() && off_t(bytes.size()) > st.st_size) {
        if (::fallocate(fd, 0, 0, off_t(bytes.size())) != 0) {
            // A file system that cannot reserve room cannot rewrite in place safely.
            error = errno == EOPNOTSUPP ? kFolderLocked : errno;
            // What a failed reservation allocated goes again; the old bytes were not touched.
            [[maybe_unused]] const int dropped = ::ftruncate(fd, st.st_size);
        }
    }
    if (error == 0)
        error = writeAll(fd, bytes, 0);
    if (error == 0 && ::ftruncate(fd, off_t(bytes.size())) != 0)
        error = errno;
    if (error == 0 && !synced(fd))
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// The save proper; 0, the errno of the first failure or kFolderLocked.
int writeFileSafely(const std::string &path, std::string_view bytes, bool inPlaceInLockedFolder)
{
    if (path.empty())
        return ENOENT;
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
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;

    // The temporary file lies beside the target, so the rename stays on one file system.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + ".tmp" + std::to_string(random() % 1000000000);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            const int error = errno;
            if (!existing || (error != EACCES && error != EPERM))
                return error;
            return inPlaceInLockedFolder ? rewriteInPlace(target, bytes) : kFolderLocked;
        }
    }
    if (fd < 0)
        return EEXIST;
    int error = writeAll(fd, bytes);
    if (error == 0 && !synced(fd))
        error = errno;
    // A rewritten file keeps its permissions.
    if (error == 0 && existing && ::fchmod(fd, st.st_mode & 07777) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temporary.c_str());
    return error;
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
    return WriteFileSafely(path, bytes, nullptr);
}

bool WriteFileSafely(const std::string &path, std::string_view bytes, std::string *reason, bool inPlaceInLockedFolder)
{
    const int error = writeFileSafely(path, bytes, inPlaceInLockedFolder);
    if (error == kFolderLocked && reason)
        *reason = std::string(std::strerror(EACCES)) + " (the folder may not be written to)";
    else if (error != 0 && reason)
        *reason = std::strerror(error);
    return error == 0;
}

} // namespace plat
