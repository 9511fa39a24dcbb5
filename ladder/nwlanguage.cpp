/*
 * Serves one ladder program by passing painting, printing, signature changes and search on to the
 * network list it owns. Printing borrows the shared paint parameters: it sets the grid unit for
 * zoom 100, paints under a shifted origin and afterwards derives the grid unit from the list's own
 * zoom again. Painting and printing both return the end position and the width packed into one
 * int.
 */
#include "ladder/nwlanguage.h"

#include "ladder/laddercanvas.h"
#include "ladder/network.h"
#include "ladder/paintparams.h"

#include <QBitmap>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace ladder {

NWLanguage::NWLanguage()
    : m_list(std::make_unique<NetworkListWindow>())
{
}

NWLanguage::~NWLanguage()
{
    m_list->DestroyNetworks();
}

int NWLanguage::PaintRange(LadderCanvas &canvas, const LRect &clip, intptr_t, int startY)
{
    int width = 0;
    int height = 0;
    m_list->Paint(canvas, false, clip, startY - clip.top, width, height, startY);
    // Each half holds 16 bits: height 300 and width 500 give 0x012C01F4.
    return ((height & 0xFFFF) << 16) | (width & 0xFFFF);
}

int NWLanguage::PrintPage(LadderCanvas &canvas, PrintPageRecord &page, intptr_t, int startY)
{
    Paint().gridUnit = NetworkListWindow::GridUnitFor(100);
    // A zero divisor counts as 1.
    const int screenUnits = page.screenUnits != 0 ? page.screenUnits : 1;
    // The product is formed in 64 bits so that it cannot overflow before the division; scrollX 100
    // at 600/96 moves the page 625 to the left.
    const int x = page.originX
                  - static_cast<int>(static_cast<long long>(page.scrollX) * page.deviceUnits / screenUnits);
    int width = 0;
    int height = 0;
    {
        OriginShift shift(canvas, x, page.originY);
        m_list->Paint(canvas, false, page.clip, page.scrollTop, width, height, startY);
    }
    page.width = width;
    page.height = height;
    Paint().gridUnit = std::max(1, NetworkListWindow::GridUnitFor(std::clamp(m_list->GetZoom(), 10, 1000)));
    return ((height & 0xFFFF) << 16) | (width & 0xFFFF);
}

int NWLanguage::UpdateCalls(const SignatureChange &change)
{
    return m_list->UpdateCalls(change);
}

QCursor NWLanguage::GetCursor() const
{
    // Our own picture: an arrow's point at the top left and a small contact "-| |-" beside it.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The painter must be gone before the image is converted, hence the inner block.
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::white);
        const QPoint arrow[3] = {QPoint(0, 0), QPoint(0, 12), QPoint(8, 8)};
        painter.drawPolygon(arrow, 3);
        painter.drawLine(10, 20, 15, 20);
        painter.drawLine(15, 15, 15, 25);
        painter.drawLine(21, 15, 21, 25);
        painter.drawLine(21, 20, 26, 20);
    }
    return QCursor(QPixmap::fromImage(image), 0, 0);
}

bool NWLanguage::FindText(const FindRequest &request)
{
    return m_list->FindText(request);
}

} // namespace ladder
