#pragma once
// Flicker-free painting of an area: drawing goes into an off-screen image that is copied to the
// target in one step when the object goes. On a printer (or PDF) the target is drawn on directly.
// Qt's widgets are double-buffered already; this serves painting into other targets the same way.

#include <QImage>
#include <QRect>
#include <memory>

class QPainter;

class CMemoryDC
{
public:
    // area: the part of the target to paint, in its logical units; null: the target's clip
    // region, or its whole device without clipping. The area starts filled with the target's
    // background.
    explicit CMemoryDC(QPainter *target, const QRect *area = nullptr);
    ~CMemoryDC();
    CMemoryDC(const CMemoryDC &) = delete;
    CMemoryDC &operator=(const CMemoryDC &) = delete;

    QPainter *painter() const { return m_painter; }
    QPainter *operator->() const { return m_painter; }
    bool IsOffScreen() const { return m_offScreen; }
    const QRect &area() const { return m_rect; }

private:
    QPainter *m_target = nullptr;
    QPainter *m_painter = nullptr;
    std::unique_ptr<QPainter> m_offScreenPainter;
    QImage m_bitmap;
    QRect m_rect;
    bool m_offScreen = false;
};
