#pragma once
// The serialisation device on a file: mode 0 reads an existing file, mode 1 creates (replaces) a
// file for writing, mode 2 opens an existing file to append. An unopened device fails every
// transfer with error 1.

#include "ladder/serdev.h"

#include <string>

namespace ladder {

class FILESERDEV : public SERDEV
{
public:
    enum Mode { ReadMode = 0, WriteMode = 1, AppendMode = 2 };

    FILESERDEV(const std::string &path, int mode);
    ~FILESERDEV() override;

    const std::string &GetPath() const { return m_path; }
    bool IsOpen() const { return m_fd >= 0; }

protected:
    int rawRead(int offset, void *buffer, int count) override;
    int rawWrite(int offset, const void *data, int count) override;

private:
    int preadAll(int offset, char *buffer, int count);

    int m_fd = -1;
    std::string m_path;
    // Records are read a few bytes at a time: reads are served from one block read ahead.
    std::string m_cache;
    int m_cacheOffset = 0;
};

} // namespace ladder
