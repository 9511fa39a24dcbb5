#pragma once
// The terminal's system diagnosis: a big symbol (fine or fault), eight lamps for the fault source
// and the fault type, and the current error as a line of text.

#include "terminal/online/pages/qzvpropertysheet.h"

#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class CQZVTestPage : public CQZVPropertyPage
{
    Q_OBJECT
public:
    explicit CQZVTestPage(QWidget *parent = nullptr);

    bool HandlesRefresh() const override { return true; }
    void OnRefresh() override;
    void OnTrace();

    // The lamp of a bit of the fault byte: its picture (0 red, 10 yellow, 12 grey) and whether it
    // is lit.
    static int LampImage(int bit, std::uint8_t faultBits);
    // The error line of a diagnosis block (errorText: the known text of its error number).
    static std::string ErrorLine(const std::uint8_t block[8], const std::string &errorText);

    const std::uint8_t *Block() const { return m_block; }
    QLineEdit *ErrorEdit() const { return m_error; }

protected:
    void OnInitDialog() override;
    void OnAfterInit() override;

private:
    void showBlock();

    QLineEdit *m_error = nullptr;
    QLabel *m_symbol = nullptr;
    QPushButton *m_trace = nullptr;
    QWidget *m_lamps[8] = {};
    std::uint8_t m_block[8] = {};
};
