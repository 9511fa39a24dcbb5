/*
 * Compares and copies files and creates folder paths with POSIX calls and Qt. There are two ways
 * to copy. CopyFileKeepTime truncates the destination and writes into it directly, keeping holes,
 * times and mode. CopyFileOver goes through StageFileCopy into a QSaveFile, so the old destination
 * is replaced only at the commit. Failures come back as 0 or false, except from
 * CreateDirectoryPath, which returns nothing.
 */
#include "appservices/filehelpers.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/safesave.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

constexpr long long kCompareLimit = 0x100000000LL; // files are read whole into memory
constexpr std::size_t kBlock = 4096;

bool readWhole(const std::string &path, std::vector<char> &data)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    struct stat st;
    bool ok = ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size < kCompareLimit;
    if (ok) {
        data.resize(static_cast<std::size_t>(st.st_size));
        // An empty file counts as read without calling fread; otherwise a short read, as when the
        // file shrank after fstat, is a failure.
        ok = data.empty() || std::fread(data.data(), 1, data.size(), f) == data.size();
    }
    std::fclose(f);
    return ok;
}

bool writeAll(int fd, const char *data, std::size_t size)
{
    // write may take fewer bytes than asked, so the loop moves on by what was taken; an
    // interrupting signal only repeats the call.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies [from, to) of in to the same offsets of out.
bool copyRange(int in, int out, off_t from, off_t to)
{
    char block[kBlock];
    if (::lseek(in, from, SEEK_SET) < 0 || ::lseek(out, from, SEEK_SET) < 0)
        return false;
    while (from < to) {
        const std::size_t want = static_cast<std::size_t>(to - from < static_cast<off_t>(kBlock) ? to - from : kBlock);
        const ssize_t n = ::read(in, block, want);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 bytes means the source ended before to, which is a failure and not a shorter copy.
        if (n <= 0)
            return false;
        if (!writeAll(out, block, static_cast<std::size_t>(n)))
            return false;
        from += n;
    }
    return true;
}

// The whole content at its full 64-bit length; holes of a sparse source stay holes.
bool copyContent(int in, int out, off_t size)
{
    off_t pos = 0;
    // Each round finds the next data from pos on and the hole that ends it. With data in bytes 0
    // to 4095 and again from 1048576, the first round copies 4096 bytes and the second seeks
    // straight to 1048576.
    while (pos < size) {
        off_t data = ::lseek(in, pos, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break; // only a hole up to the end
            // No hole support: copy straight through.
            return copyRange(in, out, pos, size);
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0 || hole > size)
            hole = size;
        if (!copyRange(in, out, data, hole))
            return false;
        pos = hole;
    }
    // Gives the output its full length when the source ends in a hole, where nothing was written.
    return ::ftruncate(out, size) == 0;
}

} // namespace

int CompareFiles(const std::string &path1, const std::string &path2)
{
    std::vector<char> a;
    std::vector<char> b;
    if (!readWhole(plat::toSlashes(path1), a) || !readWhole(plat::toSlashes(path2), b))
        return 0;
    return a == b ? 1 : 0;
}

void CreateDirectoryPath(const std::string &path)
{
    std::string p = plat::toSlashes(path);
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p.empty())
        return;
    struct stat st;
    if (::stat(p.c_str(), &st) == 0)
        return;
    // Parents come first, since mkdir makes one level only: "a\b\c\" becomes "a/b/c", and "a",
    // "a/b" and "a/b/c" are made in that order where missing.
    const auto slash = p.rfind('/');
    if (slash != std::string::npos && slash > 0)
        CreateDirectoryPath(p.substr(0, slash));
    ::mkdir(p.c_str(), 0777);
}

int CopyFileKeepTime(const std::string &destination, const std::string &source)
{
    const std::string src = plat::toSlashes(source);
    const std::string dst = plat::toSlashes(destination);
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return 0;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return 0;
    }
    const int out = ::open(dst.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        ::close(in);
        return 0;
    }
    bool ok = copyContent(in, out, st.st_size);
    if (ok) {
        // The times are set after the last write, because writing would move the modification time
        // again. The mode needs its own call, as the umask cuts the 0666 given to open.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ok = ::futimens(out, times) == 0 && ::fchmod(out, st.st_mode & 07777) == 0;
    }
    // close runs even after a failure, and its own error counts too, because a delayed write error
    // can surface there.
    ok = (::close(out) == 0) && ok;
    ::close(in);
    return ok ? 1 : 0;
}

bool StageFileCopy(const std::string &source, QSaveFile &target)
{
    QFile in(plat::fromPath(source));
    if (source.empty() || !QFileInfo(in).isFile() || !in.open(QIODevice::ReadOnly) ||
        !target.open(QIODevice::WriteOnly))
        return false;
    char buffer[65536];
    for (;;) {
        const qint64 got = in.read(buffer, sizeof buffer);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (target.write(buffer, got) != got)
            return false;
    }
}

bool CopyFileOver(const std::string &source, const std::string &destination)
{
    QSaveFile target(plat::fromPath(destination));
    return StageFileCopy(source, target) && plat::CommitSaveFile(target);
}
