#pragma once
// A serialisation device on bytes in memory: what the fuzz targets and the clipboard-free round
// trips of single records read from, and what a save goes through before it reaches a file.

#include "ladder/serdev.h"

#include <string>

namespace ladder {

class MEMSERDEV : public SERDEV
{
public:
    MEMSERDEV() = default;
    explicit MEMSERDEV(std::string bytes);

    const std::string &GetBytes() const { return m_bytes; }

protected:
    int rawRead(int offset, void *buffer, int count) override;
    int rawWrite(int offset, const void *data, int count) override;

private:
    std::string m_bytes;
};

} // namespace ladder
