#pragma once
// Project archives: the backup of a whole project folder, restoring one into a project, the source
// archive Project.ZIP of the make and the packed project archive (.qdz) that holds a download.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One entry as read back from an archive.
struct ZipEntryInfo
{
    std::string name;     // as stored (Windows-1252, "\" or "/" between folders)
    std::uint32_t dosDate = 0; // DOS date in the high word, time in the low word
    std::uint64_t size = 0;
};

// Reads the entry list and the global comment; false for a file that is not a readable zip.
bool ReadZipDirectory(const std::string &archivePath, std::vector<ZipEntryInfo> *entries, std::string *comment);
// The entry's content; false when it cannot be read.
bool ReadZipEntry(const std::string &archivePath, const std::string &entryName, std::string *content);
// The relative path (UTF-8, "/" separators) an entry name unpacks to; empty when the name would
// leave the target folder (absolute, drive letter, "..") or names no file.
std::string SafeZipEntryPath(const std::string &entryName);

// Backup: every file of the folder and its sub-folders under its relative path with "\", except
// the lock file (*._pa) and folders whose name begins with ".". 1 on success; 0 (after message
// 5344 or 5345) when the archive cannot be written or any file, also one in a sub-folder, cannot be
// read or added.
int PackProjectFolder(const std::string &folder, const std::string &archivePath, const std::string &comment);
// What an archive may declare before it is refused unread: far more than any project holds, far
// less than would fill a disk or the memory.
constexpr std::uint64_t kMaxArchiveContent = std::uint64_t(1) << 30; // bytes, all entries together
constexpr std::uint64_t kMaxArchiveEntries = 65536;
// The text of a refusal for the bounds above.
std::string ArchiveTooLargeText();

// Where an archive must hold its project file ("project.qdn"): a controller's upload package may
// keep it in a folder; a backup to restore holds it at its top, where opening the project reads it.
enum class ProjectFilePlace { AnyFolder, Top };
// Unpacks an archive that holds a project file into a new folder beside the project, entry by entry
// to disk, each file with its entry's time, and moves it into place only when everything unpacked;
// the project folder (existing or not) is untouched on failure. A refused entry name fails the
// whole restore. 1 on success; on failure reason (when given) receives the text for the user where
// there is one (no project file, too large).
int UnpackProjectArchive(const std::string &projectName, const std::string &archivePath,
                         std::string *reason = nullptr, ProjectFilePlace place = ProjectFilePlace::AnyFolder);
// The refusal of a backup without a project file at its top.
std::string NoProjectFileAtTopText();

// The source archive of the make: one entry per path (relative to the project folder when inside it,
// else the whole path). Errors go to report (texts 5344, 5345); returns the number of errors.
int WriteSourceArchive(const std::vector<std::string> &paths, const std::string &projectFolder,
                       const std::string &archivePath, const std::string &comment,
                       const std::function<void(const std::string &)> &report);

// The packed project archive of the open project's build. 1 when complete.
int CreateProjectZip(const std::string &projectFilePath, const std::string &archivePath);
// The archive comment text: project name, separator and the program's product version.
std::string ProjectArchiveComment(const std::string &projectName, const char *separator);
