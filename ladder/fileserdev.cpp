/*
 * Implements a serial device on a file descriptor, using reads and writes at explicit offsets so
 * that no file position has to be tracked. Small reads are served from one cached block of up to
 * 64 KiB, which is refilled from the requested offset on a miss; writes discard the block and go
 * straight to the file.
 */
#include "ladder/fileserdev.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ladder {

FILESERDEV::FILESERDEV(const std::string &path, int mode)
    : m_path(path)
{
    // Append mode neither creates nor truncates, so a missing file is a failure there.
    int flags = O_RDONLY;
    if (mode == WriteMode)
        flags = O_RDWR | O_CREAT | O_TRUNC;
    else if (mode == AppendMode)
        flags = O_RDWR;
    m_fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        setError(IoFailure);
        return;
    }
    if (mode != WriteMode) {
        struct stat st {};
        // Offsets are int32 in every record of the library; a file beyond that is not ours.
        if (::fstat(m_fd, &st) != 0 || st.st_size > INT_MAX) {
            ::close(m_fd);
            m_fd = -1;
            setError(IoFailure);
            return;
        }
        setSizes(static_cast<int>(st.st_size));
    }
    setError(Ok);
}

FILESERDEV::~FILESERDEV()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// One pread may deliver less than asked, hence the loop. The result is short at the end of the
// file, and -1 only if an error comes before the first byte.
int FILESERDEV::preadAll(int offset, char *buffer, int count)
{
    int total = 0;
    while (total < count) {
        const ssize_t got = ::pread(m_fd, buffer + total, static_cast<size_t>(count - total),
                                    static_cast<off_t>(offset) + total);
        if (got < 0)
            return total > 0 ? total : -1;
        if (got == 0)
            break;
        total += static_cast<int>(got);
    }
    return total;
}

int FILESERDEV::rawRead(int offset, void *buffer, int count)
{
    constexpr int BlockSize = 65536;
    if (m_fd < 0)
        return -1;
    if (count <= 0)
        return 0;
    // Computed in 64 bits because an offset near INT_MAX plus a length would overflow an int.
    const int64_t cacheEnd = static_cast<int64_t>(m_cacheOffset) + static_cast<int64_t>(m_cache.size());
    // The request must lie wholly inside the block: with bytes 0 to 65535 cached, 10 bytes at
    // 65530 cause a refill starting at 65530.
    if (offset < m_cacheOffset || offset + static_cast<int64_t>(count) > cacheEnd) {
        if (count >= BlockSize)
            return preadAll(offset, static_cast<char *>(buffer), count);
        m_cache.resize(BlockSize);
        const int got = preadAll(offset, m_cache.data(), BlockSize);
        if (got < 0) {
            m_cache.clear();
            return -1;
        }
        m_cache.resize(static_cast<size_t>(got));
        m_cacheOffset = offset;
    }
    const int available = static_cast<int>(m_cacheOffset + static_cast<int64_t>(m_cache.size()) - offset);
    const int n = std::min(count, std::max(available, 0));
    if (n > 0)
        std::memcpy(buffer, m_cache.data() + (offset - m_cacheOffset), static_cast<size_t>(n));
    return n;
}

int FILESERDEV::rawWrite(int offset, const void *data, int count)
{
    if (m_fd < 0)
        return -1;
    // Without this, a later read could return the bytes from before the write.
    m_cache.clear();
    int total = 0;
    while (total < count) {
        const ssize_t put = ::pwrite(m_fd, static_cast<const char *>(data) + total, static_cast<size_t>(count - total),
                                     static_cast<off_t>(offset) + total);
        if (put <= 0)
            return total > 0 ? total : -1;
        total += static_cast<int>(put);
    }
    return total;
}

} // namespace ladder
