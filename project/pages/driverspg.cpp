#include "project/pages/driverspg.h"

#include "platform/stringtable.h"
#include "platform/textfold.h"
#include "project/driverscript.h"
#include "project/pages/librarypages.h"
#include "ui/uimessagebox.h"

#include <QPushButton>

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

CDriversPg::CDriversPg()
    : CLibraryListPage(380, QStringLiteral("Drivers"), DriversPageState(),
                       {{8200, 120, Qt::AlignLeft}, {8201, 50, Qt::AlignRight}, {8202, 50, Qt::AlignHCenter},
                        {8203, 170, Qt::AlignLeft}})
{
}

CDriversPg::~CDriversPg()
{
    // The process-wide list belongs to the page while it exists.
    FreeDriverList();
}

void CDriversPg::SetPageType(const std::string &type)
{
    DriversPageState().pageType = type;
}

void CDriversPg::LoadRecords()
{
    LoadDriverList(PageType());
}

void CDriversPg::FreeRecords()
{
    FreeDriverList();
}

int CDriversPg::RecordCount() const
{
    return GetDriverCount();
}

const void *CDriversPg::RecordAt(int index) const
{
    return GetDriverAt(index);
}

std::string CDriversPg::ColumnText(const void *record, int column) const
{
    return DriverColumnText(*static_cast<const DriverInfo *>(record), column);
}

int CDriversPg::CompareRecords(const void *a, const void *b, int column) const
{
    return CompareDrivers(*static_cast<const DriverInfo *>(a), *static_cast<const DriverInfo *>(b), column);
}

void CDriversPg::OnFilled()
{
    DeinstallButton()->setEnabled(false);
    ExtractButton()->setEnabled(false);
}

void CDriversPg::OnSelectionChanged()
{
    DeinstallButton()->setEnabled(HasSelection());
    ExtractButton()->setEnabled(HasSelection());
}

void CDriversPg::OnInstall()
{
    FileDialogRequest request;
    request.folder = m_state.lastFolder;
    request.filter = plat::LoadString(8207);
    request.defaultExtension = "dmk";
    const std::string path = ChooseFile(this, request);
    if (!path.empty())
        InstallFile(path);
}

void CDriversPg::InstallFile(const std::string &path)
{
    m_state.lastFolder = FolderOf(path);
    if (!HasFileExtension(path, "dmk")) {
        message(8210, FileNameOf(path), kIconStop);
        return;
    }
    const std::string title = FileTitleOf(path);
    for (int i = 0; i < GetRowCount(); ++i) {
        if (plat::equalNoCase(GetRowDriver(i)->name, title)) {
            if (message(8214, title, kYesNo | kIconQuestion) != kYes)
                return;
            break;
        }
    }
    int installed = 0;
    {
        CLibraryWaitCursor wait;
        installed = InstallDriverScript(path, PageType().c_str());
    }
    if (installed)
        Refill();
}

void CDriversPg::OnDeinstall()
{
    const int row = GetSelectedRow();
    if (row < 0)
        return;
    const std::string name = GetRowDriver(row)->name;
    if (message(8204, name, kYesNo | kIconQuestion) != kYes)
        return;
    int removed = 0;
    {
        CLibraryWaitCursor wait;
        removed = RemoveDriverScript(name, PageType());
    }
    if (removed)
        Refill();
}

void CDriversPg::OnExtract()
{
    const int row = GetSelectedRow();
    if (row < 0)
        return;
    FileDialogRequest request;
    request.save = true;
    request.folder = m_state.lastFolder;
    request.fileName = std::string(GetRowDriver(row)->name) + ".dmk";
    request.filter = plat::LoadString(8207);
    request.defaultExtension = "dmk";
    const std::string path = ChooseFile(this, request);
    if (!path.empty())
        ExtractTo(path);
}

void CDriversPg::ExtractTo(const std::string &path)
{
    const int row = GetSelectedRow();
    if (row < 0)
        return;
    m_state.lastFolder = FolderOf(path);
    if (!HasFileExtension(path, "dmk")) {
        message(8208, FileNameOf(path), kIconStop);
        return;
    }
    CLibraryWaitCursor wait;
    ExtractDriverScript(GetRowDriver(row)->name, path, PageType());
}
