/*
 * Adapts paths written with backslashes, free letter case and DLL names to a case-sensitive,
 * slash-separated file system. Most functions work on the text alone; findFileNoCase also reads
 * directories, and programFolder asks Qt or the system where the program lies. Failures come back
 * as a usable fallback or false, not as exceptions raised here.
 */
#include "platform/paths.h"

#include "platform/textfold.h"

#include <QCoreApplication>
#include <QString>

#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace plat {

namespace {

bool pathExists(const std::string &path)
{
    struct stat st;
    // Follows symbolic links; any stat failure, such as a dangling link or a denied folder, counts
    // as absent.
    return ::stat(path.c_str(), &st) == 0;
}

bool sameNameNoCase(const std::string &a, const std::string &b)
{
    if (equalNoCase(a, b))
        return true;
    // Names on disk may be UTF-8 with letters beyond ASCII.
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

// Drops empty components, so "/a//b/" gives "a" and "b"; the caller must remember whether the path
// was absolute.
std::vector<std::string> splitComponents(const std::string &path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

} // namespace

std::string toSlashes(std::string_view path)
{
    std::string out(path);
    for (char &c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string findFileNoCase(std::string_view path)
{
    const std::string slashed = toSlashes(path);
    // An exact match wins without reading a directory.
    if (slashed.empty() || pathExists(slashed))
        return slashed;
    const bool absolute = slashed.front() == '/';
    std::string current = absolute ? "/" : "";
    const auto parts = splitComponents(slashed);
    // Resolves one level at a time: for "/Data/LOG.txt" with "/data/log.txt" on disk, "/Data"
    // becomes "/data", and "LOG.txt" is then looked for in there.
    for (const auto &part : parts) {
        std::string candidate = current.empty() ? part : (current.back() == '/' ? current + part : current + "/" + part);
        if (part == "." || part == ".." || pathExists(candidate)) {
            current = candidate;
            continue;
        }
        DIR *dir = ::opendir(current.empty() ? "." : current.c_str());
        // If a level cannot be read or matched, the whole path comes back with only its slashes
        // changed, not half resolved.
        if (!dir)
            return slashed;
        std::string match;
        while (dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && sameNameNoCase(name, part)) {
                // The first match in directory order wins if several names differ only in case.
                match = name;
                break;
            }
        }
        ::closedir(dir);
        if (match.empty())
            return slashed;
        current = current.empty() ? match : (current.back() == '/' ? current + match : current + "/" + match);
    }
    return current;
}

// Compares whole components, so "/data/log2" is not inside "/data/log", while the folder itself
// counts as inside. The text is compared as given, without looking at the disk.
bool isInsideFolder(std::string_view path, std::string_view folder)
{
    if (path.empty() || folder.empty())
        return false;
    const std::filesystem::path p(path), f(folder);
    auto at = p.begin();
    for (auto name = f.begin(); name != f.end(); ++name, ++at) {
        if (name->empty())
            continue; // trailing separator
        if (at == p.end() || *at != *name)
            return false;
    }
    return true;
}

bool isSafeRelativeName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return false;
    // Refuses drive forms such as "C:x", which have no leading separator.
    if (name.size() >= 2 && name[1] == ':')
        return false;
    const std::string slashed = toSlashes(name);
    // Only a whole component ".." is refused; "a..b" passes.
    for (const auto &part : splitComponents(slashed))
        if (part == "..")
            return false;
    // An embedded zero would end the name early in C calls.
    return name.find('\0') == std::string_view::npos;
}

std::string programFolder()
{
    // Qt can tell the folder only once the application object exists; before that the /proc link
    // is read.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath().toStdString();
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return ".";
    // readlink adds no terminating zero, so the length comes from its result.
    std::string exe(buffer, static_cast<std::size_t>(n));
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : exe.substr(0, slash));
}

std::string joinPath(std::string_view folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    std::string out(folder);
    // Stops at one character, so the root "/" survives.
    while (out.size() > 1 && (out.back() == '/' || out.back() == '\\'))
        out.pop_back();
    std::size_t skip = 0;
    // Leading separators are skipped, so "/x" joined to "/a" gives "/a/x".
    while (skip < name.size() && (name[skip] == '/' || name[skip] == '\\'))
        ++skip;
    if (out != "/")
        out += '/';
    out.append(name.substr(skip));
    return out;
}

std::string sharedLibraryFileName(std::string_view dllName)
{
    const std::string slashed = toSlashes(dllName);
    const auto slash = slashed.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : slashed.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? slashed : slashed.substr(slash + 1);
    // "Bin\Foo.DLL" becomes "Bin/libFoo.so"; a name without the ending just gets the prefix and
    // suffix.
    if (base.size() > 4 && equalNoCase(std::string_view(base).substr(base.size() - 4), ".dll"))
        base.resize(base.size() - 4);
    return folder + "lib" + base + ".so";
}

} // namespace plat
