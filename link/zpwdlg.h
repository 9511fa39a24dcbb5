#pragma once
// "Search Controller" (dialog 521): lists the controllers that the search library has found and
// returns the chosen one's IP address. The pages that offer Search hold one as a member, so the
// library is loaded and searching while such a page exists; they read its table for their
// address status icon too.

#include "link/zpwlibrary.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QPushButton;
class QTimer;
class QLabel;
class QTreeWidget;

class CZPWDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CZPWDlg(QWidget *parent = nullptr);
    ~CZPWDlg() override;

    CZPWLibrary &Library() { return m_library; }
    // Search can be offered only with the library's search start.
    bool CanSearch() const { return m_library.IsLoaded() && m_library.HasSearchStart(); }

    // QDialog::Accepted with the result set, Rejected, or -1 when the dialog cannot be opened.
    int DoModal();
    // Opening without running a loop (DoModal's first half): false when it cannot be opened.
    bool InitDialog();
    const std::string &GetResult() const { return m_result; }

    // The 178-byte records the pages' status icon copies; records found at the last copy.
    unsigned char *InfoBuffer() { return m_info.data(); }

    // Actions of the dialog's buttons, also for tests.
    void Refresh();
    void OnClear();
    void OnOK();
    void OnSetIPAddress();
    void OnColumnClick(int column);
    QTreeWidget *List() const { return m_list; }
    // Shown while the list is empty: what the search asks.
    QLabel *EmptyHint() const { return m_emptyHint; }

    // The process-wide sort state.
    static int SortColumn();
    static bool SortAscending();
    static void ResetSortForTest();

protected:
    void done(int result) override;

private:
    void onSelectionChanged();
    const unsigned char *selectedRecord() const;
    void enableButtons();

    CZPWLibrary m_library;
    std::vector<unsigned char> m_info;   // 100 records of 178 bytes
    std::vector<unsigned char> m_infoV7; // 100 records of 322 bytes
    std::size_t m_recordSize = 0;        // size of the records the list points at
    QTreeWidget *m_list = nullptr;
    QLabel *m_emptyHint = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_setIp = nullptr;
    QPushButton *m_clear = nullptr;
    QTimer *m_timer = nullptr;
    bool m_refreshing = false;
    std::string m_result;
};
