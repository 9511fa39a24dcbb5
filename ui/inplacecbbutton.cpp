/*
 * Sets up a down-arrow tool button that leaves the keyboard focus where it is.
 */
#include "ui/inplacecbbutton.h"

CInplaceCBButton::CInplaceCBButton(QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("1012"));
    setArrowType(Qt::DownArrow);
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(false);
}
