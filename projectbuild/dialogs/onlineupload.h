#pragma once
// Dialog 415 "Upload Source": fetches one file from the controller through the file-transfer
// engine and shows its progress; the transfer reports by posted messages only.

#include <QDialog>

#include <memory>
#include <string>

class CControllerLink;
class QLabel;
class QProgressBar;

namespace plat {
class MessageTarget;
}

class COnlineUpload : public QDialog
{
    Q_OBJECT

public:
    COnlineUpload(QWidget *parent, CControllerLink *link, std::string source, std::string destination,
                  bool firstAttempt);
    ~COnlineUpload() override;

    // The transfer's result (0 fetched, 1 no such file on the controller, ...); -1 before one.
    int Result() const { return m_result; }
    QProgressBar *Progress() const { return m_bar; }

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OnOK();

    CControllerLink *m_link;
    std::string m_source;
    std::string m_destination;
    bool m_firstAttempt;
    bool m_started = false;
    bool m_done = false;
    int m_result = -1;
    std::unique_ptr<plat::MessageTarget> m_target;
    QProgressBar *m_bar = nullptr;
    QLabel *m_object = nullptr;
    QLabel *m_percent = nullptr;
};
