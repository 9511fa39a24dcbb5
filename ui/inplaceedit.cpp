/*
 * Reports the keys that end or step a line edit as signals. Escape clears the modified flag and
 * Enter leaves it alone, so that flag is what tells the two apart.
 */
#include "ui/inplaceedit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QWheelEvent>

CInplaceEdit::CInplaceEdit(QWidget *parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("1018"));
}

void CInplaceEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        setModified(false);
        Q_EMIT focusToParent();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT focusToParent();
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The text stays as it is here; changing it is left to whoever is connected.
        Q_EMIT arrowStep(event->key() == Qt::Key_Up ? 1 : -1);
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
        // Keys of the edit never reach the dialog's navigation or default button.
        event->accept();
    }
}

void CInplaceEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        Q_EMIT focusLost();
}

void CInplaceEdit::wheelEvent(QWheelEvent *event)
{
    // Swallowed, so that turning the wheel over the edit does not scroll a parent.
    event->accept();
}

// Searches nested children too, by the object name that the constructor sets; the two strings must
// stay equal.
CInplaceEdit *GetInplaceEdit(QWidget *window)
{
    return window ? window->findChild<CInplaceEdit *>(QStringLiteral("1018")) : nullptr;
}
