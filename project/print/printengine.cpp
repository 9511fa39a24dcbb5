/*
 * Drives a print job from font choice to the end of the document, with all progress held in the
 * single g_job. RunPrintJob checks paper and font, opens the document and its first page, then
 * hands control to a registered body, which calls back into PrintTextLine or GetPrintTextArea.
 * These move y down the page and end and start pages as needed. A y of 0 means an empty page: the
 * header waits for the first content, and a page without content gets no footer. After an abort
 * the body runs on to its end, but drawing calls are dropped.
 */
#include "project/print/printengine.h"

#include "project/print/printsurface.h"

#include "appservices/appsettings.h"
#include "platform/stringtable.h"
#include "platform/textfold.h"
#include "platform/userprofile.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr unsigned kStrCouldNotStart = 5041;
constexpr unsigned kStrPaperTooSmall = 5042;
constexpr unsigned kStrPageNumber = 5704;
// Both sides must reach this, so a sheet of 148 x 210 mm is refused although its height would do.
constexpr int kMinimumPaperMm = 170;

// The job state: one job at a time.
struct PrintJob
{
    // Non-null exactly while a job runs; RunPrintJob uses it to refuse a second job.
    CPrintSurface *surface = nullptr;
    bool aborted = false;
    bool layoutDone = false;
    int page = 1;
    int x = 0;
    int y = 0; // 0: the page has no content yet
    int marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0; // tenths of a millimetre
    std::string sectionTitle;
    PrintLayout layout;
    PrintDeviceCaps caps;
    PrintTextMetrics tm;
};

PrintJob g_job;
// Copied from g_job just before that is cleared, so the layout can still be read after the job.
PrintLayout g_lastLayout;
std::function<void(const std::string &)> g_message;
std::function<std::time_t()> g_clock;

void message(unsigned id)
{
    if (g_message)
        g_message(plat::LoadString(id));
}

int extent(const std::string &text)
{
    if (text.empty())
        return 0;
    // A failed measurement (negative) counts as width 0.
    return std::max(0, g_job.surface->GetTextExtent(text));
}

void textOut(int x, int y, const std::string &text)
{
    if (!g_job.aborted && !text.empty())
        g_job.surface->TextOut(x, y, text);
}

void line(int x1, int y1, int x2, int y2)
{
    if (!g_job.aborted)
        g_job.surface->Line(x1, y1, x2, y2);
}

// Runs once per job, on the first page, and holds for all later pages. Margins are tenths of a
// millimetre, 254 to the inch, while the layout is in pixels from the corner of the printable
// area, hence the subtracted offsets. At 600 dpi a 20 mm margin is 200 * 600 / 254 = 472 pixels;
// with an offset of 100, left becomes 372.
void computePageLayout()
{
    PrintJob &j = g_job;
    j.caps = j.surface->GetDeviceCaps();
    j.surface->GetTextMetrics(&j.tm);
    const PrintDeviceCaps &c = j.caps;
    const int dpiX = std::max(1, c.logPixelsX), dpiY = std::max(1, c.logPixelsY);
    PrintLayout &l = j.layout;
    l.lineHeight = j.tm.height + j.tm.internalLeading + j.tm.externalLeading;
    // Margins never reach into the printer's unprintable border.
    j.marginLeft = std::max(j.marginLeft, c.offsetX * 254 / dpiX);
    j.marginRight = std::max(j.marginRight, (c.physicalWidth - c.offsetX - c.horzRes) * 254 / dpiX);
    j.marginTop = std::max(j.marginTop, c.offsetY * 254 / dpiY);
    j.marginBottom = std::max(j.marginBottom, (c.physicalHeight - c.offsetY - c.vertRes) * 254 / dpiY);
    l.left = j.marginLeft * dpiX / 254 - c.offsetX;
    l.width = c.physicalWidth - (j.marginLeft + j.marginRight) * dpiX / 254 - j.tm.maxCharWidth;
    l.right = l.left + l.width;
    l.charsPerLine = l.width / std::max(1, j.tm.maxCharWidth);
    l.top = j.marginTop * dpiY / 254 - c.offsetY;
    // Keeps 2.2 line heights free below the text for the footer, which starts one line height
    // under bottom.
    l.bottom = c.physicalHeight - j.marginBottom * dpiY / 254 - c.offsetY - l.lineHeight * 22 / 10;
    l.linesPerPage = (l.bottom - l.top) / std::max(1, l.lineHeight);
    j.layoutDone = true;
}

void startPrintPage()
{
    g_job.y = 0;
    g_job.x = 0;
    if (!g_job.aborted)
        g_job.surface->StartPage();
    if (!g_job.layoutDone)
        computePageLayout();
}

// Leaves y 2.7 line heights below top: with a line height of 100 and top at 372, the title is at
// 472, the rule at 582 and the first text line at 642.
void printPageHeader()
{
    PrintJob &j = g_job;
    const int lh = j.layout.lineHeight;
    j.x = j.layout.left;
    j.y = j.layout.top;
    j.y += lh; // an empty first line
    textOut(j.x, j.y, j.sectionTitle);
    j.y += lh * 11 / 10;
    line(j.layout.left, j.y, j.layout.left + j.layout.width, j.y);
    j.y += lh * 6 / 10;
}

std::string footerDate()
{
    const std::time_t now = g_clock ? g_clock() : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[128];
    // On failure the buffer's content is undefined, so an empty text is returned, which textOut
    // skips.
    if (std::strftime(buf, sizeof buf, "%A, %B %d, %Y %H:%M:%S", &local) == 0)
        return {};
    return buf;
}

void printPageFooter()
{
    PrintJob &j = g_job;
    const int lh = j.layout.lineHeight;
    j.y = j.layout.bottom + lh;
    line(j.layout.left, j.y, j.layout.left + j.layout.width, j.y);
    j.y += lh * 4 / 10;
    textOut(j.layout.left, j.y, footerDate());
    char buf[64];
    std::snprintf(buf, sizeof buf, "Page %3u", unsigned(j.page));
    std::string page = plat::LoadString(kStrPageNumber);
    // The loaded text is searched and never used as a printf format, so other percent signs in it
    // do no harm. Page 7 goes in as "  7"; a text without the placeholder gives way to the
    // built-in one.
    if (!page.empty() && page.find("%3u") != std::string::npos)
        page.replace(page.find("%3u"), 3, [&] {
            char n[16];
            std::snprintf(n, sizeof n, "%3u", unsigned(j.page));
            return std::string(n);
        }());
    else
        page = buf;
    // Measured directly, not through extent(), because a failure must stay negative here: the
    // number then starts at the left margin instead of running off from the right one.
    const int w = j.surface->GetTextExtent(page);
    textOut(w >= 0 ? j.layout.right - w : j.layout.left, j.y, page);
    j.y += 3 * lh;
}

void endPrintPage()
{
    if (g_job.y != 0)
        printPageFooter();
    if (!g_job.aborted) {
        g_job.surface->EndPage();
        // The one place where a job becomes aborted, so a cancel takes effect at a page end.
        // AbortDoc runs once, as the flag keeps later calls out of this branch.
        if (!g_job.surface->KeepGoing()) {
            g_job.aborted = true;
            g_job.surface->AbortDoc();
        }
    }
    ++g_job.layout.pages;
    ++g_job.page;
}

// To be called before each piece of output. With a line height of 100 and bottom at 6000, a line
// may still start at 5969 but not at 5970; it then reaches at most 6069, short of the footer rule
// at 6100.
void pageBreakIfFull()
{
    const PrintLayout &l = g_job.layout;
    if (g_job.y + l.lineHeight * 3 / 10 >= l.bottom) {
        endPrintPage();
        startPrintPage();
    }
    if (g_job.y == 0)
        printPageHeader();
}

// The longest head of text whose extent is below width (at least one character, so that a text
// always moves on).
std::size_t fittingHead(const std::string &text, int width)
{
    std::size_t lo = 1, hi = text.size();
    while (lo < hi) {
        // Rounded up, or lo = 1 and hi = 2 would give mid = 1 forever. For 8 characters of which 5
        // fit, mid goes 5, 7, 6 and the result is 5. This relies on the extent growing with the
        // length.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (extent(text.substr(0, mid)) < width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// Needs the caps, metrics and layout that the body's first page has filled in, and expects the
// previous page to be ended.
void printMetricsPage(const std::string &font)
{
    const PrintDeviceCaps &c = g_job.caps;
    const PrintTextMetrics &tm = g_job.tm;
    const PrintLayout &l = g_job.layout;
    SetPrintSectionTitle("Print Metrics");
    startPrintPage();
    auto row = [](const char *label, long value, const char *cap) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "      %-31s= %6lu  %s", label, static_cast<unsigned long>(value), cap);
        PrintTextLine(buf);
    };
    PrintTextLine(" Paper Size");
    PrintTextLine("");
    row("physical width / pixels", c.physicalWidth, "PHYSICALWIDTH");
    row("physical height / pixels", c.physicalHeight, "PHYSICALHEIGHT");
    row("physical offset X / pixels", c.offsetX, "PHYSICALOFFSETX");
    row("physical offset Y / pixels", c.offsetY, "PHYSICALOFFSETY");
    PrintTextLine("");
    row("printable page width / mm", c.horzSize, "HORZSIZE");
    row("printable page height / mm", c.vertSize, "VERTSIZE");
    PrintTextLine("");
    row("printable page width / pixels", c.horzRes, "HORZRES");
    row("printable page height / pixels", c.vertRes, "VERTRES");
    PrintTextLine("");
    row("pixels per inch X", c.logPixelsX, "LOGPIXELSX");
    row("pixels per inch Y", c.logPixelsY, "LOGPIXELSY");
    PrintTextLine("");
    PrintTextLine(" Paper Usage");
    PrintTextLine("");
    row("left margin / pixels", l.left, "");
    row("top margin / pixels", l.top, "");
    row("footer margin / pixels", l.bottom, "");
    PrintTextLine("");
    row("line width / pixels", l.width, "");
    row("line height / pixels", l.lineHeight, "");
    PrintTextLine("");
    row("characters per line", l.charsPerLine, "");
    row("lines per page", l.linesPerPage, "");
    PrintTextLine("");
    PrintTextLine(" Text Metrics");
    PrintTextLine("");
    PrintTextLine("      font name                      =   " + font);
    row("font height", tm.height, "");
    row("internal leading", tm.internalLeading, "");
    row("ascent", tm.ascent, "");
    row("descent", tm.descent, "");
    row("external leading", tm.externalLeading, "");
    row("average character width", tm.aveCharWidth, "");
    row("maximum character width", tm.maxCharWidth, "");
    row("overhang", tm.overhang, "");
    row("weight", tm.weight, "");
    char buf[160];
    std::snprintf(buf, sizeof buf, "      %-31s= %6Xh", "font pitch and family", unsigned(tm.pitchAndFamily));
    PrintTextLine(buf);
    endPrintPage();
}

} // namespace

// The header reads the title when a page gets its first content, so a page already begun keeps its
// old one. A title set before RunPrintJob is lost, as the job start clears it.
void SetPrintSectionTitle(const std::string &title)
{
    g_job.sectionTitle = title;
}

int PrintTextLine(const std::string &text)
{
    if (!g_job.surface)
        return 0;
    const PrintLayout &l = g_job.layout;
    std::string rest = text;
    bool broken = false;
    while (!rest.empty() && extent(rest) >= l.width) {
        pageBreakIfFull();
        std::size_t n = fittingHead(rest, l.width);
        // Words stay whole: the line ends after the last blank that fits, unless the head is one
        // long word (or the blank would leave most of the line empty).
        if (n < rest.size() && rest[n] != ' ') {
            // With "ab cdefgh ij" and n = 5 the blank at 2 gives 3 > 2, so the line is "ab "; with
            // n = 6, 3 > 3 fails and the word is cut after "ab cde".
            const std::size_t blank = rest.rfind(' ', n - 1);
            if (blank != std::string::npos && blank + 1 > n / 2)
                n = blank + 1;
        }
        textOut(l.left, g_job.y, rest.substr(0, n));
        g_job.y += l.lineHeight;
        rest.erase(0, n);
        broken = true;
    }
    pageBreakIfFull();
    if (text.empty()) {
        g_job.y += l.lineHeight;
    } else if (!broken) {
        textOut(l.left, g_job.y, rest);
        g_job.y += l.lineHeight;
    } else if (!rest.empty()) {
        // The tail of a broken line is set flush right, which marks it as a continuation: with
        // width 1000 and extent 240 it starts 760 pixels from the left.
        textOut(l.left + l.width - extent(rest), g_job.y, rest);
        g_job.y += l.lineHeight;
    }
    g_job.x = l.left;
    return 1;
}

void GetPrintTextArea(QRect *out)
{
    if (!g_job.surface) {
        *out = QRect();
        return;
    }
    if (g_job.y != 0) {
        endPrintPage();
        startPrintPage();
    }
    // Printed now, so y is no longer 0 and the next text line adds no second header. Two calls in
    // a row leave a page with header and footer only.
    printPageHeader();
    const PrintLayout &l = g_job.layout;
    out->setCoords(l.left, g_job.y, l.right, l.bottom - l.lineHeight * 3 / 10);
}

// Makes no page break itself; the next PrintTextLine finds the page full and breaks there.
void PrintAdvance(int pixels)
{
    g_job.y += pixels;
}

// Also null once the job is aborted, so a body has to ask again after anything that may end a
// page.
CPrintSurface *GetPrintDC()
{
    return g_job.aborted ? nullptr : g_job.surface;
}

PrintBodies &GetPrintBodies()
{
    // Created on first use, so bodies can register during static initialisation in whatever order
    // the files come.
    static PrintBodies bodies;
    return bodies;
}

void SetPrintMessageHandler(std::function<void(const std::string &text)> handler)
{
    g_message = std::move(handler);
}

void SetPrintClock(std::function<std::time_t()> clock)
{
    g_clock = std::move(clock);
}

PrintLayout GetPrintLayout()
{
    return g_job.surface ? g_job.layout : g_lastLayout;
}

bool RunPrintJob(CPrintSurface &surface, const PrintJobOptions &options)
{
    if (g_job.surface)
        return false; // one job at a time
    g_job = PrintJob{};
    int mm[4] = {options.marginsMm[0], options.marginsMm[1], options.marginsMm[2], options.marginsMm[3]};
    // One negative margin replaces all four by the stored setting, whose order differs from that
    // of the options.
    if (mm[0] < 0 || mm[1] < 0 || mm[2] < 0 || mm[3] < 0) {
        QRect m;
        GetPrintMargins(&m); // kept as (left, top, right, bottom)
        mm[0] = m.left();
        mm[1] = m.right();
        mm[2] = m.top();
        mm[3] = m.bottom();
    }
    g_job.marginLeft = mm[0] * 10;
    g_job.marginRight = mm[1] * 10;
    g_job.marginTop = mm[2] * 10;
    g_job.marginBottom = mm[3] * 10;
    const bool trace = plat::equalNoCase(options.name, "TRACE");

    // Checked before the surface is stored, so these early returns leave no job running.
    const PrintDeviceCaps caps = surface.GetDeviceCaps();
    if (caps.horzSize < kMinimumPaperMm || caps.vertSize < kMinimumPaperMm) {
        message(kStrPaperTooSmall);
        return false;
    }

    std::string font = options.font;
    if (font.empty())
        font = plat::UserProfile::instance().getString("PREFERENCES", "PRINT_FONT");
    if (font.empty())
        font = "Courier New,9,400,0";
    char face[64] = {};
    int points = 0, weight = 0, italic = 0, charSet = 1;
    // Face, points, weight and italic are required; the character set stays 1 when left out. A
    // character outside the listed set in the face name stops the scan and fails the job.
    const int fields = std::sscanf(font.c_str(), "%63[a-zA-Z0-9 ],%d,%d,%d,%d", face, &points, &weight, &italic, &charSet);
    PrintTextMetrics tm;
    // Points become pixels rounded to nearest, negative to ask for character height rather than
    // cell height: 9 points at 150 dpi give (1350 + 36) / 72 = 19, passed as -19. The font is
    // selected first so that the metrics describe it.
    if (fields < 4 || points <= 0 || points > 1000
        || !surface.SelectFont(face, -((points * caps.logPixelsY + 36) / 72), weight, italic != 0, charSet)
        || !surface.GetTextMetrics(&tm) || tm.height <= 0) {
        message(kStrCouldNotStart);
        return false;
    }

    g_job.surface = &surface;
    if (!surface.StartDoc(options.name)) {
        // Without this reset every later job would be refused as a second one.
        g_job.surface = nullptr;
        message(kStrCouldNotStart);
        return false;
    }
    g_job.sectionTitle.clear();
    // Computes the layout, which the body's first PrintTextLine already needs.
    startPrintPage();
    const PrintBodies &bodies = GetPrintBodies();
    if (trace) {
        if (bodies.trace)
            bodies.trace();
    } else if (!options.name.empty() && bodies.configuration) {
        bodies.configuration(options.name);
    }
    endPrintPage();
    if (options.metrics && !g_job.aborted)
        printMetricsPage(font);
    // A document that could not be completed is a failed job, not a printed one.
    const bool completed = g_job.aborted || surface.EndDoc();
    g_lastLayout = g_job.layout;
    // Frees the engine before the message handler runs, so GetPrintDC is null by then.
    g_job = PrintJob{};
    if (!completed) {
        const std::string failure = surface.FailureText();
        if (failure.empty())
            message(kStrCouldNotStart);
        else if (g_message)
            g_message(failure);
    }
    return completed;
}
