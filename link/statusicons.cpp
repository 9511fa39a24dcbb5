/*
 * Paints small status pictures onto transparent square pixmaps. Each public method takes a cleared
 * pixmap from blank, draws at coordinates fixed for that size and returns it by value, so nothing
 * is shared between calls.
 */
#include "link/statusicons.h"

#include <QPainter>
#include <QPixmap>

namespace {

QPixmap blank(int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined contents, so it must be cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QPixmap CStatusIcons::addressStatus(int index)
{
    QPixmap pixmap = blank(32);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Grey stays for every index but 0 and 3, and the same indexes get the question mark below.
    QColor fill(160, 160, 160);
    if (index == 0)
        fill = QColor(40, 170, 60);
    else if (index == 3)
        fill = QColor(210, 50, 40);
    p.setPen(QPen(fill.darker(140), 2));
    p.setBrush(fill);
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    if (index == 0) {
        p.drawLine(QPointF(10, 16), QPointF(14, 21));
        p.drawLine(QPointF(14, 21), QPointF(22, 11));
    } else if (index == 3) {
        p.drawLine(QPointF(11, 11), QPointF(21, 21));
        p.drawLine(QPointF(21, 11), QPointF(11, 21));
    } else {
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(18);
        p.setFont(font);
        p.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, QStringLiteral("?"));
    }
    return pixmap;
}

QPixmap CStatusIcons::serialLine(int)
{
    QPixmap pixmap = blank(32);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(70, 110, 180));
    // A D-sub plug with its cable.
    QPolygonF shell;
    shell << QPointF(4, 9) << QPointF(28, 9) << QPointF(24, 21) << QPointF(8, 21);
    p.drawPolygon(shell);
    p.setBrush(Qt::white);
    // The four pins sit at x = 9, 13.7, 18.4 and 23.1, within the shell, which spans 5.5 to 26.5
    // at their height.
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(QPointF(9 + i * 4.7, 13.5), 1.2, 1.2);
    p.drawLine(QPointF(16, 21), QPointF(16, 29));
    return pixmap;
}

QPixmap CStatusIcons::deviceState(int index)
{
    QPixmap pixmap = blank(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Any index other than 0 and 1 gives blue.
    const QColor colour = index == 0 ? QColor(150, 150, 150) : index == 1 ? QColor(40, 170, 60) : QColor(40, 110, 210);
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 6, 3, 4));
    return pixmap;
}
