/*
 * Builds the two-page library sheet, setting both pages' controller type before they are added so
 * that they start with it.
 */
#include "project/pages/librarysheet.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"

CLibrarySheet::CLibrarySheet(const std::string &projectType, QWidget *parent)
    : CPropertySheet(plat::fromAnsi(plat::LoadString(8216)), parent)
{
    if (!projectType.empty()) {
        CIOModulesPg::SetPageType(projectType);
        CDriversPg::SetPageType(projectType);
    }
    AddPage(&m_ioModules);
    AddPage(&m_drivers);
}
