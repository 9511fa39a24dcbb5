// The trace memory dialog against the simulated terminal's trace memory, through the real terminal
// link and access library over UDP loopback: reading, the text file and its golden copy, the
// clipboard, printing (recorded pages and a real PDF), clearing and the automatic update.
#include "terminal/online/pages/qzvdiagpage.h"
#include "terminal/online/pages/qzvpropertysheet.h"
#include "terminal/online/pages/qzvtracedlg.h"
#include "terminal/online/pages/qzvtracepage.h"
#include "terminal/online/terminalonlineservices.h"
#include "terminal/online/tests/onlinetestsupport.h"
#include "terminal/online/tests/pagetestsupport.h"
#include "terminal/online/traceentry.h"

#include "appservices/cisettings.h"
#include "link/controllerlink.h"
#include "link/qzvterminallink.h"
#include "platform/ticktimer.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/stringtable.h"
#include "platform/userprofile.h"
#include "project/print/printengine.h"
#include "project/print/printproject.h"
#include "project/print/tests/recordingsurface.h"
#include "terminal/editor/qzvframeservices.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "tests/simulator/qzvmodelterminal.h"
#include "tests/simulator/terminalsimulator.h"
#include "tests/support/whenmodal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

using qzvsim::QzvModelTerminal;
using qzvsim::QzvSimTerminal;
using qzvsim::TerminalSimulator;

// Takes the shell's "open" of a saved file instead of starting a viewer.
class OpenedFiles : public QObject
{
    Q_OBJECT
public:
    QStringList files;
public Q_SLOTS:
    void open(const QUrl &url) { files << url.toLocalFile(); }
};

namespace {

int timesSent(const std::vector<std::string> &log, const std::string &command)
{
    return int(std::count(log.begin(), log.end(), command));
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string goldenPath(const std::string &name)
{
    // The sources' folder comes from the test main: __FILE__ may be relative to the build tree.
    return qEnvironmentVariable("QZV_SOURCE_DIR").toStdString() + "/terminal/online/tests/golden/" + name;
}

// Compares with the golden file; QZV_UPDATE_GOLDEN=1 writes it instead.
void expectGolden(const std::string &actual, const std::string &name)
{
    const std::string path = goldenPath(name);
    if (qEnvironmentVariableIntValue("QZV_UPDATE_GOLDEN") == 1) {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    const std::string golden = readFile(path);
    ASSERT_FALSE(golden.empty()) << "missing golden file " << path;
    EXPECT_EQ(actual, golden) << "differs from " << path;
}

std::string withoutBlanks(const std::string &text)
{
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += c;
    return out;
}

std::string filler(const std::string &head, std::size_t length)
{
    std::string text = head;
    for (int word = 0; text.size() < length; ++word)
        text += " part" + std::to_string(word);
    return text;
}

// Long texts the terminal gives for its own codes and the catalogue (which keeps up to 254
// characters) gives for others: 40 such lines pass any small line or clipboard buffer.
std::string terminalText(int code)
{
    return filler("Terminal diagnosis " + std::to_string(code) + ":", 245);
}
std::string catalogueText(int code)
{
    return filler("Catalogue diagnosis " + std::to_string(code) + ":", 245);
}

// One entry as the terminal answers "T%d": days, hours, minutes, seconds, hundredths, event1..5.
std::array<int, 10> entry(int days, int h, int m, int s, int hundredths, int e1, int module, int channel, int code,
                          int span)
{
    return {days, h, m, s, hundredths, e1, module, channel, code, span};
}

// A full memory of 40 events: a system start, warnings with the terminal's texts (codes 41-46),
// errors with channel byte and span (150, 151: catalogue texts), information (201: catalogue),
// inputs and outputs with and without spans, no-channel and no-module entries, and a code that
// no one has a text for (99).
std::vector<std::array<int, 10>> fortyEntries()
{
    std::vector<std::array<int, 10>> out;
    out.push_back(entry(0, 0, 0, 0, 0, 0, 63, 1, 0, 0));
    const int codes[] = {41, 150, 42, 201, 43, 151, 44, 99, 45, 46};
    for (int i = 1; i < 40; ++i) {
        const int code = codes[i % 10];
        int channel = i % 64;
        if (i % 4 == 1)
            channel |= 0x80; // an input
        if (i % 11 == 5)
            channel |= 0x40; // no channel
        const int module = i % 7 == 6 ? 63 : i % 48;
        int hundredths = (i * 3) % 100;
        if (i % 9 == 8)
            hundredths |= 0x80; // the trace id changes after this one
        out.push_back(entry(i / 12, i % 24, (i * 7) % 60, (i * 13) % 60, hundredths, 1 + i % 5, module, channel, code,
                            i % 3));
    }
    return out;
}

class TraceDialogTest : public OnlinePagesTest
{
protected:
    void SetUp() override
    {
        answer = QZVMsg::IdYes;
        ASSERT_TRUE(setUpTerminal({{208, 1, 8, 1, 8}, {210, 0, 0, 0, 0}, {10, 8, 1, 0, 0}, {20, 0, 0, 8, 1}}, "trace.qzv"));
        plat::programStrings().loadFile(
            qEnvironmentVariable("QZV_SOURCE_DIR").toStdString() + "/resources/strings/trace.txt");
        // Read once by the first trace dialog of the run: every test here uses the same.
        SetOnlineRefreshInterval(150);
        StartTickTimers();
        terminal->withTerminal([](QzvSimTerminal &t) {
            t.time = {3, 4, 5, 6, 7};
            for (int code = 41; code <= 46; ++code)
                t.errorTexts[code] = terminalText(code);
        });
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    }

    void TearDown() override
    {
        CQZVTraceDlg::CloseOpen();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        OnlinePagesTest::TearDown();
        StopTickTimers();
    }

    void goOnline()
    {
        ASSERT_TRUE(GoOnlineWith(sim, terminal, doc));
        // The catalogue's texts (a full upload starts them afresh).
        for (int code : {150, 151, 201})
            SetErrorText(code, catalogueText(code).c_str());
        terminal->clearCommandLog();
    }

    // Opens the dialog the way the Diagnosis-Trace command does.
    CQZVTraceDlg *openDialog()
    {
        EXPECT_TRUE(doc.IsCommandEnabled(QZVCmd::DiagnosisTrace));
        EXPECT_TRUE(doc.OnCommand(QZVCmd::DiagnosisTrace));
        return CQZVTraceDlg::GetOpen();
    }

    std::vector<std::string> rowTexts(CQZVTraceDlg *dlg, int column)
    {
        std::vector<std::string> out;
        for (int r = 0; r < dlg->List()->topLevelItemCount(); ++r)
            out.push_back(dlg->List()->topLevelItem(r)->text(column).toStdString());
        return out;
    }

    QTemporaryDir m_files;
    OpenedFiles opened;
};

TEST_F(TraceDialogTest, FortyEntriesListSaveCopyAndPrintWhole)
{
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.traceEntries = fortyEntries();
        t.traceStatus = 3;
    });
    goOnline();
    CQZVTraceDlg *dlg = openDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Trace-Memory - [ONLINE TCPIP " + sim->address() + "]");
    // Print shows a printer, not the style's blank page.
    auto *print = dlg->findChild<QPushButton *>("1014");
    ASSERT_NE(print, nullptr);
    const QImage printIcon = print->icon().pixmap(16, 16).toImage();
    EXPECT_FALSE(printIcon.isNull());
    EXPECT_NE(printIcon, dlg->style()->standardIcon(QStyle::SP_FileIcon).pixmap(16, 16).toImage());
    if (!qEnvironmentVariableIsEmpty("QZV_SHOTS"))
        dlg->grab().save("/tmp/shot_tracedlg.png");

    // Every entry read, into the document, which owns them now.
    ASSERT_EQ(dlg->List()->topLevelItemCount(), 40);
    for (int slot = 0; slot < 40; ++slot)
        ASSERT_NE(doc.m_traceEntries[slot], nullptr) << slot;
    EXPECT_EQ(doc.m_traceStatus, 3);
    EXPECT_EQ(dlg->TimeField()->text(), "3 Days, 04:05:06");
    EXPECT_TRUE(dlg->StatusBox(0)->isChecked() && dlg->StatusBox(0)->isEnabled());
    EXPECT_TRUE(dlg->StatusBox(1)->isChecked() && dlg->StatusBox(1)->isEnabled());

    // Rows: system start, an error with channel byte and span, an input range, the "*" mark.
    const auto diag = rowTexts(dlg, 4);
    const auto channels = rowTexts(dlg, 3);
    EXPECT_EQ(diag[0], "Systemstart");
    EXPECT_EQ(channels[0], "");
    EXPECT_EQ(rowTexts(dlg, 2)[0], "");
    EXPECT_EQ(diag[1], "150 - " + catalogueText(150) + " (129, 1)");
    EXPECT_EQ(channels[1], ""); // 128..199 show no channel
    EXPECT_EQ(channels[2], "O2-4");
    EXPECT_EQ(channels[9], "I9");
    EXPECT_EQ(channels[17], "I17-19");
    EXPECT_EQ(channels[13], "I13-14"); // information codes show their channel
    EXPECT_EQ(channels[16], "");       // no channel
    EXPECT_EQ(channels[5], "");
    EXPECT_EQ(channels[4], "O4-5");
    EXPECT_EQ(rowTexts(dlg, 0)[8], "9 (0)*");
    EXPECT_EQ(rowTexts(dlg, 0)[9], "10 (1)");
    EXPECT_EQ(rowTexts(dlg, 1)[9], "0 Days, 09:03:57.270");
    // The terminal was asked once for each code it has a text for, and three times for 99, which
    // it has none for; the whole long text shows.
    EXPECT_EQ(diag[2], "42 - " + terminalText(42));
    EXPECT_EQ(diag[7], "99 - Error 99");
    const auto log = terminal->commandLog();
    EXPECT_EQ(timesSent(log, "QF41"), 1);
    EXPECT_EQ(timesSent(log, "QF99"), 3);
    EXPECT_EQ(timesSent(log, "QF150"), 0);
    EXPECT_EQ(timesSent(log, "T39"), 1);

    // Sorting by time, then reversed; the mark shows only while sorted by the first column.
    dlg->OnColumnClick(1);
    std::vector<int> slots;
    for (int r = 0; r < 40; ++r)
        slots.push_back(dlg->RowSlot(r));
    for (int r = 1; r < 40; ++r) {
        const TraceEntry *a = doc.m_traceEntries[slots[r - 1]], *b = doc.m_traceEntries[slots[r]];
        const auto ka = std::make_tuple(a->days, a->hours, a->minutes, a->seconds, a->hundredths & 0x7F);
        const auto kb = std::make_tuple(b->days, b->hours, b->minutes, b->seconds, b->hundredths & 0x7F);
        EXPECT_LE(ka, kb) << r;
    }
    for (const std::string &number : rowTexts(dlg, 0))
        EXPECT_EQ(number.find('*'), std::string::npos);
    dlg->OnColumnClick(1);
    EXPECT_FALSE(CQZVTraceDlg::SortAscending());
    EXPECT_EQ(dlg->RowSlot(0), slots[39]);
    dlg->OnColumnClick(0);
    EXPECT_TRUE(CQZVTraceDlg::SortAscending());
    EXPECT_EQ(dlg->RowSlot(0), 0);
    EXPECT_EQ(rowTexts(dlg, 0)[8], "9 (0)*");

    // The terminal's texts live on in the entries when the catalogue forgets them, whole.
    ClearCatalogSupplement();
    for (int code : {150, 151, 201})
        SetErrorText(code, catalogueText(code).c_str());

    // Save: the caption as proposed name, the chosen folder remembered, the file opened.
    const std::string path = m_files.filePath("saved trace.txt").toStdString();
    QString proposed;
    testsupport::WhenModal<QFileDialog>([&](QFileDialog *fd) {
        proposed = fd->selectedFiles().value(0);
        fd->selectFile(plat::fromPath(path));
        static_cast<QDialog *>(fd)->accept();
    });
    dlg->OnSave();
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("Trace-Memory - [ONLINE TCPIP ") + QString::fromStdString(sim->address())
                                  + QStringLiteral("].txt")))
        << proposed.toStdString();
    EXPECT_EQ(plat::UserProfile::instance().getString("PREFERENCES", "BACKUP_DIR"), m_files.path().toStdString());
    EXPECT_EQ(opened.files, QStringList{plat::fromPath(path)});
    const std::string saved = readFile(path);
    expectGolden(saved, "trace40.txt");
    for (int code : {150, 151, 201})
        EXPECT_NE(saved.find(catalogueText(code)), std::string::npos) << code;
    for (int code = 41; code <= 46; ++code)
        EXPECT_NE(saved.find(terminalText(code)), std::string::npos) << code;

    // Copy: tab-separated, an empty line after the header, single line feeds, texts whole.
    dlg->OnCopy();
    const std::string copied = plat::toAnsi(QGuiApplication::clipboard()->text());
    EXPECT_EQ(copied, CopyTraceText());
    EXPECT_EQ(copied.rfind("\tTime\tModule\tChannel\tDiagnosis\n\n1 (0)\t0 Days, 00:00:00.000\t\t\tSystemstart\n", 0), 0u);
    EXPECT_EQ(copied.find('\r'), std::string::npos);
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 42);
    EXPECT_NE(copied.find("\t150 - " + catalogueText(150) + " (129, 1)\n"), std::string::npos);
    EXPECT_NE(copied.find("9 (0)*\t"), std::string::npos);

    // Print, recorded with fixed metrics: every page as golden text (the footer's clock fixed).
    SetPrintClock([] { return std::time_t(1700000000); });
    CRecordingSurface surface;
    PrintJobOptions options;
    options.name = "TRACE";
    options.marginsMm[0] = options.marginsMm[1] = options.marginsMm[2] = options.marginsMm[3] = 10;
    options.font = "Courier New,9,400,0";
    ASSERT_TRUE(RunPrintJob(surface, options));
    SetPrintClock({});
    std::string pages;
    for (std::size_t p = 0; p < surface.pages.size(); ++p) {
        pages += "--- page " + std::to_string(p + 1) + "\n";
        int rules = 0;
        bool dateDone = false;
        for (const std::string &line : surface.pages[p]) {
            rules += line[0] == 'L';
            // The footer's date is local time: only its place is compared.
            if (rules == 2 && line[0] == 'T' && !dateDone) {
                dateDone = true;
                pages += line.substr(0, line.find(' ', line.find(' ', 2) + 1)) + " <date>\n";
                continue;
            }
            pages += line + "\n";
        }
    }
    EXPECT_GE(surface.pages.size(), 2u);
    expectGolden(pages, "trace40_pages.txt");

    // A real PDF: its text holds every long text whole (lines broken at the margin joined again).
    const std::string pdf = m_files.filePath("trace.pdf").toStdString();
    ASSERT_TRUE(PrintProjectToPdf("TRACE", pdf));
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QString::fromStdString(pdf), QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(20000));
    const std::string text = withoutBlanks(p.readAllStandardOutput().toStdString());
    EXPECT_NE(text.find(withoutBlanks("QZV Trace @ 3 Days, 04:05:06")), std::string::npos);
    for (int code : {150, 151, 201})
        EXPECT_NE(text.find(withoutBlanks(catalogueText(code))), std::string::npos) << code;
    for (int code = 41; code <= 46; ++code)
        EXPECT_NE(text.find(withoutBlanks(terminalText(code))), std::string::npos) << code;
    EXPECT_EQ(m_logCloser->count, 0);
}

TEST_F(TraceDialogTest, ClearAskedAnsweredRefusedAndDone)
{
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.traceEntries = {entry(0, 0, 0, 0, 0, 0, 63, 1, 0, 0), entry(0, 1, 2, 3, 4, 1, 2, 3, 150, 0)};
        t.traceStatus = 3;
    });
    goOnline();
    CQZVTraceDlg *dlg = openDialog();
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(dlg->List()->topLevelItemCount(), 2);
    terminal->clearCommandLog();

    // No: nothing is sent.
    answer = QZVMsg::IdNo;
    dlg->OnClear();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Do you want to delete all trace entries?");
    EXPECT_TRUE(terminal->commandLog().empty());
    EXPECT_EQ(dlg->List()->topLevelItemCount(), 2);

    // A terminal that refuses the clear: the document and the list keep the entries.
    answer = QZVMsg::IdYes;
    terminal->withTerminal([](QzvSimTerminal &t) { t.refuseWrites = true; });
    dlg->OnClear();
    EXPECT_GE(timesSent(terminal->commandLog(), "TC"), 1);
    EXPECT_EQ(dlg->List()->topLevelItemCount(), 2);
    EXPECT_NE(doc.m_traceEntries[1], nullptr);
    EXPECT_EQ(terminal->terminal().traceEntries.size(), 2u);
    RunUntil([this] { return m_logCloser->count > 0; }, 3000);

    // Yes with a job running: the job is dropped, the terminal's memory emptied, the list too.
    terminal->withTerminal([](QzvSimTerminal &t) { t.refuseWrites = false; });
    dlg->AutoUpdateBox()->setChecked(true);
    dlg->OnTick(0);
    EXPECT_TRUE(dlg->JobRunning());
    dlg->OnClear();
    EXPECT_FALSE(dlg->JobRunning());
    EXPECT_TRUE(terminal->terminal().traceEntries.empty());
    EXPECT_EQ(terminal->terminal().traceStatus, 2); // the stopped flag is the terminal's business
    EXPECT_EQ(dlg->List()->topLevelItemCount(), 0);
    for (TraceEntry *e : doc.m_traceEntries)
        EXPECT_EQ(e, nullptr);
    EXPECT_EQ(doc.m_traceStatus, 0);
    EXPECT_FALSE(dlg->StatusBox(0)->isEnabled());
    EXPECT_FALSE(dlg->StatusBox(1)->isEnabled());

    // A fresh read shows what the terminal now holds.
    dlg->OnRefresh();
    EXPECT_EQ(doc.m_traceStatus, 2);
    EXPECT_TRUE(dlg->StatusBox(1)->isChecked());
    EXPECT_EQ(dlg->List()->topLevelItemCount(), 0);
}

TEST_F(TraceDialogTest, AutoUpdateTakesNewEntriesAndOtherwiseOnlyTheTime)
{
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.traceEntries = {entry(0, 0, 0, 0, 0, 0, 63, 1, 0, 0), entry(0, 1, 2, 3, 4, 1, 2, 3, 150, 0),
                          entry(0, 1, 2, 9, 4, 1, 3, 0x40, 151, 0)};
    });
    goOnline();
    CQZVTraceDlg *dlg = openDialog();
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(dlg->List()->topLevelItemCount(), 3);
    // Sorted by module, descending, one row selected: an unchanged trace keeps all of that.
    dlg->OnColumnClick(2);
    dlg->OnColumnClick(2);
    QTreeWidgetItem *selected = dlg->List()->topLevelItem(1);
    selected->setSelected(true);
    const std::vector<int> order = {dlg->RowSlot(0), dlg->RowSlot(1), dlg->RowSlot(2)};
    TraceEntry *kept = doc.m_traceEntries[1];

    dlg->AutoUpdateBox()->click();
    terminal->withTerminal([](QzvSimTerminal &t) { t.time = {3, 4, 5, 50, 0}; });
    ASSERT_TRUE(RunUntil([&] { return dlg->TimeField()->text() == "3 Days, 04:05:50"; }, 5000));
    EXPECT_EQ(dlg->List()->topLevelItemCount(), 3);
    EXPECT_EQ((std::vector<int>{dlg->RowSlot(0), dlg->RowSlot(1), dlg->RowSlot(2)}), order);
    EXPECT_TRUE(selected->isSelected());
    EXPECT_EQ(doc.m_traceEntries[1], kept);

    // A new event and a changed status arrive with a later tick.
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.traceEntries.push_back(entry(0, 2, 0, 0, 0, 1, 4, 0x82, 152, 1));
        t.traceStatus = 1;
    });
    ASSERT_TRUE(RunUntil([&] { return dlg->List()->topLevelItemCount() == 4; }, 5000));
    EXPECT_NE(doc.m_traceEntries[3], nullptr);
    EXPECT_EQ(doc.m_traceEntries[3]->event4, 152);
    EXPECT_TRUE(dlg->StatusBox(0)->isChecked());
    EXPECT_EQ(dlg->List()->selectedItems().size(), 0);

    // Unchecked: no more reads, not even from a tick posted before the untick; the choice is kept
    // for the next dialog.
    dlg->AutoUpdateBox()->click();
    RunUntil([&] { return !dlg->JobRunning(); }, 3000);
    terminal->clearCommandLog();
    ASSERT_TRUE(plat::PostMessage(dlg->NotifyWindow(), GetTickTimerMessage(), 0, 0));
    RunUntil([] { return false; }, 600);
    EXPECT_FALSE(dlg->JobRunning());
    EXPECT_EQ(timesSent(terminal->commandLog(), "TE"), 0);
    dlg->AutoUpdateBox()->click();
    dlg->close();
    EXPECT_EQ(CQZVTraceDlg::GetOpen(), nullptr);
    EXPECT_EQ(plat::UserProfile::instance().getInt("PREFERENCES", "TraceAutoUpdate", 0), 1);
    EXPECT_EQ(m_logCloser->count, 0);
}

TEST_F(TraceDialogTest, AnEmptyListShowsItsColumnTitlesWhole)
{
    terminal->withTerminal([](QzvSimTerminal &t) { t.traceEntries.clear(); });
    goOnline();
    CQZVTraceDlg *dlg = openDialog();
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(dlg->List()->topLevelItemCount(), 0);
    QHeaderView *header = dlg->List()->header();
    for (int i = 1; i < header->count(); ++i)
        EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i))
            << dlg->List()->headerItem()->text(i).toStdString() << " is cut";
}

TEST_F(TraceDialogTest, OpenersOneInstanceSettingsAndLeavingOnline)
{
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.traceEntries = {entry(0, 0, 0, 0, 0, 0, 63, 1, 0, 0)};
        t.traceTrigger = 7;
    });
    // Offline the command is not offered.
    EXPECT_FALSE(doc.IsCommandEnabled(QZVCmd::DiagnosisTrace));
    goOnline();
    CQZVTraceDlg *dlg = openDialog();
    ASSERT_NE(dlg, nullptr);
    terminal->clearCommandLog();
    // A second opener only brings it to the front: no new read.
    CQZVKonfDoc other;
    CQZVDocServices::instance().showTraceDialog(other);
    EXPECT_EQ(CQZVTraceDlg::GetOpen(), dlg);
    EXPECT_EQ(CQZVTraceDlg::GetTraceDocument(), &doc);
    EXPECT_EQ(timesSent(terminal->commandLog(), "TE"), 0);

    // The diagnosis page shows its Trace button now that the dialog is there.
    {
        CQZVDiagPage page;
        page.m_pDoc = &doc;
        page.m_nModuleIndex = 2;
        page.m_bOnline = 1;
        CQZVPropertySheet sheet(QStringLiteral("Module #2"));
        sheet.AddPage(&page);
        sheet.Prepare();
        auto *trace = page.findChild<QPushButton *>("1012");
        ASSERT_NE(trace, nullptr);
        EXPECT_FALSE(trace->isHidden());
        trace->click(); // ends the sheet and brings the open dialog to the front
        EXPECT_EQ(CQZVTraceDlg::GetOpen(), dlg);
        EXPECT_EQ(timesSent(terminal->commandLog(), "TE"), 0);
    }

    // Settings: the trace parameters page alone, online, reading the terminal's settings.
    bool sawPage = false;
    testsupport::WhenModal<CQZVPropertySheet>([&](CQZVPropertySheet *sheet) {
        EXPECT_EQ(sheet, CQZVPropertySheet::GetOpenSheet());
        EXPECT_EQ(sheet->windowTitle(), "QZV System Settings");
        auto *page = sheet->findChild<CQZVTracePage *>();
        sawPage = page && page->m_bOnline && page->Copy()[4] == 7;
        sheet->reject();
    });
    dlg->OnSettings();
    EXPECT_TRUE(sawPage);
    EXPECT_GE(timesSent(terminal->commandLog(), "TT"), 1);

    // Leaving online mode closes it; the trace text still has its document.
    ASSERT_TRUE(bool(CQZVFrameServices::instance().closeOnlineWindows));
    CQZVFrameServices::instance().closeOnlineWindows();
    EXPECT_EQ(CQZVTraceDlg::GetOpen(), nullptr);
    const std::string path = m_files.filePath("after.txt").toStdString();
    EXPECT_TRUE(WriteTraceText(&path));
    EXPECT_NE(readFile(path).find("Systemstart"), std::string::npos);
    // A file that cannot be written is reported as such.
    const std::string bad = m_files.filePath("no/such/folder/t.txt").toStdString();
    EXPECT_FALSE(WriteTraceText(&bad));
    EXPECT_EQ(m_logCloser->count, 0);
}

// Save on a desktop that has no program to show a text file: the file is written and the user
// is told that it could not be shown, as the HTML report does.
TEST_F(TraceDialogTest, SaveSaysSoWhenNoProgramCanShowTheFile)
{
    terminal->withTerminal([](QzvSimTerminal &t) { t.traceEntries = {entry(0, 0, 0, 0, 0, 0, 63, 1, 0, 0)}; });
    goOnline();
    CQZVTraceDlg *dlg = openDialog();
    ASSERT_NE(dlg, nullptr);
    // No handler for files, and the test platform has no launcher of its own.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    const std::string path = m_files.filePath("Spülung Süd.txt").toStdString();
    testsupport::WhenModal<QFileDialog>([&](QFileDialog *fd) {
        fd->selectFile(plat::fromPath(path));
        static_cast<QDialog *>(fd)->accept();
    });
    messages.clear();
    dlg->OnSave();
    EXPECT_NE(readFile(path).find("Systemstart"), std::string::npos);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(plat::fromAnsi(messages.front()).toStdString().rfind(
                  "The file " + path + " was written, but no program could be started to show it.", 0),
              0u)
        << messages.front();
    EXPECT_TRUE(opened.files.isEmpty());
}

} // namespace

#include "tracememdlg_test.moc"
