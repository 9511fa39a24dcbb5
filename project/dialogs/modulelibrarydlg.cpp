/*
 * Finds the folder for a library dialog, reads its module files into records and shows them.
 * FillLibrary drives this: it asks the derived class for the language, gets the folder from
 * ListFolder, and keeps the result of ReadLibraryFolder in m_records while the list items point
 * into it. Derived classes call BuildLibraryChoice before they use m_combo. OnBrowse stores the
 * chosen folder in a string shared by all dialogs of the class and fills the list again.
 */
#include "project/dialogs/modulelibrarydlg.h"

#include "appservices/filehelpers.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/stringtable.h"
#include "platform/textfold.h"
#include "project/controllertype.h"
#include "project/dialogs/dialogchecks.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/jqxproject.h"
#include "project/modulefiledescription.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

std::string ModuleLibraryFolder()
{
    return GetProjectsDir() + "/LIB/";
}

std::vector<std::unique_ptr<LibraryFileRecord>> ReadLibraryFolder(const std::string &folder, int language,
                                                                  bool withInfo, const std::string &languageCode)
{
    std::vector<std::unique_ptr<LibraryFileRecord>> records;
    const QDir dir(plat::fromPath(folder));
    const std::string extension = LanguageExtension(language);
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const std::string name = plat::toPath(file.fileName());
        const std::string path = plat::toPath(file.absoluteFilePath());
        // The pattern "*.awl" matches the extension without regard to case, as the file system did.
        if (!extension.empty()
            && (name.size() < extension.size()
                || !plat::equalNoCase(name.substr(name.size() - extension.size()), extension)))
            continue;
        std::string description;
        // Runs even without withInfo, since its result decides whether the file counts as a
        // compiled module at all.
        if (language == 1 && !DescribeModuleFile(description, path))
            continue;
        auto record = std::make_unique<LibraryFileRecord>();
        record->language = language;
        record->fileName = name;
        record->time = file.lastModified().toSecsSinceEpoch();
        // Keeps the low 32 bits: a file of 4294967396 bytes is listed with size 100.
        record->size = static_cast<std::uint32_t>(file.size());
        if (withInfo) {
            if (language == 1)
                record->description = description.substr(0, 255);
            record->info = ReadModuleInfo(plat::findFileNoCase(ModuleInfoPathOf(plat::joinPath(folder, name))),
                                          languageCode);
        }
        records.push_back(std::move(record));
    }
    return records;
}

// browseFolder is kept as a pointer, and OnBrowse writes through it, so the string must live
// longer than the dialog.
CModuleLibraryDlg::CModuleLibraryDlg(std::string *browseFolder, ListSortState *sort, int dateWidth, bool withInfo,
                                     QWidget *parent)
    : CInitDialog(parent)
    , m_browseFolder(browseFolder)
    , m_withInfo(withInfo)
{
    m_list = new CRecordList(this);
    m_list->SetColumns({QStringLiteral("File"), QStringLiteral("Date"), QStringLiteral("Size")}, {200, dateWidth, 70});
    // The casts rely on FillLibrary adding nothing but LibraryFileRecord pointers. Times and sizes
    // are compared, not subtracted, because a 64-bit difference may not fit an int and an unsigned
    // one would wrap.
    m_list->SetSort(sort, [](const void *a, const void *b, int column) {
        const auto *x = static_cast<const LibraryFileRecord *>(a);
        const auto *y = static_cast<const LibraryFileRecord *>(b);
        switch (column) {
        case 1:
            return x->time < y->time ? -1 : (x->time > y->time ? 1 : 0);
        case 2:
            return x->size < y->size ? -1 : (x->size > y->size ? 1 : 0);
        default:
            return plat::compareNoCase(x->fileName, y->fileName);
        }
    });
    m_folderEdit = new QLineEdit(this);
    m_folderEdit->setObjectName(QStringLiteral("1064"));
    m_folderEdit->setReadOnly(true);
}

std::string CModuleLibraryDlg::Folder() const
{
    std::string folder = plat::toPath(m_folderEdit->text());
    // An empty folder stays empty; a separator alone would mean the root.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string CModuleLibraryDlg::ListFolder(int language) const
{
    // A browsed folder wins for every language. After browsing, the combo therefore changes which
    // files are listed but not where they are looked for.
    if (!m_browseFolder->empty())
        return *m_browseFolder;
    if (language == 2 || language == 3)
        return ModuleLibraryFolder();
    // Needs an open project, as the run-time folder depends on its target.
    return GetRuntimePath("", GetProject()->GetTarget());
}

QPushButton *CModuleLibraryDlg::BuildLibraryChoice()
{
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("1053"));
    // The order matters: the derived dialogs work with the index, and the language is the index
    // plus 1.
    m_combo->addItems({QStringLiteral("Compiled (OBJ)"), QStringLiteral("STL"), QStringLiteral("LDR")});
    QPushButton *browse = AddBrowseButton(this);
    connect(browse, &QPushButton::clicked, this, &CModuleLibraryDlg::OnBrowse);
    return browse;
}

void CModuleLibraryDlg::FillLibrary()
{
    const int language = ListLanguage();
    // The items hold plain pointers to the records, so the list is emptied before the records are
    // destroyed. Pointers obtained from SelectedFiles end here too.
    m_list->clear();
    m_records.clear();
    const std::string folder = ListFolder(language);
    // Shown before the folder is checked, so Folder() returns this path even when the user
    // declines to create it.
    m_folderEdit->setText(plat::fromPath(folder));
    const QString path = plat::fromPath(folder);
    if (!QFileInfo(path).isDir()) {
        if (DialogMessage(8660, dlgmb::OKCANCEL | dlgmb::ICONQUESTION, plat::utf8ToAnsi(folder)) != dlgmb::IDOK) {
            // FinishFill ends the early returns as well as the normal fill.
            m_list->FinishFill();
            return;
        }
        CreateDirectoryPath(folder);
        // Success is judged by whether the folder now exists, not by a result of the call.
        if (!QFileInfo(path).isDir()) {
            DialogMessage(8661, dlgmb::ICONSTOP);
            m_list->FinishFill();
            return;
        }
    }
    // The records must be in the member before the loop hands their addresses to the list.
    m_records = ReadLibraryFolder(folder, language, m_withInfo, DialogLanguageCode());
    const QLocale locale;
    for (const auto &record : m_records) {
        const QString date = locale.toString(QDateTime::fromSecsSinceEpoch(record->time), QLocale::ShortFormat);
        m_list->AddRecord(record.get(), {plat::fromPath(record->fileName), date, QString::number(record->size)},
                          ListImage(ModuleLanguageImage(record->language)));
    }
    m_list->FinishFill();
}

void CModuleLibraryDlg::OnBrowse()
{
    const QString chosen =
        QFileDialog::getExistingDirectory(this, plat::fromAnsi(plat::LoadString(8506)), m_folderEdit->text());
    // Cancelling leaves the browse folder and the list as they were.
    if (chosen.isEmpty())
        return;
    std::string folder = plat::toPath(chosen);
    // "C:/lib" becomes "C:/lib/", while "C:/" already ends in a separator. Other paths of up to
    // three characters stay as chosen, and Folder() adds the separator when it is read.
    if (folder.size() > 3 && folder.back() != '/')
        folder += '/';
    *m_browseFolder = folder;
    WithWaitCursor([this] { FillLibrary(); });
    m_list->setFocus();
}

std::vector<LibraryFileRecord *> CModuleLibraryDlg::SelectedFiles() const
{
    std::vector<LibraryFileRecord *> files;
    // The list stores const pointers, but the records in m_records are not const, so the cast is
    // valid.
    for (const void *record : m_list->SelectedRecords())
        files.push_back(static_cast<LibraryFileRecord *>(const_cast<void *>(record)));
    return files;
}
