#include "project/print/printproject.h"

#include "project/print/printabortdlg.h"
#include "project/print/printengine.h"
#include "project/print/qtprintsurface.h"

#include "platform/codepage.h"

#include <QApplication>
#include <QFileInfo>
#include <QPageLayout>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

namespace {

std::string g_printToPrinter;

bool isPdfName(const std::string &printer)
{
    return printer.size() > 4 && QString::fromStdString(printer.substr(printer.size() - 4)).compare(".pdf", Qt::CaseInsensitive) == 0;
}

// The printer named on the command line; false when none is named or it does not exist.
bool usePrintToPrinter(QPrinter &printer)
{
    if (g_printToPrinter.empty())
        return false;
    if (isPdfName(g_printToPrinter)) {
        // A file name, not a printer: Qt's PDF output needs no printer installed.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(plat::fromPath(g_printToPrinter));
        printer.setPageSize(QPageSize(QPageSize::A4));
        return true;
    }
    const QString name = plat::fromAnsi(g_printToPrinter);
    if (QPrinterInfo::printerInfo(name).isNull())
        return false;
    printer.setPrinterName(name);
    return true;
}

// The print dialog proposes its PDF file as the home or current folder joined with the job's
// name: a job named by a full path would give a file in a folder that does not exist, so the
// dialog sees the file's name only (the job itself keeps the path).
void nameJobForDialog(QPrinter &printer, const std::string &name)
{
    printer.setDocName(QFileInfo(plat::fromPath(name)).fileName());
}

// Runs the job with the abort dialog, which lets the user's events through between pages.
bool runWithAbortDialog(QPrinter *printer, const std::string &name, QWidget *owner, bool showAbort)
{
    CQtPrintSurface surface(printer);
    QPointer<CPrintAbortDlg> abort;
    if (showAbort) {
        abort = new CPrintAbortDlg(owner);
        abort->setAttribute(Qt::WA_DeleteOnClose);
        abort->show();
    }
    surface.keepGoing = [&abort] {
        if (!abort)
            return true;
        QApplication::processEvents();
        return abort && !abort->IsAborted();
    };
    PrintJobOptions options;
    options.name = name;
    const bool ran = RunPrintJob(surface, options);
    if (abort)
        abort->close();
    if (owner)
        owner->update();
    return ran;
}

} // namespace

void SetPrintToPrinter(const std::string &printer, const std::string &, const std::string &)
{
    g_printToPrinter = printer;
}

void PrintProject(const std::string &name, QWidget *owner)
{
    if (name.empty())
        return;
    if (!owner)
        owner = QApplication::activeWindow();
    QPrinter printer(QPrinter::HighResolution);
    if (!usePrintToPrinter(printer)) {
        nameJobForDialog(printer, name);
        QPrintDialog dlg(&printer, owner);
        dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
        if (dlg.exec() != QDialog::Accepted)
            return;
    }
    runWithAbortDialog(&printer, name, owner, true);
}

bool PrintProjectDirect(const std::string &name, QWidget *owner)
{
    if (name.empty())
        return false;
    if (!owner)
        owner = QApplication::activeWindow();
    QPrinter printer(QPrinter::HighResolution);
    if (!usePrintToPrinter(printer)) {
        const QPrinterInfo standard = QPrinterInfo::defaultPrinter();
        if (!standard.isNull()) {
            printer.setPrinterName(standard.printerName());
        } else {
            nameJobForDialog(printer, name);
            QPrintDialog dlg(&printer, owner);
            dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
            if (dlg.exec() != QDialog::Accepted)
                return false;
        }
    }
    return runWithAbortDialog(&printer, name, owner, true);
}

void PrintPreviewProject(const std::string &name, QWidget *owner)
{
    if (name.empty())
        return;
    if (!owner)
        owner = QApplication::activeWindow();
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dlg(&printer, owner);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter *p) {
        runWithAbortDialog(p, name, nullptr, false);
        // The preview's Print button opens the print dialog on this printer next.
        nameJobForDialog(*p, name);
    });
    dlg.exec();
}

bool PrintProjectToPdf(const std::string &name, const std::string &pdfPath, bool metrics)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(plat::fromPath(pdfPath));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setResolution(600);
    CQtPrintSurface surface(&printer);
    PrintJobOptions options;
    options.name = name;
    options.metrics = metrics;
    return RunPrintJob(surface, options);
}
