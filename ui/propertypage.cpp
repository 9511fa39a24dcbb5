/*
 * Gives a sheet's pages their default behaviour: the controls are built once on first show, loaded
 * from the members, and stored back when the page is left. Wizard steps default to the
 * neighbouring index in the sheet.
 */
#include "ui/propertypage.h"

#include "ui/propertysheet.h"

CPropertyPage::CPropertyPage(int dialogId, const QString &caption, QWidget *parent)
    : QWidget(parent)
    , m_dialogId(dialogId)
    , m_caption(caption)
{
    setObjectName(QString::number(dialogId));
}

void CPropertyPage::EnsureCreated()
{
    if (m_created)
        return;
    // Set before the hooks run, so an UpdateData call made inside them already reaches
    // DoDataExchange.
    m_created = true;
    OnInitDialog();
    DoDataExchange(false);
    OnAfterInit();
}

void CPropertyPage::SetHeader(const QString &title, const QString &subtitle)
{
    m_headerTitle = title;
    m_headerSubtitle = subtitle;
}

bool CPropertyPage::UpdateData(bool save)
{
    // A page without controls has nothing to store and does not block leaving it.
    if (!m_created)
        return true;
    return DoDataExchange(save);
}

bool CPropertyPage::DoDataExchange(bool)
{
    return true;
}

bool CPropertyPage::OnSetActive()
{
    // The sheet keeps the page that was active last, also after its window is gone.
    if (m_sheet)
        m_sheet->NoteActivePage(m_sheet->PageIndex(this));
    return true;
}

bool CPropertyPage::OnKillActive()
{
    return UpdateData(true);
}

int CPropertyPage::OnWizardNext()
{
    if (!m_sheet)
        return -1;
    const int index = m_sheet->PageIndex(this);
    // With three pages, index 1 gives 2 and index 2 gives -1.
    return index + 1 < m_sheet->PageCount() ? index + 1 : -1;
}

int CPropertyPage::OnWizardBack()
{
    if (!m_sheet)
        return -1;
    const int index = m_sheet->PageIndex(this);
    return index > 0 ? index - 1 : -1;
}
