#pragma once
// The in-place three-state check box: unchecked, checked, indeterminate, in that order.

#include <QCheckBox>

class CInplaceCheckbox : public QCheckBox
{
    Q_OBJECT
public:
    explicit CInplaceCheckbox(QWidget *parent = nullptr);

    // 0 unchecked, 1 checked, 2 indeterminate.
    int GetCheck() const;
    void SetCheck(int check);

Q_SIGNALS:
    void focusToParent();

protected:
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent *event) override;
};
