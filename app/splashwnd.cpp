#include "app/splashwnd.h"

#include "platform/userprofile.h"

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QResource>
#include <QScreen>
#include <QTimerEvent>

#include <QtEndian>

#include <cstdint>
#include <cstring>

namespace {

bool g_enabled = false;
CSplashWnd *g_splash = nullptr;

std::function<void()> &wizardPoster()
{
    static std::function<void()> poster;
    return poster;
}

// Wizard/StartUp 0 means the wizard is offered at start-up.
bool isWizardShownAtStartup()
{
    return plat::UserProfile::instance().getInt("Wizard", "StartUp", 0) == 0;
}

std::uint32_t littleEndian32(const uchar *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t littleEndian16(const uchar *p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

} // namespace

QImage CSplashWnd::PictureFromBitmap(const uchar *data, qint64 size)
{
    // File header (14 bytes), then the 40-byte info header of a plain Windows bitmap.
    constexpr qint64 kHeaders = 14 + 40;
    if (!data || size < kHeaders || data[0] != 'B' || data[1] != 'M')
        return QImage();
    const std::uint32_t bitsAt = littleEndian32(data + 10);
    const std::uint32_t infoSize = littleEndian32(data + 14);
    const auto width = std::int32_t(littleEndian32(data + 18));
    const auto height = std::int32_t(littleEndian32(data + 22));
    if (infoSize < 40 || littleEndian16(data + 26) != 1 || littleEndian16(data + 28) != 24
        || littleEndian32(data + 30) != 0 /* uncompressed */)
        return QImage();
    const bool bottomUp = height > 0;
    const qint64 rows = bottomUp ? qint64(height) : -qint64(height);
    if (width <= 0 || width > 32768 || rows <= 0 || rows > 32768)
        return QImage();
    const qint64 stride = (qint64(width) * 3 + 3) / 4 * 4;
    if (qint64(bitsAt) < 14 + qint64(infoSize) || qint64(bitsAt) + stride * rows > size)
        return QImage();

    QImage picture(width, int(rows), QImage::Format_RGB32);
    if (picture.isNull())
        return QImage();
    for (qint64 y = 0; y < rows; ++y) {
        const uchar *in = data + bitsAt + stride * (bottomUp ? rows - 1 - y : y);
        auto *out = reinterpret_cast<QRgb *>(picture.scanLine(int(y)));
        // Blue, green, red read as one little-endian word are already the 0xRRGGBB of a QRgb; the
        // last pixel of a row is read by bytes, since its word could reach past the bitmap's end.
        std::int32_t x = 0;
        for (; x < width - 1; ++x, in += 3) {
            std::uint32_t word;
            std::memcpy(&word, in, sizeof word);
            out[x] = 0xff000000u | (qFromLittleEndian(word) & 0xffffffu);
        }
        out[x] = qRgb(in[2], in[1], in[0]);
    }
    return picture;
}

void CSplashWnd::SetSplashEnabled(bool enabled)
{
    g_enabled = enabled;
}

bool CSplashWnd::IsSplashEnabled()
{
    return g_enabled;
}

CSplashWnd *CSplashWnd::Instance()
{
    return g_splash;
}

void CSplashWnd::SetWizardPoster(std::function<void()> poster)
{
    wizardPoster() = std::move(poster);
}

CSplashWnd::CSplashWnd(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("CSplashWnd"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The picture is kept uncompressed among the resources, so its rows are read where they lie;
    // the general image reader is the fallback for any other kind of bitmap.
    const QString name = QStringLiteral(":/images/180.bmp");
    const QResource resource(name);
    QImage picture;
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
        picture = PictureFromBitmap(resource.data(), resource.size());
    if (picture.isNull())
        picture.load(name);
    m_bitmap = QPixmap::fromImage(std::move(picture));
}

CSplashWnd::~CSplashWnd()
{
    if (g_splash == this)
        g_splash = nullptr;
}

void CSplashWnd::ShowSplash(QWidget *parent)
{
    if (!g_enabled || g_splash)
        return;
    auto *splash = new CSplashWnd(parent);
    if (splash->m_bitmap.isNull()) {
        delete splash;
        return;
    }
    g_splash = splash;
    splash->resize(splash->m_bitmap.size());
    const QRect area = parent ? parent->geometry()
                              : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                                  : QRect(0, 0, 1024, 768));
    splash->move(area.center() - splash->rect().center());
    splash->m_timerId = splash->startTimer(5000);
    splash->show();
    splash->repaint();
}

void CSplashWnd::HideSplash()
{
    if (!g_splash)
        return;
    CSplashWnd *splash = g_splash;
    g_splash = nullptr;
    splash->hide();
    splash->deleteLater();
    if (isWizardShownAtStartup() && wizardPoster())
        wizardPoster()();
}

int CSplashWnd::FilterSplashMessage(QEvent *event)
{
    if (!g_splash)
        return 0;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        HideSplash();
        return 1;
    default:
        return 0;
    }
}

void CSplashWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_bitmap);
}

void CSplashWnd::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timerId)
        HideSplash();
}
