#pragma once
// The spin button beside an in-place number edit. Its format (printf and scanf style, one
// integer) says how the buddy's text reads and is written when the arrows step it.

#include <QWidget>
#include <string>

class QLineEdit;

class CInplaceSpinButton : public QWidget
{
    Q_OBJECT
public:
    explicit CInplaceSpinButton(const char *format, QWidget *parent = nullptr);

    void SetBuddy(QLineEdit *buddy) { m_buddy = buddy; }
    QLineEdit *GetBuddy() const { return m_buddy; }
    void SetRange32(int lower, int upper);
    void GetRange32(int &lower, int &upper) const;
    void SetPos(int pos) { m_pos = pos; }
    int GetPos() const { return m_pos; }
    const std::string &format() const { return m_format; }

    // One arrow step: the buddy's text, when it is a number in range, moves by delta.
    void Step(int delta);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::string m_format;
    QLineEdit *m_buddy = nullptr;
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
};
