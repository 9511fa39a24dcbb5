#pragma once
// The small virtual file system of a simulated controller, shared by its file commands and its
// TFTP server. Like the controller's DOS drives it compares names without regard to case; a name
// is a path with backslashes ("A:\PRJ\MAIN.RUN"), or a bare name that lives on the default drive.
// Directories must be made one level at a time; drive roots always exist. Each drive has a
// capacity; on a flash drive the room of deleted or overwritten files stays used until the
// flash check reclaims it.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qzvsim {

// A file's date and time as the controller keeps them (local wall-clock fields).
struct SimTime
{
    int year = 2026, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const SimTime &) const = default;
};

class SimFileSystem
{
public:
    SimFileSystem();

    // A file with the current time (tests: also in a folder that does not exist).
    void put(const std::string &name, std::string content);
    void put(const std::string &name, std::string content, const SimTime &time);
    std::optional<std::string> get(const std::string &name) const;
    bool exists(const std::string &name) const;
    void remove(const std::string &name);
    std::optional<SimTime> time(const std::string &name) const;
    bool setTime(const std::string &name, const SimTime &time);
    // Every file, with its name as stored.
    std::vector<std::string> fileNames() const;

    // Directories: making needs the parent and fails when the name exists; removing needs an
    // empty directory.
    bool makeDirectory(const std::string &path);
    bool removeDirectory(const std::string &path);
    bool isDirectory(const std::string &path) const;
    // A file may be created under this name: its folder exists.
    bool canCreate(const std::string &name) const;
    // The names (not paths) in a directory: "." and ".." first below a root when directories
    // are asked for, then folders and files in name order. Nothing when the directory is missing.
    std::optional<std::vector<std::string>> list(const std::string &path, bool withDirectories) const;

    // Drives and room.
    std::string drives() const;
    void setCapacity(char drive, std::int64_t bytes);
    std::int64_t freeSpace(char drive) const;
    void setFlash(bool flash);
    bool isFlash() const;
    // The flash check: the room of deleted files becomes free again.
    void reclaim();
    // Writes a file (growing or replacing its content in place); false, nothing changed, when it
    // would not fit on its drive. A file written anew is removed first, so that flash keeps the
    // old room used.
    bool store(const std::string &name, std::string content);

    static SimTime now();
    static char driveOf(const std::string &name);

private:
    struct File
    {
        std::string name;
        std::string content;
        SimTime time;
    };
    std::int64_t usedLocked(char drive) const;
    void dropLocked(const std::string &key);

    mutable std::mutex m_mutex;
    std::map<std::string, File> m_files;              // upper-case name -> file
    std::map<std::string, std::string> m_directories; // upper-case path -> path as made
    std::map<char, std::int64_t> m_capacity;
    std::map<char, std::int64_t> m_dirty;
    bool m_flash = false;
};

} // namespace qzvsim
