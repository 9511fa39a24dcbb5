#pragma once
// Dialog 433 "Print Project": which parts of the open project a project print holds, kept in the
// project file's section PRINT.

#include <QDialog>

class QCheckBox;

struct ProjectPrintChoices
{
    bool allocationList = true;
    bool docText = true;
    bool driver = true;
    bool io = true;
    bool log = true;
    bool properties = true;
    bool ctrlSettings = true;
    bool source = true;
    bool projectTree = true;
    bool xref = true;
    bool title = true;
    bool strings = true;
    bool metric = false; // read only: adds the page of print metrics
};

// The choices of the open project's PRINT section ("1"/"0", defaults as above).
ProjectPrintChoices ReadProjectPrintChoices();
// Writes the twelve section keys (METRIC is never written).
void WriteProjectPrintChoices(const ProjectPrintChoices &choices);
// True when a section or the metrics page is chosen.
bool AnyProjectPrintChoice(const ProjectPrintChoices &choices);

class CProjectPrintDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CProjectPrintDlg(QWidget *parent = nullptr);

    const ProjectPrintChoices &GetChoices() const { return m_choices; }
    QCheckBox *Box(int id) const;

public Q_SLOTS:
    // Writes the choices; ends with OK when anything is chosen, else as cancelled.
    void accept() override;
    void OnSelectAll();
    void OnDeselectAll();

private:
    void toBoxes();
    void fromBoxes();

    ProjectPrintChoices m_choices;
    bool m_hasStrings = false;
};
