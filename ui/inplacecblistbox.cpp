/*
 * Turns the ending keys and the loss of focus of a list into signals for its owner.
 */
#include "ui/inplacecblistbox.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QWheelEvent>

CInplaceCBListbox::CInplaceCBListbox(QWidget *parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("2018"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::Box);
}

void CInplaceCBListbox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Cleared before the signal goes out, so a slot that reads the current row finds -1 and
        // not the entry last highlighted.
        clearSelection();
        setCurrentRow(-1, QItemSelectionModel::Clear);
        Q_EMIT focusToParent();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT focusToParent();
        event->accept();
        return;
    default:
        QListWidget::keyPressEvent(event);
        // Accepted even when the list has no use for the key, so that it does not travel on to the
        // parent widget.
        event->accept();
    }
}

void CInplaceCBListbox::focusOutEvent(QFocusEvent *event)
{
    QListWidget::focusOutEvent(event);
    // A pop-up such as a context menu takes the focus only for a while; that does not count as
    // leaving.
    if (event->reason() != Qt::PopupFocusReason)
        Q_EMIT focusLost();
}

void CInplaceCBListbox::wheelEvent(QWheelEvent *event)
{
    event->accept();
}
