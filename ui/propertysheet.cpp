/*
 * Runs a set of caller-owned pages in one dialog, either as tabs or as a wizard. Prepare builds
 * the frame once from m_wizard and m_pages, so mode and pages are to be set before it. Page
 * changes then go through switchTo, which asks the old page to leave, builds the new one on demand
 * and moves the tab or stack widget. m_active names the page that the header and the button
 * handlers work on.
 */
#include "ui/propertysheet.h"

#include "ui/propertypage.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

#include <algorithm>

namespace {

// The strip at the wizard's left: the product's colours, drawn.
class CWatermark : public QWidget
{
public:
    explicit CWatermark(QWidget *parent)
        : QWidget(parent)
    {
        setFixedWidth(120);
        setObjectName(QStringLiteral("106"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(0, 70, 140));
        gradient.setColorAt(1, QColor(0, 150, 200));
        p.fillRect(rect(), gradient);
        p.setPen(QColor(255, 255, 255, 200));
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(26);
        p.setFont(font);
        p.drawText(QRect(0, 20, width(), 40), Qt::AlignHCenter, QStringLiteral("QZV"));
        p.setPen(QPen(QColor(255, 255, 255, 120), 3));
        // Four boxes in a 2 x 2 grid: i = 3 lands at x = 30 + 32 = 62 and y = 90 + 40 = 130.
        for (int i = 0; i < 4; ++i)
            p.drawRect(QRect(30 + (i % 2) * 32, 90 + (i / 2) * 40, 26, 34));
    }
};

} // namespace

CPropertySheet::CPropertySheet(const QString &caption, QWidget *parent, int startPage)
    : QDialog(parent)
    , m_start(startPage)
{
    setWindowTitle(caption);
    setObjectName(QStringLiteral("CPropertySheet"));
}

CPropertySheet::~CPropertySheet()
{
    // The tab or stack widget has become the pages' parent and would delete them with the sheet,
    // so they are unparented first. A page deleted earlier reads as null through its QPointer and
    // is skipped.
    for (CPropertyPage *page : m_pages) {
        if (!page)
            continue;
        page->hide();
        page->setParent(nullptr);
        page->m_sheet = nullptr;
    }
}

void CPropertySheet::SetWizardMode()
{
    m_wizard = true;
}

void CPropertySheet::AddPage(CPropertyPage *page)
{
    // The back pointer lets a page find its own index; the default OnSetActive, OnWizardNext and
    // OnWizardBack depend on it.
    page->m_sheet = this;
    m_pages.push_back(page);
}

int CPropertySheet::PageIndex(const CPropertyPage *page) const
{
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i] == page)
            return int(i);
    }
    return -1;
}

CPropertyPage *CPropertySheet::GetActivePage() const
{
    // Null before the first switchTo, while m_active is -1, and also when the active page has been
    // deleted.
    return m_active >= 0 && m_active < PageCount() ? m_pages[std::size_t(m_active)] : nullptr;
}

QPushButton *CPropertySheet::Button(const char *name) const
{
    return findChild<QPushButton *>(QString::fromLatin1(name));
}

void CPropertySheet::SetActivePage(int index)
{
    // Before Prepare there is nothing to switch, so the index is only remembered; Prepare checks
    // its range.
    if (!m_prepared) {
        m_start = index;
        return;
    }
    switchTo(index);
}

void CPropertySheet::Prepare()
{
    if (m_prepared)
        return;
    m_prepared = true;
    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    if (m_wizard) {
        m_header = new QFrame(this);
        m_header->setObjectName(QStringLiteral("550"));
        m_header->setAutoFillBackground(true);
        QPalette palette = m_header->palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        m_header->setPalette(palette);
        m_headerTitle = new QLabel(m_header);
        QFont bold = m_headerTitle->font();
        bold.setBold(true);
        m_headerTitle->setFont(bold);
        // The subtitles carry their own line breaks; room for two lines keeps the header steady.
        m_headerSubtitle = new QLabel(m_header);
        m_headerSubtitle->setMinimumHeight(2 * m_headerSubtitle->fontMetrics().lineSpacing());
        m_headerSubtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto *headerLayout = new QVBoxLayout(m_header);
        headerLayout->addWidget(m_headerTitle);
        headerLayout->addWidget(m_headerSubtitle);
        auto *body = new QHBoxLayout;
        body->addWidget(new CWatermark(this));
        m_stack = new QStackedWidget(this);
        body->addWidget(m_stack, 1);
        layout->setContentsMargins(0, 0, 0, 8);
        layout->addWidget(m_header);
        layout->addLayout(body, 1);
        for (CPropertyPage *page : m_pages)
            m_stack->addWidget(page);
        m_back = new QPushButton(QStringLiteral("< &Back"), this);
        m_back->setObjectName(QStringLiteral("Back"));
        m_next = new QPushButton(QStringLiteral("&Next >"), this);
        m_next->setObjectName(QStringLiteral("Next"));
        m_finish = new QPushButton(QStringLiteral("Finish"), this);
        m_finish->setObjectName(QStringLiteral("Finish"));
        buttons->addWidget(m_back);
        buttons->addWidget(m_next);
        buttons->addWidget(m_finish);
        connect(m_back, &QPushButton::clicked, this, &CPropertySheet::PressBack);
        connect(m_next, &QPushButton::clicked, this, &CPropertySheet::PressNext);
        connect(m_finish, &QPushButton::clicked, this, &CPropertySheet::PressFinish);
        m_next->setDefault(true);
    } else {
        setMinimumSize(480, 360);
        m_tabs = new QTabWidget(this);
        for (CPropertyPage *page : m_pages)
            m_tabs->addTab(page, page->Caption());
        // Every tab in full view: the sheet is as wide as its row of tabs, never scrolled or elided.
        m_tabs->setUsesScrollButtons(false);
        m_tabs->setElideMode(Qt::ElideNone);
        layout->addWidget(m_tabs, 1);
        m_ok = new QPushButton(QStringLiteral("OK"), this);
        m_ok->setObjectName(QStringLiteral("1"));
        m_ok->setDefault(true);
        buttons->addWidget(m_ok);
        connect(m_ok, &QPushButton::clicked, this, &CPropertySheet::PressOK);
        // QTabWidget selects the first tab as soon as it is added. Connecting after the loop keeps
        // that signal from reaching onTabChange before the start page is chosen.
        connect(m_tabs, &QTabWidget::currentChanged, this, &CPropertySheet::onTabChange);
    }
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    buttons->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &CPropertySheet::reject);
    if (m_wizard)
        buttons->setContentsMargins(8, 0, 8, 0);
    layout->addLayout(buttons);
    if (m_tabs) // no narrower than its row of tabs
        setMinimumSize(minimumSizeHint().expandedTo(QSize(480, 360)));
    // A start index out of range falls back to page 0. Without pages switchTo turns that down too,
    // and no page becomes active.
    switchTo(m_start >= 0 && m_start < PageCount() ? m_start : 0);
}

int CPropertySheet::DoModal()
{
    Prepare();
    return exec();
}

bool CPropertySheet::switchTo(int index)
{
    if (index < 0 || index >= PageCount() || index == m_active)
        return false;
    // The old page must agree before m_active changes: on a refusal onTabChange still needs it to
    // name the page to go back to.
    if (CPropertyPage *old = GetActivePage()) {
        if (!old->OnKillActive())
            return false;
    }
    m_active = index;
    CPropertyPage *page = m_pages[std::size_t(index)];
    page->EnsureCreated();
    // Pages are built when first shown: the sheet grows to hold the largest one.
    const QSize hint = sizeHint();
    // Each dimension takes the larger value, so the sheet grows but does not shrink: 600 x 400
    // with a hint of 500 x 450 becomes 600 x 450.
    if (hint.width() > width() || hint.height() > height())
        resize(std::max(width(), hint.width()), std::max(height(), hint.height()));
    // Marks the currentChanged emitted here as the sheet's own, so onTabChange does not take it
    // for a user's choice.
    m_switching = true;
    if (m_tabs)
        m_tabs->setCurrentIndex(index);
    if (m_stack)
        m_stack->setCurrentIndex(index);
    m_switching = false;
    updateHeader();
    // Comes last, when m_active, the widgets and the header already show the new page, so an
    // override may call SetWizardButtons or ask for the active page. The result is not used.
    page->OnSetActive();
    return true;
}

void CPropertySheet::onTabChange(int index)
{
    if (m_switching)
        return;
    // The tab widget has already moved when this runs, so a refusal has to move it back.
    if (!switchTo(index)) {
        // The page being left refused: back to it.
        m_switching = true;
        m_tabs->setCurrentIndex(m_active);
        m_switching = false;
    }
}

void CPropertySheet::updateHeader()
{
    if (!m_header)
        return;
    const CPropertyPage *page = GetActivePage();
    m_headerTitle->setText(page ? page->HeaderTitle() : QString());
    m_headerSubtitle->setText(page ? page->HeaderSubtitle() : QString());
}

void CPropertySheet::SetWizardButtons(int flags)
{
    // The buttons exist only in a prepared wizard; earlier calls have no effect.
    if (!m_wizard || !m_prepared)
        return;
    m_back->setEnabled(flags & PSWIZB_BACK);
    // Finish and Next exclude each other. Flags 1 + 4 = 5 enable Back, show Finish and hide Next.
    const bool finish = flags & PSWIZB_FINISH;
    m_finish->setVisible(finish);
    m_next->setVisible(!finish);
    m_next->setEnabled(flags & PSWIZB_NEXT);
    (finish ? m_finish : m_next)->setDefault(true);
}

void CPropertySheet::PressNext()
{
    CPropertyPage *page = GetActivePage();
    if (!page)
        return;
    // Asked before switchTo calls OnKillActive, so the page's members may not hold the latest
    // contents of its controls yet.
    const int target = page->OnWizardNext();
    // Finish pressed from the page itself ends the sheet.
    if (target >= 0 && result() != ID_WIZFINISH)
        switchTo(target);
}

void CPropertySheet::PressBack()
{
    CPropertyPage *page = GetActivePage();
    if (!page)
        return;
    const int target = page->OnWizardBack();
    if (target >= 0)
        switchTo(target);
}

void CPropertySheet::PressFinish()
{
    CPropertyPage *page = GetActivePage();
    // OnKillActive stores the controls first, so OnWizardFinish works on current members; it is
    // not called when storing is refused.
    if (page && (!page->OnKillActive() || !page->OnWizardFinish()))
        return;
    done(ID_WIZFINISH);
}

void CPropertySheet::PressOK()
{
    // Only the active page is asked, because the pages visited before it were stored as switchTo
    // left them.
    CPropertyPage *page = GetActivePage();
    if (page && !page->OnKillActive())
        return;
    for (CPropertyPage *p : m_pages) {
        // A page that was never shown has no controls, so it gets no OnOK.
        if (p && p->IsCreated())
            p->OnOK();
    }
    done(QDialog::Accepted);
}

void CPropertySheet::reject()
{
    // Escape and closing the window reach this override through QDialog as well, so the pages hear
    // of those too.
    for (CPropertyPage *p : m_pages) {
        if (p && p->IsCreated())
            p->OnCancel();
    }
    QDialog::reject();
}
