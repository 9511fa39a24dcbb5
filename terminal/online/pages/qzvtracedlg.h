#pragma once
// The terminal's trace memory (up to 40 diagnosis events with the time they occurred) as a
// sortable list, with the running time and the two trace status flags. Reads the trace on request
// or automatically at the online refresh interval, clears it in the terminal, saves it as text,
// copies, prints it and opens the trace parameters. Modeless, one at a time; the entries it reads
// go to the document, which owns them.

#include "platform/wintypes.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <string>

class CQZVKonfDoc;
class CQZVUploadEngine;
class CTickTimer;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
struct TraceEntry;
namespace plat {
class MessageTarget;
}

class CQZVTraceDlg : public QDialog
{
    Q_OBJECT
public:
    // The opener's protocol: shows the open dialog (it keeps its document), or makes one for doc.
    // Null when the window could not be made.
    static CQZVTraceDlg *Open(CQZVKonfDoc &doc, QWidget *parent);
    static CQZVTraceDlg *GetOpen();
    // Closes the open dialog (leaving online mode); true when there was one.
    static bool CloseOpen();
    ~CQZVTraceDlg() override;

    // The document whose trace is shown; stays set after the dialog closes.
    static CQZVKonfDoc *GetTraceDocument();
    static void SetTraceDocument(CQZVKonfDoc *doc);
    // The list's sort column (0..4) and direction, kept for the program's run.
    static int SortColumn();
    static bool SortAscending();

    void OnRefresh();
    void OnClear();
    void OnSave();
    void OnCopy();
    void OnPrint();
    void OnAutoUpdate();
    void OnSettings();
    void OnColumnClick(int column);
    LRESULT OnTick(WPARAM value);
    LRESULT OnReply(WPARAM wParam, LPARAM lParam);
    LRESULT OnJobComplete(WPARAM wParam);
    // Full: status boxes and rows as well as the time.
    void UpdateDisplay(bool full);

    QTreeWidget *List() const { return m_list; }
    QLineEdit *TimeField() const { return m_now; }
    QCheckBox *AutoUpdateBox() const { return m_autoUpdate; }
    QPushButton *StatusBox(int bit) const { return bit == 0 ? m_full : m_stopped; }
    bool JobRunning() const { return m_job != nullptr; }
    HWND NotifyWindow() const;
    // The slot of a row (-1 for none).
    int RowSlot(int row) const;

protected:
    void done(int result) override;
    void closeEvent(QCloseEvent *event) override;

private:
    explicit CQZVTraceDlg(QWidget *parent);
    void initDialog();
    void destroyWindow();
    void discardJob();
    void sortRows();
    void fillRow(int row);
    void showStatusBoxes();
    bool busyWithModal() const { return m_modalDepth > 0; }

    QTreeWidget *m_list = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_full = nullptr;
    QPushButton *m_stopped = nullptr;
    QLineEdit *m_now = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_print = nullptr;
    QCheckBox *m_autoUpdate = nullptr;
    QPushButton *m_settings = nullptr;
    std::unique_ptr<CQZVUploadEngine> m_job;
    std::unique_ptr<CTickTimer> m_timer;
    std::unique_ptr<plat::MessageTarget> m_target;
    UINT m_tickMessage = 0;
    UINT m_replyMessage = 0;
    UINT m_completeMessage = 0;
    UINT m_progressMessage = 0;
    int m_modalDepth = 0;
    bool m_destroyed = false;
};

// The trace as column-aligned text: into the file at path (CR LF line ends), or with no path onto
// the running print job ("TRACE"). Nothing while no trace document is set; false when the file
// cannot be written.
bool WriteTraceText(const std::string *path);
// The trace as tab-separated text for the clipboard (lines end in a single line feed).
std::string CopyTraceText();
// One row's texts as the list, the file and the clipboard show them (Windows-1252). The
// diagnosis text comes from the catalogue, else the entry's own text; only with mayAsk is the
// terminal asked (once per entry).
std::string TraceNumberText(const TraceEntry &entry, bool mark);
std::string TraceTimeText(const TraceEntry &entry);
std::string TraceModuleText(const TraceEntry &entry);
std::string TraceChannelText(const TraceEntry &entry);
std::string TraceDiagnosisText(TraceEntry &entry, bool mayAsk, QWidget *parent = nullptr);

// Hooks the dialog into the document's Diagnosis-Trace command (and the Trace buttons of the
// pages) and the trace body into the print engine.
void RegisterTraceDialog();
