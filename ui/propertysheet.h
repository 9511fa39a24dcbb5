#pragma once
// A modal sheet of pages: tabs with OK and Cancel, or a wizard with Back, Next, Finish and Cancel.
// A page that refuses to be left keeps the sheet on it.

#include <QDialog>
#include <QPointer>

#include <vector>

class CPropertyPage;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;

enum : int {
    PSWIZB_BACK = 1,
    PSWIZB_NEXT = 2,
    PSWIZB_FINISH = 4,
    ID_WIZFINISH = 0x3025, // result of a wizard closed with Finish
};

class CPropertySheet : public QDialog
{
    Q_OBJECT
public:
    explicit CPropertySheet(const QString &caption, QWidget *parent = nullptr, int startPage = 0);
    // The pages belong to whoever made them; they are handed back, not deleted.
    ~CPropertySheet() override;

    void SetWizardMode();
    bool IsWizardMode() const { return m_wizard; }
    void AddPage(CPropertyPage *page);
    int PageCount() const { return int(m_pages.size()); }
    CPropertyPage *Page(int index) const { return m_pages[std::size_t(index)]; }
    int PageIndex(const CPropertyPage *page) const;

    // The page shown first; later the one shown now.
    void SetActivePage(int index);
    int GetActiveIndex() const { return m_active; }
    CPropertyPage *GetActivePage() const;
    // The page that was last active, kept after the sheet closed.
    void NoteActivePage(int index) { m_lastActive = index; }
    int LastActivePage() const { return m_lastActive; }

    // Wizard: which of Back, Next and Finish are offered.
    void SetWizardButtons(int flags);
    // Wizard: what a press of Next, Back or Finish does (also for pages and tests).
    void PressNext();
    void PressBack();
    void PressFinish();
    // Tabbed: the OK button (the active page must agree to be left).
    void PressOK();

    // Builds the sheet, shows the start page and runs it; Accepted / Rejected, or ID_WIZFINISH.
    int DoModal();
    // The first half of DoModal, for tests that drive the sheet without a loop of its own.
    void Prepare();

    QPushButton *Button(const char *name) const;

    void reject() override;

protected:
    // Hook for the wizard's header picture.
    QWidget *HeaderArea() const { return m_header; }

private:
    bool switchTo(int index);
    void onTabChange(int index);
    void updateHeader();

    std::vector<QPointer<CPropertyPage>> m_pages;
    bool m_wizard = false;
    bool m_prepared = false;
    int m_start = 0;
    int m_active = -1;
    int m_lastActive = 0;
    bool m_switching = false;
    QTabWidget *m_tabs = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_headerTitle = nullptr;
    QLabel *m_headerSubtitle = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_finish = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
