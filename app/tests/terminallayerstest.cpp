// The online functions, the exports and the print opened on their first command with the main
// window up, and what the program does when one of them or the connection settings cannot be
// opened.
#include "app/application.h"
#include "app/linklayer.h"
#include "app/printlayer.h"
#include "app/splashwnd.h"
#include "app/terminallayers.h"
#include "app/tests/appfixtures.h"
#include "app/tests/apptestsupport.h"
#include "terminal/editor/qzvchildframe.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPageSetupDialog>
#include <QStandardPaths>

#include <dlfcn.h>

namespace {

// Whether the process has the library loaded (by its own name, as the loader knows it).
bool isLoaded(const char *soname)
{
    void *handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

class TerminalLayersTest : public apptest::StartedAppTest
{
protected:
    void SetUp() override
    {
        // As at the program's start: no layer opened yet, from the files beside the program.
        SetTerminalLayerFile(TerminalLayer::Online, {});
        SetTerminalLayerFile(TerminalLayer::Export, {});
        SetAppPrintLayerFile({});
        apptest::StartedAppTest::SetUp();
        if (HasFatalFailure())
            return;
        CSplashWnd::HideSplash();
        m_frame = GetApp()->GetMainWnd();
        ASSERT_TRUE(m_frame && m_frame->isVisible());
        const std::string file = m_dir.filePath("layers.qzv").toStdString();
        ASSERT_TRUE(apptest::WriteSampleConfiguration(file));
        ASSERT_NE(GetApp()->OpenDocumentFile(file), nullptr);
    }
    void TearDown() override
    {
        apptest::StartedAppTest::TearDown();
        SetTerminalLayerFile(TerminalLayer::Online, {});
        SetTerminalLayerFile(TerminalLayer::Export, {});
        SetAppPrintLayerFile({});
        SetAppLinkLayerFile({});
        if (!m_path.isNull())
            qputenv("PATH", m_path);
    }
    // A program on the test's own search path that only records that it ran.
    void UseFakeOpener()
    {
        const QString bin = m_dir.filePath("bin");
        QDir().mkpath(bin);
        QFile opener(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nexit 0\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_path = qgetenv("PATH");
        qputenv("PATH", bin.toLocal8Bit() + ":/usr/bin:/bin");
    }

    CQZVChildFrame *m_frame = nullptr;
    QByteArray m_path;
};

TEST_F(TerminalLayersTest, AnExportCommandOpensTheExportsAndRuns)
{
    // The menus ask for the states without opening the layer.
    m_frame->UpdateCommandStates();
    EXPECT_TRUE(m_frame->Action(QZVCmd::SaveAsHtml)->isEnabled());
    EXPECT_EQ(GetApp()->GetDocument()->IsCommandEnabled(QZVCmd::SendHtmlReport),
              !QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty());
    EXPECT_FALSE(IsTerminalLayerOpen(TerminalLayer::Export));
    EXPECT_FALSE(IsTerminalLayerOpen(TerminalLayer::Online));

    UseFakeOpener();
    const QString page = m_dir.filePath(QStringLiteral("report.html"));
    apptest::WhenModal<QFileDialog>([page](QFileDialog *dialog) {
        dialog->selectFile(page);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    apptest::SeenBox finished;
    apptest::AnswerNextBox(&finished);
    m_frame->SendCommand(QZVCmd::SaveAsHtml);

    EXPECT_TRUE(IsTerminalLayerOpen(TerminalLayer::Export));
    EXPECT_TRUE(isLoaded("libqzv_terminalexport.so"));
    EXPECT_TRUE(finished.seen);
    EXPECT_EQ(finished.text, QStringLiteral("Export of file '%1' finished.").arg(page));
    const QByteArray html = apptest::ReadFile(page);
    EXPECT_TRUE(html.startsWith("<!DOCTYPE HTML")) << html.left(100).toStdString();
    // The layer's own entry is in place now: the next command goes straight to it.
    apptest::WhenModal<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
    apptest::SeenBox cancelled;
    apptest::AnswerNextBox(&cancelled);
    m_frame->SendCommand(QZVCmd::SaveAsHtml);
    EXPECT_EQ(cancelled.text, QStringLiteral("Export cancelled by the user."));
}

TEST_F(TerminalLayersTest, AnOnlineCommandOpensTheOnlineFunctions)
{
    // The offline system sheet is the online functions' property sheet.
    m_frame->UpdateCommandStates();
    ASSERT_TRUE(m_frame->Action(QZVCmd::SystemSettings)->isEnabled());
    EXPECT_FALSE(IsTerminalLayerOpen(TerminalLayer::Online));
    QString sheet;
    apptest::WhenModal<QDialog>([&sheet](QDialog *dialog) {
        sheet = QString::fromLatin1(dialog->metaObject()->className());
        dialog->reject();
    });
    m_frame->SendCommand(QZVCmd::SystemSettings);
    EXPECT_TRUE(IsTerminalLayerOpen(TerminalLayer::Online));
    EXPECT_TRUE(isLoaded("libqzv_terminalonline.so"));
    EXPECT_EQ(sheet, QStringLiteral("CQZVPropertySheet"));
}

TEST_F(TerminalLayersTest, PrintSetupOpensThePrintAndTheDocumentPrintsThroughIt)
{
    m_frame->UpdateCommandStates();
    EXPECT_TRUE(m_frame->Action(FrameCmd::FilePrint)->isEnabled());
    bool setupSeen = false;
    apptest::WhenModal<QPageSetupDialog>([&setupSeen](QPageSetupDialog *dialog) {
        setupSeen = true;
        dialog->reject();
    });
    EXPECT_TRUE(GetApp()->OnCommand(57606)); // File > Print Setup
    EXPECT_TRUE(setupSeen);
    EXPECT_TRUE(isLoaded("libqzv_appprint.so"));
    // The document's Print is the layer's own now: direct to a PDF file.
    const AppPrintLayer *print = GetAppPrintLayer();
    ASSERT_NE(print, nullptr);
    const QString pdf = m_dir.filePath(QStringLiteral("direct.pdf"));
    EXPECT_TRUE(print->printDirect(*GetApp()->GetDocument(), pdf.toStdString(), "-", "-"));
    EXPECT_TRUE(apptest::ReadFile(pdf).startsWith("%PDF"));
}

TEST_F(TerminalLayersTest, ALayerThatCannotBeOpenedSaysSoOnceAndTheEditorGoesOn)
{
    SetTerminalLayerFile(TerminalLayer::Online, m_dir.filePath("libqzv_terminalonline.so").toStdString());
    SetTerminalLayerFile(TerminalLayer::Export, m_dir.filePath("libqzv_terminalexport.so").toStdString());
    apptest::SeenBox seen;
    apptest::AnswerNextBox(&seen);
    m_frame->SendCommand(QZVCmd::SystemSettings);
    EXPECT_TRUE(seen.seen);
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("The online functions are not available: "))) << seen.text.toStdString();
    EXPECT_FALSE(IsTerminalLayerOpen(TerminalLayer::Online));

    // Told once: the layer's other commands fail without a word.
    apptest::SeenBox again;
    apptest::AnswerNextBox(&again);
    EXPECT_FALSE(CQZVDocServices::instance().openTerminal());
    m_frame->SendCommand(QZVCmd::SystemSettings);
    EXPECT_FALSE(again.seen);
    apptest::CancelPendingAnswers();

    // The exports are a layer of their own, with their own message.
    apptest::SeenBox exports;
    apptest::AnswerNextBox(&exports);
    m_frame->SendCommand(QZVCmd::SaveAsHtml);
    EXPECT_TRUE(exports.text.startsWith(QStringLiteral("The exports are not available: "))) << exports.text.toStdString();

    apptest::SeenBox print;
    SetAppPrintLayerFile(m_dir.filePath("libqzv_appprint.so").toStdString());
    apptest::AnswerNextBox(&print);
    m_frame->SendCommand(FrameCmd::FilePrint);
    EXPECT_TRUE(print.text.startsWith(QStringLiteral("Printing is not available: "))) << print.text.toStdString();
    EXPECT_EQ(GetAppPrintLayer(), nullptr);

    apptest::SeenBox preferences;
    SetAppLinkLayerFile(m_dir.filePath("libqzv_applink.so").toStdString());
    apptest::AnswerNextBox(&preferences);
    EXPECT_TRUE(GetApp()->OnCommand(32771)); // Extras > Preferences
    EXPECT_TRUE(preferences.text.startsWith(QStringLiteral("The connection settings are not available: ")))
        << preferences.text.toStdString();
    // Without the layer nothing is connected: leaving online mode goes on.
    EXPECT_EQ(GetApp()->LeaveOnlineMode(true), 1);

    // The editor's own commands go on.
    EXPECT_TRUE(GetApp()->OnFileNew());
    EXPECT_EQ(GetApp()->GetDocument()->GetModule(0), nullptr);
}

} // namespace
