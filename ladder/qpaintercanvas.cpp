/*
 * Turns the ladder library's drawing calls into QPainter calls. Colours arrive as integers, pens
 * as a few named styles that applyPen resolves, and texts as single-byte strings. Text and
 * FilledTriangle save and restore the painter's state, while the other shapes leave their pen and
 * brush set, so each drawing call sets what it needs. Flow colours are read from Paint() at every
 * call and must be in place before drawing.
 */
#include "ladder/qpaintercanvas.h"

#include "ladder/paintparams.h"

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>
#include <QString>

namespace ladder {

namespace {

// Red sits in the lowest byte, the reverse of the usual RGB notation: 0xFF0000 gives (0, 0, 255),
// a pure blue.
QColor toQColor(LColour c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// The bytes are Windows-1252; Latin-1 covers every character the ladder texts use.
QString toQString(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void QPainterCanvas::applyPen(LPen pen)
{
    const PaintParams &p = Paint();
    switch (pen) {
    case LPen::None:
        m_painter.setPen(Qt::NoPen);
        break;
    case LPen::Black:
    case LPen::NoFlow:
        m_painter.setPen(QPen(Qt::black, 1));
        break;
    case LPen::Rail:
        m_painter.setPen(QPen(Qt::black, 2));
        break;
    case LPen::Flow:
        m_painter.setPen(QPen(toQColor(p.flowColour), 2));
        break;
    case LPen::Undetermined:
        m_painter.setPen(QPen(toQColor(p.undeterminedColour), 2));
        break;
    case LPen::White:
        m_painter.setPen(QPen(Qt::white, 1));
        break;
    case LPen::Grid:
        m_painter.setPen(QPen(toQColor(0x878787), 1, Qt::DotLine));
        break;
    }
}

int QPainterCanvas::TextWidth(std::string_view text)
{
    // The advance is the distance to where a following character would start, not the extent of
    // the ink. It depends on the painter's current font, so measuring and drawing must use the
    // same one.
    return m_painter.fontMetrics().horizontalAdvance(toQString(text));
}

int QPainterCanvas::TextHeight()
{
    return m_painter.fontMetrics().height();
}

void QPainterCanvas::Line(int x1, int y1, int x2, int y2, LPen pen)
{
    applyPen(pen);
    m_painter.drawLine(x1, y1, x2, y2);
}

void QPainterCanvas::Rectangle(const LRect &rect, LPen pen, LColour fill)
{
    const QRect r(rect.left, rect.top, rect.Width(), rect.Height());
    if (fill != ColourNone)
        m_painter.fillRect(r, toQColor(fill));
    if (pen != LPen::None) {
        applyPen(pen);
        // The fill is already done; a brush left over from earlier drawing would paint over it.
        m_painter.setBrush(Qt::NoBrush);
        // With a one-pixel pen, drawRect covers one pixel more than the rectangle's size.
        // Shrinking it keeps the outline on the filled area: 20 pixels from x = 10 are outlined
        // from 10 to 29.
        m_painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void QPainterCanvas::Text(int x, int y, std::string_view text, LColour colour, LColour background, const LRect *clip)
{
    m_painter.save();
    // The background is painted only across a clip rectangle; without one the text is drawn alone,
    // whatever background was passed.
    if (clip) {
        const QRect r(clip->left, clip->top, clip->Width(), clip->Height());
        if (background != ColourNone)
            m_painter.fillRect(r, toQColor(background));
        // Replaces a clip already set on the painter, until restore() brings that one back.
        m_painter.setClipRect(r);
    }
    m_painter.setPen(toQColor(colour));
    // y is the top of the text, but drawText expects the baseline, which lies one ascent lower.
    m_painter.drawText(x, y + m_painter.fontMetrics().ascent(), toQString(text));
    m_painter.restore();
}

void QPainterCanvas::Ellipse(const LRect &rect, LPen pen)
{
    applyPen(pen);
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawEllipse(QRect(rect.left, rect.top, rect.Width(), rect.Height()));
}

void QPainterCanvas::FilledTriangle(LPoint a, LPoint b, LPoint c)
{
    m_painter.save();
    m_painter.setPen(QPen(Qt::black, 1));
    m_painter.setBrush(Qt::black);
    const QPoint points[3] = {QPoint(a.x, a.y), QPoint(b.x, b.y), QPoint(c.x, c.y)};
    m_painter.drawPolygon(points, 3);
    m_painter.restore();
}

LPoint QPainterCanvas::SetOrigin(LPoint origin)
{
    const LPoint old = m_origin;
    // The origin is absolute while translate() adds to the current transform, so only the
    // difference is applied: going from (10, 0) to (30, 5) moves by (20, 5). The old origin is
    // returned so that a caller can set it again when done.
    m_painter.translate(origin.x - old.x, origin.y - old.y);
    m_origin = origin;
    return old;
}

bool QPainterCanvas::IsRasterDisplay() const
{
    const QPaintDevice *device = m_painter.device();
    // Without a device there is nothing to ask, and the canvas counts as a screen.
    if (!device)
        return true;
    // Printers and PDF writers are paged devices of their own types; screens are the rest.
    switch (device->devType()) {
    case QInternal::Widget:
    case QInternal::Pixmap:
    case QInternal::Image:
    case QInternal::CustomRaster:
    case QInternal::FramebufferObject:
    case QInternal::OpenGL:
        return true;
    default:
        return false;
    }
}

void QPainterCanvas::DrawBitmap(const LRect &dest, const LBitmap &bitmap, const LRect &source)
{
    if (bitmap.width <= 0 || bitmap.height <= 0 || dest.IsEmpty() || source.IsEmpty())
        return;
    // QImage wraps the pixels without copying them, so they must stay alive until drawImage
    // returns. Rows are packed at four bytes a pixel: a width of 32 gives 128 bytes a row.
    const QImage image(reinterpret_cast<const uchar *>(bitmap.pixels.data()), bitmap.width, bitmap.height,
                       bitmap.width * 4, QImage::Format_ARGB32);
    m_painter.drawImage(QRect(dest.left, dest.top, dest.Width(), dest.Height()), image,
                        QRect(source.left, source.top, source.Width(), source.Height()));
}

} // namespace ladder
