#include "terminal/online/qzvuploaddlg.h"
#include "terminal/online/tests/onlinetestsupport.h"

#include "terminal/model/modulerecord.h"
#include "tests/simulator/qzvmodelterminal.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// Counts the insertions into the dialog's log list from the moment the dialog shows.
class LogInsertions : public QObject
{
public:
    explicit LogInsertions(QDialog &dialog) { dialog.installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *log = watched->findChild<QListWidget *>("2018");
        if (event->type() == QEvent::Show && log && !m_connected) {
            m_connected = true;
            connect(log->model(), &QAbstractItemModel::rowsInserted, this, [this] { ++count; });
        }
        return false;
    }
    int count = 0;

private:
    bool m_connected = false;
};

// A failed upload shows its log: every line the job logged, in order, the last one selected, and
// Copy beside it; the lines go into the list together when it is shown, not one per command.
TEST(ProgressDialog, FailedUploadShowsTheWholeLogInOneGo)
{
    LoadOnlineStrings();
    auto terminal = std::make_shared<qzvsim::QzvModelTerminal>();
    ASSERT_TRUE(terminal->loadConfiguration(WriteQzvFixture(FullTerminalModules())));
    SimCommandPort port(terminal);
    // After 30 answered commands the terminal falls silent: the job fails.
    int answered = 0;
    port.m_fault = [&](const std::string &) { return ++answered > 30 ? 2 : 0; };
    CQZVUploadDlg dlg;
    dlg.m_autoClose = 1;
    dlg.Engine().SetPort(&port);
    dlg.Engine().SetRetryDelay(0);
    dlg.Engine().m_operationMask = QZVOp::Parameters;
    dlg.Engine().m_moduleIndex = 48;
    LogInsertions insertions(dlg);
    QStringList shown;
    int current = -1;
    bool copyShown = false;
    auto *timer = new QTimer(&dlg);
    QObject::connect(timer, &QTimer::timeout, &dlg, [&] {
        auto *log = dlg.findChild<QListWidget *>("2018");
        if (!log || !log->isVisible())
            return;
        timer->stop();
        for (int i = 0; i < log->count(); ++i)
            shown << log->item(i)->text();
        current = log->currentRow();
        copyShown = dlg.findChild<QPushButton *>("57634")->isVisible();
        dlg.findChild<QPushButton *>("2")->click();
    });
    timer->start(5);
    EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
    EXPECT_EQ(dlg.Engine().Outcome(), -1);
    const std::vector<std::string> &lines = dlg.Engine().LogLines();
    ASSERT_GT(lines.size(), 60u);
    ASSERT_EQ(shown.size(), int(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(shown[int(i)].toStdString(), lines[i]);
    EXPECT_EQ(shown.back(), "<-- timeout.");
    EXPECT_EQ(current, shown.size() - 1);
    EXPECT_TRUE(copyShown);
    EXPECT_EQ(insertions.count, 1);
    dlg.Engine().FreeResults();
}

} // namespace
