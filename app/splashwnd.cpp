/*
 * Shows a start-up picture, one at a time, and then offers the wizard. ShowSplash does nothing
 * unless the splash was enabled beforehand. A five-second timer or a key or mouse press passed to
 * FilterSplashMessage ends it; both go through HideSplash, which calls the wizard poster if one is
 * set.
 */
#include "app/splashwnd.h"

#include "platform/userprofile.h"
#include "ui/dibsectionlite.h"

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>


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
    // A missing entry reads as 0, so the wizard is offered by default.
    return plat::UserProfile::instance().getInt("Wizard", "StartUp", 0) == 0;
}

} // namespace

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
    // The bitmap reader of the Windows format reads the picture; the general image reader is the
    // fallback for any other kind of bitmap.
    const QString name = QStringLiteral(":/images/180.bmp");
    CDIBSectionLite bitmap;
    QImage picture = bitmap.Load(name) ? bitmap.ToImage() : QImage();
    if (picture.isNull())
        picture.load(name);
    m_bitmap = QPixmap::fromImage(std::move(picture));
}

CSplashWnd::~CSplashWnd()
{
    // A splash discarded for lack of a picture was never registered and must not clear the
    // pointer.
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
    // A 400x300 picture over a 1000x800 parent at (0,0) lands at (499,399) - (199,149) =
    // (300,250).
    splash->move(area.center() - splash->rect().center());
    splash->m_timerId = splash->startTimer(5000);
    splash->show();
    // Paints at once, without waiting for the event loop.
    splash->repaint();
}

void CSplashWnd::HideSplash()
{
    if (!g_splash)
        return;
    CSplashWnd *splash = g_splash;
    // Cleared first, so a repeated call returns early and the wizard is posted once per splash.
    g_splash = nullptr;
    splash->hide();
    // Deletion is deferred because the call may come from this window's own timerEvent.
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
