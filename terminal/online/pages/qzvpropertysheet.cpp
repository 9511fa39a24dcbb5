/*
 * Runs a tabbed property sheet whose pages carry their own modified mark, and adds Apply, Refresh
 * and Hex buttons to the standard row. Prepare builds the buttons once and must run before the
 * sheet is shown, which DoModal sees to. A page that changes calls SetModified, which leads to
 * UpdateButtons, where the marks of the pages decide whether Apply is enabled. Apply and OK both
 * go through ApplyAll, while Refresh and Hex act on the active page alone. A file-wide pointer
 * records the open sheet so that other code can cancel it.
 */
#include "terminal/online/pages/qzvpropertysheet.h"

#include "terminal/online/pages/qzvpagesupport.h"

#include "appservices/shellhelpers.h"
#include "platform/userprofile.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Set by Prepare and cleared by done() or the destructor. Both compare it with this first, so a
// sheet that goes away cannot clear the entry of another one.
CQZVPropertySheet *g_openSheet = nullptr;

} // namespace

CQZVPropertyPage::CQZVPropertyPage(int dialogId, const QString &caption, QWidget *parent)
    : CPropertyPage(dialogId, caption, parent)
{
}

// An override that does not call this version must clear the modified mark itself, or Apply stays
// enabled and the page is applied again next time.
bool CQZVPropertyPage::OnApply()
{
    SetModified(false);
    OnOK();
    return true;
}

void CQZVPropertyPage::SetModified(bool changed)
{
    m_pageModified = changed;
    if (auto *sheet = qobject_cast<CQZVPropertySheet *>(Sheet()))
        sheet->UpdateButtons();
}

// Goes straight to done() and not through reject(), so the pages get no OnReset.
void CQZVPropertyPage::EndSheet(int result)
{
    if (CPropertySheet *sheet = Sheet())
        sheet->done(result);
}

CQZVPropertySheet::CQZVPropertySheet(const QString &caption, QWidget *parent, int startPage)
    : CPropertySheet(caption, parent, startPage)
{
    setObjectName(QStringLiteral("QZVPropertySheet"));
}

CQZVPropertySheet::~CQZVPropertySheet()
{
    if (g_openSheet == this)
        g_openSheet = nullptr;
    // The base class takes the pages out of the tab widget after this part is gone; the tab
    // changes that causes must not reach UpdateButtons any more.
    if (auto *tabs = findChild<QTabWidget *>())
        disconnect(tabs, nullptr, this, nullptr);
}

CQZVPropertySheet *CQZVPropertySheet::GetOpenSheet()
{
    return g_openSheet;
}

bool CQZVPropertySheet::CloseOpenSheet()
{
    if (!g_openSheet)
        return false;
    g_openSheet->reject();
    return true;
}

CQZVPropertyPage *CQZVPropertySheet::GetActiveQZVPage() const
{
    return qobject_cast<CQZVPropertyPage *>(GetActivePage());
}

void CQZVPropertySheet::Prepare()
{
    if (m_built)
        return;
    m_built = true;
    // Registered before the base class builds the sheet, so CloseOpenSheet already finds it while
    // the start page initialises.
    g_openSheet = this;
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    CPropertySheet::Prepare();
    // The standard row holds a stretch, OK and Cancel: Refresh and Hex go to its left end, Apply
    // after Cancel.
    QPushButton *ok = Button("1");
    QPushButton *cancel = Button("2");
    // The button row is taken to be the last item of the sheet's layout. If that is no box layout,
    // row is null and the new buttons are not placed in it.
    auto *row = qobject_cast<QBoxLayout *>(layout()->itemAt(layout()->count() - 1)->layout());
    m_refresh = new QPushButton(PageQText(3010), this);
    m_refresh->setObjectName(QStringLiteral("1013"));
    m_hex = new QPushButton(QStringLiteral("Hex..."), this);
    m_hex->setObjectName(QStringLiteral("2080"));
    m_apply = new QPushButton(QStringLiteral("&Apply"), this);
    m_apply->setObjectName(QStringLiteral("12321"));
    m_apply->setEnabled(false);
    if (row) {
        row->insertWidget(0, m_refresh);
        row->insertWidget(1, m_hex);
        row->addWidget(m_apply);
    }
    m_refresh->setVisible(m_bShowRefresh != 0);
    if (ok) {
        // The existing click handlers are removed so that OK closes the sheet only after pressOK
        // has seen ApplyAll succeed.
        disconnect(ok, &QPushButton::clicked, nullptr, nullptr);
        connect(ok, &QPushButton::clicked, this, &CQZVPropertySheet::pressOK);
        // Half the width of OK, but never narrower than its own text needs: hints of 80 and 50
        // give max(40, 50) = 50.
        m_hex->setFixedWidth(std::max(ok->sizeHint().width() / 2, m_hex->sizeHint().width()));
    }
    Q_UNUSED(cancel);
    connect(m_apply, &QPushButton::clicked, this, &CQZVPropertySheet::PressApply);
    connect(m_refresh, &QPushButton::clicked, this, &CQZVPropertySheet::PressRefresh);
    connect(m_hex, &QPushButton::clicked, this, &CQZVPropertySheet::PressHex);
    if (auto *tabs = findChild<QTabWidget *>())
        connect(tabs, &QTabWidget::currentChanged, this, [this] { UpdateButtons(); });
    // Pages mark themselves changed from their controls: the buttons follow at every change.
    for (int i = 0; i < PageCount(); ++i)
        Page(i)->installEventFilter(this);
    RestoreWindowPos(this, "QZVPropertySheet");
    UpdateButtons();
}

int CQZVPropertySheet::DoModal()
{
    Prepare();
    // A page that ended its dialog at initialisation ends the sheet; so does leaving online mode
    // while the start page was still reading the terminal.
    if (CQZVPropertyPage *page = GetActiveQZVPage(); page && page->IsEnded())
        return -1;
    // done() has already run, so entering exec() would show a sheet that has ended; the result
    // stored then is returned.
    if (m_ended)
        return result();
    return exec();
}

bool CQZVPropertySheet::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && qobject_cast<CPropertyPage *>(watched))
        UpdateButtons();
    return CPropertySheet::eventFilter(watched, event);
}

void CQZVPropertySheet::UpdateButtons()
{
    // The start page is built (and may mark itself) before the buttons exist.
    if (!m_apply)
        return;
    CQZVPropertyPage *active = GetActiveQZVPage();
    bool anyModified = false;
    for (int i = 0; i < PageCount(); ++i) {
        if (auto *page = qobject_cast<CQZVPropertyPage *>(Page(i)); page && page->IsPageModified())
            anyModified = true;
    }
    m_apply->setEnabled(anyModified);
    m_refresh->setEnabled(active && active->HandlesRefresh());
    const bool hexSetting = plat::UserProfile::instance().getInt("PREFERENCES", "ShowHexButton", 0) != 0;
    // The class name is compared exactly, so a class derived from that page would not get the
    // button even if its HandlesHex returns true.
    m_hex->setVisible(hexSetting && active && active->metaObject()->className() == QByteArray("CQZVParametersPage"));
}

// Pages are applied in tab order and nothing is rolled back. If pages 0, 1 and 2 are modified and
// 1 refuses, 0 stays applied, 2 is not tried, and page 1 is shown.
bool CQZVPropertySheet::ApplyAll()
{
    // The active page must agree to be left first (its controls go into its members).
    if (CPropertyPage *active = GetActivePage(); active && !active->OnKillActive())
        return false;
    for (int i = 0; i < PageCount(); ++i) {
        auto *page = qobject_cast<CQZVPropertyPage *>(Page(i));
        if (!page || !page->IsCreated() || !page->IsPageModified())
            continue;
        if (!page->OnApply()) {
            SetActivePage(i);
            UpdateButtons();
            return false;
        }
    }
    UpdateButtons();
    return true;
}

void CQZVPropertySheet::PressApply()
{
    ApplyAll();
}

void CQZVPropertySheet::pressOK()
{
    if (!ApplyAll())
        return;
    QDialog::done(QDialog::Accepted);
}

void CQZVPropertySheet::PressRefresh()
{
    if (CQZVPropertyPage *page = GetActiveQZVPage(); page && page->HandlesRefresh())
        page->OnRefresh();
}

void CQZVPropertySheet::PressHex()
{
    if (CQZVPropertyPage *page = GetActiveQZVPage(); page && page->HandlesHex())
        page->OnHex();
}

void CQZVPropertySheet::CancelToClose()
{
    if (QPushButton *cancel = Button("2"))
        cancel->setText(QStringLiteral("Close"));
}

void CQZVPropertySheet::reject()
{
    // Pages that were never created are passed over, as in ApplyAll.
    for (int i = 0; i < PageCount(); ++i) {
        if (auto *page = qobject_cast<CQZVPropertyPage *>(Page(i)); page && page->IsCreated())
            page->OnReset();
    }
    CPropertySheet::reject();
}

void CQZVPropertySheet::done(int result)
{
    // The position is saved before the base class closes the window, and a sheet ended before it
    // was shown leaves the stored position alone.
    if (isVisible())
        SaveWindowPos(this, "QZVPropertySheet");
    if (g_openSheet == this)
        g_openSheet = nullptr;
    m_ended = true;
    CPropertySheet::done(result);
}
