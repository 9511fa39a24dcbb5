/*
 * Finds the page that Back and Next lead to, from the welcome page's choice and a table whose
 * columns must match the order in which CWizard adds its pages. The page's data is stored before
 * the choice is read, so a choice just made on the welcome page already counts.
 */
#include "link/wizpage.h"

#include "ui/propertysheet.h"
#include "link/wizard.h"

namespace {

// One row per choice 0 to 2, one column per page in sheet order: the page's dialog id, or -1 when
// the choice skips it. The file-transfer page (673) is reached by no choice.
constexpr int kRouting[3][5] = {
    {671, -1, -1, 670, 121},
    {671, -1, -1, 670, 121},
    {671, 669, -1, 670, 121},
};

int choiceOf(CPropertyPage *page)
{
    auto *wizard = qobject_cast<CWizard *>(page->Sheet());
    return wizard ? wizard->GetChoice() : 0;
}

} // namespace

int CWizPage::RoutingCell(int choice, int pageIndex)
{
    // The offline choice 3 has no row, and neither has -1; for these no page is found and the
    // sheet stays.
    if (choice < 0 || choice > 2 || pageIndex < 0 || pageIndex > 4)
        return -1;
    return kRouting[choice][pageIndex];
}

void CWizPage::ActivateButtons(CPropertyPage *page)
{
    CPropertySheet *sheet = page->Sheet();
    if (!sheet)
        return;
    const int index = sheet->PageIndex(page);
    // Place alone decides here, not the table: index 4 of 5 pages gets Back and Finish.
    int flags = index > 0 ? PSWIZB_BACK : 0;
    flags |= index + 1 < sheet->PageCount() ? PSWIZB_NEXT : PSWIZB_FINISH;
    sheet->SetWizardButtons(flags);
}

int CWizPage::RouteNext(CPropertyPage *page)
{
    if (!page->UpdateData(true) || !page->Sheet())
        return -1;
    const int choice = choiceOf(page);
    // From page 0, choice 0 skips columns 1 and 2 and gives 3, while choice 2 gives 1.
    for (int i = page->Sheet()->PageIndex(page) + 1; i < page->Sheet()->PageCount(); ++i) {
        if (RoutingCell(choice, i) != -1)
            return i;
    }
    return -1;
}

int CWizPage::RouteBack(CPropertyPage *page)
{
    if (!page->UpdateData(true) || !page->Sheet())
        return -1;
    const int choice = choiceOf(page);
    for (int i = page->Sheet()->PageIndex(page) - 1; i >= 0; --i) {
        if (RoutingCell(choice, i) != -1)
            return i;
    }
    return -1;
}

bool CWizPage::OnSetActive()
{
    CPropertyPage::OnSetActive();
    ActivateButtons(this);
    return true;
}

int CWizPage::OnWizardNext()
{
    return RouteNext(this);
}

int CWizPage::OnWizardBack()
{
    return RouteBack(this);
}
