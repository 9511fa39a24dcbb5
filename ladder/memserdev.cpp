/*
 * Backs the device's raw reads and writes with a string that grows on demand, up to INT_MAX / 2
 * bytes.
 */
#include "ladder/memserdev.h"

#include <climits>
#include <cstring>

namespace ladder {

MEMSERDEV::MEMSERDEV(std::string bytes)
    : m_bytes(std::move(bytes))
{
    // Oversized input is dropped whole, leaving an empty device.
    if (m_bytes.size() > static_cast<size_t>(INT_MAX / 2))
        m_bytes.clear();
    setSizes(static_cast<int>(m_bytes.size()));
}

int MEMSERDEV::rawRead(int offset, void *buffer, int count)
{
    if (offset < 0 || static_cast<size_t>(offset) > m_bytes.size())
        return -1;
    // Reads are cut at the end: 10 bytes, offset 8, count 5 gives 2, and offset 10 gives 0.
    const size_t n = std::min(static_cast<size_t>(count), m_bytes.size() - static_cast<size_t>(offset));
    if (n > 0)
        std::memcpy(buffer, m_bytes.data() + offset, n);
    return static_cast<int>(n);
}

int MEMSERDEV::rawWrite(int offset, const void *data, int count)
{
    if (offset < 0 || static_cast<int64_t>(offset) + count > INT_MAX / 2)
        return -1;
    if (count <= 0)
        return 0;
    const size_t end = static_cast<size_t>(offset) + static_cast<size_t>(count);
    // A gap before offset is filled with zero bytes; the string never shrinks here.
    if (m_bytes.size() < end)
        m_bytes.resize(end);
    std::memcpy(m_bytes.data() + offset, data, static_cast<size_t>(count));
    return count;
}

} // namespace ladder
