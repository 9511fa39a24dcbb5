/*
 * Runs the file dialogs for opening and saving and keeps the folder they start in.
 * DoPromptFileName has CreateDialog build a configured dialog, runs it, and on OK returns the path
 * and passes it to RememberFolderOf, so the next dialog starts there. Filter and suffix come out
 * of one string table entry that field() cuts apart.
 */
#include "terminal/editor/qzvdocmanager.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <memory>
#include <vector>

namespace {

constexpr unsigned kStrDocumentTemplate = 141;
constexpr unsigned kStrAllFiles = 61442;
// Fields of the document string: window title, document name, new-file name, filter name,
// filter extension, file type id, file type name.
constexpr int kFilterNameField = 3;
constexpr int kFilterExtField = 4;

// Splits the entry at line feeds and returns one part, counted from 0. For "W\nD\nN\nF\n.x" index
// 3 gives "F" and index 4 gives ".x"; an index past the end gives an empty string, which the
// callers replace with a fallback.
std::string field(int index)
{
    const std::string text = plat::LoadString(kStrDocumentTemplate);
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == '\n')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return index < int(fields.size()) ? fields[std::size_t(index)] : std::string();
}

} // namespace

CQZVDocManager &CQZVDocManager::instance()
{
    static CQZVDocManager manager;
    return manager;
}

CQZVDocManager::CQZVDocManager()
{
    // The user's documents folder; a fresh account may not have one yet, then the home folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    m_folder = plat::toPath(folder);
}

std::string CQZVDocManager::GetTemplateFilter()
{
    std::string name = field(kFilterNameField);
    return name.empty() ? "QZV Configuration (*.qzv)" : name;
}

std::string CQZVDocManager::GetTemplateExtension()
{
    std::string ext = field(kFilterExtField);
    return ext.empty() ? ".qzv" : ext;
}

// The caller owns the returned dialog even when a parent is given; DoPromptFileName deletes it
// through its unique_ptr.
QFileDialog *CQZVDocManager::CreateDialog(const std::string &fileName, unsigned titleId,
                                          QFileDialog::Options extraOptions, bool open, QWidget *parent)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog->setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The read-only box does not exist here; overwriting is confirmed by the dialog itself.
    dialog->setOptions(extraOptions);
    if (titleId)
        dialog->setWindowTitle(plat::fromAnsi(plat::LoadString(titleId)));
    std::string allFiles = plat::LoadString(kStrAllFiles);
    if (allFiles.empty())
        allFiles = "All Files (*.*)";
    dialog->setNameFilters({plat::fromAnsi(GetTemplateFilter()), plat::fromAnsi(allFiles)});
    std::string ext = GetTemplateExtension();
    // The extension ".qzv" is passed on as "qzv", without its dot.
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    dialog->setDefaultSuffix(plat::fromAnsi(ext));
    dialog->setDirectory(plat::fromPath(m_folder));
    // Set after the folder, so a proposed name with its own path is not overruled by the
    // remembered one.
    if (!fileName.empty())
        dialog->selectFile(plat::fromPath(fileName));
    return dialog;
}

void CQZVDocManager::RememberFolderOf(const std::string &path)
{
    const QFileInfo info(plat::fromPath(path));
    m_folder = plat::toPath(QDir::toNativeSeparators(info.absolutePath()));
}

// Cancel leaves both fileName and the remembered folder untouched.
bool CQZVDocManager::DoPromptFileName(std::string &fileName, unsigned titleId, QFileDialog::Options extraOptions,
                                      bool open, QWidget *parent)
{
    std::unique_ptr<QFileDialog> dialog(CreateDialog(fileName, titleId, extraOptions, open, parent));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    fileName = plat::toPath(dialog->selectedFiles().front());
    RememberFolderOf(fileName);
    return true;
}
