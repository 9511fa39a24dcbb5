// The HTML report: the page against a golden copy, escaping, the picture beside or inside it.
#include "exportfixture.h"
#include "goldenfile.h"

#include "terminal/export/htmlreport.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/online/traceentry.h"

#include "platform/userprofile.h"

#include <QFileInfo>
#include <QTextDocument>

#include <cstring>

namespace {

bool exists(const std::string &path)
{
    return QFileInfo::exists(QString::fromStdString(path));
}

} // namespace

TEST_F(ExportTest, HtmlReportMatchesGoldenPage)
{
    auto doc = OpenConfig("eip_full.qzv");
    // The document is given raw pointers to these local objects, which are destroyed before doc
    // is. They are taken out again as soon as the page is built, ahead of the first ASSERT that
    // could leave the test.
    TraceEntry entries[3];
    entries[0].number = 0, entries[0].traceId = 1, entries[0].event2 = 63, entries[0].event3 = 1; // system start
    entries[1].number = 1, entries[1].traceId = 1, entries[1].days = 2, entries[1].hours = 3, entries[1].minutes = 4;
    entries[1].seconds = 5, entries[1].hundredths = 0x80 | 12, entries[1].event1 = 1, entries[1].event2 = 2;
    entries[1].event3 = 3, entries[1].event4 = 2;
    entries[2].number = 2, entries[2].traceId = 2, entries[2].event1 = 1, entries[2].event2 = 3;
    entries[2].event3 = 0x81, entries[2].event4 = 150, entries[2].event5 = 2;
    std::strcpy(entries[2].text, "Range & limits");
    for (int i = 0; i < 3; ++i)
        doc->m_traceEntries[i] = &entries[i];
    const std::string page = BuildHtmlReport(*doc, "/reports/Line.A.html", ExportTestData("eip_full.qzv"), false, false);
    for (int i = 0; i < 3; ++i)
        doc->m_traceEntries[i] = nullptr;
    // The full path of the source depends on where the tests are checked out, so it is swapped for
    // the bare name before the golden comparison.
    const std::string source = "<p>" + ExportTestData("eip_full.qzv") + "</p>";
    const std::size_t at = page.find(source);
    ASSERT_NE(at, std::string::npos);
    // The replacement works on a copy, because the checks below still need the page as it was
    // built.
    EXPECT_TRUE(MatchesGolden(std::string(page).replace(at, source.size(), "<p>eip_full.qzv</p>"), "eip_full.html"));
    EXPECT_NE(page.find("<title>"), std::string::npos);
    // Catches a non-breaking space written without its semicolon right before a tag.
    EXPECT_EQ(page.find("&nbsp<"), std::string::npos);
    // This line comes from entries[2]: event4 is the leading 150, the text follows with its
    // ampersand escaped, and the brackets hold event3, 0x81 as 129, and event5.
    EXPECT_NE(page.find("150 - Range &amp; limits (129, 2)"), std::string::npos);
}

TEST_F(ExportTest, HtmlReportEscapesTextsFromModules)
{
    auto doc = OpenConfig("eip_small.qzv");
    const std::string page = BuildHtmlReport(*doc, Temp("p.html"), "/tmp/x.qzv", true, false);
    // The absence of the tag alone would also hold if the comment had been dropped, so the next
    // line looks for its escaped form.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; co"), std::string::npos);
    EXPECT_EQ(page.find("/tmp/x.qzv"), std::string::npos); // a temporary copy is not named
    // A browser-like parser shows the comment as text, and the catalogue's markup too.
    QTextDocument parsed;
    // The parser turns entities back into characters. Finding the tags in the plain text therefore
    // proves that they were not taken as elements.
    parsed.setHtml(QString::fromUtf8(page.c_str()));
    const QString text = parsed.toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("<script>alert(1)</script> & co")));
    EXPECT_TRUE(text.contains(QStringLiteral("#1: QZV-4DIO - Digital input/output module")));
    // Both bus-node switches off for "FO,ID,P": idle values only.
    EXPECT_NE(page.find("Idlemode"), std::string::npos);
    EXPECT_EQ(page.find("Failsafe"), std::string::npos);
}

TEST_F(ExportTest, HtmlReportWithTwoBusNodesHasNoSystemParameters)
{
    auto doc = OpenConfig("eip_small.qzv");
    // Slot 5 gets a copy of the bus node in slot 0, so the document holds two of them.
    doc->SetModule(5, CopyModule(doc->GetModule(0)));
    const std::string page = BuildHtmlReport(*doc, Temp("p.html"), "", true, false);
    EXPECT_NE(page.find("<li>No system parameters available.</li>"), std::string::npos);
    // With its single bus node the same file leaves Failsafe out; with two, both kinds of value
    // are listed.
    EXPECT_NE(page.find("Idlemode"), std::string::npos);
    EXPECT_NE(page.find("Failsafe"), std::string::npos);
    EXPECT_NE(page.find("</ul>\n</body>"), std::string::npos); // no trace entries: no table
}

TEST_F(ExportTest, HtmlReportEmbedsThePictureWithoutTouchingFilesBesideThePage)
{
    auto doc = OpenConfig("eip_small.qzv");
    const std::string page = Temp("Line.A.html");
    // This is the name the picture would get beside the page, so embedding must leave the file as
    // it is.
    WriteBytes(Temp("Line.A.bmp"), "the user's own picture");
    ASSERT_TRUE(WriteHtmlReport(*doc, page, ExportTestData("eip_small.qzv"), false));
    EXPECT_EQ(ReadBytes(Temp("Line.A.bmp")), "the user's own picture");
    const std::string bytes = ReadBytes(page);
    // Base64 text beginning with Qk stands for bytes beginning with BM, the signature of a bitmap.
    const std::size_t at = bytes.find("<p><img alt=\"\" src=\"data:image/bmp;base64,Qk");
    ASSERT_NE(at, std::string::npos);
    const std::size_t lineEnd = bytes.find("\r\n", at);
    // The first line holds exactly 100 base64 characters, counted from the Qk.
    EXPECT_EQ(lineEnd - at, std::strlen("<p><img alt=\"\" src=\"data:image/bmp;base64,") + 100);
    // The 37 characters are the CR LF and the 35 blanks that indent the next line of data.
    EXPECT_EQ(bytes.compare(lineEnd, 37, "\r\n" + std::string(35, ' ')), 0);
    EXPECT_EQ(bytes.find("\n\n"), std::string::npos); // every line feed is a CR LF

    // The setting goes into the test's own profile. From here on the picture is written beside the
    // page, and the file that was kept above is replaced by a real bitmap.
    plat::UserProfile::instance().writeInt("PREFERENCES", "EMBED_HTML_IMAGES", 0);
    ASSERT_TRUE(WriteHtmlReport(*doc, page, ExportTestData("eip_small.qzv"), false));
    EXPECT_NE(ReadBytes(page).find("<p><img alt=\"\" src=\"Line.A.bmp\"></p>"), std::string::npos);
    EXPECT_EQ(ReadBytes(Temp("Line.A.bmp")).substr(0, 2), "BM");
    // Only the last extension is exchanged, so the A of Line.A stays, with backslashes in the path
    // as well.
    EXPECT_EQ(HtmlPicturePath("C:\\Reports\\Line.A.html"), "C:\\Reports\\Line.A.bmp");
    // The dot belongs to the folder and not to the file name, so .bmp is appended and nothing is
    // cut off.
    EXPECT_EQ(HtmlPicturePath("/r.d/page"), "/r.d/page.bmp");
    // A page that cannot be written: no picture either.
    EXPECT_FALSE(WriteHtmlReport(*doc, Temp("missing/p.html"), ExportTestData("eip_small.qzv"), false));
    EXPECT_FALSE(exists(Temp("missing/p.bmp")));
}
