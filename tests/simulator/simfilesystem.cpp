/*
 * Keeps a file tree in memory as maps indexed by a normalized name, so that lookups, folder scans
 * and room accounting all compare the same form. Folders hold no list of their children;
 * membership is found by comparing parentOf() of a key with the folder's key. The maps are read
 * and changed under m_mutex, and the helpers ending in Locked rely on their caller holding it.
 * put() places content unconditionally, while store() first checks it against the drive's capacity
 * and the room still marked used in m_dirty.
 */
#include "tests/simulator/simfilesystem.h"

#include <algorithm>
#include <ctime>

namespace qzvsim {

namespace {

// Builds the map key: "a:\prj\" becomes "A:\PRJ" and "A:\" becomes "A:", so a trailing backslash
// makes no difference to a lookup.
std::string key(std::string name)
{
    // The cast keeps characters above 127 from reaching toupper as negative values, which is
    // undefined behaviour.
    for (char &c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    while (!name.empty() && name.back() == '\\')
        name.pop_back();
    return name;
}

// The folder a name lives in; "" for a bare name (the default drive's root).
std::string parentOf(const std::string &k)
{
    const auto at = k.rfind('\\');
    // "A:\PRJ\MAIN.RUN" gives "A:\PRJ", and "A:\PRJ" gives "A:", which isRoot() recognizes.
    return at == std::string::npos ? std::string() : k.substr(0, at);
}

std::string leafOf(const std::string &name)
{
    const auto at = name.rfind('\\');
    return at == std::string::npos ? name : name.substr(at + 1);
}

// Expects a name already passed through key(); with its backslash still on, "A:\" would not count
// as a root.
bool isRoot(const std::string &k)
{
    return k.empty() || (k.size() == 2 && k[1] == ':');
}

constexpr std::int64_t kDefaultCapacity = 1 << 20;

} // namespace

SimFileSystem::SimFileSystem()
{
    m_capacity['A'] = kDefaultCapacity;
    m_capacity['C'] = kDefaultCapacity;
}

SimTime SimFileSystem::now()
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    // tm counts years from 1900 and months from 0, so 126 and 0 become 2026 and 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

char SimFileSystem::driveOf(const std::string &name)
{
    if (name.size() >= 2 && name[1] == ':')
        return char(std::toupper(static_cast<unsigned char>(name[0])));
    return 'A';
}

void SimFileSystem::put(const std::string &name, std::string content)
{
    put(name, std::move(content), now());
}

// Checks neither folder nor capacity, so a drive can end up holding more than its capacity. An
// existing entry is replaced along with the spelling of its name.
void SimFileSystem::put(const std::string &name, std::string content, const SimTime &time)
{
    std::lock_guard lock(m_mutex);
    m_files[key(name)] = {name, std::move(content), time};
}

std::optional<std::string> SimFileSystem::get(const std::string &name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_files.find(key(name));
    if (it == m_files.end())
        return std::nullopt;
    return it->second.content;
}

bool SimFileSystem::exists(const std::string &name) const
{
    std::lock_guard lock(m_mutex);
    return m_files.count(key(name)) != 0;
}

// Takes a key, not a raw name, and does nothing when no such file exists.
void SimFileSystem::dropLocked(const std::string &k)
{
    auto it = m_files.find(k);
    if (it == m_files.end())
        return;
    // The size must be read before the erase. On flash, dropping a 300-byte file moves 300 bytes
    // from the files to m_dirty, so usedLocked() stays the same.
    if (m_flash)
        m_dirty[driveOf(k)] += std::int64_t(it->second.content.size());
    m_files.erase(it);
}

void SimFileSystem::remove(const std::string &name)
{
    std::lock_guard lock(m_mutex);
    dropLocked(key(name));
}

std::optional<SimTime> SimFileSystem::time(const std::string &name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_files.find(key(name));
    if (it == m_files.end())
        return std::nullopt;
    return it->second.time;
}

bool SimFileSystem::setTime(const std::string &name, const SimTime &time)
{
    std::lock_guard lock(m_mutex);
    auto it = m_files.find(key(name));
    if (it == m_files.end())
        return false;
    it->second.time = time;
    return true;
}

std::vector<std::string> SimFileSystem::fileNames() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (const auto &[k, f] : m_files)
        names.push_back(f.name);
    return names;
}

bool SimFileSystem::isDirectory(const std::string &path) const
{
    std::lock_guard lock(m_mutex);
    const std::string k = key(path);
    // A drive exists as soon as it has a capacity entry; the empty name always counts as a
    // directory.
    if (isRoot(k))
        return k.empty() || m_capacity.count(k[0]) != 0;
    return m_directories.count(k) != 0;
}

bool SimFileSystem::canCreate(const std::string &name) const
{
    const std::string k = key(name);
    if (k.empty() || isRoot(k) || isDirectory(parentOf(k)) == false)
        return false;
    return !isDirectory(k);
}

bool SimFileSystem::makeDirectory(const std::string &path)
{
    const std::string k = key(path);
    // These checks come before the lock because isDirectory() and exists() take the same
    // non-recursive mutex; calling them with it held would deadlock.
    if (isRoot(k) || !isDirectory(parentOf(k)) || isDirectory(k) || exists(k))
        return false;
    std::lock_guard lock(m_mutex);
    m_directories[k] = path;
    return true;
}

bool SimFileSystem::removeDirectory(const std::string &path)
{
    const std::string k = key(path);
    std::lock_guard lock(m_mutex);
    if (!m_directories.count(k))
        return false;
    for (const auto &[name, f] : m_files) {
        if (parentOf(name) == k)
            return false;
    }
    for (const auto &[name, d] : m_directories) {
        if (parentOf(name) == k)
            return false;
    }
    m_directories.erase(k);
    return true;
}

std::optional<std::vector<std::string>> SimFileSystem::list(const std::string &path, bool withDirectories) const
{
    if (!isDirectory(path))
        return std::nullopt;
    const std::string k = key(path);
    std::lock_guard lock(m_mutex);
    std::vector<std::string> folders;
    std::vector<std::string> files;
    if (withDirectories) {
        for (const auto &[name, d] : m_directories) {
            if (parentOf(name) == k)
                folders.push_back(leafOf(d));
        }
    }
    for (const auto &[name, f] : m_files) {
        if (parentOf(name) == k)
            files.push_back(leafOf(f.name));
    }
    // The maps are ordered by upper-case key, but the stored spellings are sorted here byte by
    // byte, so "b" comes after "Z".
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    std::vector<std::string> names;
    // Added after sorting so that both entries stay in front.
    if (withDirectories && !isRoot(k)) {
        names.push_back(".");
        names.push_back("..");
    }
    names.insert(names.end(), folders.begin(), folders.end());
    names.insert(names.end(), files.begin(), files.end());
    return names;
}

std::string SimFileSystem::drives() const
{
    std::lock_guard lock(m_mutex);
    std::string text;
    // With the two default drives the result is "A:\,C:\".
    for (const auto &[drive, capacity] : m_capacity) {
        if (!text.empty())
            text += ',';
        text += drive;
        text += ":\\";
    }
    return text;
}

void SimFileSystem::setCapacity(char drive, std::int64_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_capacity[char(std::toupper(static_cast<unsigned char>(drive)))] = bytes;
}

// Sums the contents on one drive plus its unreclaimed room. The drive letter must be upper case,
// as driveOf() returns it.
std::int64_t SimFileSystem::usedLocked(char drive) const
{
    std::int64_t used = 0;
    for (const auto &[k, f] : m_files) {
        if (driveOf(k) == drive)
            used += std::int64_t(f.content.size());
    }
    auto dirty = m_dirty.find(drive);
    return used + (dirty == m_dirty.end() ? 0 : dirty->second);
}

std::int64_t SimFileSystem::freeSpace(char drive) const
{
    std::lock_guard lock(m_mutex);
    drive = char(std::toupper(static_cast<unsigned char>(drive)));
    auto it = m_capacity.find(drive);
    if (it == m_capacity.end())
        return 0;
    // The clamp matters when put() or a lowered capacity leaves more used than the drive holds. An
    // unknown drive reports 0 as well.
    return std::max<std::int64_t>(0, it->second - usedLocked(drive));
}

void SimFileSystem::setFlash(bool flash)
{
    std::lock_guard lock(m_mutex);
    // Only affects later removals; room already in m_dirty stays counted until reclaim(), even
    // after flash is switched off.
    m_flash = flash;
}

bool SimFileSystem::isFlash() const
{
    std::lock_guard lock(m_mutex);
    return m_flash;
}

void SimFileSystem::reclaim()
{
    std::lock_guard lock(m_mutex);
    m_dirty.clear();
}

bool SimFileSystem::store(const std::string &name, std::string content)
{
    std::lock_guard lock(m_mutex);
    const std::string k = key(name);
    const char drive = driveOf(k);
    auto capacity = m_capacity.find(drive);
    auto it = m_files.find(k);
    const std::int64_t old = it == m_files.end() ? 0 : std::int64_t(it->second.content.size());
    // The old content is subtracted because it is replaced: with 1000 bytes used, swapping 300
    // bytes for 500 gives 1200. A result equal to the capacity still fits.
    const std::int64_t after = usedLocked(drive) + std::int64_t(content.size()) - old;
    if (capacity == m_capacity.end() || after > capacity->second)
        return false;
    // An existing file keeps the spelling it was first stored under, whatever case the new name
    // uses.
    const std::string stored = it == m_files.end() ? name : it->second.name;
    m_files[k] = {stored, std::move(content), now()};
    return true;
}

} // namespace qzvsim
