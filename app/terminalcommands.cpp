// The terminal tool's commands of the application object: Preferences, the start-up wizard,
// About and Print Setup (Preferences and the wizard are the connection layer's, linkcommands.cpp).
// New, Open, the recent files and the Help menu's links are in application.cpp.

#include "app/application.h"

#include "app/aboutdlg.h"
#include "app/linklayer.h"
#include "app/printlayer.h"
#include "app/terminalcommands.h"
#include "terminal/editor/qzvchildframe.h"

namespace {

std::function<void(int)> &frameCommandSink()
{
    static std::function<void(int)> sink;
    return sink;
}

} // namespace

void SetFrameCommandSinkForTest(std::function<void(int id)> sink)
{
    frameCommandSink() = std::move(sink);
}

void SendWizardCommand(int id)
{
    if (frameCommandSink())
        frameCommandSink()(id);
    else if (CQZVChildFrame *frame = GetApp()->GetMainWnd())
        frame->SendCommand(id);
}

bool CJQXApp::OnTerminalToolCommand(int id)
{
    switch (id) {
    case 32771: OnPreferences(); return true;
    case 34084: OnWizard(); return true;
    case 57664: OnAppAbout(); return true;
    case 57606: OnFilePrintSetup(); return true;
    default: return false;
    }
}

void CJQXApp::OnPreferences()
{
    if (const AppLinkLayer *link = GetAppLinkLayer())
        link->runPreferences(*this);
}

void CJQXApp::OnWizard()
{
    if (const AppLinkLayer *link = GetAppLinkLayer())
        link->runWizard(*this);
}

void CJQXApp::OnAppAbout()
{
    CAboutDlg dlg(GetMainWnd());
    dlg.exec();
}

void CJQXApp::OnFilePrintSetup()
{
    if (const AppPrintLayer *print = GetAppPrintLayer())
        print->printSetup(GetMainWnd());
}
