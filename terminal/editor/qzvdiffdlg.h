#pragma once
// Dialog 667 "Actual-Nominal-Comparison": the text report of one comparison row, nominal and
// actual value side by side in a fixed-pitch font, lines whose values differ highlighted.

#include "terminal/model/qzvdiffreport.h"

#include <QDialog>

class QTextEdit;

class CQZVDiffDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CQZVDiffDlg(QWidget *parent = nullptr);

    // What to report (slot -1: the system); filled by the caller.
    CQZVDiffReport m_report;

    // Builds the report and runs the dialog: its result, or -1 without showing anything when a
    // module report lacks one of its two modules.
    int DoModal();
    // Writes the report into the text control; false when it cannot be built.
    bool OnInitDialog();
    QTextEdit *GetTextControl() const { return m_text; }

private:
    QTextEdit *m_text = nullptr;
};
