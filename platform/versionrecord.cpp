#include "platform/versionrecord.h"

#include "platform/binaryfile.h"
#include "platform/codepage.h"

#include <QFile>


#include <algorithm>
#include <cstdint>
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

constexpr std::size_t kMaxRecord = 4096;

// The record between its marks, when the text holds one that parses.
std::optional<VersionRecord> recordIn(std::string_view text)
{
    const std::string marker = unscramble(kScrambledMarker);
    const std::string endMark = unscramble(kScrambledEnd);
    for (std::size_t pos = 0; (pos = text.find(marker, pos)) != std::string_view::npos; pos += marker.size()) {
        const std::size_t body = pos + marker.size();
        const auto end = text.find(endMark, body);
        if (end == std::string_view::npos)
            return std::nullopt;
        if (end - body < kMaxRecord) {
            if (auto record = parseRecord(text.substr(body, end - body)))
                return record;
        }
    }
    return std::nullopt;
}

template<typename T>
T readLittle(const QByteArray &bytes, qsizetype at)
{
    T value = 0;
    for (qsizetype i = qsizetype(sizeof(T)) - 1; i >= 0; --i)
        value = T(value << 8) | T(static_cast<unsigned char>(bytes[at + i]));
    return value;
}

QByteArray readAt(QFile &f, quint64 offset, quint64 size)
{
    if (offset > quint64(f.size()) || size > quint64(f.size()) - offset || !f.seek(qint64(offset)))
        return {};
    QByteArray bytes = f.read(qint64(size));
    return quint64(bytes.size()) == size ? bytes : QByteArray();
}

// qzv_version_record puts the record into a section of its own; in a 64-bit little-endian ELF
// file (every binary this project builds) the section table leads to it in a few small reads,
// however large the file. Nothing when the file is no such file or has no such section.
std::optional<VersionRecord> recordFromElfSection(QFile &f)
{
    constexpr quint64 kHeaderSize = 64;
    constexpr quint64 kSectionHeaderSize = 64;
    constexpr quint64 kMaxSections = 0xFF00; // above this the count would be an escape value
    static const char kSectionName[] = "qzv_version";
    const QByteArray header = readAt(f, 0, kHeaderSize);
    if (header.size() != qsizetype(kHeaderSize) || !header.startsWith("\x7f" "ELF") || header[4] != 2 /* 64-bit */
        || header[5] != 1 /* little-endian */)
        return std::nullopt;
    const auto tableOffset = readLittle<quint64>(header, 0x28);
    const auto entrySize = readLittle<quint16>(header, 0x3A);
    const auto count = readLittle<quint16>(header, 0x3C);
    const auto namesIndex = readLittle<quint16>(header, 0x3E);
    if (entrySize != kSectionHeaderSize || count == 0 || count > kMaxSections || namesIndex >= count)
        return std::nullopt;
    const QByteArray table = readAt(f, tableOffset, quint64(count) * kSectionHeaderSize);
    if (table.isEmpty())
        return std::nullopt;
    // Section header fields: name offset at 0, type at 4, file offset at 0x18, size at 0x20.
    const auto section = [&](quint16 i, quint64 &offset, quint64 &size) {
        const qsizetype at = qsizetype(i * kSectionHeaderSize);
        offset = readLittle<quint64>(table, at + 0x18);
        size = readLittle<quint64>(table, at + 0x20);
        return readLittle<quint32>(table, at + 4); // type
    };
    quint64 namesOffset = 0, namesSize = 0;
    section(namesIndex, namesOffset, namesSize);
    if (namesSize > (1u << 20))
        return std::nullopt;
    const QByteArray names = readAt(f, namesOffset, namesSize);
    for (quint16 i = 0; i < count; ++i) {
        const auto nameAt = readLittle<quint32>(table, qsizetype(i * kSectionHeaderSize));
        if (nameAt >= quint64(names.size()) || std::strcmp(names.constData() + nameAt, kSectionName) != 0)
            continue;
        quint64 offset = 0, size = 0;
        constexpr quint32 kNoBits = 8; // a section with no bytes in the file
        if (section(i, offset, size) == kNoBits || size > 2 * kMaxRecord)
            return std::nullopt;
        const QByteArray bytes = readAt(f, offset, size);
        return recordIn(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }
    return std::nullopt;
}

} // namespace

std::optional<VersionRecord> readVersionRecord(const std::string &file)
{
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (auto record = recordFromElfSection(f))
        return record;
    // Any other file: look through all of it for the marks.
    if (!f.seek(0))
        return std::nullopt;
    const std::string marker = unscramble(kScrambledMarker);
    const std::string endMark = unscramble(kScrambledEnd);
    constexpr qint64 kChunk = 1 << 20;
    // Read in chunks: a file may be large, and the record anywhere in it.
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
    const std::string path = binaryFileOf(addressInBinary);
    if (path.empty())
        return std::nullopt;
    return readVersionRecord(path);
}

} // namespace plat
