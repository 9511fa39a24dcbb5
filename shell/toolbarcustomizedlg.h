#pragma once
// The toolbar's customisation dialog: buttons of the toolbar's own set can be added, removed,
// moved and reset to the initial layout. Changes apply to the toolbar at once.

#include <QDialog>

class CMainFrame;
class QListWidget;

class CToolbarCustomizeDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CToolbarCustomizeDlg(CMainFrame *frame);

private:
    void fill();
    void apply();
    void onAdd();
    void onRemove();
    void onMove(int delta);
    void onReset();

    CMainFrame *m_frame = nullptr;
    QListWidget *m_available = nullptr;
    QListWidget *m_current = nullptr;
};
