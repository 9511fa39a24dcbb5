// Printing of a configuration on a recording surface (layout and page breaks against golden
// text) and once into a real PDF file whose text is read back.

#include "terminal/editor/qzvconfigprint.h"
#include "terminal/editor/tests/viewsfixture.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"

#include "project/print/printengine.h"
#include "project/print/printproject.h"
#include "project/print/tests/recordingsurface.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

QString PdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(20000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A bus node and 47 modules of four kinds, a counter module with saved custom parameters.
void FillFullConfiguration(CQZVKonfDoc &doc)
{
    doc.InsertModule(0, CreateModule(FindCatalogIndex(202, 0)));
    const char *lines[] = {"10,16,1,0,0,-1,-1,\"inputs\"", "20,0,0,8,1,-1,-1,\"outputs\"",
                           "130,4,16,0,0,-1,-1,\"analogue\"", "183,3,32,3,32,-1,-1,\"counter\""};
    for (int slot = 1; slot < kSlotCount; ++slot) {
        ModuleRecord *rec = ParseModuleRecord(lines[slot % 4]);
        for (int i = 0; i < 8; ++i)
            rec->paramImage[i] = std::uint8_t(slot + i);
        if (doc.InsertModule(slot, rec) == -1)
            FreeModule(rec);
    }
}

class ConfigPrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewsfixture::LoadStrings();
        ASSERT_TRUE(viewsfixture::UseShippedCatalog());
        CQZVConfigPrint::Install();
        SetPrintClock([] { return std::time_t(0); });
        path = dir.filePath(QStringLiteral("full.qzv")).toStdString();
    }
    void TearDown() override
    {
        SetPrintClock(nullptr);
        GetPrintBodies() = {};
    }
    // The pages as text, without the footer's date.
    std::string Pages(const CRecordingSurface &s)
    {
        std::string out;
        for (std::size_t p = 0; p < s.pages.size(); ++p) {
            out += "=== page " + std::to_string(p + 1) + " ===\n";
            std::string text = s.PageText(p);
            std::size_t pos = 0;
            while ((pos = text.find("1970", pos)) != std::string::npos) {
                const std::size_t start = text.rfind('\n', pos);
                const std::size_t end = text.find('\n', pos);
                text.erase(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start));
                pos = 0;
            }
            out += text;
        }
        return out;
    }

    QTemporaryDir dir;
    std::string path;
};

TEST_F(ConfigPrintTest, FullConfigurationPagesMatchTheGoldenText)
{
    {
        CQZVKonfDoc doc;
        FillFullConfiguration(doc);
        // Counter module: the saved custom parameters are printed, not the catalogue's defaults.
        for (int slot = 0; slot < kSlotCount; ++slot)
            if (ModuleRecord *m = doc.GetModule(slot); m && m->typeCode == 183)
                for (int i = 0; i < kCustomBlockSize; ++i)
                    m->customBlock[i] = std::uint8_t(slot + i);
        ASSERT_TRUE(doc.OnSaveDocument(path));
    }
    CRecordingSurface surface;
    PrintJobOptions options;
    options.name = path;
    options.font = "Courier New,9,400,0";
    for (int i = 0; i < 4; ++i)
        options.marginsMm[i] = i == 0 ? 20 : 8;
    ASSERT_TRUE(RunPrintJob(surface, options));
    std::string text = Pages(surface);
    // The path is the temporary folder's; the golden text has a fixed one.
    for (std::size_t pos; (pos = text.find(path)) != std::string::npos;)
        text.replace(pos, path.size(), "<path>");

    const QString golden = QStringLiteral(QZV_EDITOR_TEST_SOURCE_DIR "/golden/config48.txt");
    if (qEnvironmentVariableIsSet("QZV_UPDATE_GOLDEN")) {
        QFile f(golden);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(text));
    }
    QFile f(golden);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(text, f.readAll().toStdString());
    EXPECT_GT(surface.pages.size(), 10u);
}

TEST_F(ConfigPrintTest, FileWithoutBusNodeAndSubcodeLines)
{
    {
        CQZVKonfDoc doc;
        ModuleRecord *rec = ParseModuleRecord("10,16,1,0,0,-1,-1,\"in\"");
        ASSERT_EQ(doc.InsertModule(3, rec), 3);
        ASSERT_TRUE(doc.OnSaveDocument(path));
    }
    // A module unknown to the catalogue, with a subcode, added by hand to the file.
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray content = f.readAll();
    f.close();
    ModuleRecord *odd = ParseModuleRecord("99,0,0,2,8,-1,-1,\"odd\"");
    ASSERT_NE(odd, nullptr);
    odd->subcode = 5;
    const std::string line = "IO_7=" + FormatModuleRecord(odd);
    FreeModule(odd);
    content.replace("[YKVX_IO]", QByteArray::fromStdString("[YKVX_IO]\n" + line + "\nIO_8=garbage"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();

    CRecordingSurface surface;
    PrintJobOptions options;
    options.name = path;
    ASSERT_TRUE(RunPrintJob(surface, options));
    std::string all;
    for (std::size_t p = 0; p < surface.pages.size(); ++p)
        all += surface.PageText(p);
    EXPECT_NE(all.find("#3:  "), std::string::npos);
    EXPECT_EQ(all.find("#8:"), std::string::npos);
    EXPECT_NE(all.find("  Code:" + std::string(53, ' ') + "10 ($0A)"), std::string::npos);
    EXPECT_NE(all.find("Module #7: Code:99/5"), std::string::npos) << all;
    EXPECT_NE(all.find("  Code:" + std::string(53, ' ') + "99/5 ($63/$05)"), std::string::npos);
    // Without a bus node: no system parameters; idle and fail-safe for every module with outputs.
    EXPECT_NE(all.find("  No system parameters available."), std::string::npos);
    EXPECT_NE(all.find("O1-Idlemode:"), std::string::npos);
    EXPECT_NE(all.find("O1-Failsafe:"), std::string::npos);
}

// A module type name as long as the type column or longer stays apart from the comment, and a long
// description is broken between words.
TEST_F(ConfigPrintTest, LongTypeNamesKeepClearOfTheCommentAndDescriptionsBreakBetweenWords)
{
    QFile shipped(QString::fromStdString(viewsfixture::ResourcesDir()) + QStringLiteral("/QZV/QZV_GB.INI"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const std::string catalogue = shipped.readAll().toStdString();
    const std::string description = "Bus node for PROFIBUS DP with diagnostics, two M12 plugs, an address switch "
                                    "and a power supply for the modules of the whole station";
    // Type texts that make "#0:  <type text>" 59, 60, 61 and 72 characters long.
    for (const int length : {59, 60, 61, 72}) {
        SCOPED_TRACE(length);
        std::string ini = catalogue;
        const std::string text = "PROFIBUS DP bus node";
        const auto at = ini.find("Text=" + text);
        ASSERT_NE(at, std::string::npos);
        const auto d = ini.find("Description=Bus node for PROFIBUS DP\r");
        ASSERT_NE(d, std::string::npos);
        ini.replace(d, std::strlen("Description=Bus node for PROFIBUS DP"), "Description=" + description);
        QTemporaryDir catDir;
        // The type text is the type ("QZV-DP - ") before the text; "#0:  " leads the line.
        std::string longText = text + " ";
        while (5 + 9 + longText.size() < std::size_t(length))
            longText += "x";
        longText.resize(std::size_t(length - 5 - 9));
        ini.replace(at + 5, text.size(), longText);
        viewsfixture::UseCatalog(catDir, ini);
        {
            CQZVKonfDoc doc;
            ModuleRecord *node = CreateModule(FindCatalogIndex(202, 0));
            ASSERT_NE(node, nullptr);
            SetModuleComment(node, "node comment");
            ASSERT_EQ(doc.InsertModule(0, node), 0);
            ASSERT_TRUE(doc.OnSaveDocument(path));
        }
        CRecordingSurface surface;
        PrintJobOptions options;
        options.name = path;
        ASSERT_TRUE(RunPrintJob(surface, options));
        ASSERT_FALSE(surface.pages.empty());
        const std::string page = surface.PageText(0);
        const auto row = page.find("#0:");
        ASSERT_NE(row, std::string::npos) << page;
        const std::string line = page.substr(row, page.find('\n', row) - row);
        const std::string typeText = "QZV-DP - " + longText;
        ASSERT_EQ(line.substr(5, typeText.size()), typeText) << line;
        const std::size_t comment = line.find("node comment");
        ASSERT_NE(comment, std::string::npos) << line;
        // The comment stands in the comment column, or (behind a long name) two blanks after it.
        EXPECT_EQ(comment, length < 60 ? 60u : std::size_t(length) + 2) << line;
        EXPECT_EQ(line.substr(5 + typeText.size(), comment - 5 - typeText.size()),
                  std::string(comment - 5 - typeText.size(), ' '))
            << line;

        // The description's lines: joined they give the text, and every break falls after a blank.
        const auto first = page.find("  Description:");
        ASSERT_NE(first, std::string::npos) << page;
        std::vector<std::string> pieces;
        for (std::size_t pos = first; pieces.empty() || pieces.back().find("station") == std::string::npos;) {
            const auto end = page.find('\n', pos);
            ASSERT_NE(end, std::string::npos) << page;
            pieces.push_back(page.substr(pos, end - pos));
            pos = end + 1;
        }
        ASSERT_GE(pieces.size(), 2u) << "the description is long enough to be broken";
        std::string joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i + 1 < pieces.size())
                EXPECT_TRUE(pieces[i].back() == ' ' || pieces[i + 1].front() == ' ')
                    << "broken inside a word: '" << pieces[i] << "' '" << pieces[i + 1] << "'";
            joined += pieces[i];
        }
        EXPECT_EQ(joined.substr(joined.find_first_not_of(' ', std::strlen("  Description:"))), description);
    }
}

TEST_F(ConfigPrintTest, PrintCommandUsesTheFileOrATemporaryCopy)
{
    CQZVKonfDoc doc;
    FillFullConfiguration(doc);
    bool temporary = false;
    // New, never saved: a temporary copy; the document stays unnamed and modified.
    doc.SetModifiedFlag(true);
    const std::string copy = CQZVConfigPrint::FileToPrint(doc, &temporary);
    ASSERT_FALSE(copy.empty());
    EXPECT_TRUE(temporary);
    EXPECT_TRUE(doc.GetPathName().empty());
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(copy)));
    QFile::remove(QString::fromStdString(copy));
    // Saved and unchanged: its own file.
    ASSERT_TRUE(doc.DoSave(path));
    EXPECT_EQ(CQZVConfigPrint::FileToPrint(doc, &temporary), path);
    EXPECT_FALSE(temporary);
}

TEST_F(ConfigPrintTest, RealPdfPrintReadsBack)
{
    {
        CQZVKonfDoc doc;
        FillFullConfiguration(doc);
        ASSERT_TRUE(doc.OnSaveDocument(path));
    }
    const QString pdf = dir.filePath(QStringLiteral("config.pdf"));
    ASSERT_TRUE(PrintProjectToPdf(path, pdf.toStdString()));
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Trace Parameters:")));
    EXPECT_TRUE(text.contains(QStringLiteral("#47:")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page   1")));
    EXPECT_GT(text.count(QChar('\f')), 5);
    if (!qEnvironmentVariableIsEmpty("QZV_PRINT_PDF_DIR"))
        QFile::copy(pdf, qEnvironmentVariable("QZV_PRINT_PDF_DIR") + QStringLiteral("/config48.pdf"));
}

// A module drawn as a labelled frame (no picture in the catalogue) gets its label at the size of
// the picture, read back from the PDF: about as tall as the listing's text, not ten times taller.
TEST_F(ConfigPrintTest, FrameLabelsAreSizedWithThePicture)
{
    {
        CQZVKonfDoc doc;
        doc.InsertModule(0, CreateModule(FindCatalogIndex(202, 0)));
        ASSERT_GE(doc.InsertModule(1, CreateModule(FindCatalogIndex(40, 0))), 0);
        ASSERT_TRUE(doc.OnSaveDocument(path));
    }
    const QString pdf = dir.filePath(QStringLiteral("frame.pdf"));
    ASSERT_TRUE(PrintProjectToPdf(path, pdf.toStdString()));
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                          QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());
    // The height of the first word with this text.
    auto height = [&xml](const QString &word) {
        const QRegularExpression re(QStringLiteral("<word xMin=\"[^\"]*\" yMin=\"([^\"]*)\" xMax=\"[^\"]*\" yMax=\"([^\"]*)\">")
                                    + QRegularExpression::escape(word) + QStringLiteral("</word>"));
        const QRegularExpressionMatch m = re.match(xml);
        return m.hasMatch() ? m.captured(2).toDouble() - m.captured(1).toDouble() : -1.0;
    };
    const double label = height(QStringLiteral("[40]"));
    const double body = height(QStringLiteral("Module"));
    ASSERT_GT(label, 0) << xml.left(2000).toStdString();
    ASSERT_GT(body, 0);
    EXPECT_LT(label, 1.5 * body) << label << " against " << body;
    EXPECT_GT(label, 0.4 * body) << label << " against " << body;
    if (!qEnvironmentVariableIsEmpty("QZV_PRINT_PDF_DIR"))
        QFile::copy(pdf, qEnvironmentVariable("QZV_PRINT_PDF_DIR") + QStringLiteral("/framelabels.pdf"));
}

} // namespace
