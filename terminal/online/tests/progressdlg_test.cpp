#include "terminal/online/qzvuploaddlg.h"
#include "terminal/online/tests/onlinetestsupport.h"

#include <gtest/gtest.h>

#include <QListWidget>

namespace {

TEST(ProgressDialog, LogLinesArriveTogetherOncePerFrameAndTheLogStaysWhole)
{
    LoadOnlineStrings();
    CQZVUploadDlg dlg;
    auto *log = dlg.findChild<QListWidget *>("2018");
    ASSERT_NE(log, nullptr);
    int insertions = 0;
    QObject::connect(log->model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
    CQZVSequencerView &view = dlg;
    // A fast job logs a line per command: they reach the list together, all of them, in far fewer
    // insertions than lines (a batch at most once a frame of the screen).
    constexpr int kLines = 300;
    for (int i = 0; i < kLines; ++i)
        view.AddLogLine("command " + std::to_string(i));
    RunUntil([&] { return log->count() == kLines; }, 5000);
    ASSERT_EQ(log->count(), kLines);
    EXPECT_LT(insertions, kLines / 10);
    // A line logged just before the job fails is there when the log is shown.
    view.AddLogLine("last");
    view.DownloadEnded(CQZVSequencerView::End::Failed);
    EXPECT_TRUE(log->isVisibleTo(&dlg));
    ASSERT_EQ(log->count(), kLines + 1);
    for (int i = 0; i < kLines; ++i)
        ASSERT_EQ(log->item(i)->text().toStdString(), "command " + std::to_string(i));
    EXPECT_EQ(log->item(kLines)->text(), "last");
    EXPECT_EQ(log->currentRow(), kLines);
}

} // namespace
