#pragma once
// Zip archives whose entries declare what their data does not give, as a cut transfer or a flipped
// bit leaves them: each entry is written raw (deflated here), with the size and CRC its records
// declare chosen by the test.

#include <zip.h>
#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct CraftedEntry
{
    std::string name;
    std::string content;                    // what the entry's data gives
    std::optional<unsigned long> declaredSize; // else the content's size
    std::optional<unsigned long> declaredCrc;  // else the content's CRC
};

inline std::string RawDeflate(const std::string &data)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int done = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return done == Z_STREAM_END ? out : std::string();
}

inline unsigned long ContentCrc(const std::string &content)
{
    return crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(content.data()), static_cast<uInt>(content.size()));
}

// Writes the entries to path; false when the archive could not be written.
inline bool WriteCraftedZip(const std::string &path, const std::vector<CraftedEntry> &entries)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const CraftedEntry &entry : entries) {
        zip_fileinfo info{};
        const std::string raw = RawDeflate(entry.content);
        ok = ok && zipOpenNewFileInZip2(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 1) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, raw.data(), static_cast<unsigned>(raw.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZipRaw(zip, entry.declaredSize.value_or(entry.content.size()),
                                        entry.declaredCrc.value_or(ContentCrc(entry.content))) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

} // namespace testsupport
