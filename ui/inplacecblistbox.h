#pragma once
// The pop-up list under a value cell opened by the arrow button. Enter ends the choice, Escape
// cancels it (no entry selected).

#include <QListWidget>

class CInplaceCBListbox : public QListWidget
{
    Q_OBJECT
public:
    explicit CInplaceCBListbox(QWidget *parent = nullptr);

Q_SIGNALS:
    void focusToParent();
    void focusLost();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};
