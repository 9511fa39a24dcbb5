/*
 * Carries out window commands by id. OnWindowCommand looks the id up among the windows opened by
 * document name first and then tries the commands that have a routine of their own; false tells
 * the caller that the id is none of these. OnStrings works in two stages, first the driver and
 * then its file path, before it opens the editor. The routines that work on the project call
 * GetProject() and need it to return one.
 */
#include "app/windowcommands.h"

#include "app/application.h"
#include "appservices/shellhelpers.h"
#include "platform/codepage.h"
#include "platform/textfold.h"
#include "project/dialogs/dialogchecks.h"
#include "project/dialogs/drvoptionsdlg.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/driverscript.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"
#include "shell/mainframe.h"
#include "terminal/editor/qzvchildframe.h"
#include "ui/uimessagebox.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

// The shell's failure codes and their texts.
unsigned shellFailureMessage(int code)
{
    switch (code) {
    case 2: return 9000;
    case 3: return 9003;
    case 5: return 9005;
    case 8: return 9002;
    case 11: return 9008;
    case 26: return 9004;
    case 27: return 9006;
    case 31: return 9001;
    case 32: return 9007;
    default: return 0;
    }
}

} // namespace

std::string WindowDocumentName(int id)
{
    const WindowDocument *document = FindWindowDocument(id);
    return document ? document->name : std::string();
}

void OnProjectDocumentation(CJQXApp &)
{
    const std::string path = GetProject()->GetDocFilePath();
    // A failure to create the file is not told here: ShellOpenFile runs anyway, and its code
    // decides the message.
    if (!path.empty() && !QFileInfo::exists(plat::fromPath(path))) {
        QFile file(plat::fromPath(path));
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    // An empty path counts as code 2 and so leads to message 9000 without asking the shell.
    const int code = path.empty() ? 2 : ShellOpenFile(path);
    if (code == 0)
        return;
    const unsigned message = shellFailureMessage(code);
    if (message == 0) {
        UiMessageBox(std::string(), dlgmb::ICONSTOP, 0);
        return;
    }
    DialogMessage(message, dlgmb::ICONSTOP, plat::utf8ToAnsi(path), message);
}

void OnStrings(CJQXApp &app)
{
    QWidget *parent = app.GetMainWnd();
    // The body runs once at most: after the add, the driver is either there, which ends the loop,
    // or still missing, which returns.
    while (!ProjectHasStringsDriver()) {
        if (DialogMessage(5707, dlgmb::OKCANCEL) != dlgmb::IDOK)
            return;
        AddStringsDriverToProject(parent);
        // Still missing: its options were cancelled.
        if (!ProjectHasStringsDriver())
            return;
    }
    // Accepting the options without a strings file leads back to the options dialog. The loop ends
    // once a path is set or the dialog returns something other than 1.
    for (;;) {
        if (!GetProject()->GetStringsFilePath().empty()) {
            app.OpenDocumentAfterSave("StringsEditor");
            return;
        }
        // A driver without options has nothing to set: asking again would never end.
        if (!LoadDriverOption("STRINGS", GetProject()->GetTarget(), 0))
            return;
        if (EditStringsDriverOptions(parent) != 1)
            return;
    }
}

void OpenBreakpointProgram(CJQXApp &app, int program)
{
    CJQXProject *project = GetProject();
    // The lowest version found wins: with versions 2 and 5 in the project, 2 is opened. Version 5
    // is not tried even if that fails, and with no version found nothing happens.
    for (int version = 0; version <= 9; ++version) {
        ModuleEntry *entry = project->FindModule(-1, MK_PROGRAM, program, version);
        if (!entry)
            continue;
        if (app.OpenDocumentAfterSave(project->GetModulePath(entry)) && app.GetMainWnd())
            app.GetMainWnd()->SendCommand(FrameCmd::Online);
        return;
    }
}

bool OnWindowCommand(CJQXApp &app, int id)
{
    // True means only that the id was handled, not that the document could be opened.
    if (const WindowDocument *document = FindWindowDocument(id)) {
        app.OpenDocumentAfterSave(document->name);
        return true;
    }
    switch (id) {
    case ID_ONLINE_DISPLAY:
        // This build has no online-display windows.
        return true;
    case ID_VIEW_PROJECT_DOCUMENTATION:
        OnProjectDocumentation(app);
        return true;
    case ID_VIEW_STRINGS:
        OnStrings(app);
        return true;
    default:
        return false;
    }
}

