#pragma once
// "Filetransfer" (dialog 105): runs a directory transfer with a connection and login of its own
// and shows its steps: status text, file counter, current file and the file's progress. It
// closes itself with OK after a transfer that went well; after an error it shows the error's
// text and stays open. Cancel while running stops the transfer; Cancel when idle closes.

#include "platform/wintypes.h"

#include <QDialog>

#include <memory>
#include <string>

class CControllerLink;
class QLabel;
class QProgressBar;
class QPushButton;

namespace plat {
class MessageTarget;
}

class CTransfer : public QDialog
{
    Q_OBJECT
public:
    explicit CTransfer(QWidget *parent = nullptr);
    ~CTransfer() override;

    // Set before the dialog is shown: the connection text ("COMn baud", "TCPIP a.b.c.d") and the
    // owner handed to the library, and the transfer's roots and options.
    void SetConnection(const std::string &connection, int owner);
    void SetOptions(const std::string &localRoot, const std::string &remoteRoot, bool subdirectories,
                    bool deleteRemoteExtras, bool fromController);

    // 0 after a transfer that went well, else the text id shown (2200-2206, 5601).
    UINT GetError() const { return m_error; }
    bool IsRunning() const { return m_running; }
    QLabel *StatusText() const { return m_status; }
    QLabel *FileCounter() const { return m_counter; }
    QLabel *CurrentFile() const { return m_file; }
    QProgressBar *Progress() const { return m_progress; }

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void begin();
    void showError(UINT id);
    // Stops a worker still running (waiting up to 6 seconds), logs out and lets the link go.
    void finish();
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);

    std::unique_ptr<plat::MessageTarget> m_target;
    std::unique_ptr<CControllerLink> m_link;
    std::string m_connection;
    int m_owner = 0;
    std::string m_localRoot;
    std::string m_remoteRoot;
    bool m_subdirectories = true;
    bool m_deleteExtras = false;
    bool m_fromController = false;
    bool m_started = false;
    bool m_running = false;
    bool m_finishing = false;
    UINT m_error = 0;
    QLabel *m_status = nullptr;
    QLabel *m_counter = nullptr;
    QLabel *m_file = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancel = nullptr;
};
