#pragma once
// Dialog 440 "JQX - Tip of the Day": one tip at a time from the tips file, the reader's place and
// the "Show Tips on StartUp" choice kept in the user profile.

#include <QDialog>

#include <memory>
#include <string>

class CTipReader;
class QCheckBox;
class QLabel;
class QPushButton;

class CTipDlg : public QDialog
{
    Q_OBJECT

public:
    // suffix: the language suffix of the resources; folder: where tips.txt lies (program folder when empty).
    explicit CTipDlg(const std::string &suffix, const std::string &folder = {}, QWidget *parent = nullptr);
    ~CTipDlg() override;

    QLabel *TipLabel() const { return m_tip; }
    QCheckBox *StartupBox() const { return m_startup; }
    QPushButton *NextButton() const { return m_next; }

public Q_SLOTS:
    void accept() override; // Close: stores the check box
    void OnNextTip();

private:
    std::unique_ptr<CTipReader> m_reader;
    QLabel *m_tip = nullptr;
    QCheckBox *m_startup = nullptr;
    QPushButton *m_next = nullptr;
};
