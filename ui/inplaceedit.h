#pragma once
// The in-place text edit of the property grid (and the module list's label editor). Enter ends
// the edit, Escape ends it reporting no change; the owner sees both as a loss of focus.

#include <QLineEdit>

class CInplaceEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CInplaceEdit(QWidget *parent = nullptr);

Q_SIGNALS:
    // Enter or Escape: the focus is to go back to the parent.
    void focusToParent();
    void focusLost();
    // Up and down arrow keys for a spin button beside the edit.
    void arrowStep(int delta);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};

// The in-place edit (child 1018) of a window, or null.
CInplaceEdit *GetInplaceEdit(QWidget *window);
