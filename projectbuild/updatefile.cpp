/*
 * Compares two run images record by record and writes a patch that turns the older one into the
 * newer one. CreateDownloadFiles reads both files whole and hands the images to
 * WriteUpdateRecords, which emits a move record where a size changes and a replacement where the
 * bytes differ. ApplyUpdateFile replays those records on an image in memory and checks their sums.
 * The records have to be applied in the order written, since a position counts in the shifts made
 * before it.
 */
#include "projectbuild/updatefile.h"

#include "appservices/msgwnd.h"
#include "appservices/shellhelpers.h"
#include "projectbuild/runimage.h"
#include "projectbuild/updatewriter.h"
#include "platform/paths.h"
#include "project/jqxproject.h"

#include <cstring>
#include <new>
#include <string>

namespace {

const char *updateText(int id)
{
    switch (id) {
    case UPDATE_NO_PROJECT: return "No project open\r\n";
    case UPDATE_NO_PROJECT_RUN: return "Cannot open project run file\r\n";
    case UPDATE_NO_DOWNLOAD_RUN: return "Cannot open last project download file\r\n";
    case UPDATE_READ_FAILED: return "Not enough memory\r\n";
    case UPDATE_TOO_DIFFERENT:
        return "The difference of the current project\r\nand the last downloaded project\r\nis too large for an update.\r\n";
    case UPDATE_CANNOT_CREATE: return "Cannot create Update file\r\n";
    case UPDATE_WRITE_FAILED: return "Could not write update file\r\n";
    }
    return "";
}

// The whole records are compared, frame included: two records with equal payloads but another
// checksum word or checksum flag would otherwise leave the old frame in the rebuilt file.
bool sameRecord(const std::vector<std::uint8_t> &a, const RunImageRecord &ra, const std::vector<std::uint8_t> &b,
                const RunImageRecord &rb)
{
    // The sizes are compared first, so memcmp never runs past the end of the shorter record.
    return ra.totalSize == rb.totalSize && std::memcmp(&a[ra.offset], &b[rb.offset], ra.totalSize) == 0;
}

bool writeMoveRecord(std::FILE *out, std::uint32_t position, std::int32_t change, std::uint32_t tail)
{
    // The length 14 is the checksum word (2) plus three longs (12). Type and length go out before
    // UpdBeginChecksum clears the sum, so the checksum covers the three longs alone.
    UpdChecksum sum;
    return UpdWriteWord(out, sum, 0x8014) && UpdWriteWord(out, sum, 14) && UpdBeginChecksum(out, sum)
        && UpdWriteLong(out, sum, position) && UpdWriteLong(out, sum, static_cast<std::uint32_t>(change))
        && UpdWriteLong(out, sum, tail) && UpdEndChecksum(out, sum);
}

bool writeRecordRecord(std::FILE *out, std::uint32_t position, const std::uint8_t *record, std::uint32_t size)
{
    // The length 10 counts the checksum word and two longs but not the record bytes behind them; a
    // reader has to add size to find the next record. The checksum does cover those bytes.
    UpdChecksum sum;
    return UpdWriteWord(out, sum, 0x8015) && UpdWriteWord(out, sum, 10) && UpdBeginChecksum(out, sum)
        && UpdWriteLong(out, sum, position) && UpdWriteLong(out, sum, size) && UpdWriteBytes(out, sum, size, record)
        && UpdEndChecksum(out, sum);
}

// The whole file, or false when it cannot be read whole.
bool readWhole(std::FILE *file, std::vector<std::uint8_t> &data)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return false;
    const long size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0)
        return false;
    data.resize(static_cast<std::size_t>(size));
    return size == 0 || std::fread(data.data(), 1, data.size(), file) == data.size();
}

} // namespace

int WriteUpdateRecords(const std::vector<std::uint8_t> &project, const std::vector<std::uint8_t> &download,
                       std::FILE *out)
{
    // o and n are the offsets of the current record in download and project, d the sum of the size
    // changes so far. At the top of the loop o + d == n holds.
    std::size_t n = 0, o = 0;
    std::int64_t d = 0;
    for (;;) {
        RunImageRecord oldRecord, newRecord;
        // A run file cut inside a record or without its end record cannot be patched.
        if (!ReadRunImageRecord(download, o, oldRecord) || !ReadRunImageRecord(project, n, newRecord))
            return UPDATE_TOO_DIFFERENT;
        if (oldRecord.type != newRecord.type)
            return UPDATE_TOO_DIFFERENT;
        if (oldRecord.type == 0) {
            // Only the two zero words end a run file, and nothing follows them; anything else would
            // leave bytes in the rebuilt file that Project.RUN does not have.
            if (oldRecord.typeWord != 0 || newRecord.typeWord != 0 || oldRecord.length != 0 || newRecord.length != 0
                || o + 4 != download.size() || n + 4 != project.size())
                return UPDATE_TOO_DIFFERENT;
            break;
        }
        if (!sameRecord(download, oldRecord, project, newRecord)) {
            const std::int64_t change =
                static_cast<std::int64_t>(newRecord.totalSize) - static_cast<std::int64_t>(oldRecord.totalSize);
            if (change != 0) {
                // The position is that of the following record in the image as already patched,
                // hence d. Example: with d = 0 a record at 100 grows from 20 to 26 bytes in a
                // 300-byte image; position is 120, change 6 and tail 180, and afterwards d is 6.
                const std::int64_t position = static_cast<std::int64_t>(o + oldRecord.totalSize) + d;
                const std::size_t tail = download.size() - o - oldRecord.totalSize;
                // The move has to come before the replacement: written first, a longer record
                // would overwrite the start of the next one.
                if (!writeMoveRecord(out, static_cast<std::uint32_t>(position), static_cast<std::int32_t>(change),
                                     static_cast<std::uint32_t>(tail)))
                    return UPDATE_WRITE_FAILED;
                d += change;
            }
            // What lies in front is already in its final place, so the project offset n is also
            // the target offset.
            if (!writeRecordRecord(out, static_cast<std::uint32_t>(n), &project[n],
                                   static_cast<std::uint32_t>(newRecord.totalSize)))
                return UPDATE_WRITE_FAILED;
        }
        o += oldRecord.totalSize;
        n += newRecord.totalSize;
    }
    const std::uint8_t end[4] = {0, 0, 0, 0};
    if (std::fwrite(end, 1, 4, out) != 4 || std::fflush(out) != 0)
        return UPDATE_WRITE_FAILED;
    return 0;
}

bool ApplyUpdateFile(std::vector<std::uint8_t> &image, const std::vector<std::uint8_t> &update)
{
    std::size_t offset = 0;
    for (;;) {
        // The checks below keep offset within update, so this unsigned subtraction cannot wrap.
        if (update.size() - offset < 4)
            return false;
        const std::uint16_t typeWord = RunImageWord(update, offset);
        const std::uint16_t length = RunImageWord(update, offset + 2);
        const std::uint16_t type = typeWord & 0x7FFF;
        // The end record has neither checksum nor high bit, so it is tested before the rules for
        // the others.
        if (type == 0)
            return length == 0;
        if (!(typeWord & 0x8000) || length < 2 || update.size() - offset - 4 < length)
            return false;
        const std::size_t payload = offset + 6;
        const std::size_t payloadSize = length - 2u;
        std::size_t extra = 0;
        if (type == 20) {
            if (payloadSize < 12)
                return false;
            const std::uint64_t position = RunImageLong(update, payload);
            const std::int64_t change = static_cast<std::int32_t>(RunImageLong(update, payload + 4));
            const std::uint64_t tail = RunImageLong(update, payload + 8);
            // The tail must reach exactly to the end of the image. Held in 64 bits, the sum of two
            // 32-bit values cannot wrap.
            if (position + tail != image.size())
                return false;
            const std::int64_t target = static_cast<std::int64_t>(position) + change;
            if (target < 0)
                return false;
            const std::size_t newSize = static_cast<std::size_t>(static_cast<std::int64_t>(image.size()) + change);
            // Growing comes before the move, to give the tail room; shrinking comes after it, or
            // the end of the tail would be cut off first. Old and new place can overlap, hence
            // memmove.
            if (change > 0)
                image.resize(newSize);
            std::memmove(image.data() + target, image.data() + position, static_cast<std::size_t>(tail));
            image.resize(newSize);
        } else if (type == 21) {
            if (payloadSize < 8)
                return false;
            const std::uint64_t position = RunImageLong(update, payload);
            const std::uint64_t size = RunImageLong(update, payload + 4);
            const std::size_t data = offset + 4 + length;
            if (update.size() - data < size || position + size > image.size())
                return false;
            std::memcpy(image.data() + position, update.data() + data, static_cast<std::size_t>(size));
            extra = static_cast<std::size_t>(size);
        } else {
            return false;
        }
        // The fixed payload and the record bytes lie one behind the other in update, so one call
        // sums both.
        if (RunChecksum(update.data() + payload, payloadSize + extra) != RunImageWord(update, offset + 4))
            return false;
        offset += 4 + length + extra;
    }
}

int CreateDownloadFiles()
{
    CJQXProject *project = GetProject();
    if (!project->IsOpen()) {
        MsgWndPrintfEx(1, "%s", updateText(UPDATE_NO_PROJECT));
        return 0;
    }
    const std::string folder = project->GetFolder();
    const std::string projectRun = plat::findFileNoCase(plat::joinPath(folder, "Project.RUN"));
    const std::string downloadRun = plat::findFileNoCase(plat::joinPath(folder, "Download.RUN"));
    const std::string updateRun = plat::findFileNoCase(plat::joinPath(folder, "Update.RUN"));

    std::FILE *projectFile = nullptr, *downloadFile = nullptr, *updateFile = nullptr;
    // Usable at any stage: the handles are captured by reference and those still null are skipped.
    // A handle closed elsewhere must be set to null, or it would be closed twice here.
    auto fail = [&](int id) {
        MsgWndPrintfEx(1, "%s", updateText(id));
        for (std::FILE *file : {projectFile, downloadFile})
            if (file)
                std::fclose(file);
        // No partial or stale update file may stay behind.
        if (updateFile)
            std::fclose(updateFile);
        std::remove(updateRun.c_str());
        return 0;
    };
    projectFile = std::fopen(projectRun.c_str(), "rb");
    if (!projectFile)
        return fail(UPDATE_NO_PROJECT_RUN);
    downloadFile = std::fopen(downloadRun.c_str(), "rb");
    if (!downloadFile)
        return fail(UPDATE_NO_DOWNLOAD_RUN);
    // Not an append mode: UpdEndChecksum seeks back to fill in the checksum word, and appending
    // would force that write to the end.
    updateFile = std::fopen(updateRun.c_str(), "w+b");
    if (!updateFile)
        return fail(UPDATE_CANNOT_CREATE);

    std::vector<std::uint8_t> projectImage, downloadImage;
    try {
        if (!readWhole(projectFile, projectImage) || !readWhole(downloadFile, downloadImage))
            return fail(UPDATE_READ_FAILED);
    } catch (const std::bad_alloc &) {
        return fail(UPDATE_READ_FAILED);
    }
    std::fclose(projectFile);
    std::fclose(downloadFile);
    projectFile = downloadFile = nullptr;

    if (const int error = WriteUpdateRecords(projectImage, downloadImage, updateFile))
        return fail(error);
    // fclose can still fail on buffered data, and the handle is gone either way, so it is cleared
    // before fail can see it.
    const bool closed = std::fclose(updateFile) == 0;
    updateFile = nullptr;
    if (!closed)
        return fail(UPDATE_WRITE_FAILED);
    SetFileTime64(updateRun, GetFileTime64(projectRun));
    return 1;
}
