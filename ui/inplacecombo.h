#pragma once
// The in-place drop-down list of the property grid. The arrow keys open the list; a choice
// (Enter, or a click in the list) ends it with selEndOk, Escape with selEndCancel.

#include <QComboBox>

class CInplaceCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit CInplaceCombo(QWidget *parent = nullptr);

    void showPopup() override;
    void hidePopup() override;

Q_SIGNALS:
    void selEndOk();
    void selEndCancel();
    void focusLost();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void onActivated();
    void finishPopup();

    int m_indexAtOpen = -1;
    bool m_popupOpen = false;
    bool m_pendingCancel = false;
    bool m_inKey = false;
};
