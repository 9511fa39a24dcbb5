/*
 * Copies a module file into the open project and makes it a program there. ImportModule lets the
 * user choose number, version and kind, stages the copy, removes a program being replaced, puts
 * the file in place and then registers the entry. After that it settles which version is marked
 * for download, records the origin of compiled modules, and fetches companion files through
 * CompanionCandidates and copyCompanion. The module list is saved and the views are told of the
 * entry at the end, when the files are in place.
 */
#include "project/dialogs/moduleimport.h"

#include "appservices/filehelpers.h"
#include "appservices/shellhelpers.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/privateprofile.h"
#include "platform/safesave.h"
#include "platform/stringtable.h"
#include "project/dialogs/dialogchecks.h"
#include "project/dialogs/moduledialog.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <ctime>
#include <utility>

namespace {

// Shown for a failed staging and for a failed commit alike.
constexpr unsigned kCopyFailed = 8710;

// QFile::copy carries over the permissions of the source, so a read-only library file would
// otherwise leave a read-only copy in the project.
void makeWritable(const std::string &path)
{
    QFile file(plat::fromPath(path));
    file.setPermissions(file.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
}

bool copyCompanion(const std::string &from, const std::string &to)
{
    // Returns before the target is touched, so an older companion stays when the source has none.
    if (!QFileInfo(plat::fromPath(from)).isFile())
        return false;
    // QFile::copy refuses to overwrite an existing file.
    QFile::remove(plat::fromPath(to));
    if (!QFile::copy(plat::fromPath(from), plat::fromPath(to)))
        return false;
    makeWritable(to);
    return true;
}

void writeImportLog(const std::string &logPath, const std::string &objectPath, const std::string &source)
{
    QFile log(plat::fromPath(logPath));
    // The log is optional: if it cannot be opened, the import goes on without it.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const std::time_t now = static_cast<std::time_t>(GetCurrentTime64());
    std::string stamp = std::ctime(&now) ? std::ctime(&now) : "";
    // ctime ends its text with a newline, which would come before the CR LF added below.
    if (!stamp.empty() && stamp.back() == '\n')
        stamp.pop_back();
    const std::string name = plat::toPath(QFileInfo(plat::fromPath(objectPath)).fileName());
    const std::string text = stamp + "\r\n" + "importing " + name + " \r\n  " + source + "\r\n";
    log.write(text.data(), static_cast<qint64>(text.size()));
}

} // namespace

// Callers count index up from 0 until the result is empty. For "/lib/a.b.awl" and ".MFU", index 0
// gives "/lib/a.b.MFU", index 1 gives "/lib/a.MFU" and index 2 gives an empty string.
std::string CompanionCandidates(const std::string &source, const std::string &extension, int index)
{
    const std::size_t slash = source.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string stem = source;
    for (int i = 0; i <= index; ++i) {
        const std::size_t dot = stem.rfind('.');
        // A dot before nameStart belongs to a folder: "/lib.d/a" has no extension to remove.
        if (dot == std::string::npos || dot < nameStart)
            return {};
        stem.resize(dot);
    }
    return stem + extension;
}

ModuleEntry *ImportModule(const std::string &sourceIn, int language, const std::string &comment, QWidget *parent)
{
    if (language == -1)
        return nullptr;
    CJQXProject *project = GetProject();
    const std::string source = plat::toPath(QFileInfo(plat::fromPath(sourceIn)).absoluteFilePath());

    CModuleDialog dlg(parent);
    dlg.SetTitle(plat::LoadString(8715));
    dlg.SetKind(MK_CFM);
    dlg.SetComment(!comment.empty() ? comment : plat::toAnsi(QFileInfo(plat::fromPath(source)).fileName()));
    if (dlg.exec() != QDialog::Accepted)
        return nullptr;

    ModuleEntry *existing = dlg.GetExistingEntry();
    // An entry is kept only when the old and the new program are both imported modules. A change
    // of language needs a new entry, and the old program is then deleted.
    const bool reuse = existing && existing->language == ML_IMPORTED && language == ML_IMPORTED;
    ModuleEntry *entry = reuse ? existing
                               : CreateModuleEntry(language, dlg.GetKind(), dlg.GetNumber(), dlg.GetVersion(),
                                                   dlg.GetComment().c_str());
    const std::string destination =
        language == ML_IMPORTED ? project->GetObjectPath(entry) : project->GetModulePath(entry);

    // The new program first goes into a temporary file; only when it is complete is the program it
    // replaces removed and the file moved into place.
    QSaveFile staged(plat::fromPath(destination));
    if (!StageFileCopy(source, staged)) {
        staged.cancelWriting();
        // A fresh entry is not yet in the project's list and has to be freed here; a reused one
        // belongs to the project.
        if (!reuse)
            delete entry;
        DialogMessage(kCopyFailed, dlgmb::ICONSTOP, plat::utf8ToAnsi(source), kCopyFailed);
        return nullptr;
    }
    // The views are told while the old entry still exists, before DialogDeleteProgram gets it.
    if (existing)
        DialogNotifyProjectViews(3, existing);
    if (existing && !reuse)
        DialogDeleteProgram(existing);
    if (!plat::CommitSaveFile(staged)) {
        if (!reuse)
            delete entry;
        DialogMessage(kCopyFailed, dlgmb::ICONSTOP, plat::utf8ToAnsi(source), kCopyFailed);
        return nullptr;
    }
    makeWritable(destination);

    if (reuse) {
        // The entry is already in the list, so just its comment changes, cut to the size of the
        // field.
        std::snprintf(entry->comment, sizeof entry->comment, "%s", dlg.GetComment().c_str());
    } else {
        project->AddModule(entry);
    }
    entry->selectedForDownload = 1;
    // At most one of the versions 0 to 9 of a program stays marked. Importing version 3 while
    // version 1 is marked clears version 1 and tells the views.
    for (int version = 0; version <= 9; ++version) {
        if (version == entry->version)
            continue;
        ModuleEntry *other = project->FindModule(-1, entry->kind, entry->number, version);
        if (other && other != entry && other->selectedForDownload) {
            other->selectedForDownload = 0;
            DialogNotifyProjectViews(4, other);
        }
    }

    // The object file went to GetObjectPath; the file at GetModulePath holds the source path in
    // section "Import", under the project's target as key.
    if (language == ML_IMPORTED) {
        plat::WritePrivateProfileString("Import", project->GetTarget().c_str(), source.c_str(),
                                        project->GetModulePath(entry));
        writeImportLog(project->GetLogPath(entry), destination, source);
    }

    const std::pair<const char *, std::string> companions[] = {
        {".MFU", project->GetMfuPath(entry)}, {".BMP", project->GetBmpPath(entry)}, {".OUT", project->GetOutPath(entry)}};
    // For each extension the longest stem is tried first and the first successful copy ends the
    // search. Finding no companion is not an error, so the import still succeeds.
    for (const auto &[extension, target] : companions) {
        for (int i = 0;; ++i) {
            const std::string candidate = CompanionCandidates(source, extension, i);
            if (candidate.empty())
                break;
            if (copyCompanion(plat::findFileNoCase(candidate), target))
                break;
        }
    }

    project->WriteModuleList();
    DialogNotifyProjectViews(2, entry);
    return entry;
}
