#pragma once
// Dialog 411 "Online Update Speed": the period of the online view's refresh in milliseconds,
// optionally kept as the new default.

#include <QDialog>

class QCheckBox;
class QLineEdit;

class COnlineSpeedDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMinPeriod = 100;
    static constexpr int kMaxPeriod = 10000;

    explicit COnlineSpeedDlg(QWidget *parent = nullptr);

    int m_period = 0;             // set before running, read after OK
    bool m_saveAsDefault = false; // check box 1000

public Q_SLOTS:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_edit = nullptr;
    QCheckBox *m_saveBox = nullptr;
    bool m_initialised = false;
};
