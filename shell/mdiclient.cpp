/*
 * Paints the background of a QWidget from outside, through an event filter. SubclassWindow
 * installs the filter; from then on paint events go to Paint, resizes can ask for a redraw and a
 * right press opens the settings dialog on this object. The setters store a value and call
 * repaint, which only schedules an update, so several changes in a row are drawn in their final
 * state. With autosave on, the profile is read on attaching and written when the window is
 * destroyed, so the flag must be set before SubclassWindow to affect that first read.
 */
#include "shell/mdiclient.h"

#include "platform/userprofile.h"
#include "shell/mdiclientdlg.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace {

constexpr const char *kSection = "MDIClient";

QColor fromColorRef(COLORREF c)
{
    // COLORREF keeps red in the lowest byte: 0x0000FF gives QColor(255, 0, 0).
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

COLORREF toColorRef(const QColor &c)
{
    return COLORREF(c.red()) | (COLORREF(c.green()) << 8) | (COLORREF(c.blue()) << 16);
}

// A bitmap file read the plain way, with the 3-D greys of button pictures turned into the
// palette's shades when asked.
QImage loadBitmapFile(const QString &path, unsigned flags)
{
    QImage image(path);
    if (image.isNull())
        return image;
    // The scan lines are read as QRgb below, which needs 32 bits per pixel.
    image = image.convertToFormat(QImage::Format_RGB32);
    if (flags & CMDIClient::kLoadMap3DColors) {
        const QPalette palette = QApplication::palette();
        const std::pair<QRgb, QColor> map[] = {{qRgb(0x80, 0x80, 0x80), palette.color(QPalette::Dark)},
                                               {qRgb(0xC0, 0xC0, 0xC0), palette.color(QPalette::Button)},
                                               {qRgb(0xDF, 0xDF, 0xDF), palette.color(QPalette::Midlight)}};
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                for (const auto &[grey, colour] : map)
                    if ((line[x] & 0xFFFFFF) == (grey & 0xFFFFFF))
                        line[x] = colour.rgb();
        }
    }
    return image;
}

} // namespace

CMDIClient::CMDIClient()
{
    Reset();
    m_autoSave = 1;
}

CMDIClient::~CMDIClient()
{
    // No save happens here: a client that dies before its window leaves the profile as it was.
    if (m_window)
        m_window->removeEventFilter(this);
}

COLORREF CMDIClient::WorkspaceColor()
{
    // The palette's dark shade is what a Qt MDI area paints behind its windows.
    return toColorRef(QApplication::palette().color(QPalette::Dark));
}

bool CMDIClient::SubclassWindow(QWidget *window)
{
    // One client serves one window at a time; a second attach is refused while the first window
    // lives.
    if (!window || m_window)
        return false;
    m_window = window;
    // Qt no longer clears the area before a paint event, so Paint has to cover the whole client
    // area itself.
    window->setAttribute(Qt::WA_OpaquePaintEvent);
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, &CMDIClient::onWindowGone);
    if (m_autoSave)
        LoadSettings();
    return true;
}

void CMDIClient::onWindowGone()
{
    // QObject::destroyed comes after the QWidget part is gone, so nothing here may touch the
    // window; saving reads only the client's own members.
    if (m_autoSave)
        SaveSettings();
    m_window = nullptr;
}

void CMDIClient::repaint()
{
    if (m_window)
        m_window->update();
}

void CMDIClient::SetBkColor(COLORREF colour)
{
    m_bkColor = colour;
    m_brush = QBrush(fromColorRef(colour));
    repaint();
}

void CMDIClient::SetDisplayMode(int mode)
{
    m_displayMode = mode;
    repaint();
}

void CMDIClient::SetOrigin(int x, int y)
{
    m_originX = x;
    m_originY = y;
    repaint();
}

void CMDIClient::Reset()
{
    m_originX = 0;
    m_originY = 0;
    m_bitmapWidth = 0;
    m_bitmapHeight = 0;
    m_displayMode = Tile;
    m_fileName.clear();
    SetBkColor(WorkspaceColor());
    m_bitmap.DeleteObject();
    repaint();
}

int CMDIClient::LoadBackground(const QString &path, unsigned flags)
{
    // Loading into a local leaves the old picture, name and size untouched when both readers fail.
    CEnBitmap loaded;
    if (!loaded.LoadImage(path, 0)) {
        const QImage plain = loadBitmapFile(path, flags);
        if (plain.isNull())
            return 0;
        loaded.SetImage(plain);
    }
    m_bitmap = loaded;
    m_fileName = path;
    m_bitmapWidth = m_bitmap.GetSize().width();
    m_bitmapHeight = m_bitmap.GetSize().height();
    repaint();
    return 1;
}

void CMDIClient::LoadSettings()
{
    const auto &profile = plat::UserProfile::instance();
    m_displayMode = profile.getInt(kSection, "DisplayMode", Tile);
    SetBkColor(COLORREF(profile.getInt(kSection, "BkColor", int(WorkspaceColor()))));
    m_originX = profile.getInt(kSection, "OriginX", 0);
    m_originY = profile.getInt(kSection, "OriginY", 0);
    const QString file = QFile::decodeName(profile.getString(kSection, "FileName").c_str());
    if (!file.isEmpty())
        LoadBackground(file, kLoadMap3DColors);
    repaint();
}

void CMDIClient::SaveSettings() const
{
    auto &profile = plat::UserProfile::instance();
    profile.writeInt(kSection, "DisplayMode", m_displayMode);
    profile.writeInt(kSection, "BkColor", int(m_bkColor));
    profile.writeString(kSection, "FileName", QFile::encodeName(m_fileName).constData());
    profile.writeInt(kSection, "OriginX", m_originX);
    profile.writeInt(kSection, "OriginY", m_originY);
}

void CMDIClient::Paint(QPainter &painter, int w, int h) const
{
    if (m_bitmap.IsNull()) {
        painter.fillRect(0, 0, w, h, m_brush);
        return;
    }
    const QImage &image = m_bitmap.GetImage();
    const int bw = image.width();
    const int bh = image.height();
    switch (m_displayMode) {
    case Tile:
        // The copies cover the whole area from the top left, so the brush is not needed; those
        // crossing the right or bottom edge are clipped.
        for (int y = 0; y < h; y += bh)
            for (int x = 0; x < w; x += bw)
                painter.drawImage(x, y, image);
        break;
    case Center:
        painter.fillRect(0, 0, w, h, m_brush);
        // A 20 x 10 picture in a 200 x 150 area lands at (90, 70); a larger one gets negative
        // offsets and shows its middle.
        painter.drawImage((w - bw) / 2, (h - bh) / 2, image);
        break;
    case Stretch:
        // Colour on colour: every target pixel takes one source pixel, no smoothing.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(0, 0, w, h), image);
        break;
    default:
        // Custom lands here, and so does a mode outside 0-3, since neither SetDisplayMode nor
        // LoadSettings checks the range.
        painter.fillRect(0, 0, w, h, m_brush);
        painter.drawImage(m_originX, m_originY, image);
        break;
    }
}

bool CMDIClient::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(m_window);
        Paint(painter, m_window->width(), m_window->height());
        // True keeps the event from the window, whose own paintEvent would otherwise run after
        // this and could draw over the background.
        return true;
    }
    case QEvent::Resize:
        // Tiles start at the top left and do not move with the size, while a centred or stretched
        // picture depends on it.
        if (!m_window->isMinimized() && m_displayMode != Tile)
            m_window->update();
        return false;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            CMDIClientDlg dlg(this, m_window);
            dlg.exec();
        }
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}
