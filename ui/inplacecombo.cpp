#include "ui/inplacecombo.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

CInplaceCombo::CInplaceCombo(QWidget *parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("1016"));
    setEditable(false);
    setMaxVisibleItems(8);
    connect(this, &QComboBox::activated, this, &CInplaceCombo::onActivated);
}

void CInplaceCombo::showPopup()
{
    m_indexAtOpen = currentIndex();
    m_popupOpen = true;
    QComboBox::showPopup();
}

void CInplaceCombo::hidePopup()
{
    QComboBox::hidePopup();
    if (!m_popupOpen)
        return;
    m_popupOpen = false;
    // A choice in the list hides the list before it is reported: decide once the event that
    // closed the list has been handled.
    m_pendingCancel = true;
    QTimer::singleShot(0, this, &CInplaceCombo::finishPopup);
}

void CInplaceCombo::finishPopup()
{
    if (!m_pendingCancel)
        return;
    m_pendingCancel = false;
    setCurrentIndex(m_indexAtOpen);
    Q_EMIT selEndCancel();
}

void CInplaceCombo::onActivated()
{
    // Typing while the list is closed only moves the selection; Enter confirms it.
    if (m_inKey)
        return;
    m_pendingCancel = false;
    Q_EMIT selEndOk();
}

void CInplaceCombo::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_F4:
        // The extended user interface: the arrow keys open the list.
        showPopup();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT selEndOk();
        event->accept();
        return;
    case Qt::Key_Escape:
        Q_EMIT selEndCancel();
        event->accept();
        return;
    default:
        m_inKey = true;
        QComboBox::keyPressEvent(event);
        m_inKey = false;
        event->accept();
    }
}

void CInplaceCombo::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason && !m_popupOpen)
        Q_EMIT focusLost();
}
