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

#include <cstdio>

namespace {

constexpr UINT kYesNo = 0x4, kIconStop = 0x10, kIconQuestion = 0x20;
constexpr int kYes = 6;

int message(UINT id, const std::string &argument, UINT type)
{
    char text[1400];
    std::snprintf(text, sizeof text, plat::LoadString(id).c_str(), argument.c_str());
    return UiMessageBox(text, type);
}

} // namespace

CIOModulesPg::CIOModulesPg()
    : CLibraryListPage(381, QStringLiteral("IO Modules"), IoModulesPageState(),
                       {{8107, 150, Qt::AlignLeft}, {8108, 100, Qt::AlignLeft}, {8109, 35, Qt::AlignRight},
                        {8110, 35, Qt::AlignRight}, {8111, 35, Qt::AlignRight}, {8112, 35, Qt::AlignRight},
                        {8113, 50, Qt::AlignLeft}})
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
    return IoModuleColumnText(*static_cast<const IoModuleInfo *>(record), column);
}

int CIOModulesPg::CompareRecords(const void *a, const void *b, int column) const
{
    return CompareIoModules(*static_cast<const IoModuleInfo *>(a), *static_cast<const IoModuleInfo *>(b), column);
}

int CIOModulesPg::StretchColumn() const
{
    return IO_SWITCH_COLUMN;
}

void CIOModulesPg::OnFilled()
{
    if (isTerminalType()) {
        m_notice->setText(plat::fromAnsi(plat::LoadString(4093)));
        ShowItems(false);
        InstallButton()->setEnabled(false);
    } else {
        ShowItems(true);
        InstallButton()->setEnabled(true);
    }
    DeinstallButton()->setEnabled(false);
    ExtractButton()->setEnabled(false);
}

void CIOModulesPg::OnSelectionChanged()
{
    InstallButton()->setEnabled(true);
    DeinstallButton()->setEnabled(HasSelection());
    ExtractButton()->setEnabled(HasSelection());
}

void CIOModulesPg::OnColumnClick(int column)
{
    if (column == IO_SWITCH_COLUMN) {
        UiMessageBox(plat::LoadString(8114), MB_ICONINFORMATION);
        return;
    }
    CLibraryListPage::OnColumnClick(column);
}

void CIOModulesPg::OnInstall()
{
    if (isTerminalType()) {
        UiMessageBox(plat::LoadString(4093), MB_ICONEXCLAMATION);
        ReportView()->setEnabled(false);
        ListView()->setEnabled(false);
        return;
    }
    FileDialogRequest request;
    request.folder = m_state.lastFolder;
    request.filter = plat::LoadString(8102);
    request.defaultExtension = "iod";
    const std::string path = ChooseFile(this, request);
    if (!path.empty())
        InstallFile(path);
}

void CIOModulesPg::InstallFile(const std::string &path)
{
    m_state.lastFolder = FolderOf(path);
    if (!HasFileExtension(path, "iod")) {
        message(8104, FileNameOf(path), kIconStop);
        return;
    }
    const std::string name = FileNameOf(path);
    for (int i = 0; i < GetRowCount(); ++i) {
        if (plat::equalNoCase(GetRowModule(i)->fileName, name)) {
            if (message(8105, GetRowModule(i)->displayName, kYesNo | kIconQuestion) != kYes)
                return;
            break;
        }
    }
    int installed = 0;
    {
        CLibraryWaitCursor wait;
        installed = InstallIoModule(path, PageType());
    }
    if (installed)
        Refill();
}

void CIOModulesPg::OnDeinstall()
{
    const int row = GetSelectedRow();
    if (row < 0)
        return;
    const IoModuleInfo *module = GetRowModule(row);
    if (message(8100, module->displayName, kYesNo | kIconQuestion) != kYes)
        return;
    int removed = 0;
    {
        CLibraryWaitCursor wait;
        removed = RemoveIoModule(module->fileName, PageType());
    }
    if (removed)
        Refill();
}

void CIOModulesPg::OnExtract()
{
    const int row = GetSelectedRow();
    if (row < 0)
        return;
    FileDialogRequest request;
    request.save = true;
    request.folder = m_state.lastFolder;
    request.fileName = GetRowModule(row)->fileName;
    request.filter = plat::LoadString(8102);
    request.defaultExtension = "iod";
    const std::string path = ChooseFile(this, request);
    if (!path.empty())
        ExtractTo(path);
}

void CIOModulesPg::ExtractTo(const std::string &path)
{
    const int row = GetSelectedRow();
    if (row < 0)
        return;
    m_state.lastFolder = FolderOf(path);
    if (!HasFileExtension(path, "iod")) {
        message(8103, FileNameOf(path), kIconStop);
        return;
    }
    CLibraryWaitCursor wait;
    ExtractIoModule(GetRowModule(row)->fileName, path, PageType());
}
