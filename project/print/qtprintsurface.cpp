#include "project/print/qtprintsurface.h"

#include "platform/codepage.h"

#include <QFontMetrics>
#include <QPageLayout>
#include <QPrinter>

#include <algorithm>
#include <cmath>

CQtPrintSurface::CQtPrintSurface(QPrinter *printer) : m_printer(printer) {}

CQtPrintSurface::~CQtPrintSurface()
{
    if (m_painter.isActive())
        m_painter.end();
}

PrintDeviceCaps CQtPrintSurface::GetDeviceCaps() const
{
    PrintDeviceCaps c;
    const int res = m_printer->resolution();
    const QPageLayout layout = m_printer->pageLayout();
    const QRect full = layout.fullRectPixels(res);
    const QRect paint = layout.paintRectPixels(res);
    const QRectF paintMm = layout.paintRect(QPageLayout::Millimeter);
    c.physicalWidth = full.width();
    c.physicalHeight = full.height();
    c.offsetX = paint.left();
    c.offsetY = paint.top();
    c.horzRes = paint.width();
    c.vertRes = paint.height();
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
    font.setPixelSize(std::max(1, std::abs(heightPixels)));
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
    const QFontMetrics fm(m_font, m_printer);
    out->ascent = fm.ascent();
    out->descent = fm.descent();
    out->height = fm.ascent() + fm.descent();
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
    const QFontMetrics fm(m_font, m_printer);
    return fm.horizontalAdvance(plat::fromAnsi(text));
}

bool CQtPrintSurface::StartDoc(const std::string &title)
{
    // The job's name is the document's path (or a word such as "TRACE"): a file-system string.
    m_printer->setDocName(plat::fromPath(title));
    m_pagesStarted = 0;
    if (!m_painter.begin(m_printer))
        return false;
    m_painter.setFont(m_font);
    m_painter.setPen(Qt::black);
    m_painter.setBackgroundMode(Qt::TransparentMode);
    return true;
}

void CQtPrintSurface::EndDoc()
{
    if (m_painter.isActive())
        m_painter.end();
}

void CQtPrintSurface::AbortDoc()
{
    m_printer->abort();
    if (m_painter.isActive())
        m_painter.end();
}

void CQtPrintSurface::StartPage()
{
    if (m_pagesStarted++ > 0 && m_painter.isActive())
        m_printer->newPage();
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
    const QFontMetrics fm(m_font, m_printer);
    m_painter.drawText(QPoint(x, y + fm.ascent()), plat::fromAnsi(text));
}

void CQtPrintSurface::Line(int x1, int y1, int x2, int y2)
{
    if (!m_painter.isActive())
        return;
    m_painter.setPen(QPen(Qt::black, std::max(1, m_printer->resolution() / 150)));
    m_painter.drawLine(x1, y1, x2, y2);
}

QPainter *CQtPrintSurface::Painter()
{
    return m_painter.isActive() ? &m_painter : nullptr;
}

bool CQtPrintSurface::KeepGoing()
{
    return keepGoing ? keepGoing() : true;
}
