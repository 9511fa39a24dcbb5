#pragma once
// The arrow button at the right end of a value cell that opens the grid's pop-up list.

#include <QToolButton>

class CInplaceCBButton : public QToolButton
{
    Q_OBJECT
public:
    explicit CInplaceCBButton(QWidget *parent = nullptr);
};
