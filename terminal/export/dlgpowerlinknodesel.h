#pragma once
// "Powerlink node selection": the POWERLINK node number when the terminal cannot be asked.

#include <QDialog>

class QComboBox;

class DlgPowerlinkNodesel : public QDialog
{
    Q_OBJECT

public:
    explicit DlgPowerlinkNodesel(QWidget *parent = nullptr);

    QComboBox *List() const { return m_list; }
    // The index chosen on OK (node number = index + 1).
    int m_selected = 0;

    void accept() override;

private:
    QComboBox *m_list = nullptr;
};
