// The print dialog as a user first meets it, from File > Print and from the Print button of
// File > Print Preview: the PDF file it proposes must be one that can be written.

#include "appfixtures.h"
#include "apptestsupport.h"

#include "app/application.h"
#include "app/splashwnd.h"
#include "platform/userprofile.h"
#include "terminal/editor/qzvchildframe.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <gtest/gtest.h>

namespace {

class PrintDialogTest : public apptest::FreshAppTest
{
};

// The dialog makes its PDF file name from the home or current folder and the job's name; a job
// named by the document's full path gave "$HOME//<path>.pdf", in a folder that does not exist.
TEST_F(PrintDialogTest, TheFirstPdfIsProposedInAnExistingFolderFromPrintAndFromPreview)
{
    plat::UserProfile::instance().writeInt("Wizard", "StartUp", 1);
    const std::string config = m_dir.filePath(QStringLiteral("Kühlung Süd.qzv")).toStdString();
    ASSERT_TRUE(apptest::WriteSampleConfiguration(config));
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    CSplashWnd::HideSplash();
    ASSERT_NE(GetApp()->OpenDocumentFile(config), nullptr);
    CQZVChildFrame *frame = GetApp()->GetMainWnd();
    ASSERT_NE(frame, nullptr);

    QStringList jobNames;
    auto inspect = [&jobNames](QPrintDialog *dialog) {
        jobNames << dialog->printer()->docName();
        // Where the platform fills in the PDF file (X11), its folder must exist.
        if (auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
            field && field->text().endsWith(QStringLiteral(".pdf")))
            EXPECT_TRUE(QFileInfo(QFileInfo(field->text()).path()).isDir()) << field->text().toStdString();
        dialog->reject();
    };

    apptest::WhenModal<QPrintDialog>(inspect);
    frame->SendCommand(57607); // File > Print
    ASSERT_EQ(jobNames.size(), 1);

    bool previewSeen = false;
    apptest::WhenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog *preview) {
        previewSeen = true;
        QAction *print = nullptr;
        for (QAction *action : preview->findChildren<QAction *>())
            if (action->text().remove(QLatin1Char('&')) == QStringLiteral("Print"))
                print = action;
        if (!print) {
            preview->reject();
            return;
        }
        apptest::WhenModal<QPrintDialog>([&, preview](QPrintDialog *dialog) {
            inspect(dialog);
            preview->reject();
        });
        QMetaObject::invokeMethod(print, &QAction::trigger, Qt::QueuedConnection);
    });
    frame->SendCommand(57609); // File > Print Preview, then its Print button
    ASSERT_TRUE(previewSeen);
    ASSERT_EQ(jobNames.size(), 2) << "the preview's Print button opened no print dialog";

    // The name the dialog joins to a folder: the document's file name, no folder of its own.
    for (const QString &name : jobNames)
        EXPECT_EQ(name, QStringLiteral("Kühlung Süd.qzv"));
}

} // namespace
