/*
 * Prepares a painter over an off-screen bitmap and copies that bitmap to the target in the
 * destructor, so a repaint appears in one piece. The target painter must stay active until then.
 */
#include "ui/memorydc.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

CMemoryDC::CMemoryDC(QPainter *target, const QRect *area) : m_target(target)
{
    QPaintDevice *device = target->device();
    const int type = device ? device->devType() : 0;
    const QPaintEngine *engine = target->paintEngine();
    // Painting directly keeps text and lines as vectors in printer and PDF output.
    m_offScreen = type != QInternal::Printer && !(engine && engine->type() == QPaintEngine::Pdf);
    if (area)
        m_rect = *area;
    else if (target->hasClipping())
        m_rect = target->clipBoundingRect().toAlignedRect();
    else if (device)
        m_rect = QRect(0, 0, device->width(), device->height());

    if (m_offScreen && !m_rect.isEmpty()) {
        const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
        // Sized in device pixels: a 100 by 50 area at ratio 2 gets 200 by 100, drawn back at 100
        // by 50.
        m_bitmap = QImage(m_rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_bitmap.setDevicePixelRatio(ratio);
        m_offScreenPainter = std::make_unique<QPainter>(&m_bitmap);
        m_offScreenPainter->setFont(target->font());
        m_offScreenPainter->setPen(target->pen());
        m_offScreenPainter->setBrush(target->brush());
        m_offScreenPainter->setBackground(target->background());
        // Drawing code keeps using the target's coordinates; the area's top left corner falls on
        // the bitmap's origin.
        m_offScreenPainter->translate(-m_rect.topLeft());
        m_painter = m_offScreenPainter.get();
    } else {
        // An empty area ends here too; the cleared flag stops the destructor from copying.
        m_offScreen = false;
        m_painter = target;
    }
    m_painter->fillRect(m_rect, target->background());
}

CMemoryDC::~CMemoryDC()
{
    if (!m_offScreen)
        return;
    m_offScreenPainter->end();
    m_target->drawImage(m_rect.topLeft(), m_bitmap);
}
