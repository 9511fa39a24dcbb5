#pragma once
// An IP address entry of four fields (0 to 255) that knows how many of them are filled. Used by
// the property grid, the preferences and the start-up wizard.

#include "platform/wintypes.h"

#include <QWidget>
#include <array>

class QLineEdit;

class CIPAddressCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit CIPAddressCtrl(QWidget *parent = nullptr);

    // The address packed with the first field in the highest byte; returns the number of
    // non-blank fields (blank fields count as 0 in the address).
    int GetAddress(DWORD &address) const;
    int GetAddress(BYTE &field0, BYTE &field1, BYTE &field2, BYTE &field3) const;
    void SetAddress(DWORD address);
    void SetAddress(BYTE field0, BYTE field1, BYTE field2, BYTE field3);
    void ClearAddress();
    BOOL IsBlank() const;
    void SetFieldFocus(int field);
    // "a.b.c.d", blank fields empty.
    QString text() const;
    QLineEdit *field(int index) const { return m_fields[index]; }

Q_SIGNALS:
    void addressChanged();
    // The focus went to a window outside the control.
    void focusLost();
    void returnPressed();
    void escapePressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void onTextEdited(int index);
    int indexOf(QObject *field) const;

    std::array<QLineEdit *, 4> m_fields{};
};
