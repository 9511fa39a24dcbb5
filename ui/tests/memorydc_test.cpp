// Painting through the off-screen buffer reaches the target only when the buffer goes.
#include "ui/memorydc.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

TEST(MemoryDC, PaintsOffScreenAndCopiesTheAreaInOneStep)
{
    QImage target(50, 50, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    painter.setBackground(QBrush(Qt::red));
    const QRect area(10, 10, 20, 20);
    {
        CMemoryDC memory(&painter, &area);
        EXPECT_TRUE(memory.IsOffScreen());
        memory->fillRect(QRect(15, 15, 2, 2), Qt::blue);
        EXPECT_EQ(target.pixel(15, 15), qRgb(255, 255, 255)); // not on the target yet
    }
    painter.end();
    EXPECT_EQ(target.pixel(15, 15), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(12, 12), qRgb(255, 0, 0)); // the area starts as background
    EXPECT_EQ(target.pixel(5, 5), qRgb(255, 255, 255)); // outside the area: untouched
    EXPECT_EQ(target.pixel(35, 35), qRgb(255, 255, 255));
}

TEST(MemoryDC, DrawsDirectlyOnAPrinter)
{
    QTemporaryDir dir;
    QPdfWriter pdf(dir.filePath(QStringLiteral("page.pdf")));
    QPainter painter(&pdf);
    CMemoryDC memory(&painter);
    EXPECT_FALSE(memory.IsOffScreen());
    EXPECT_EQ(memory.painter(), &painter);
}
