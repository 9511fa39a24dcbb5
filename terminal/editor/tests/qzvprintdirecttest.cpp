// Print direct: no print dialog on the printer named on the command line (a PDF file needs no
// printer); the dialog only where no printer exists. The graphic view's own printing: no
// selection marks, the picture laid out against the page and the view's layout kept.

#include "terminal/editor/qzvconfigprint.h"
#include "terminal/editor/qzvgraphview.h"
#include "terminal/editor/tests/viewsfixture.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"

#include "project/print/printengine.h"
#include "project/print/printproject.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Each test starts from a saved document with three modules and a running timer that rejects stray
// dialogs. The catalogue must be in place before the modules are looked up by type code. The named
// printer and the print bodies are reached through free functions rather than the document, so
// TearDown resets them lest a later test print with them.
class PrintDirectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewsfixture::LoadStrings();
        ASSERT_TRUE(viewsfixture::UseShippedCatalog());
        SetOnlineMode(false);
        CQZVConfigPrint::Install();
        m_doc.InsertModule(0, CreateModule(FindCatalogIndex(202, 0)));
        m_doc.InsertModule(1, CreateModule(FindCatalogIndex(10, 0)));
        m_doc.InsertModule(2, CreateModule(FindCatalogIndex(20, 0)));
        // Saving gives the document its file name, which the PDF test looks for in the printed
        // text, and lets that test expect an unmodified document after printing.
        m_config = m_dir.filePath(QStringLiteral("direct.qzv")).toStdString();
        ASSERT_TRUE(m_doc.DoSave(m_config));
        // Any dialog that shows is recorded and closed, so that a wrong one cannot hang the test.
        m_guard = new QTimer(qApp);
        QObject::connect(m_guard, &QTimer::timeout, qApp, [this] {
            // The timer fires inside the event loop of a modal dialog, so the blocked print call
            // returns after the rejection. A modal widget that is not a QDialog fails the cast and
            // is left alone.
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                m_dialogs.push_back(dialog->metaObject()->className());
                dialog->reject();
            }
        });
        m_guard->start(20);
    }
    void TearDown() override
    {
        // The handler captures this, and the timer belongs to the application, so it has to go
        // before the fixture does.
        delete m_guard;
        SetPrintToPrinter({}, {}, {});
        GetPrintBodies() = {};
        m_doc.DeleteContents();
    }

    QTemporaryDir m_dir;
    CQZVKonfDoc m_doc;
    std::string m_config;
    QTimer *m_guard = nullptr;
    std::vector<std::string> m_dialogs;
};

TEST_F(PrintDirectTest, PrintDirectToAPdfFileShowsNoDialog)
{
    // The upper-case suffix and the space in the name are part of the check: the target must still
    // be taken as a PDF file.
    const std::string pdf = m_dir.filePath(QStringLiteral("print direct.PDF")).toStdString();
    SetPrintToPrinter(pdf, "", "");
    ASSERT_TRUE(m_doc.IsCommandEnabled(QZVCmd::FilePrintDirect));
    ASSERT_TRUE(m_doc.OnCommand(QZVCmd::FilePrintDirect));
    // Only the print dialog counts as a failure here; another recorded dialog does not fail the
    // test.
    for (const std::string &name : m_dialogs)
        EXPECT_NE(name, "QPrintDialog") << "print direct asked for a printer";
    QFile file(QString::fromStdString(pdf));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(5), QByteArray("%PDF-"));
    file.close();
    EXPECT_FALSE(m_doc.IsModified());

    // By now the file's existence, signature and the unmodified state are checked, so a missing
    // tool skips only the reading of the text.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is missing; the text was not read back";
    QProcess p;
    p.start(pdftotext, {QString::fromStdString(pdf), QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // Index 2 is the last module inserted, so its heading shows that the output reached the end of
    // the document.
    EXPECT_TRUE(text.contains(QStringLiteral("Module #2"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("direct.qzv"))) << text.toStdString();
}

TEST_F(PrintDirectTest, WithoutAnyPrinterOnlyTheDialogCanChooseOne)
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a default printer";
    // Cancelled by the guard: nothing is printed, and the dialog was the print dialog.
    EXPECT_FALSE(CQZVConfigPrint::OnFilePrintDirect(m_doc));
    // An ASSERT, because the next line reads element 0.
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0], "QPrintDialog");
    // A printer named on the command line that does not exist is not used blindly either.
    m_dialogs.clear();
    SetPrintToPrinter("No Such Printer", "winspool", "Ne00:");
    EXPECT_FALSE(CQZVConfigPrint::OnFilePrintDirect(m_doc));
    EXPECT_EQ(m_dialogs.size(), 1u);
}

TEST_F(PrintDirectTest, GraphicViewPrintsWithoutMarksAndKeepsItsLayout)
{
    CQZVGraphView view(&m_doc);
    view.resize(300, 200);
    view.show();
    // The selection gives the screen picture a mark that the printed one must lack; without it the
    // two images could not differ as expected below.
    view.SetSelection(1);
    view.setFocus();
    QImage warmUp(600, 400, QImage::Format_ARGB32);
    {
        QPainter p(&warmUp);
        view.DrawTerminal(&p); // settles the picture bounds
    }
    const QSize total = view.GetTotalSize();
    const QPoint origin = view.GetOrigin();

    // Both modes paint on a white image of the same size, which makes the results comparable pixel
    // by pixel.
    auto render = [&](bool printing, QSize page) {
        QImage image(600, 400, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        view.DrawTerminal(&p, printing, page);
        return image;
    };
    // The page is far larger than the 300 by 200 view, so a layout left over from printing would
    // show in the total size or the origin.
    const QImage printed = render(true, QSize(2000, 2800));
    EXPECT_EQ(view.GetTotalSize(), total) << "the client layout is restored after printing";
    EXPECT_EQ(view.GetOrigin(), origin);
    const QImage screen = render(false, QSize());
    EXPECT_NE(printed, screen) << "the screen shows the selection";
    view.SetSelection(-1);
    EXPECT_EQ(render(false, QSize()), printed) << "printing draws no selection mark";

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = m_dir.filePath(QStringLiteral("picture.pdf"));
    printer.setOutputFileName(pdf);
    EXPECT_TRUE(view.PrintPicture(&printer));
    // A rough lower bound that tells a written picture from a missing or nearly empty file.
    EXPECT_GT(QFile(pdf).size(), 500);
    EXPECT_EQ(view.GetTotalSize(), total);
}

} // namespace
