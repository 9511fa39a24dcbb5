/*
 * Turns the print engine's calls into QPainter drawing on one paged device: the caller's printer,
 * or a QPdfWriter that fills a memory buffer when the printer is set to a named PDF file.
 * SelectFont comes before measuring and before StartDoc, which opens the painter; StartPage makes
 * the page breaks, and EndDoc closes the painter and then saves the buffer. The drawing calls
 * share the painter and the font, and the printer must outlive the surface.
 */
#include "project/print/qtprintsurface.h"

#include "platform/codepage.h"
#include "platform/safesave.h"
#include "platform/stringtable.h"

#include <QFontMetrics>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned kStrCannotWriteFile = 565;

// "Unable to open file '%s'!\n\nReason: %s" for the file and the system's reason.
std::string fileFailureText(const std::string &path, const std::string &reason)
{
    std::string text = plat::LoadString(kStrCannotWriteFile);
    // Each value takes the first %s still in the text, so the path must come before the reason. A
    // text with fewer places drops the values left over.
    for (const std::string &value : {plat::toAnsi(plat::fromPath(path)), plat::toAnsi(QString::fromLocal8Bit(reason.c_str()))}) {
        const std::size_t at = text.find("%s");
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
    }
    return text;
}

} // namespace

CQtPrintSurface::CQtPrintSurface(QPrinter *printer) : m_printer(printer), m_device(printer)
{
    // Qt's own PDF output writes the file in place and hides its write errors: the document is
    // made in memory with the printer's page settings instead.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        m_pdfPath = printer->outputFileName().toStdString();
        m_pdf = std::make_unique<QPdfWriter>(&m_pdfBytes);
        // The pixel layout rests on the page layout and the resolution, so the writer must have
        // the printer's values before GetDeviceCaps is asked.
        m_pdf->setPageLayout(printer->pageLayout());
        m_pdf->setResolution(printer->resolution());
        m_pdf->setCreator(printer->creator());
        m_device = m_pdf.get();
    }
}

CQtPrintSurface::~CQtPrintSurface()
{
    if (m_painter.isActive())
        m_painter.end();
}

PrintDeviceCaps CQtPrintSurface::GetDeviceCaps() const
{
    PrintDeviceCaps c;
    const int res = resolution();
    const QPageLayout layout = m_device->pageLayout();
    const QRect full = layout.fullRectPixels(res);
    const QRect paint = layout.paintRectPixels(res);
    const QRectF paintMm = layout.paintRect(QPageLayout::Millimeter);
    c.physicalWidth = full.width();
    c.physicalHeight = full.height();
    c.offsetX = paint.left();
    c.offsetY = paint.top();
    c.horzRes = paint.width();
    c.vertRes = paint.height();
    // Whole millimetres, rounded to the nearest: 202.6 becomes 203.
    c.horzSize = int(std::lround(paintMm.width()));
    c.vertSize = int(std::lround(paintMm.height()));
    c.logPixelsX = res;
    c.logPixelsY = res;
    return c;
}

bool CQtPrintSurface::SelectFont(const std::string &face, int heightPixels, int weight, bool italic, int)
{
    QFont font(QString::fromLatin1(face.c_str()));
    font.setStyleHint(QFont::TypeWriter);
    // The height may come in negative, such as -13 for 9 points at 100 dpi; Qt takes no pixel size
    // below 1.
    font.setPixelSize(std::max(1, std::abs(heightPixels)));
    // A weight of 0 becomes 400; the others are held in QFont's range of 1 to 1000.
    font.setWeight(QFont::Weight(std::clamp(weight == 0 ? 400 : weight, 1, 1000)));
    font.setItalic(italic);
    m_font = font;
    m_hasFont = true;
    return true;
}

bool CQtPrintSurface::GetTextMetrics(PrintTextMetrics *out) const
{
    if (!m_hasFont)
        return false;
    const QFontMetrics fm(m_font, m_device);
    out->ascent = fm.ascent();
    out->descent = fm.descent();
    out->height = fm.ascent() + fm.descent();
    // The part of the line height beyond the font size: 16 high at 13 pixels gives 3.
    out->internalLeading = std::max(0, out->height - m_font.pixelSize());
    out->externalLeading = std::max(0, fm.leading());
    out->aveCharWidth = fm.averageCharWidth();
    out->maxCharWidth = std::max(fm.maxWidth(), fm.averageCharWidth());
    out->overhang = 0;
    out->weight = m_font.weight();
    out->pitchAndFamily = m_font.fixedPitch() ? 0x31 : 0x22;
    return out->height > 0;
}

int CQtPrintSurface::GetTextExtent(const std::string &text) const
{
    if (!m_hasFont)
        return -1;
    const QFontMetrics fm(m_font, m_device);
    return fm.horizontalAdvance(plat::fromAnsi(text));
}

bool CQtPrintSurface::StartDoc(const std::string &title)
{
    // The job's name is the document's path (or a word such as "TRACE"): a file-system string.
    m_printer->setDocName(plat::fromPath(title));
    m_pagesStarted = 0;
    m_aborted = false;
    m_failure.clear();
    if (m_pdf) {
        m_pdf->setTitle(plat::fromPath(title));
        // QBuffer takes new data only while it is closed, so emptying it comes before open.
        m_pdfBytes.setData(QByteArray());
        if (!m_pdfBytes.open(QIODevice::WriteOnly))
            return false;
    }
    if (!m_painter.begin(m_device))
        return false;
    m_painter.setFont(m_font);
    m_painter.setPen(Qt::black);
    m_painter.setBackgroundMode(Qt::TransparentMode);
    return true;
}

bool CQtPrintSurface::EndDoc()
{
    // Ending the painter makes the writer finish the document, so it must happen before the bytes
    // are read.
    const bool painted = !m_painter.isActive() || m_painter.end();
    // A printer job is done here, and so is an aborted PDF, whose bytes are dropped.
    if (!m_pdf || m_aborted)
        return painted;
    m_pdfBytes.close();
    const QByteArray &bytes = m_pdfBytes.data();
    std::string reason;
    if (!painted || bytes.isEmpty())
        reason = "The PDF document could not be made.";
    else if (plat::WriteFileSafely(m_pdfPath, std::string_view(bytes.constData(), std::size_t(bytes.size())), &reason, true))
        return true;
    m_failure = fileFailureText(m_pdfPath, reason);
    return false;
}

void CQtPrintSurface::AbortDoc()
{
    // An aborted PDF file is not written: the old one stays.
    m_aborted = true;
    if (!m_pdf)
        m_printer->abort();
    if (m_painter.isActive())
        m_painter.end();
}

void CQtPrintSurface::StartPage()
{
    // Opening the painter already began the first page, so three calls make two page breaks.
    if (m_pagesStarted++ > 0 && m_painter.isActive())
        m_device->newPage();
    m_painter.setFont(m_font);
    m_painter.setPen(Qt::black);
}

void CQtPrintSurface::EndPage() {}

void CQtPrintSurface::TextOut(int x, int y, const std::string &text)
{
    if (!m_painter.isActive())
        return;
    m_painter.setFont(m_font);
    m_painter.setPen(Qt::black);
    const QFontMetrics fm(m_font, m_device);
    // drawText wants the baseline: with y 53 and ascent 8 the text is drawn at 61.
    m_painter.drawText(QPoint(x, y + fm.ascent()), plat::fromAnsi(text));
}

void CQtPrintSurface::Line(int x1, int y1, int x2, int y2)
{
    if (!m_painter.isActive())
        return;
    // 100 dpi gives 0, raised to 1 pixel; 600 dpi gives 4.
    m_painter.setPen(QPen(Qt::black, std::max(1, resolution() / 150)));
    m_painter.drawLine(x1, y1, x2, y2);
}

QPainter *CQtPrintSurface::Painter()
{
    return m_painter.isActive() ? &m_painter : nullptr;
}

int CQtPrintSurface::resolution() const
{
    // QPagedPaintDevice has no resolution to ask for, hence the choice between the two.
    return m_pdf ? m_pdf->resolution() : m_printer->resolution();
}

bool CQtPrintSurface::KeepGoing()
{
    return keepGoing ? keepGoing() : true;
}
