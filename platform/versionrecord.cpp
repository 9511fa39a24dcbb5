#include "platform/versionrecord.h"

#include "platform/codepage.h"

#include <QFile>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace plat {

namespace {

// The marker is kept scrambled here so that this library's own file does not seem to carry a
// record; qzv_version_record writes it in clear (byte 1, "QZV-VERSION-RECORD", byte 1).
constexpr char kScrambledMarker[] = "\x02" "R[W.WFSTJPO.SFDPSE\x02";
constexpr char kScrambledEnd[] = "\x02" "FOE\x02";

std::string unscramble(const char *s)
{
    std::string out;
    for (; *s; ++s)
        out += static_cast<char>(*s - 1);
    return out;
}

bool parseVersion(std::string_view text, std::array<unsigned, 4> &out)
{
    std::array<unsigned, 4> v{};
    std::size_t part = 0;
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            v[part] = v[part] * 10 + static_cast<unsigned>(c - '0');
            digit = true;
        } else if (c == '.' && digit && part < 3) {
            ++part;
            digit = false;
        } else {
            return false;
        }
    }
    if (!digit)
        return false;
    out = v;
    return true;
}

// "key=value" lines up to the end mark.
std::optional<VersionRecord> parseRecord(std::string_view body)
{
    VersionRecord r;
    bool haveFile = false;
    bool haveProduct = false;
    std::size_t pos = 0;
    while (pos < body.size()) {
        auto end = body.find('\n', pos);
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view line = body.substr(pos, end - pos);
        pos = end + 1;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = line.substr(0, eq);
        const std::string value = utf8ToAnsi(line.substr(eq + 1));
        if (key == "FileVersion")
            haveFile = parseVersion(value, r.fileVersion);
        else if (key == "ProductVersion")
            haveProduct = parseVersion(value, r.productVersion);
        else if (key == "ProductVersionText")
            r.productVersionText = value;
        else if (key == "ProductName")
            r.productName = value;
        else if (key == "FileDescription")
            r.fileDescription = value;
        else if (key == "CompanyName")
            r.companyName = value;
        else if (key == "LegalCopyright")
            r.legalCopyright = value;
        else if (key == "OriginalFilename")
            r.originalFilename = value;
    }
    if (!haveFile || !haveProduct)
        return std::nullopt;
    return r;
}

} // namespace

std::optional<VersionRecord> readVersionRecord(const std::string &file)
{
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::string marker = unscramble(kScrambledMarker);
    const std::string endMark = unscramble(kScrambledEnd);
    constexpr std::size_t kMaxRecord = 4096;
    constexpr qint64 kChunk = 1 << 20;
    // Read in chunks: the record lies among the constants, well before the debug information
    // that makes up most of a program's file.
    std::string window;
    for (;;) {
        const QByteArray chunk = f.read(kChunk);
        const bool atEnd = chunk.isEmpty();
        window.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        std::size_t keepFrom = window.size() > marker.size() ? window.size() - marker.size() : 0;
        for (std::size_t pos = 0; (pos = window.find(marker, pos)) != std::string::npos; pos += marker.size()) {
            const std::size_t body = pos + marker.size();
            const auto end = window.find(endMark, body);
            if (end == std::string::npos) {
                if (!atEnd && window.size() - body < kMaxRecord)
                    keepFrom = std::min(keepFrom, pos); // the rest is in the next chunk
                continue;
            }
            if (end - body < kMaxRecord) {
                if (auto record = parseRecord(std::string_view(window).substr(body, end - body)))
                    return record;
            }
        }
        if (atEnd)
            return std::nullopt;
        window.erase(0, keepFrom);
    }
}

std::optional<VersionRecord> readOwnVersionRecord(const void *addressInBinary)
{
    Dl_info info{};
    if (!::dladdr(addressInBinary, &info) || !info.dli_fname || !*info.dli_fname)
        return std::nullopt;
    std::string path = info.dli_fname;
    // The main program may be reported by its bare name; its real file is /proc/self/exe.
    if (path.find('/') == std::string::npos) {
        char buffer[4096];
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        if (n > 0)
            path.assign(buffer, static_cast<std::size_t>(n));
    }
    return readVersionRecord(path);
}

} // namespace plat
