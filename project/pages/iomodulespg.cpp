/*
 * Supplies the I/O module side of a library list page, answering the base class from a
 * process-wide module list chosen by the page's controller type. One type is special: nothing is
 * loaded for it, a notice takes the place of the list, and installing is refused. The overrides
 * that change the base's behaviour handle their own case first and otherwise hand over to the
 * base. Modules are identified by file name, while the display name is what the user reads.
 */
#include "project/pages/iomodulespg.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"
#include "platform/textfold.h"
#include "project/iomodule.h"
#include "project/pages/librarypages.h"
#include "ui/uimessagebox.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTreeView>

namespace {

// Unchecked like any static_cast from void: only a non-null pointer obtained from RecordAt may be
// passed.
const IoModuleInfo &moduleOf(const void *record)
{
    return *static_cast<const IoModuleInfo *>(record);
}

} // namespace

CIOModulesPg::CIOModulesPg()
    : CLibraryListPage(381, QStringLiteral("IO Modules"), IoModulesPageState(),
                       {{8107, 150, Qt::AlignLeft}, {8108, 100, Qt::AlignLeft}, {8109, 35, Qt::AlignRight},
                        {8110, 35, Qt::AlignRight}, {8111, 35, Qt::AlignRight}, {8112, 35, Qt::AlignRight},
                        {8113, 50, Qt::AlignLeft}},
                       {"iod", 8102, 8104, 8103, 8105, 8100})
{
}

CIOModulesPg::~CIOModulesPg()
{
    FreeIoModuleList();
}

void CIOModulesPg::SetPageType(const std::string &type)
{
    IoModulesPageState().pageType = type;
}

bool CIOModulesPg::isTerminalType() const
{
    // Case is ignored, so "ykvx" counts as well. The type is looked up at each call, so a later
    // SetPageType is noticed.
    return plat::equalNoCase(PageType(), "YKVX");
}

void CIOModulesPg::LoadRecords()
{
    // The terminal's controller scans its modules itself: nothing to list.
    if (!isTerminalType())
        LoadIoModuleList(PageType());
}

void CIOModulesPg::FreeRecords()
{
    FreeIoModuleList();
}

int CIOModulesPg::RecordCount() const
{
    return GetIoModuleCount();
}

const void *CIOModulesPg::RecordAt(int index) const
{
    return GetIoModuleAt(index);
}

std::string CIOModulesPg::ColumnText(const void *record, int column) const
{
    return IoModuleColumnText(moduleOf(record), column);
}

int CIOModulesPg::CompareRecords(const void *a, const void *b, int column) const
{
    return CompareIoModules(moduleOf(a), moduleOf(b), column);
}

int CIOModulesPg::StretchColumn() const
{
    // The same constant marks the column that OnColumnClick refuses to sort by, so the two stay in
    // step if the columns move.
    return IO_SWITCH_COLUMN;
}

void CIOModulesPg::OnFilled()
{
    // Both branches set the view and the button, because the same page can be filled again for
    // another type and must undo the earlier state.
    if (isTerminalType()) {
        m_notice->setText(plat::fromAnsi(plat::LoadString(4093)));
        ShowItems(false);
        InstallButton()->setEnabled(false);
    } else {
        ShowItems(true);
        InstallButton()->setEnabled(true);
    }
    CLibraryListPage::OnFilled();
}

void CIOModulesPg::OnSelectionChanged()
{
    // Installing takes a file and needs no selected module, so the button does not depend on the
    // selection.
    InstallButton()->setEnabled(true);
    CLibraryListPage::OnSelectionChanged();
}

void CIOModulesPg::OnColumnClick(int column)
{
    // Returning before the base call leaves the current sort order alone; the user gets a message
    // instead.
    if (column == IO_SWITCH_COLUMN) {
        UiMessageBox(plat::LoadString(8114), MB_ICONINFORMATION);
        return;
    }
    CLibraryListPage::OnColumnClick(column);
}

void CIOModulesPg::OnInstall()
{
    // The type is checked here as well, because OnSelectionChanged enables the button without
    // looking at it.
    if (isTerminalType()) {
        UiMessageBox(plat::LoadString(4093), MB_ICONEXCLAMATION);
        ReportView()->setEnabled(false);
        ListView()->setEnabled(false);
        return;
    }
    CLibraryListPage::OnInstall();
}

std::optional<std::string> CIOModulesPg::ReplacedName(const void *record, const std::string &path) const
{
    // A module is known by its description's file name, and asked about by its display name.
    if (!plat::equalNoCase(moduleOf(record).fileName, FileNameOf(path)))
        return std::nullopt;
    return moduleOf(record).displayName;
}

std::string CIOModulesPg::RecordTitle(const void *record) const
{
    return moduleOf(record).displayName;
}

std::string CIOModulesPg::RecordFileName(const void *record) const
{
    return moduleOf(record).fileName;
}

int CIOModulesPg::InstallRecord(const std::string &path)
{
    return InstallIoModule(path, PageType());
}

int CIOModulesPg::RemoveRecord(const void *record)
{
    // The file name is the key here, as in ReplacedName; the display name would not identify the
    // module to the library.
    return RemoveIoModule(moduleOf(record).fileName, PageType());
}

void CIOModulesPg::ExtractRecord(const void *record, const std::string &path)
{
    ExtractIoModule(moduleOf(record).fileName, path, PageType());
}
