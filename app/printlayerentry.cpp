// The print layer's entry: the program opens this library on its first print.
#include "app/printlayer.h"

#include "project/print/printproject.h"
#include "terminal/editor/qzvconfigprint.h"

#include <QPageSetupDialog>
#include <QPrinter>

namespace {

// Print Setup keeps its settings for the program's run.
QPrinter &setupPrinter()
{
    static QPrinter printer;
    return printer;
}

void runPrintSetup(QWidget *owner)
{
    QPageSetupDialog dlg(&setupPrinter(), owner);
    dlg.exec();
}

void runPrintPreview(CQZVKonfDoc &doc, QWidget *owner)
{
    CQZVConfigPrint::OnFilePrint(doc, true, owner);
}

bool runPrintDirect(CQZVKonfDoc &doc, const std::string &printer, const std::string &driver, const std::string &port)
{
    SetPrintToPrinter(printer, driver, port);
    const bool printed = CQZVConfigPrint::OnFilePrintDirect(doc);
    SetPrintToPrinter({}, {}, {});
    return printed;
}

} // namespace

extern "C" Q_DECL_EXPORT const AppPrintLayer *qzvAppPrintLayer()
{
    static const AppPrintLayer layer{runPrintSetup, runPrintPreview, runPrintDirect};
    // Again on every opening: the application puts its forwarding entry back when it starts.
    CQZVConfigPrint::Install();
    return &layer;
}
