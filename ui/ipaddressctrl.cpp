/*
 * Makes four line edits behave as one address entry. The fields' texts are the only store of the
 * address: the getters parse them and the setters write them. Key presses and focus changes of a
 * field pass through eventFilter first, which moves between the fields or signals the owner. What
 * the user types then reaches onTextEdited, which tidies the text, moves on when a field is full
 * and reports the change.
 */
#include "ui/ipaddressctrl.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyleOptionFrame>

CIPAddressCtrl::CIPAddressCtrl(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Lets any three digits through, 999 included; onTextEdited brings the value down to 255.
    auto *validator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    for (int i = 0; i < 4; ++i) {
        auto *edit = new QLineEdit(this);
        edit->setFrame(false);
        edit->setAlignment(Qt::AlignCenter);
        edit->setValidator(validator);
        edit->setMaxLength(3);
        edit->installEventFilter(this);
        // textEdited fires for the user's edits only, so the setText calls in SetAddress and
        // onTextEdited do not come back in here.
        connect(edit, &QLineEdit::textEdited, this, [this, i] { onTextEdited(i); });
        m_fields[i] = edit;
    }
    // Focus given to the control as a whole lands in the first field.
    setFocusProxy(m_fields[0]);
}

int CIPAddressCtrl::GetAddress(DWORD &address) const
{
    BYTE f[4];
    const int filled = GetAddress(f[0], f[1], f[2], f[3]);
    // Fields 192, 168, 1 and 2 give 0xC0A80102.
    address = (DWORD(f[0]) << 24) | (DWORD(f[1]) << 16) | (DWORD(f[2]) << 8) | DWORD(f[3]);
    return filled;
}

// The count tells a blank field from a typed 0, which both yield 0: 10, blank, blank, 1 returns 2.
int CIPAddressCtrl::GetAddress(BYTE &field0, BYTE &field1, BYTE &field2, BYTE &field3) const
{
    BYTE *out[4] = {&field0, &field1, &field2, &field3};
    int filled = 0;
    for (int i = 0; i < 4; ++i) {
        const QString t = m_fields[i]->text();
        *out[i] = t.isEmpty() ? 0 : BYTE(qMin(t.toInt(), 255));
        if (!t.isEmpty())
            ++filled;
    }
    return filled;
}

void CIPAddressCtrl::SetAddress(DWORD address)
{
    SetAddress(BYTE(address >> 24), BYTE(address >> 16), BYTE(address >> 8), BYTE(address));
}

void CIPAddressCtrl::SetAddress(BYTE field0, BYTE field1, BYTE field2, BYTE field3)
{
    const BYTE f[4] = {field0, field1, field2, field3};
    for (int i = 0; i < 4; ++i)
        m_fields[i]->setText(QString::number(f[i]));
    // Sent once after all four fields are written, so its listeners do not read a half-set
    // address.
    Q_EMIT addressChanged();
}

void CIPAddressCtrl::ClearAddress()
{
    for (QLineEdit *edit : m_fields)
        edit->clear();
    Q_EMIT addressChanged();
}

BOOL CIPAddressCtrl::IsBlank() const
{
    for (QLineEdit *edit : m_fields)
        if (!edit->text().isEmpty())
            return FALSE;
    return TRUE;
}

// An index outside 0 to 3 means the first field. Selecting the text lets the next digit replace
// it, and is also how eventFilter recognises a field that was just entered.
void CIPAddressCtrl::SetFieldFocus(int field)
{
    if (field < 0 || field > 3)
        field = 0;
    m_fields[field]->setFocus();
    m_fields[field]->selectAll();
}

QString CIPAddressCtrl::text() const
{
    return m_fields[0]->text() + u'.' + m_fields[1]->text() + u'.' + m_fields[2]->text() + u'.'
           + m_fields[3]->text();
}

int CIPAddressCtrl::indexOf(QObject *field) const
{
    for (int i = 0; i < 4; ++i)
        if (m_fields[i] == field)
            return i;
    return -1;
}

void CIPAddressCtrl::onTextEdited(int index)
{
    QLineEdit *edit = m_fields[index];
    // A digit typed behind a field's "0" replaces it: "0" then "1" is 1, not 01 (and three
    // digits later 012, which would move on too early).
    QString text = edit->text();
    // Stops before the last character, so that a zero value keeps one digit: "007" leaves "7" and
    // "000" leaves "0".
    int zeros = 0;
    while (zeros + 1 < text.size() && text[zeros] == u'0')
        ++zeros;
    if (zeros > 0) {
        // Read before setText, which moves the cursor to the end. Cursor 2 in "01" becomes 1 in
        // "1".
        const int cursor = edit->cursorPosition();
        edit->setText(text.mid(zeros));
        edit->setCursorPosition(qMax(0, cursor - zeros));
    }
    // 300 becomes 255; setText leaves the cursor at the end, so the field still counts as full
    // below.
    if (!edit->text().isEmpty() && edit->text().toInt() > 255)
        edit->setText(QStringLiteral("255"));
    // Three digits fill a field; typing goes on in the next one.
    if (edit->text().size() == 3 && edit->cursorPosition() == 3 && index < 3)
        SetFieldFocus(index + 1);
    Q_EMIT addressChanged();
}

// Sees each event before the field does: true withholds it from the field, and falling through to
// QWidget lets the field handle it.
bool CIPAddressCtrl::eventFilter(QObject *watched, QEvent *event)
{
    const int index = indexOf(watched);
    if (index < 0)
        return QWidget::eventFilter(watched, event);
    QLineEdit *edit = m_fields[index];
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Period:
        case Qt::Key_Space:
            // A dot right after moving on (the field still wholly selected) is the one typed
            // out of habit: it does not skip the field.
            if (index < 3 && !edit->text().isEmpty() && edit->selectedText() != edit->text())
                SetFieldFocus(index + 1);
            // Withheld even when the focus stays, since neither key can be part of a field.
            return true;
        case Qt::Key_Backspace:
            // At the start of a field Backspace only moves to the end of the previous one; the
            // next press deletes there. With a selection the field handles the key itself.
            if (edit->cursorPosition() == 0 && !edit->hasSelectedText() && index > 0) {
                m_fields[index - 1]->setFocus();
                m_fields[index - 1]->end(false);
                return true;
            }
            break;
        case Qt::Key_Left:
            if (edit->cursorPosition() == 0 && index > 0) {
                m_fields[index - 1]->setFocus();
                m_fields[index - 1]->end(false);
                return true;
            }
            break;
        case Qt::Key_Right:
            // In a blank field the start and the end coincide, so either arrow key leaves it at
            // once.
            if (edit->cursorPosition() == edit->text().size() && index < 3) {
                m_fields[index + 1]->setFocus();
                m_fields[index + 1]->home(false);
                return true;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Q_EMIT returnPressed();
            return true;
        case Qt::Key_Escape:
            Q_EMIT escapePressed();
            return true;
        default:
            break;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Qt has already recorded the new focus widget when FocusOut arrives, so moves between the
        // four fields can be told from leaving the control. No focus widget at all counts as
        // leaving.
        QWidget *next = QApplication::focusWidget();
        if (!next || (next != this && !isAncestorOf(next)))
            Q_EMIT focusLost();
    }
    return QWidget::eventFilter(watched, event);
}

void CIPAddressCtrl::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    SetFieldFocus(0);
}

void CIPAddressCtrl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    // The fields have no frames of their own; this one background and frame make them look like a
    // single edit.
    painter.fillRect(rect(), palette().base());
    style()->drawPrimitive(QStyle::PE_FrameLineEdit, &frame, &painter, this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Text : QPalette::PlaceholderText));
    for (int i = 0; i < 3; ++i) {
        const QRect f = m_fields[i]->geometry();
        // QRect::right() is the last column inside, hence the 1: a field ending at 30 and the next
        // starting at 35 leave a gap from 31, 4 wide.
        const QRect dot(f.right() + 1, f.top(), m_fields[i + 1]->geometry().left() - f.right() - 1, f.height());
        painter.drawText(dot, Qt::AlignCenter, QStringLiteral("."));
    }
}

void CIPAddressCtrl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int frame = 2;
    const int dotWidth = qMax(4, fontMetrics().horizontalAdvance(u'.') + 2);
    const int inner = width() - 2 * frame - 3 * dotWidth;
    int x = frame;
    for (int i = 0; i < 4; ++i) {
        // Differences of rounded running totals share out every pixel: inner 102 gives widths 25,
        // 26, 25 and 26.
        const int w = (inner * (i + 1)) / 4 - (inner * i) / 4;
        // In a control too small for its frame and dots the sizes would be zero or negative, so
        // they are held at 1.
        m_fields[i]->setGeometry(x, frame, qMax(w, 1), qMax(height() - 2 * frame, 1));
        x += w + dotWidth;
    }
}
