#pragma once
// Dialog 532 "Global Find" and, through CGlobalReplaceDlg, dialog 680 "Global Replace": they ask
// for the text or operand to search in all statement-list programs of the project and keep their
// choices in the process-wide search settings for the next use and for the search threads.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class CGlobalFindDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CGlobalFindDlg(QWidget *parent = nullptr);

    QLineEdit *FindEdit() const { return m_find; }
    QCheckBox *OperandsOnlyBox() const { return m_operandsOnly; }
    QCheckBox *MatchCaseBox() const { return m_matchCase; }
    QPushButton *BrowseButton() const { return m_browse; }

public Q_SLOTS:
    void accept() override;

protected:
    // replace: the layout of the replace dialog.
    CGlobalFindDlg(bool replace, QWidget *parent);
    void OnInitDialog();
    // While "Match operands only" is on, "Match case" is off and disabled.
    void OnMatchOperandsOnly();

    QLineEdit *m_find = nullptr;
    QLineEdit *m_replace = nullptr;
    QCheckBox *m_operandsOnly = nullptr;
    QCheckBox *m_matchCase = nullptr;
    QCheckBox *m_selectedOnly = nullptr;
    QPushButton *m_browse = nullptr;

private:
    void build(bool replace);
    bool m_replaceMode = false;
};

class CGlobalReplaceDlg : public CGlobalFindDlg
{
    Q_OBJECT

public:
    explicit CGlobalReplaceDlg(QWidget *parent = nullptr);

    QLineEdit *ReplaceEdit() const { return m_replace; }
};
