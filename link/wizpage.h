#pragma once
// A page of the start-up wizard: Back and Next follow the routing table of the welcome page's
// choice, and every move first stores the page's data.

#include "ui/propertypage.h"

class CWizPage : public CPropertyPage
{
    Q_OBJECT
public:
    using CPropertyPage::CPropertyPage;

    bool OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;

    // The routing shared with the connection page (which is a page of another kind): Back and
    // Finish/Next offered by the page's place, and the page to move to (-1 stay).
    static void ActivateButtons(CPropertyPage *page);
    static int RouteNext(CPropertyPage *page);
    static int RouteBack(CPropertyPage *page);
    // The dialog id shown for the choice at that place in the sheet, or -1 when skipped.
    static int RoutingCell(int choice, int pageIndex);
};
