/*
 * Decides whether the built project on disk may go to a controller: refused, usable but not
 * recent, or current. The check runs from the cheapest preconditions to the files: project open,
 * names given, build age, settings timestamp, required entries, target, then each listed file, and
 * last the summed size. Hard failures mostly return at once, while signs of an outdated build
 * collect in one ReadinessCheck and weigh only at the end. The outputs fill along the way, so
 * after a refusal they can be partly set.
 */
#include "projectbuild/downloadcheck.h"

#include "appservices/msgwnd.h"
#include "appservices/shellhelpers.h"
#include "projectbuild/projectlists.h"
#include "platform/paths.h"
#include "project/jqxproject.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

// Compared with a strict "greater than": an age of 64803 still passes, 64804 does not.
constexpr std::int64_t kTooOld = 64803;
constexpr std::int64_t kTolerance = 3;

// Reads only the leading number, so "1700000000,remote local" gives 1700000000. Text without a
// number gives 0, which as a build time counts as far too old.
std::int64_t readSeconds(const std::string &text)
{
    unsigned long value = 0;
    if (std::sscanf(text.c_str(), "%lu", &value) != 1)
        return 0;
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(value));
}

// The local path of a transfer entry: what follows the first run of blanks or tabs.
std::string localPathOf(const std::string &text)
{
    const std::size_t blank = text.find_first_of(" \t");
    if (blank == std::string::npos)
        return {};
    // Only the first run of blanks separates, so a local path may itself contain blanks.
    const std::size_t start = text.find_first_not_of(" \t", blank);
    return start == std::string::npos ? std::string() : text.substr(start);
}

// The text behind the n-th comma.
std::string afterComma(const std::string &text, int commas)
{
    std::size_t position = 0;
    // With "10,20,rem loc", one comma gives "20,rem loc" and two give "rem loc". Too few commas
    // give an empty string, which later fails as a file not found.
    for (int i = 0; i < commas; ++i) {
        position = text.find(',', position);
        if (position == std::string::npos)
            return {};
        ++position;
    }
    return text.substr(position);
}

bool openForReading(const std::string &path, long *size)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    *size = 0;
    if (std::fseek(file, 0, SEEK_END) == 0)
        *size = std::ftell(file);
    std::fclose(file);
    // A failed ftell leaves -1 here, and the file then counts as unreadable.
    return *size >= 0;
}

// Holds the two times of the build and remembers whether anything has shown it to be outdated.
class ReadinessCheck
{
public:
    ReadinessCheck(std::int64_t runTime, std::int64_t makeTime) : m_runTime(runTime), m_makeTime(makeTime)
    {
    }
    bool newerThanBuild(const std::string &path) const
    {
        // The tolerance applies on both sides, so a file must be more than 6 later than either
        // time. With a run time of 1000, 1006 passes (1003 > 1003 is false) and 1007 counts as
        // newer.
        const std::int64_t time = GetFileTime64(path) - kTolerance;
        return time > m_runTime + kTolerance || time > m_makeTime + kTolerance;
    }
    // Only the first reason why the build is not recent is logged.
    void notRecent(const char *format, const std::string &argument)
    {
        if (!m_notRecent && format)
            MsgWndPrintfEx(1, format, argument.c_str());
        m_notRecent = true;
    }
    bool isNotRecent() const { return m_notRecent; }

private:
    std::int64_t m_runTime;
    std::int64_t m_makeTime;
    // Never goes back to false; a later passing file cannot undo an earlier finding.
    bool m_notRecent = false;
};

} // namespace

int CheckProjectBeforeDownload(const std::string &projectFolder, const std::string &target,
                               const std::string &projectName, const std::string &runFile,
                               DownloadCheckOutputs &outputs)
{
    CJQXProject *project = GetProject();
    if (!project->IsOpen()) {
        MsgWndPrintfEx(1, "ERROR: There is no project open.\r\n");
        return DOWNLOAD_CHECK_REFUSED;
    }
    MsgWndPrintf("checking current project\r\n");
    if (projectFolder.empty() || target.empty() || projectName.empty()) {
        MsgWndPrintfEx(1, "ERROR: Cannot initialise Project Download.\r\n");
        return DOWNLOAD_CHECK_REFUSED;
    }
    MsgWndPrintf("Project:  %s, %s, '%s'\r\n", projectName.c_str(), target.c_str(), project->GetComment().c_str());

    auto download = [project](const std::string &key, const char *def = "") {
        return project->ReadSetting("DOWNLOAD", key, def);
    };
    const std::int64_t now = GetCurrentTime64();
    const std::int64_t runTime = GetFileTime64(runFile);
    const std::int64_t makeTime = readSeconds(download("MAKE"));
    ReadinessCheck check(runTime, makeTime);
    // Either time alone is enough. This does not end the check, as a harder reason to refuse may
    // still follow.
    if (now - runTime > kTooOld || now - makeTime > kTooOld)
        check.notRecent("ERROR: Current project file is too old to be downloaded.\r\n", "");

    const std::int64_t timestamp = project->GetTimestamp();
    // No tolerance here: settings saved even slightly after the run file was written require a new
    // build.
    if (timestamp == 0 || timestamp > runTime) {
        MsgWndPrintfEx(1, "ERROR: Controller Settings or else has been changed.\r\nA new Project Build is required.\r\n");
        return DOWNLOAD_CHECK_REFUSED;
    }

    // rfind with position 0 tests the first character only: "1" and "10" switch autostart on, "01"
    // does not.
    outputs.autostart = download("AUTOSTART", "0").rfind('1', 0) == 0;
    const std::string port = project->GetKernelComPort();
    outputs.portDigit = port.empty() ? '1' : port[0];
    outputs.unloadFirst = project->IsStopModeOne() != 0;
    outputs.stopFirst = project->IsStopModeTwo() != 0;
    outputs.requiredDrives = download("CHECKDRIVES");
    const std::string boot = download("BOOT");
    // Both entries must be present; an empty one means the build data is incomplete.
    if (outputs.requiredDrives.empty() || boot.empty()) {
        MsgWndPrintfEx(1, "ERROR: The project is not recent or incomplete.  A new Project Build is required.\r\n");
        return DOWNLOAD_CHECK_REFUSED;
    }
    outputs.rebootNeeded = boot[0] == '1';
    const std::string builtFor = download("TARGET");
    // Case is ignored. A missing TARGET entry also ends here, since target is known not to be
    // empty.
    if (strcasecmp(builtFor.c_str(), target.c_str()) != 0) {
        MsgWndPrintfEx(1, "ERROR: existing project has been build for a different controller type [%s].\r\n",
                       builtFor.c_str());
        return DOWNLOAD_CHECK_REFUSED;
    }

    MsgWndPrintf("Checking required files\r\n");
    // A file to send must be there; its size counts in the download.
    auto counted = [&outputs](const std::string &local) {
        long size = 0;
        if (!openForReading(local, &size)) {
            MsgWndPrintfEx(1, "ERROR: File %s not found.\r\n", local.c_str());
            return false;
        }
        // Adds to what the caller passed in, so totalSize must start at 0 or the comparison with
        // MAXDOWNLOADSIZE below fails.
        outputs.totalSize += static_cast<unsigned>(size);
        return true;
    };
    // Entries of these two families read "size,time,remote local": the path follows the second
    // comma, the time the first.
    for (const char *family : {"TRANSFERFILENEWER_", "TRANSFERFILE_"}) {
        for (const std::string &value : ReadNumberedSettings(*project, "DOWNLOAD", family)) {
            const std::string local = localPathOf(afterComma(value, 2));
            if (!counted(local))
                return DOWNLOAD_CHECK_REFUSED;
            // The tolerance counts once here: with a recorded time of 1000, a file of 1003 passes
            // and 1004 is refused.
            if (GetFileTime64(local) - kTolerance > readSeconds(afterComma(value, 1))) {
                MsgWndPrintfEx(1, "ERROR: Driver file %s to download has been modified.\r\n", local.c_str());
                return DOWNLOAD_CHECK_REFUSED;
            }
        }
    }
    // These entries have no size or time in front, so the whole value is split and no time is
    // compared.
    for (const std::string &value : ReadNumberedSettings(*project, "DOWNLOAD", "TRANSFERFILEMODIFIED_")) {
        if (!counted(localPathOf(value)))
            return DOWNLOAD_CHECK_REFUSED;
    }

    bool selectionChanged = false;
    int linked = 0;
    for (const std::string &file : SelectedModuleFiles(*project)) {
        // Compares position by position from LINKEDMODULE_0, so a changed order counts as a
        // changed selection just like a different name.
        if (download("LINKEDMODULE_" + std::to_string(linked++)) != file) {
            MsgWndPrintfEx(1, "ERROR: Project program selection has been changed (%s).\r\n", file.c_str());
            selectionChanged = true;
            // The refusal waits until the end, so that the remaining checks can still report.
            break;
        }
        if (check.newerThanBuild(plat::findFileNoCase(plat::joinPath(projectFolder, file))))
            check.notRecent("ERROR: Linked program (%s)  is newer than current project file.\r\n", file);
    }
    // A module deselected behind the last selected one leaves a linked module the walk never reaches.
    if (!selectionChanged) {
        // Example: A, B and C were linked and only A and B are selected now. The loop ends with
        // linked at 2, and LINKEDMODULE_2 still names C.
        const std::string extra = download("LINKEDMODULE_" + std::to_string(linked));
        if (!extra.empty()) {
            MsgWndPrintfEx(1, "ERROR: Project program selection has been changed (%s).\r\n", extra.c_str());
            selectionChanged = true;
        }
    }

    if (check.newerThanBuild(plat::findFileNoCase(plat::joinPath(projectFolder, "C.BEL"))))
        check.notRecent("ERROR: Linked program (%s)  is newer than current project file.\r\n", "Allocation List");
    if (!check.isNotRecent())
        MsgWndPrintf("Ok\r\n");

    for (const std::string &path : ReadNumberedSettings(*project, "DOWNLOAD", "LINKEDDATA_")) {
        if (check.newerThanBuild(path))
            check.notRecent("ERROR: Linked data (%s)  for a driver is newer than current project file.\r\n", path);
    }

    const unsigned stored = static_cast<unsigned>(std::strtoul(download("MAXDOWNLOADSIZE", "0").c_str(), nullptr, 10));
    // Files of 1200 and 800 bytes need a stored "2000". This also catches a file whose size
    // changed while its time stayed within the tolerance.
    if (stored != outputs.totalSize) {
        MsgWndPrintfEx(1, "ERROR: download size, is %u, but was %u.\r\n", outputs.totalSize, stored);
        return DOWNLOAD_CHECK_REFUSED;
    }
    // A changed selection outranks an outdated build, so it is tested first.
    if (selectionChanged)
        return DOWNLOAD_CHECK_REFUSED;
    return check.isNotRecent() ? DOWNLOAD_CHECK_NOT_RECENT : DOWNLOAD_CHECK_CURRENT;
}
