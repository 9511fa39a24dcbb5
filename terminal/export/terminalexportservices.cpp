/*
 * Fills the shared tables through which the editor reaches this library: dialogs go into the
 * export prompts, command functions into the document services. The code behind a command then
 * calls the prompts, as MergeSiemensCfg does with chooseS7Record, so both are installed together
 * before a command runs. Running the registration again only assigns the same entries.
 */
#include "terminal/export/terminalexportservices.h"

#include "terminal/export/cdlgqzvblocksel.h"
#include "terminal/export/dlgpowerlinknodesel.h"
#include "terminal/export/exportframe.h"
#include "terminal/export/htmlreport.h"
#include "terminal/export/l5kexport.h"
#include "terminal/export/l5kmoduleblock.h"
#include "terminal/export/reportmail.h"
#include "terminal/export/s7cfgexport.h"
#include "terminal/export/s7cfgreader.h"
#include "terminal/export/s7cfgrecord.h"
#include "terminal/export/xdcexport.h"

#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"

#include <QApplication>

void RegisterTerminalExportServices()
{
    ExportPrompts &prompts = GetExportPrompts();
    prompts.chooseL5kBlock = [](const std::vector<L5kModuleBlock> &blocks, std::uint32_t preselect) {
        CDlgQZVBlocksel dlg(&blocks, preselect, QApplication::activeWindow());
        // The dialog's m_selected is an index into the list passed in; -1 tells the caller that
        // the user cancelled.
        return dlg.exec() == QDialog::Accepted ? dlg.m_selected : -1;
    };
    prompts.chooseS7Record = [](const std::vector<S7CfgRecord> &records) {
        CDlgQZVBlocksel dlg(&records, QApplication::activeWindow());
        return dlg.exec() == QDialog::Accepted ? dlg.m_selected : -1;
    };
    prompts.chooseNode = [] {
        DlgPowerlinkNodesel dlg(QApplication::activeWindow());
        // The list index counts from 0, the node numbers from 1: index 0 is returned as node 1,
        // index 238 as node 239.
        return dlg.exec() == QDialog::Accepted ? dlg.m_selected + 1 : -1;
    };

    auto &commands = CQZVDocServices::instance().exportCommands;
    commands[QZVCmd::SaveAsHtml].run = OnFileSaveAsHtml;
    commands[QZVCmd::SendHtmlReport].run = OnFileSendHtmlReport;
    // Off without a mail program, so that the user learns it before choosing a file.
    commands[QZVCmd::SendHtmlReport].enabled = [](const CQZVKonfDoc &) { return MailHandlerAvailable(); };
    commands[QZVCmd::SendHtmlReport].disabledHint = MailHandlerMissingHint;
    commands[QZVCmd::ExportL5K].run = OnExportL5K;
    commands[QZVCmd::ExportL5KMerge].run = OnMergeL5K;
    commands[QZVCmd::ExportSiemens].run = OnExportSiemensCfg;
    // No menu entry reaches the merge into an existing .cfg; it is there for the command id.
    commands[QZVCmd::ExportSiemensMerge].run = OnMergeSiemensCfg;
    commands[QZVCmd::ExportPowerlink].run = OnExportXdc;
}

// C linkage keeps the name unmangled and the export macro makes it visible, so that the program
// can find it by that name.
extern "C" Q_DECL_EXPORT void qzvTerminalExportLayer()
{
    RegisterTerminalExportServices();
}
