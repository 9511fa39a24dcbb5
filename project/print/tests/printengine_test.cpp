/*
 * Checks the print engine in two ways: against a recording surface with round metrics, where
 * positions can be worked out by hand, and by writing real PDF files and reading them back. A test
 * puts its own print body into the global GetPrintBodies(), runs a job, and compares the recorded
 * entries, the messages or the PDF's text. The bodies, the message handler and the clock are
 * global, so they are reset after use; otherwise a later test would call lambdas whose captured
 * variables are gone.
 */
#include "project/print/printengine.h"
#include "project/print/printproject.h"
#include "project/print/tests/recordingsurface.h"

#include "platform/userprofile.h"

#include "tests/support/filesizelimit.h"
#include "tests/support/testfiles.h"
#include "tests/support/whenmodal.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the external pdftotext, which keeps the page's layout and writes to standard output because
// of the "-". The result is empty when the program cannot be started or takes longer than 20
// seconds, so a missing tool shows up as missing text in the caller's checks.
QString PdfText(const std::string &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QString::fromStdString(pdf), QStringLiteral("-")});
    if (!p.waitForFinished(20000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Layout of the recording surface with margins 20, 8, 8, 8 mm at 100 dpi:
// left = 200*100/254 - 10 = 68, width = 827 - 280*100/254 - 8 = 709, right = 777,
// top = 80*100/254 - 10 = 21, line height 12, bottom = 1169 - 31 - 10 - 26 = 1102.
class PrintEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed clock keeps the footer's date the same from run to run.
        SetPrintClock([] { return std::time_t(0); });
        messages.clear();
        // Messages are collected instead of shown, so a refused job can be checked without a
        // dialog waiting for an answer.
        SetPrintMessageHandler([this](const std::string &t) { messages.push_back(t); });
        options.marginsMm[0] = 20;
        options.marginsMm[1] = 8;
        options.marginsMm[2] = 8;
        options.marginsMm[3] = 8;
        options.name = "C:/x.qzv";
        options.font = "Courier New,9,400,0";
    }
    void TearDown() override
    {
        // The handler captures this fixture and the bodies may capture a test's locals, so both
        // must go before those do.
        GetPrintBodies() = {};
        SetPrintMessageHandler(nullptr);
        SetPrintClock(nullptr);
    }
    void Run(std::function<void()> body)
    {
        // The job's name is a .qzv path, for which the engine calls the configuration body; the
        // body here ignores the name it is given.
        GetPrintBodies().configuration = [body](const std::string &) { body(); };
        ASSERT_TRUE(RunPrintJob(surface, options));
    }

    CRecordingSurface surface;
    PrintJobOptions options;
    std::vector<std::string> messages;
};

TEST_F(PrintEngineTest, LayoutHeaderAndFooter)
{
    Run([] {
        SetPrintSectionTitle("Title");
        PrintTextLine("abc");
    });
    const PrintLayout l = GetPrintLayout();
    EXPECT_EQ(l.left, 68);
    EXPECT_EQ(l.width, 709);
    EXPECT_EQ(l.right, 777);
    EXPECT_EQ(l.top, 21);
    EXPECT_EQ(l.lineHeight, 12);
    EXPECT_EQ(l.bottom, 1102);
    // From top 21 to bottom 1102 are 1081 pixels, and 1081 / 12 gives 90 whole lines.
    EXPECT_EQ(l.linesPerPage, 90);
    EXPECT_EQ(surface.lastHeight, -13); // 9 points at 100 dpi, rounded
    ASSERT_EQ(surface.pages.size(), 1u);
    // Title one empty line below the top, rule at +1.1 lines, text +0.6 lines under it; footer
    // rule one line under the bottom limit, date and page number 0.4 lines under that.
    const auto &p = surface.pages[0];
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ(p[0], "T 33 68 Title");
    EXPECT_EQ(p[1], "L 46 68-777");
    EXPECT_EQ(p[2], "T 53 68 abc");
    EXPECT_EQ(p[3], "L 1114 68-777");
    // Finding the text at position 0 means that the entry starts with it; the date's exact form is
    // left open.
    EXPECT_EQ(p[4].rfind("T 1118 68 ", 0), 0u);
    EXPECT_NE(p[4].find("1970"), std::string::npos);
    EXPECT_EQ(p[5], "T 1118 713 Page   1"); // right-aligned: 777 - 8 * 8
    EXPECT_TRUE(surface.ended);
    EXPECT_EQ(surface.title, "C:/x.qzv");
}

TEST_F(PrintEngineTest, LongLineBreaksAndLastPieceIsRightAligned)
{
    // 709 pixels hold 88 characters (88*8 = 704 < 709, 89*8 = 712).
    const std::string text(200, 'x');
    Run([&] {
        SetPrintSectionTitle("T");
        PrintTextLine(text);
    });
    // In a page's record, entry 0 is the title and entry 1 the rule under it, so the body's text
    // starts at entry 2.
    const auto &p = surface.pages[0];
    ASSERT_GE(p.size(), 5u);
    EXPECT_EQ(p[2], "T 53 68 " + std::string(88, 'x'));
    EXPECT_EQ(p[3], "T 65 68 " + std::string(88, 'x'));
    // 200 characters split into 88, 88 and 24. The last piece is 24 * 8 = 192 pixels wide and
    // starts at 777 - 192 = 585, so that it ends at the right limit.
    EXPECT_EQ(p[4], "T 77 " + std::to_string(68 + 709 - 24 * 8) + " " + std::string(24, 'x'));
}

TEST_F(PrintEngineTest, LongLineBreaksBetweenWords)
{
    // 88 characters fit a line; each word is 9 characters and a blank.
    std::string text;
    // Nine words need 9 * 10 - 1 = 89 characters, one more than fits, so a line takes eight. The
    // 20 words fall into lines of 8, 8 and 4.
    for (int i = 0; i < 20; ++i)
        text += "word" + std::to_string(10000 + i) + " ";
    text.pop_back();
    Run([&] {
        SetPrintSectionTitle("T");
        PrintTextLine(text);
    });
    const auto &p = surface.pages[0];
    ASSERT_GE(p.size(), 5u);
    std::string joined;
    for (std::size_t i = 2; i < 5; ++i) {
        // "T <y> <x> <piece>"
        const std::string piece = p[i].substr(p[i].find(' ', p[i].find(' ', 2) + 1) + 1);
        // The blanks at the end are taken off a copy only, because the pieces with their blanks
        // must join up to the original text again.
        std::string words = piece;
        while (!words.empty() && words.back() == ' ')
            words.pop_back();
        // Words start at every tenth character. A full line has 79 characters without its last
        // blank, so the loop looks at 0, 10, up to 70, and a line cut inside a word would fail
        // here.
        for (std::size_t at = 0; at <= words.size(); at += 10)
            EXPECT_TRUE(at == words.size() || words.compare(at, 4, "word") == 0) << piece;
        EXPECT_EQ((words.size() + 1) % 10, 0u) << piece;
        joined += piece;
    }
    EXPECT_EQ(joined, text);
}

// The empty line records nothing but still takes its 12 pixels: "a" is at 53, the gap at 65 and
// "b" at 77, as the very next entry.
TEST_F(PrintEngineTest, EmptyTextAdvancesOneLine)
{
    Run([] {
        SetPrintSectionTitle("T");
        PrintTextLine("a");
        PrintTextLine("");
        PrintTextLine("b");
    });
    EXPECT_EQ(surface.pages[0][2], "T 53 68 a");
    EXPECT_EQ(surface.pages[0][3], "T 77 68 b");
}

TEST_F(PrintEngineTest, PageBreakBeforeTheLineThatReachesTheLimit)
{
    // First line at 53; a line is printed while y + 3 < 1102, so 53 + 12k <= 1098: k <= 87, 88 lines.
    Run([] {
        SetPrintSectionTitle("S");
        for (int i = 0; i < 100; ++i)
            PrintTextLine("line " + std::to_string(i));
    });
    ASSERT_EQ(surface.pages.size(), 2u);
    const std::string first = surface.PageText(0);
    EXPECT_NE(first.find("line 87\n"), std::string::npos);
    EXPECT_EQ(first.find("line 88\n"), std::string::npos);
    EXPECT_EQ(surface.pages[1][0], "T 33 68 S");
    EXPECT_EQ(surface.pages[1][2], "T 53 68 line 88");
    EXPECT_NE(surface.PageText(1).find("Page   2"), std::string::npos);
}

// The first request finds an untouched page and returns its whole text area. After the advance of
// 100 and a line at 53 + 100 = 153, the second request has to move to a new page, whose area
// starts at 53 again.
TEST_F(PrintEngineTest, TextAreaStartsANewPageWhenTheCurrentHasContent)
{
    QRect first, second;
    Run([&] {
        SetPrintSectionTitle("T");
        GetPrintTextArea(&first);
        PrintAdvance(100);
        PrintTextLine("after");
        GetPrintTextArea(&second);
    });
    // QRect built from two points includes both corners, so the right limit 777 and the last
    // usable row 1099 belong to the area.
    EXPECT_EQ(first, QRect(QPoint(68, 53), QPoint(777, 1102 - 3)));
    EXPECT_EQ(second.top(), 53);
    ASSERT_EQ(surface.pages.size(), 2u);
    EXPECT_EQ(surface.pages[0][2], "T 153 68 after");
}

TEST_F(PrintEngineTest, ZeroMarginsAreRaisedToTheUnprintableBorder)
{
    for (int &m : options.marginsMm)
        m = 0;
    Run([] { PrintTextLine("a"); });
    const PrintLayout l = GetPrintLayout();
    // left 10*254/100 = 25 tenths -> 25*100/254 - 10 = -1; right (827-10-800)*254/100 = 43.
    EXPECT_EQ(l.left, 25 * 100 / 254 - 10);
    // 68 tenths of a millimetre are 26 pixels, which leaves 827 - 26 - 8 = 793.
    EXPECT_EQ(l.width, 827 - (25 + 43) * 100 / 254 - 8);
    EXPECT_EQ(l.top, 25 * 100 / 254 - 10);
}

// A refused job must fail before the first page starts and before the body runs; the body fails
// the test if it is called.
TEST_F(PrintEngineTest, RefusedJobs)
{
    surface.caps.horzSize = 150;
    GetPrintBodies().configuration = [](const std::string &) { FAIL(); };
    EXPECT_FALSE(RunPrintJob(surface, options));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Paper too small for print-out.\nChoose a larger paper format.");
    EXPECT_TRUE(surface.pages.empty());

    // The paper is wide enough again, so what refuses the next jobs is the font.
    surface.caps.horzSize = 203;
    // The first text has two of the four comma-separated fields, the second has a semicolon where
    // the first comma belongs.
    for (const char *font : {"Arial,9", "Arial;9,400,0"}) {
        options.font = font;
        EXPECT_FALSE(RunPrintJob(surface, options)) << font;
    }
    options.font = "Courier New,9,400,0";
    surface.fontWorks = false;
    EXPECT_FALSE(RunPrintJob(surface, options));
    EXPECT_EQ(messages.back(), "Could not start printing.");
    EXPECT_TRUE(surface.pages.empty());
}

TEST_F(PrintEngineTest, ADocumentThatCannotBeCompletedFailsTheJob)
{
    // The surface's own reason when it has one, else the engine's.
    for (const std::string &failure : {std::string("Unable to open file 'x.pdf'!\n\nReason: File too large"), std::string()}) {
        // The page itself prints normally in both rounds; the job fails because EndDoc returns
        // false.
        surface.endDocWorks = false;
        surface.failure = failure;
        messages.clear();
        GetPrintBodies().configuration = [](const std::string &) { PrintTextLine("abc"); };
        EXPECT_FALSE(RunPrintJob(surface, options));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], failure.empty() ? "Could not start printing." : failure);
    }
}

// The metrics come on a page of their own after the body. The second half checks that an abort by
// the user is not an error: the job returns true, but the document is aborted and not ended.
TEST_F(PrintEngineTest, MetricsPageAndAbort)
{
    options.metrics = true;
    Run([] { PrintTextLine("body"); });
    ASSERT_EQ(surface.pages.size(), 2u);
    const std::string metrics = surface.PageText(1);
    EXPECT_NE(metrics.find("Print Metrics\n"), std::string::npos);
    EXPECT_NE(metrics.find("      physical width / pixels        =    827  PHYSICALWIDTH\n"), std::string::npos);
    EXPECT_NE(metrics.find("      font name                      =   Courier New,9,400,0\n"), std::string::npos);
    EXPECT_NE(metrics.find("      font pitch and family          =     31h\n"), std::string::npos);

    CRecordingSurface aborting;
    // The surface asks for the stop as soon as one page exists. The 300 lines need more than one
    // page, so the engine has to ask between pages.
    aborting.abortAfterPages = 1;
    GetPrintBodies().configuration = [](const std::string &) {
        for (int i = 0; i < 300; ++i)
            PrintTextLine("x");
    };
    options.metrics = false;
    EXPECT_TRUE(RunPrintJob(aborting, options));
    EXPECT_TRUE(aborting.aborted);
    EXPECT_FALSE(aborting.ended);
    EXPECT_EQ(aborting.pages.size(), 1u);
}

TEST(PrintToPdf, WritesAPdfWithoutAPrinter)
{
    QTemporaryDir dir;
    const std::string pdf = dir.filePath("out.pdf").toStdString();
    GetPrintBodies().trace = [] {
        SetPrintSectionTitle("QZV Trace");
        for (int i = 0; i < 150; ++i)
            PrintTextLine("entry " + std::to_string(i));
    };
    ASSERT_TRUE(PrintProjectToPdf("TRACE", pdf));
    GetPrintBodies() = {};
    const QString text = PdfText(pdf);
    // Every line arrives, in order, whatever font the machine resolves the print font to.
    qsizetype at = 0;
    for (int i = 0; i < 150; ++i) {
        // Each search starts at the previous hit, which proves the order, and the line break keeps
        // "entry 1" from matching "entry 10".
        at = text.indexOf(QStringLiteral("entry %1\n").arg(i), at);
        ASSERT_GE(at, 0) << "entry " << i << " is missing or out of order";
    }
    // 150 nine-point lines need more than one A4 page. How many more depends on the line spacing of
    // the font the machine resolves the print font to, but every page carries its own footer,
    // numbered in order, and ends with a page break.
    const qsizetype pages = text.count(QChar('\f'));
    EXPECT_GE(pages, 2);
    // The number is padded to three places, so page 1 is looked up as "Page   1", the way the
    // footer prints it.
    for (qsizetype page = 1; page <= pages; ++page)
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1").arg(page, 3))) << "page " << page;
    EXPECT_FALSE(text.contains(QStringLiteral("Page %1").arg(pages + 1, 3)));
}

TEST(PrintToPdf, AFullDiskKeepsTheOldPdfAndSaysWhy)
{
    QTemporaryDir dir;
    const std::string pdf = dir.filePath("out.pdf").toStdString();
    // More than 6000 bytes, longer than both size limits below, so a file that was cut or written
    // over in place would differ from it.
    const std::string old = "%PDF-1.4 an older print-out" + std::string(6000, ' ') + "\n%%EOF\n";
    {
        QFile file(QString::fromStdString(pdf));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old.data(), qint64(old.size()));
    }
    GetPrintBodies().trace = [] {
        for (int i = 0; i < 150; ++i)
            PrintTextLine("entry " + std::to_string(i));
    };
    std::vector<std::string> messages;
    SetPrintMessageHandler([&messages](const std::string &t) { messages.push_back(t); });
    // A limit on the file size stands in for the full disk: with 0 the first byte fails, with 3000
    // the write fails part of the way.
    for (rlim_t size : {rlim_t(0), rlim_t(3000)}) {
        messages.clear();
        {
            FileSizeLimit limit(size);
            ASSERT_TRUE(limit.active());
            EXPECT_FALSE(PrintProjectToPdf("TRACE", pdf)) << size;
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Unable to open file '" + pdf + "'!\n\nReason: File too large");
        QFile file(QString::fromStdString(pdf));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().toStdString(), old) << size;
        // The old PDF must be the only file left, so a partly written file beside it counts as a
        // failure too.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.pdf")});
    }
    // With room, the new print-out replaces it whole.
    EXPECT_TRUE(PrintProjectToPdf("TRACE", pdf));
    SetPrintMessageHandler(nullptr);
    GetPrintBodies() = {};
    QFile file(QString::fromStdString(pdf));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // The end marker may be followed by a line break, which trimmed() takes off.
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("entry 149")));
}

TEST(PrintToPdf, ThePrintDialogsPrintToFileKeepsTheOldPdfOnAFullDisk)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("dialog.pdf"));
    const QByteArray old = "%PDF-1.4 an older print-out" + QByteArray(6000, ' ') + "\n%%EOF\n";
    testsupport::WriteFile(pdf, old);
    GetPrintBodies().trace = [] {
        for (int i = 0; i < 150; ++i)
            PrintTextLine("entry " + std::to_string(i));
    };
    std::vector<std::string> messages;
    SetPrintMessageHandler([&messages](const std::string &t) { messages.push_back(t); });
    bool toFile = false;
    // This is set up before PrintProject is called, because that call does not return until its
    // modal dialog is closed.
    testsupport::WhenModal<QPrintDialog>([&](QPrintDialog *dialog) {
        // "Print to File" with the file name typed in, as the user does it.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
        // Whether a file name can be typed depends on the machine's printers. The dialog is
        // accepted either way, and the test is skipped afterwards when there was no such field.
        toFile = name && name->isEnabled();
        if (toFile)
            name->setText(pdf);
        dialog->accept();
    });
    {
        FileSizeLimit limit(3000);
        ASSERT_TRUE(limit.active());
        PrintProject("TRACE");
    }
    // The reset comes before the skip, because GTEST_SKIP leaves the test at once.
    SetPrintMessageHandler(nullptr);
    GetPrintBodies() = {};
    if (!toFile)
        GTEST_SKIP() << "this machine's print dialog offers no PDF file";
    EXPECT_EQ(messages, std::vector<std::string>{"Unable to open file '" + pdf.toStdString() + "'!\n\nReason: File too large"});
    EXPECT_EQ(testsupport::ReadFile(pdf), old);
}

// The project file need not exist, since the body is replaced; its name matters only as the
// document's title. The umlauts would come out wrong if the path were read as Windows-1252 instead
// of as a file-system string.
TEST(PrintToPdf, TheDocumentTitleIsTheFileNameAsTheFileSystemHasIt)
{
    QTemporaryDir dir;
    const std::string pdf = dir.filePath("out.pdf").toStdString();
    const QString name = dir.filePath(QStringLiteral("Pr\u00fcfstand \u00e4 \u00df.qzv"));
    GetPrintBodies().configuration = [](const std::string &) {
        SetPrintSectionTitle("QZV-VKW");
        PrintTextLine("line");
    };
    ASSERT_TRUE(PrintProjectToPdf(name.toStdString(), pdf));
    GetPrintBodies() = {};
    QFile file(QString::fromStdString(pdf));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The PDF keeps its title as UTF-16 (big-endian).
    QByteArray utf16;
    for (const QChar c : name)
        utf16 += char(c.unicode() >> 8), utf16 += char(c.unicode() & 0xFF);
    EXPECT_TRUE(bytes.contains(utf16)) << "title not found as " << name.toStdString();
}

} // namespace
