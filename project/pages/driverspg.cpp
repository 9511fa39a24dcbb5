/*
 * Supplies the driver side of a library list page: the base class runs the list, and the overrides
 * here answer it from a process-wide driver list. The controller type in the shared page state
 * chooses which drivers are loaded, and the same type goes along with each install, removal and
 * extraction. Records travel through the base as untyped pointers and are turned back into drivers
 * here.
 */
#include "project/pages/driverspg.h"

#include "platform/textfold.h"
#include "project/driverscript.h"
#include "project/pages/librarypages.h"

namespace {

// The cast is unchecked, so the pointer must be a non-null one that came from RecordAt of this
// page.
const DriverInfo &driverOf(const void *record)
{
    return *static_cast<const DriverInfo *>(record);
}

} // namespace

// Columns are numbered by their place in this list, from 0, so the 3 returned by StretchColumn
// means the last one, 170 wide. Reordering them affects ColumnText and CompareRecords too.
CDriversPg::CDriversPg()
    : CLibraryListPage(380, QStringLiteral("Drivers"), DriversPageState(),
                       {{8200, 120, Qt::AlignLeft}, {8201, 50, Qt::AlignRight}, {8202, 50, Qt::AlignHCenter},
                        {8203, 170, Qt::AlignLeft}},
                       {"dmk", 8207, 8210, 8208, 8214, 8204})
{
}

CDriversPg::~CDriversPg()
{
    // The process-wide list belongs to the page while it exists.
    FreeDriverList();
}

void CDriversPg::SetPageType(const std::string &type)
{
    // Static and kept in the shared state, so it can be set before a page exists. It loads nothing
    // itself; the type takes effect at the next LoadRecords.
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
    return DriverColumnText(driverOf(record), column);
}

int CDriversPg::CompareRecords(const void *a, const void *b, int column) const
{
    return CompareDrivers(driverOf(a), driverOf(b), column);
}

std::optional<std::string> CDriversPg::ReplacedName(const void *record, const std::string &path) const
{
    // A driver is known by its script's file title.
    const std::string title = FileTitleOf(path);
    // On a match the new file's spelling is returned, not the stored one: "MOTOR" against a stored
    // "motor" gives "MOTOR".
    if (!plat::equalNoCase(driverOf(record).name, title))
        return std::nullopt;
    return title;
}

std::string CDriversPg::RecordTitle(const void *record) const
{
    return driverOf(record).name;
}

std::string CDriversPg::RecordFileName(const void *record) const
{
    // The name is a title without extension, so the one given to the constructor is added again.
    return std::string(driverOf(record).name) + ".dmk";
}

int CDriversPg::InstallRecord(const std::string &path)
{
    return InstallDriverScript(path, PageType().c_str());
}

int CDriversPg::RemoveRecord(const void *record)
{
    // The name identifies a driver only together with the type, so both are passed.
    return RemoveDriverScript(driverOf(record).name, PageType());
}

void CDriversPg::ExtractRecord(const void *record, const std::string &path)
{
    ExtractDriverScript(driverOf(record).name, path, PageType());
}
