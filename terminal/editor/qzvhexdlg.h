#pragma once
// Dialog 693 "Hex": up to 64 raw bytes edited as hexadecimal text. While it is open a
// process-wide pointer names it, so that the editor frame can end it when the connection goes.

#include <QDialog>
#include <cstdint>
#include <string>

class QPlainTextEdit;

class CQZVHexDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxBytes = 64;

    explicit CQZVHexDlg(QWidget *parent = nullptr);
    ~CQZVHexDlg() override;

    // The open dialog, or null.
    static CQZVHexDlg *Active();
    // Ends the open dialog with result (the editor frame gives up the connection with 3); false
    // when none is open.
    static bool EndActive(int result);

    void SetData(const std::uint8_t *bytes, unsigned n);
    void GetData(std::uint8_t *out, unsigned n) const;

    std::string m_title; // Windows-1252; empty keeps "Hex"

public Q_SLOTS:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnInitDialog();

    QPlainTextEdit *m_edit = nullptr;
    std::uint8_t m_buffer[kMaxBytes] = {};
    int m_length = 0;
    bool m_initialised = false;
};
