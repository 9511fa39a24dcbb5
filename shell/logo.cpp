/*
 * Draws a picture button that floats over the right end of the toolbar row and opens a web
 * address. The frame loads and fits the bitmap first, then calls PlaceInFrame when its toolbar or
 * its size changes. The button's text holds the address, which the status line, the cursor and the
 * click all use.
 */
#include "shell/logo.h"

#include "platform/codepage.h"
#include "platform/userprofile.h"
#include "shell/mainframe.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QUrl>

namespace {
// The maker's site; an installation may name another in the profile.
constexpr const char *kDefaultAddress = "https://www.valtaro.example";
} // namespace

CLogo::CLogo(CMainFrame *frame)
    : QAbstractButton(frame)
    , m_frame(frame)
{
    setObjectName(QStringLiteral("Logo256"));
    setFocusPolicy(Qt::NoFocus);
    setText(plat::fromAnsi(plat::UserProfile::instance().getString("PREFERENCES", "LOGO_URL", kDefaultAddress)));
    setCursor(text().isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void CLogo::LoadLogo(int bitmapId)
{
    m_bitmap = QPixmap(QStringLiteral(":/images/%1.png").arg(bitmapId));
}

void CLogo::FitToBitmap()
{
    resize(m_bitmap.isNull() ? QSize(0, 0) : m_bitmap.size());
}

QSize CLogo::sizeHint() const
{
    return m_bitmap.size();
}

void CLogo::PlaceInFrame(CMainFrame *frame)
{
    QToolBar *bar = frame->GetToolBar();
    if (!bar || m_bitmap.isNull())
        return;
    const int rowTop = bar->geometry().top();
    const int rowHeight = bar->geometry().height();
    // Six pixels from the right edge and centred in the row: a logo 30 high in a row of 40 starts
    // 5 lower. A taller logo starts at the row's top.
    const QPoint place(frame->width() - width() - 6, rowTop + std::max(0, (rowHeight - height()) / 2));
    if (pos() != place)
        move(place);
    // Give way to any toolbar of the top row that reaches the logo.
    bool covered = false;
    for (QToolBar *other : frame->findChildren<QToolBar *>()) {
        if (other->isVisible() && !other->isFloating() && frame->toolBarArea(other) == Qt::TopToolBarArea) {
            QRect used = other->geometry();
            // A toolbar's geometry spans the row; only its buttons count.
            if (QWidget *last = other->childAt(other->width() - 1, other->height() / 2); !last)
                used.setWidth(other->sizeHint().width());
            if (used.intersects(geometry()))
                covered = true;
        }
    }
    setVisible(!covered);
    // The logo is in no layout, so it has to be lifted above sibling widgets.
    raise();
}

void CLogo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_bitmap);
}

void CLogo::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // m_tracking keeps the message from being set twice until leaveEvent clears it.
    if (!m_tracking && m_frame) {
        m_tracking = true;
        m_frame->SetMessageText(text());
    }
}

void CLogo::leaveEvent(QEvent *event)
{
    if (m_frame)
        m_frame->ShowIdleMessage();
    m_tracking = false;
    QAbstractButton::leaveEvent(event);
}

void CLogo::mousePressEvent(QMouseEvent *event)
{
    // An empty address makes the click do nothing.
    if (event->button() == Qt::LeftButton && !text().isEmpty())
        QDesktopServices::openUrl(QUrl(text()));
}
