/*
 * Delivers one line of a tips text file per opening and keeps in the user profile where to go on.
 * The constructor opens the file, drops the stored position if the file's time has changed, and
 * reads a tip; the destructor stores the position behind the last line read. A null file pointer
 * marks a reader that has ended: NextTip then returns false and the destructor stores nothing.
 */
#include "project/tipreader.h"

#include "platform/paths.h"
#include "platform/stringtable.h"
#include "platform/userprofile.h"
#include "ui/uimessagebox.h"

#include <sys/stat.h>

#include <ctime>

namespace {

bool isTipLine(const char *line)
{
    return line[0] != '\t' && line[0] != '\n' && line[0] != ' ' && line[0] != ';' && line[0] != '\r' && line[0] != 0;
}

std::string fileTimeText(std::FILE *file)
{
    struct stat info = {};
    if (fstat(fileno(file), &info) != 0)
        return {};
    char buffer[64] = {};
    const std::time_t time = info.st_mtime;
    struct tm local = {};
    localtime_r(&time, &local);
    std::strftime(buffer, sizeof buffer, "%a %b %d %H:%M:%S %Y", &local);
    return buffer;
}

} // namespace

CTipReader::CTipReader(const std::string &suffix, const std::string &folder)
    : m_section("Tip" + suffix)
{
    auto &profile = plat::UserProfile::instance();
    // Stored inverted, so that a profile without the entry shows the tips.
    m_showAtStartup = profile.getInt(m_section, "StartUp", 0) == 0;
    long position = profile.getInt(m_section, "FilePos", 0);
    const std::string base = folder.empty() ? plat::programFolder() : folder;
    // An empty suffix names no folder: the file root is never searched.
    if (!suffix.empty() && plat::isSafeRelativeName(suffix))
        m_file = std::fopen(plat::findFileNoCase(base + "/" + suffix + "/tips.txt").c_str(), "r");
    if (!m_file)
        m_file = std::fopen(plat::findFileNoCase(base + "/tips.txt").c_str(), "r");
    if (!m_file) {
        m_tip = plat::LoadString(5004);
        return;
    }
    const std::string stamp = fileTimeText(m_file);
    // A position fits just the file it was taken from, so another time restarts at 0.
    if (stamp != profile.getString(m_section, "TimeStamp")) {
        position = 0;
        profile.writeString(m_section.c_str(), "TimeStamp", stamp.c_str());
    }
    if (position < 0 || std::fseek(m_file, position, SEEK_SET) != 0) {
        fail(5005, true);
        return;
    }
    readNext();
}

CTipReader::~CTipReader()
{
    if (!m_file)
        return;
    // The position lies behind the current tip, so the next opening starts with the line after it.
    const long position = std::ftell(m_file);
    if (position >= 0)
        plat::UserProfile::instance().writeInt(m_section.c_str(), "FilePos", static_cast<int>(position));
    std::fclose(m_file);
}

// Clearing the pointer after closing keeps the destructor from closing the file twice and from
// storing a position.
void CTipReader::fail(unsigned id, bool message)
{
    m_tip = plat::LoadString(id);
    if (message)
        UiMessageBox(m_tip, MB_ICONSTOP);
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool CTipReader::NextTip()
{
    if (!m_file)
        return false;
    readNext();
    // readNext may have ended the search and closed the file.
    return m_file != nullptr;
}

void CTipReader::readNext()
{
    char line[1000];
    // One pass to the end and one from the start: a file without a tip line ends the search.
    bool wrapped = false;
    for (;;) {
        if (std::fgets(line, sizeof line, m_file)) {
            if (isTipLine(line)) {
                // fgets keeps the line feed, so the tip normally ends with one.
                m_tip = line;
                return;
            }
            continue;
        }
        // Second end of file: the lines before the starting position have now been read too, so
        // there is no tip at all.
        if (wrapped) {
            fail(5004, false);
            return;
        }
        wrapped = true;
        // The end-of-file mark is cleared before reading starts again at the top.
        std::clearerr(m_file);
        if (std::fseek(m_file, 0, SEEK_SET) != 0) {
            fail(5005, true);
            return;
        }
    }
}

void CTipReader::StoreShowAtStartup(bool show)
{
    m_showAtStartup = show;
    plat::UserProfile::instance().writeInt(m_section.c_str(), "StartUp", show ? 0 : 1);
}
