#pragma once
// The sheet "JQX Library" with the pages IO Modules and Drivers. The caller closes the open
// project before and reopens it afterwards, so that the pages own the run-time lists meanwhile.

#include "ui/propertysheet.h"
#include "project/pages/driverspg.h"
#include "project/pages/iomodulespg.h"

#include <string>

class CLibrarySheet : public CPropertySheet
{
    Q_OBJECT
public:
    // projectType: the open project's controller type, or empty to keep the pages' last type.
    explicit CLibrarySheet(const std::string &projectType, QWidget *parent = nullptr);

    CIOModulesPg m_ioModules;
    CDriversPg m_drivers;
};
