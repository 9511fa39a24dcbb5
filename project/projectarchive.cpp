/*
 * Writes project archives and backups as zip files, lists and reads their entries, and unpacks an
 * archive into a project folder. The writers fill a ".part" file beside the target through
 * addEntry, close it, and let placeArchive move it into place or delete it. Reading goes through
 * currentEntry for the name and readCheckedEntry for the content, so size and CRC are compared in
 * one place. Unpacking walks the archive twice, first to check and then to write into a fresh
 * sibling folder, which is swapped with the old one at the end. WriteSourceArchive returns a count
 * of errors, where 0 is success, while the other writers and the unpacker return 1 for success.
 */
#include "project/projectarchive.h"

#include "appservices/shellhelpers.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/privateprofile.h"
#include "platform/stringtable.h"
#include "platform/textformat.h"
#include "project/jqxproject.h"
#include "ui/uimessagebox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>

#include <unzip.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr UINT kIconHand = 0x10;

// Works byte by byte, so the length stays the same and positions in the result fit the original
// text. The cast to unsigned char is needed because tolower is undefined for negative values,
// which bytes above 0x7F can be.
std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Slashes are unified first, so one search is enough for both kinds of path. A path without a
// slash comes back whole, and one that ends in a slash gives an empty name.
std::string bareName(const std::string &path)
{
    const std::string slashed = plat::toSlashes(path);
    const std::size_t slash = slashed.rfind('/');
    return slash == std::string::npos ? slashed : slashed.substr(slash + 1);
}

// Adds one entry; 0 when the entry cannot be opened, -1 when its content cannot be read or written
// (the entry then stays, maybe empty), 1 on success.
int addEntry(zipFile zip, const std::string &entryName, const std::string &filePath, bool emptyWhenUnreadable)
{
    zip_fileinfo info{};
    WORD dos[2] = {0, 0};
    GetFileDosTime(dos, filePath);
    // The DOS date goes into the high half and the time into the low half; setDosTime takes them
    // apart the same way. Both stay 0 when no time is filled in.
    info.dosDate = (static_cast<uLong>(dos[1]) << 16) | dos[0];
    if (zipOpenNewFileInZip64(zip, entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0) != ZIP_OK)
        return 0;
    int result = 1;
    QFile file(QString::fromStdString(filePath));
    if (file.open(QIODevice::ReadOnly)) {
        // The whole file is held in memory while it is packed.
        const QByteArray data = file.readAll();
        // readAll returns what it got even when the disk fails half-way, so the error state has to
        // be asked for separately. An empty file needs no write and is a valid entry.
        if (file.error() != QFile::NoError ||
            (!data.isEmpty() && zipWriteInFileInZip(zip, data.constData(), static_cast<unsigned>(data.size())) != ZIP_OK))
            result = -1;
    } else if (!emptyWhenUnreadable) {
        result = -1;
    }
    // Closing flushes the remaining compressed data, so a full disk may show here first and the
    // result must count.
    if (zipCloseFileInZip(zip) != ZIP_OK)
        result = -1;
    return result;
}

void stop(UINT id)
{
    UiMessageBox(plat::LoadString(id), MB_ICONSTOP);
}

// Adds a folder's files and sub-folders; false at the first failure.
bool addFolder(zipFile zip, const QString &folder, const std::string &prefix)
{
    // Files come first in name order, then the folders. Hidden files are listed as well and get
    // packed; hidden folders are passed over further down.
    const QFileInfoList items =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                   QDir::Name | QDir::DirsLast);
    for (const QFileInfo &item : items) {
        const std::string name = plat::utf8ToAnsi(item.fileName().toStdString());
        if (item.isSymLink())
            continue; // a link may point anywhere; the backup holds the project's own files
        if (item.isDir()) {
            if (name.starts_with('.'))
                continue;
            // Entry names use backslashes: a file a.c in the folder sub\inner becomes
            // "sub\inner\a.c". Folders get no entry of their own, so an empty one is not in the
            // backup.
            if (!addFolder(zip, item.absoluteFilePath(), prefix + name + "\\"))
                return false;
            continue;
        }
        if (lower(name).ends_with("._pa"))
            continue;
        // A file that cannot be read fails the whole backup, because an empty entry would pass for
        // the real content. The message is shown here once; the callers up the recursion just
        // return false.
        if (addEntry(zip, prefix + name, item.absoluteFilePath().toStdString(), false) != 1) {
            stop(5345);
            return false;
        }
    }
    return true;
}

// Makes sure the file's bytes reached the disk (a full disk may show only here).
bool syncFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // EINVAL and EROFS mean that this file cannot be synced at all, not that data was lost, so
    // they count as success. errno is looked at only after fdatasync has failed.
    const bool ok = ::fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS;
    // close stands first so that the descriptor is released even when the sync failed.
    return ::close(fd) == 0 && ok;
}

// The file an archive is written to until it is complete: beside its place, so that moving it there
// cannot fail half-way.
std::string partialPathOf(const std::string &archivePath)
{
    return archivePath + ".part";
}

// Moves a complete archive into its place (its bytes on the disk first); the partial file goes
// whatever happens. False when it could not be placed.
bool placeArchive(const std::string &partial, const std::string &archivePath, bool complete)
{
    // The order matters: an incomplete archive is not moved, and a complete one is on the disk
    // before its name appears. rename replaces an older archive in one step.
    const bool placed = complete && syncFile(partial) && ::rename(partial.c_str(), archivePath.c_str()) == 0;
    if (!placed) {
        std::error_code ec;
        fs::remove(partial, ec);
    }
    return placed;
}

// Returns a free name and creates nothing; that is left to the caller. For the folder "/p/.Demo"
// and the tag ".restore" it may give "/p/.Demo.restore4711".
std::string uniqueSibling(const std::string &folder, const char *tag)
{
    std::random_device random;
    for (;;) {
        const std::string candidate = folder + tag + std::to_string(random() % 1000000);
        std::error_code ec;
        if (!fs::exists(candidate, ec))
            return candidate;
    }
}

} // namespace

// With the name "Demo" and the separator ", " the text is "Demo, " followed by the program's
// version.
std::string ProjectArchiveComment(const std::string &projectName, const char *separator)
{
    return projectName + separator + GetProductVersion(QCoreApplication::applicationFilePath().toStdString());
}

// Turns a stored ANSI name into a relative UTF-8 path with forward slashes, or into an empty
// string when the name is refused. "sub\C.bel" gives "sub/C.bel", while "..\x", "C:\x", "\x" and
// "a\\b" with its empty middle part give nothing. A folder entry's slash at the end must be taken
// off before the call.
std::string SafeZipEntryPath(const std::string &entryName)
{
    std::string name = plat::toSlashes(plat::ansiToUtf8(entryName));
    if (name.empty() || name.back() == '/' || name.front() == '/' || name.find('\0') != std::string::npos)
        return {};
    if (name.size() >= 2 && name[1] == ':')
        return {};
    std::size_t pos = 0;
    // The last part ends at the end of the name; pos then becomes size + 1, which stops the loop.
    while (pos <= name.size()) {
        std::size_t end = name.find('/', pos);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(pos, end - pos);
        // The parts are compared whole, so "a..b" is accepted and "a/../b" is refused.
        if (part.empty() || part == "." || part == "..")
            return {};
        pos = end + 1;
    }
    return name;
}

namespace {

// The current entry's information and its whole name, however long (minizip copies a name into a
// buffer without a terminating zero when it fills the buffer).
bool currentEntry(unzFile zip, unz_file_info64 *info, std::string *name)
{
    // The first call gets only the sizes, from which the buffer is made; the second one copies the
    // name.
    if (unzGetCurrentFileInfo64(zip, info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    std::vector<char> buffer(static_cast<std::size_t>(info->size_filename) + 1, '\0');
    if (unzGetCurrentFileInfo64(zip, info, buffer.data(), static_cast<uLong>(buffer.size()), nullptr, 0, nullptr, 0)
        != UNZ_OK)
        return false;
    name->assign(buffer.data(), static_cast<std::size_t>(info->size_filename));
    // A zero inside the stored name ends it, as it would for the C string it is meant to be.
    name->resize(std::strlen(name->c_str()));
    return true;
}

} // namespace

// Either output may be null when it is not wanted. On failure the entries read up to the damaged
// one stay in the list.
bool ReadZipDirectory(const std::string &archivePath, std::vector<ZipEntryInfo> *entries, std::string *comment)
{
    unzFile zip = unzOpen64(archivePath.c_str());
    if (!zip)
        return false;
    bool ok = true;
    if (comment) {
        unz_global_info64 global{};
        comment->clear();
        if (unzGetGlobalInfo64(zip, &global) == UNZ_OK && global.size_comment > 0) {
            std::string text(global.size_comment, '\0');
            // The length passed includes the string's own terminating zero, because minizip writes
            // a zero behind the comment when the buffer has room for it. A comment that cannot be
            // read stays empty and does not fail the call.
            const int got = unzGetGlobalComment(zip, text.data(), static_cast<uLong>(text.size() + 1));
            if (got >= 0)
                comment->assign(text.data(), static_cast<std::size_t>(got));
        }
    }
    if (entries) {
        entries->clear();
        int status = unzGoToFirstFile(zip);
        while (status == UNZ_OK) {
            unz_file_info64 info{};
            std::string name;
            if (!currentEntry(zip, &info, &name)) {
                ok = false;
                break;
            }
            entries->push_back({std::move(name), static_cast<std::uint32_t>(info.dosDate), info.uncompressed_size});
            status = unzGoToNextFile(zip);
        }
        // The walk ends properly only at the end of the list. UNZ_OK is left over when the loop
        // was broken off, and ok is already false then.
        if (status != UNZ_END_OF_LIST_OF_FILE && status != UNZ_OK)
            ok = false;
    }
    unzClose(zip);
    return ok;
}

namespace {

// An entry name as a message shows it: control characters would garble the text.
std::string shownName(std::string name)
{
    for (char &c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return name;
}

// Reads the current entry block by block into sink and checks that it gives exactly the size and
// the CRC its directory record declares: minizip checks the CRC only of an entry read to its
// declared end, so a stream that ends early would pass as a shorter file. False with the reason in
// problem (naming the entry) when the entry is damaged or sink refuses a block.
bool readCheckedEntry(unzFile zip, const unz_file_info64 &info, const std::string &name,
                      const std::function<bool(const char *, std::size_t)> &sink, std::string *problem)
{
    const std::string shown = shownName(name);
    if (const int opened = unzOpenCurrentFile(zip); opened != UNZ_OK) {
        *problem = plat::format("ERROR: The entry %s cannot be read (error %d).", shown.c_str(), opened);
        return false;
    }
    std::vector<char> buffer(16384);
    std::uint64_t total = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    int got = 0;
    // An empty problem is what tells success from failure after the loop, so no earlier text may
    // remain in it.
    problem->clear();
    while ((got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
        total += static_cast<std::uint64_t>(got);
        // Checked before the block goes to sink, so sink gets no more bytes than the entry
        // declares, however much the stream unpacks to.
        if (total > info.uncompressed_size) {
            *problem = plat::format("ERROR: The entry %s is damaged: it holds more than the %llu bytes it declares.",
                                    shown.c_str(), static_cast<unsigned long long>(info.uncompressed_size));
            break;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef *>(buffer.data()), static_cast<uInt>(got));
        // The break leaves got above 0, which is how the refusal is recognised below.
        if (!sink(buffer.data(), static_cast<std::size_t>(got)))
            break;
    }
    // The entry is closed on all paths, but the result is looked at last: minizip reports a wrong
    // CRC here too, and the checks in between give a clearer reason.
    const int closed = unzCloseCurrentFile(zip);
    if (!problem->empty())
        return false;
    if (got > 0) // the sink refused a block and said why
        return false;
    if (got < 0) {
        *problem = plat::format("ERROR: The entry %s is damaged: its data cannot be unpacked (error %d).",
                                shown.c_str(), got);
        return false;
    }
    // An entry that declares 100 bytes and ends after 60 is reported as holding 60 of the 100
    // bytes.
    if (total != info.uncompressed_size) {
        *problem = plat::format("ERROR: The entry %s is damaged: it holds %llu of the %llu bytes it declares.",
                                shown.c_str(), static_cast<unsigned long long>(total),
                                static_cast<unsigned long long>(info.uncompressed_size));
        return false;
    }
    if (crc != info.crc) {
        *problem = plat::format("ERROR: The entry %s is damaged: its CRC is %08lX, not %08lX as declared.",
                                shown.c_str(), static_cast<unsigned long>(crc), static_cast<unsigned long>(info.crc));
        return false;
    }
    if (closed != UNZ_OK) {
        *problem = plat::format("ERROR: The entry %s cannot be read (error %d).", shown.c_str(), closed);
        return false;
    }
    return true;
}

// Reads the current entry into memory. The declared size is checked against the limit first, and
// readCheckedEntry stops at that size, so content cannot grow past the limit. After a failure
// content may hold the first part of the entry, and the reason is dropped.
bool readCurrent(unzFile zip, std::string *content)
{
    unz_file_info64 info{};
    std::string name;
    if (!currentEntry(zip, &info, &name) || info.uncompressed_size > kMaxArchiveContent)
        return false;
    content->clear();
    std::string problem;
    return readCheckedEntry(zip, info, name,
                            [content](const char *data, std::size_t size) {
                                content->append(data, size);
                                return true;
                            },
                            &problem);
}

} // namespace

bool ReadZipEntry(const std::string &archivePath, const std::string &entryName, std::string *content)
{
    unzFile zip = unzOpen64(archivePath.c_str());
    if (!zip)
        return false;
    // The 1 makes the name comparison case-sensitive.
    const bool ok = unzLocateFile(zip, entryName.c_str(), 1) == UNZ_OK && readCurrent(zip, content);
    unzClose(zip);
    return ok;
}

int PackProjectFolder(const std::string &folder, const std::string &archivePath, const std::string &comment)
{
    // The archive is written beside its place and moved there only when it is complete, so a
    // backup that fails (a full disk) leaves an older backup of that name as it was.
    const std::string partial = partialPathOf(archivePath);
    std::error_code ec;
    // A partial file left by an interrupted run would be in the way.
    fs::remove(partial, ec);
    zipFile zip = zipOpen64(partial.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        stop(5344);
        return 0;
    }
    const bool ok = addFolder(zip, QString::fromStdString(folder), {});
    // The zip is closed even after a failure, so that the file is released before placeArchive
    // deletes it.
    const bool closed = zipClose(zip, ok ? comment.c_str() : "") == ZIP_OK;
    const bool placed = placeArchive(partial, archivePath, ok && closed);
    // addFolder has shown its own message already, so this one is for a failure in closing or
    // moving.
    if (ok && !placed)
        stop(5345);
    return placed ? 1 : 0;
}

namespace {

// Copies the current entry to a new file; false with the reason in problem when the entry is
// damaged or the file cannot be written whole (a full disk).
bool unpackCurrent(unzFile zip, const unz_file_info64 &info, const std::string &name, const std::string &path,
                   std::string *problem)
{
    // O_NOFOLLOW refuses to write through a link at the path's last part. O_TRUNC means that when
    // two entries have the same name the later one wins.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        *problem = plat::format("ERROR: Could not create the file %s: %s.", path.c_str(), std::strerror(errno));
        return false;
    }
    // Reads errno, so it must be called straight after the call that failed.
    auto writeFailed = [&] {
        *problem = plat::format("ERROR: Could not write the file %s: %s.", path.c_str(), std::strerror(errno));
        return false;
    };
    const bool read = readCheckedEntry(
        zip, info, name,
        [&](const char *at, std::size_t left) {
            while (left > 0) {
                // write may take fewer bytes than asked for, so the loop goes on with the rest. A
                // call interrupted by a signal is repeated.
                const ssize_t written = ::write(fd, at, left);
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0) {
                    // A write of 0 bytes sets no errno; the message would then show a stale
                    // reason.
                    if (written == 0)
                        errno = ENOSPC;
                    return writeFailed();
                }
                at += written;
                left -= static_cast<std::size_t>(written);
            }
            return true;
        },
        problem);
    // A delayed write error can show up at close. It is reported only when reading went well, so
    // that an earlier reason is not overwritten. The damaged file stays for the caller to remove
    // with its folder.
    if (::close(fd) != 0 && read)
        return writeFailed();
    return read;
}

// An entry's DOS date and time (local time) as the file's last-write time.
void setDosTime(const std::string &path, std::uint32_t dos)
{
    // The date holds the years since 1980 in 7 bits, the month in 4 and the day in 5. The time
    // holds the hour in 5 bits, the minute in 6 and the seconds halved in 5: 0x63C5 is 12:30:10.
    const unsigned date = dos >> 16;
    const unsigned time = dos & 0xFFFF;
    const QDateTime when(QDate(int(1980 + (date >> 9)), int((date >> 5) & 0x0F), int(date & 0x1F)),
                         QTime(int(time >> 11), int((time >> 5) & 0x3F), int((time & 0x1F) * 2)));
    // An entry without a time has month 0, which is no valid date; the file then keeps the time it
    // was written.
    if (!when.isValid())
        return;
    // UTIME_OMIT leaves the access time alone.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(when.toSecsSinceEpoch()), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The file-name part of an entry name is the project file "project.qdn", in any folder.
bool namesProjectFile(const std::string &entryName)
{
    // Both slashes are looked for, because the stored name is used as it is: "Sub\PROJECT.QDN"
    // matches.
    const std::size_t slash = entryName.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? entryName : entryName.substr(slash + 1);
    return lower(file) == "project.qdn";
}

} // namespace

std::string ArchiveTooLargeText()
{
    return plat::format("ERROR: The archive declares more than %llu MB of files or more than %llu entries, "
                        "more than a project holds.",
                        static_cast<unsigned long long>(kMaxArchiveContent >> 20),
                        static_cast<unsigned long long>(kMaxArchiveEntries));
}

std::string NoProjectFileAtTopText()
{
    return "ERROR: The archive holds no project file Project.QDN at its top: it is not the backup of a project.";
}

int UnpackProjectArchive(const std::string &projectName, const std::string &archivePath, std::string *reason,
                         ProjectFilePlace place)
{
    // Stores the reason, when the caller wants one, and returns 0, so a failing path is a single
    // return statement.
    auto because = [&](const std::string &text) {
        if (reason)
            *reason = text;
        return 0;
    };
    // Some calls report failure without setting the error code; errno is the fallback then.
    auto systemReason = [](const std::error_code &ec) { return ec ? ec.message() : std::string(std::strerror(errno)); };
    if (reason)
        reason->clear();
    // The name becomes part of the folder paths below, so it is checked before anything is built
    // from it.
    if (!IsProjectFolderName(projectName))
        return because(plat::format("ERROR: %s is not a name for a project folder.", shownName(projectName).c_str()));
    unzFile zip = unzOpen64(archivePath.c_str());
    if (!zip)
        return because(plat::format("ERROR: %s cannot be read as a zip archive.", archivePath.c_str()));
    // Closes the archive on each of the many returns below.
    struct Closer
    {
        unzFile zip;
        ~Closer() { unzClose(zip); }
    } closer{zip};
    const std::string damagedList = "ERROR: The archive's list of files is damaged.";

    // First walk: the archive must hold a project file, and what it declares must fit a project.
    bool hasProject = false;
    std::uint64_t declared = 0;
    std::uint64_t count = 0;
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        unz_file_info64 info{};
        std::string name;
        if (!currentEntry(zip, &info, &name))
            return because(damagedList);
        const bool atTop = name.find_first_of("/\\") == std::string::npos;
        hasProject = hasProject || (namesProjectFile(name) && (atTop || place == ProjectFilePlace::AnyFolder));
        ++count;
        // Comparing with what is left of the limit avoids an overflow that adding up could cause:
        // with a limit of 100 and 90 declared so far, an entry of 11 is refused. declared itself
        // stays within the limit.
        if (info.uncompressed_size > kMaxArchiveContent - declared || count > kMaxArchiveEntries)
            return because(ArchiveTooLargeText());
        declared += info.uncompressed_size;
        status = unzGoToNextFile(zip);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE)
        return because(damagedList);
    if (!hasProject)
        return because(place == ProjectFilePlace::Top
                            ? NoProjectFileAtTopText()
                            : "ERROR: Uploaded project.ZIP file does not contain an JQX project.");

    const std::string target = GetProjectFolderOf(projectName);
    // The new folder lies in the projects folder beside its target, so the final rename stays on
    // one file system and copies nothing. The leading dot marks it as hidden.
    const std::string fresh = uniqueSibling(plat::joinPath(GetProjectsDir(), "." + projectName), ".restore");
    std::error_code ec;
    // From here on a failure has to take the partly unpacked folder with it; the project's old
    // folder has not been touched.
    auto fail = [&](const std::string &text) {
        std::error_code ignored;
        fs::remove_all(fresh, ignored);
        return because(text);
    };
    auto cannotCreate = [&](const fs::path &folder) {
        return fail(plat::format("ERROR: Could not create the folder %s: %s.", folder.string().c_str(),
                                 systemReason(ec).c_str()));
    };
    // create_directories also returns false for a folder that exists already, so the unpacking
    // starts in an empty one.
    if (!fs::create_directories(fresh, ec))
        return cannotCreate(fresh);
    // The files get their times only after all are written: creating a file changes its folder's.
    std::vector<std::pair<std::string, std::uint32_t>> times;
    status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        unz_file_info64 info{};
        std::string stored;
        if (!currentEntry(zip, &info, &stored))
            return fail(damagedList);
        const bool folder = !stored.empty() && (stored.back() == '/' || stored.back() == '\\');
        std::string relative = stored;
        // SafeZipEntryPath refuses a name that ends in a slash, so a folder entry "sub\" is passed
        // as "sub". A name made of slashes alone becomes empty and is refused.
        while (!relative.empty() && (relative.back() == '/' || relative.back() == '\\'))
            relative.pop_back();
        relative = SafeZipEntryPath(relative);
        if (relative.empty())
            return fail(plat::format("ERROR: The entry %s would be unpacked outside the project folder.",
                                     shownName(stored).c_str()));
        const fs::path path = fs::path(fresh) / fs::path(relative);
        if (folder) {
            fs::create_directories(path, ec);
            // An existing folder makes create_directories return false without an error, so the
            // test is whether the folder is there now. The separate probe keeps the reason in ec
            // for the message.
            if (std::error_code probe; !fs::is_directory(path, probe))
                return cannotCreate(path);
        } else {
            // The archive may list a file without listing its folder first.
            fs::create_directories(path.parent_path(), ec);
            if (std::error_code probe; !fs::is_directory(path.parent_path(), probe))
                return cannotCreate(path.parent_path());
            std::string problem;
            if (!unpackCurrent(zip, info, stored, path.string(), &problem))
                return fail(problem);
            times.emplace_back(path.string(), static_cast<std::uint32_t>(info.dosDate));
        }
        status = unzGoToNextFile(zip);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE)
        return fail(damagedList);
    for (const auto &[path, dos] : times)
        setDosTime(path, dos);

    // Swap: the old folder moves aside first and comes back when the new one cannot take its place.
    auto cannotReplace = [&] {
        return plat::format("ERROR: Could not replace the folder %s: %s.", target.c_str(), systemReason(ec).c_str());
    };
    // An empty old means that there was no project of this name, and the steps that move, restore
    // and delete it are left out.
    const std::string old = fs::exists(target, ec) ? uniqueSibling(plat::joinPath(GetProjectsDir(), "." + projectName), ".old") : std::string();
    if (!old.empty()) {
        fs::rename(target, old, ec);
        if (ec)
            return fail(cannotReplace());
    }
    fs::rename(fresh, target, ec);
    if (ec) {
        // The text is made first, because moving the old folder back overwrites ec.
        const std::string text = cannotReplace();
        if (!old.empty())
            fs::rename(old, target, ec);
        return fail(text);
    }
    // The new project is already in place, so a failure to delete the old one is not reported as
    // an error.
    if (!old.empty())
        fs::remove_all(old, ec);
    return 1;
}

// Packs the listed files and returns the number of errors, each told through report instead of a
// message box. One error is enough to keep the archive from being placed.
int WriteSourceArchive(const std::vector<std::string> &paths, const std::string &projectFolder,
                       const std::string &archivePath, const std::string &comment,
                       const std::function<void(const std::string &)> &report)
{
    // Written beside its place and moved there only when complete: a make on a full disk leaves
    // no cut archive for the download to send.
    const std::string partial = partialPathOf(archivePath);
    std::error_code ec;
    fs::remove(partial, ec);
    zipFile zip = zipOpen64(partial.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        report(plat::LoadString(5344));
        return 1;
    }
    int errors = 0;
    // The slash at the end keeps "/p/Demo" from matching a file in "/p/Demo2".
    const std::string prefix = lower(plat::toSlashes(projectFolder)) + "/";
    for (const std::string &path : paths) {
        const std::string slashed = plat::toSlashes(path);
        std::string name = path;
        // The comparison ignores case, but the entry keeps the path's own spelling: with the
        // folder "/p/Demo", "/p/demo/src/A.c" is stored as "src\A.c". Files outside the folder
        // keep their full path as the name.
        if (lower(slashed).starts_with(prefix)) {
            name = slashed.substr(prefix.size());
            std::replace(name.begin(), name.end(), '/', '\\');
        }
        const int added = addEntry(zip, plat::utf8ToAnsi(name), path, true);
        // When the entry cannot even be opened, the zip cannot go on. When one file's content
        // fails, the loop continues, so the other failures are reported in the same run.
        if (added == 0) {
            report(plat::LoadString(5345));
            zipClose(zip, "");
            placeArchive(partial, archivePath, false);
            return errors + 1;
        }
        if (added < 0) {
            report(plat::LoadString(5345));
            ++errors;
        }
    }
    if (zipClose(zip, comment.c_str()) != ZIP_OK) {
        report(plat::LoadString(5345));
        ++errors;
    }
    // placeArchive stands on the left so that it runs after errors as well and deletes the partial
    // file. The extra report is for a move that failed by itself.
    if (!placeArchive(partial, archivePath, errors == 0) && errors == 0) {
        report(plat::LoadString(5345));
        ++errors;
    }
    return errors;
}

namespace {

// Value parts of a transfer entry: "size,time,destination source" (time missing for MODIFIED).
bool splitTransfer(const std::string &value, bool withTime, std::string *head, std::string *source)
{
    const std::size_t first = value.find(',');
    if (first == std::string::npos)
        return false;
    // The blank is searched for behind the last comma. In "1200,99,/dir/ /src/a b.txt" the head is
    // "1200,99,/dir/" and the source "/src/a b.txt": the source may contain blanks, the
    // destination may not.
    std::size_t afterTime = first;
    if (withTime) {
        afterTime = value.find(',', first + 1);
        if (afterTime == std::string::npos)
            return false;
    }
    const std::size_t blank = value.find(' ', afterTime + 1);
    if (blank == std::string::npos)
        return false;
    *head = value.substr(0, blank);
    *source = value.substr(blank + 1);
    return !source->empty();
}

} // namespace

// Packs the parts of a project that are needed without its sources: a reduced Project.ini made
// here, the files to transfer, C.bel and AllocList.INI. They are stored by bare name, side by
// side. Returns 1 when everything was packed; after any failure no archive is left, since the
// older one is deleted at the start.
int CreateProjectZip(const std::string &projectFilePath, const std::string &archivePath)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on every return.
    struct CursorBack
    {
        ~CursorBack() { QGuiApplication::restoreOverrideCursor(); }
    } cursorBack;

    std::error_code ec;
    fs::remove(archivePath, ec);
    // Written beside its place and moved there only when complete (see WriteSourceArchive).
    const std::string partial = partialPathOf(archivePath);
    fs::remove(partial, ec);
    zipFile zip = zipOpen64(partial.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        UiMessageBox(plat::LoadString(5344), kIconHand);
        return 0;
    }
    if (lower(bareName(projectFilePath)) != "project.qdn") {
        zipClose(zip, "");
        placeArchive(partial, archivePath, false);
        return 0;
    }
    const std::string folder = plat::toSlashes(projectFilePath).substr(0, plat::toSlashes(projectFilePath).rfind('/'));
    const std::string iniPath = plat::joinPath(folder, "Project.ini");
    // Project.ini is a temporary file in the project folder: one that is already there is deleted
    // now, and the new one after packing.
    fs::remove(iniPath, ec);

    plat::IniFile source(plat::findFileNoCase(projectFilePath));
    plat::IniFile ini;
    // The project must be open, since its name is taken from here while the settings come from the
    // file.
    CJQXProject *project = GetProject();
    const char *user = std::getenv("USER");
    const std::string version = GetProductVersion(QCoreApplication::applicationFilePath().toStdString());
    const std::string packed = version + ": " +
                               plat::utf8ToAnsi(QLocale().toString(QDateTime::currentDateTime(), QLocale::LongFormat).toStdString()) +
                               " by " + (user && *user ? user : "???");
    // Limits the entry to 255 bytes.
    auto cut = [](std::string text) { return text.substr(0, 255); };
    ini.set("PROJECT", "PACKED", cut(packed));
    ini.set("PROJECT", "NAME", project->GetName());
    ini.set("PROJECT", "CREATED", source.get("PROJECT", "CREATED", "???"));
    for (const char *key : {"TARGET", "COMMENT", "USE_MPRAM_IO", "TIMESTAMP"})
        ini.set("PROJECT", key, source.get("PROJECT", key));
    for (const char *key : {"CI_METHOD", "COM_CI_PORT", "COM_CI_BAUDRATE", "IP_CI_ADDRESS"})
        ini.set("PREFERENCES", key, source.get("PREFERENCES", key));
    // The USER_ numbers may have gaps, so all 256 are tried. The numbered lists in DOWNLOAD end at
    // their first empty entry instead.
    for (int n = 0; n < 256; ++n) {
        const std::string key = "USER_" + std::to_string(n);
        const std::string value = source.get("ONLINE", key);
        if (!value.empty())
            ini.set("ONLINE", key, value);
    }
    for (const char *key : {"TARGET", "CHECKDRIVES", "MAXDOWNLOADSIZE", "BOOT", "AUTOSTART", "USER", "RESCUE", "MAKE"})
        ini.set("DOWNLOAD", key, source.get("DOWNLOAD", key));
    // The section is named after the target: a TARGET of "ABC" reads from "ABC_SETTINGS".
    const std::string settings = source.get("DOWNLOAD", "TARGET") + "_SETTINGS";
    for (const char *key : {"KERNEL_COM_PORT", "DOWNLOAD_STOP_PROGRAMS"}) {
        const std::string value = source.get(settings, key);
        if (!value.empty())
            ini.set(settings, key, value);
    }
    for (const char *family : {"DELETEFILE_", "CHECKFILEEXISTS_"}) {
        for (int n = 0; n < 256; ++n) {
            const std::string key = family + std::to_string(n);
            const std::string value = source.get("DOWNLOAD", key);
            if (value.empty())
                break;
            ini.set("DOWNLOAD", key, value);
        }
    }

    bool failed = false;
    auto addFile = [&](const std::string &path) {
        // An unreadable file is stored empty and accepted here, so a file that must exist has to
        // be checked before the call.
        if (addEntry(zip, bareName(path), path, true) != 1) {
            UiMessageBox(plat::LoadString(5345), MB_ICONSTOP);
            return false;
        }
        return true;
    };
    // The flag says whether the family's values have a time between the size and the destination,
    // as splitTransfer needs to know.
    const std::pair<const char *, bool> families[] = {
        {"TRANSFERFILE_", true}, {"TRANSFERFILEMODIFIED_", false}, {"TRANSFERFILENEWER_", true}};
    for (const auto &[family, withTime] : families) {
        for (int n = 0; n < 256; ++n) {
            const std::string key = family + std::to_string(n);
            const std::string value = source.get("DOWNLOAD", key);
            if (value.empty())
                break;
            std::string head, file;
            if (!splitTransfer(value, withTime, &head, &file)) {
                // A failure ends this family, but the next ones still run and may show their own
                // messages; the archive is dropped at the end.
                failed = true;
                break;
            }
            if (!addFile(plat::findFileNoCase(file))) {
                failed = true;
                break;
            }
            // The source path is replaced by the name in the archive: "1200,99,/dir/ /src/a.txt"
            // becomes "1200,99,/dir/ a.txt".
            ini.set("DOWNLOAD", key, head + " " + bareName(file));
        }
    }
    for (const char *name : {"C.bel", "AllocList.INI"}) {
        const std::string path = plat::findFileNoCase(plat::joinPath(folder, name));
        // Both files are required, and a missing one fails the job without a message.
        if (!fs::exists(path, ec) || !addFile(path))
            failed = true;
    }
    // The ini file goes in last, because the loops above were still adding the transfer entries to
    // it.
    if (!ini.saveAs(iniPath) || !addFile(iniPath))
        failed = true;
    fs::remove(iniPath, ec);
    const std::string comment = failed ? std::string() : ProjectArchiveComment(project->GetName(), ", ");
    if (zipClose(zip, comment.c_str()) != ZIP_OK)
        failed = true;
    // The move is tried first so that the partial file is cleaned up after a failure too; the
    // message is shown only when nothing had failed before.
    if (!placeArchive(partial, archivePath, !failed) && !failed) {
        UiMessageBox(plat::LoadString(5345), MB_ICONSTOP);
        failed = true;
    }
    return failed ? 0 : 1;
}
