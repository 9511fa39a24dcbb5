#pragma once
// The one modal property sheet of the terminal tool ("System Settings" or "Module #n"), and the
// base of its pages. Beside OK and Cancel it has Apply, and at the left a Refresh button (only
// when the sheet was built online) and a "Hex..." button for the parameters page. It remembers its
// window position, and leaving online mode ends it as if Cancel were pressed.

#include "ui/propertypage.h"
#include "ui/propertysheet.h"

class CQZVKonfDoc;
class QPushButton;

class CQZVPropertyPage : public CPropertyPage
{
    Q_OBJECT
public:
    CQZVPropertyPage(int dialogId, const QString &caption, QWidget *parent = nullptr);

    CQZVKonfDoc *m_pDoc = nullptr;
    int m_nModuleIndex = -1;
    int m_bOnline = 0;

    // Apply: false keeps the sheet open with the page's changes.
    virtual bool OnApply();
    // Cancel (and the sheet's reset): the page takes the document's values again.
    virtual void OnReset() {}
    // The Refresh button's command (1013); only pages that read the terminal handle it.
    virtual bool HandlesRefresh() const { return false; }
    virtual void OnRefresh() {}
    // The Hex button's command (2080).
    virtual bool HandlesHex() const { return false; }
    virtual void OnHex() {}
    // The page's initialisation runs again (the module changed its variant).
    virtual void Reinit() {}

    // Marks the page changed, which enables the sheet's Apply button.
    void SetModified(bool changed = true);
    bool IsPageModified() const { return m_pageModified; }
    // Ends the sheet (as EndDialog of a page).
    void EndSheet(int result);

    // The page's dialog was closed at initialisation (no document or record).
    bool IsEnded() const { return m_ended; }

protected:
    void EndAtInit() { m_ended = true; }

private:
    bool m_pageModified = false;
    bool m_ended = false;
};

class CQZVPropertySheet : public CPropertySheet
{
    Q_OBJECT
public:
    CQZVPropertySheet(const QString &caption, QWidget *parent = nullptr, int startPage = 0);
    ~CQZVPropertySheet() override;

    int m_bShowRefresh = 0;

    int DoModal();
    void Prepare();
    // The sheet that is open now, or null.
    static CQZVPropertySheet *GetOpenSheet();
    // Ends the open sheet as Cancel would; true when one was open.
    static bool CloseOpenSheet();

    CQZVPropertyPage *GetActiveQZVPage() const;
    // Apply on every page that changed; false when one refused (the sheet then shows it).
    bool ApplyAll();
    void PressApply();
    void PressRefresh();
    void PressHex();
    // Cancel turns into Close: the changes made cannot be taken back.
    void CancelToClose();
    // Re-evaluates Apply, Refresh and Hex for the active page.
    void UpdateButtons();

    QPushButton *RefreshButton() const { return m_refresh; }
    QPushButton *HexButton() const { return m_hex; }
    QPushButton *ApplyButton() const { return m_apply; }

    void done(int result) override;
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pressOK();

    QPushButton *m_refresh = nullptr;
    QPushButton *m_hex = nullptr;
    QPushButton *m_apply = nullptr;
    bool m_built = false;
    bool m_ended = false;
};
