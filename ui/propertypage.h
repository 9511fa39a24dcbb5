#pragma once
// A page of a property sheet or wizard: its controls are built when it is first shown, it hears
// when it becomes active and when it is left (where it may refuse), and it exchanges its members
// with its controls.

#include <QString>
#include <QWidget>

class CPropertySheet;

class CPropertyPage : public QWidget
{
    Q_OBJECT
public:
    // dialogId becomes the object name; caption is the tab text.
    CPropertyPage(int dialogId, const QString &caption, QWidget *parent = nullptr);

    int DialogId() const { return m_dialogId; }
    const QString &Caption() const { return m_caption; }
    CPropertySheet *Sheet() const { return m_sheet; }
    bool IsCreated() const { return m_created; }

    // Builds the controls once and loads the members into them.
    void EnsureCreated();

    // Header texts of a wizard page.
    void SetHeader(const QString &title, const QString &subtitle);
    const QString &HeaderTitle() const { return m_headerTitle; }
    const QString &HeaderSubtitle() const { return m_headerSubtitle; }

    // false when a member cannot be stored (the page then stays).
    bool UpdateData(bool save);

    virtual bool OnSetActive();
    // Default: stores the controls into the members.
    virtual bool OnKillActive();
    virtual void OnOK() {}
    virtual void OnCancel() {}
    // Wizard buttons: the page index to go to, or -1 to stay. Default: the next or previous page.
    virtual int OnWizardNext();
    virtual int OnWizardBack();
    // false keeps the wizard open.
    virtual bool OnWizardFinish() { return true; }

protected:
    // Builds the page's controls (called once, before the first exchange).
    virtual void OnInitDialog() {}
    // Called after the controls were built and loaded.
    virtual void OnAfterInit() {}
    // save: controls to members (false refuses), else members to controls.
    virtual bool DoDataExchange(bool save);

private:
    friend class CPropertySheet;
    int m_dialogId = 0;
    QString m_caption;
    QString m_headerTitle;
    QString m_headerSubtitle;
    CPropertySheet *m_sheet = nullptr;
    bool m_created = false;
};
