#pragma once
// The "..." button of a value cell whose owner edits the value in its own way.

#include <QPushButton>

class CInplaceTriggerButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CInplaceTriggerButton(QWidget *parent = nullptr);
};
