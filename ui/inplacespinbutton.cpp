/*
 * Draws two stacked arrow buttons and steps a number kept as text in a line edit. Each step reads
 * the text through the format, moves the value and writes it back through the same format. m_pos
 * supplies the value when there is no buddy, no format or no usable text.
 */
#include "ui/inplacespinbutton.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <cstdio>

CInplaceSpinButton::CInplaceSpinButton(const char *format, QWidget *parent)
    : QWidget(parent), m_format(format ? format : "")
{
    setObjectName(QStringLiteral("1001"));
    setFocusPolicy(Qt::NoFocus);
}

void CInplaceSpinButton::SetRange32(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
}

void CInplaceSpinButton::GetRange32(int &lower, int &upper) const
{
    lower = m_lower;
    upper = m_upper;
}

void CInplaceSpinButton::Step(int delta)
{
    // The limits may come in either order: a range from 10 to 0 also steps between 0 and 10.
    const int low = qMin(m_lower, m_upper);
    const int high = qMax(m_lower, m_upper);
    if (m_buddy && !m_format.empty()) {
        const std::string text = m_buddy->text().toStdString();
        // The formats carry one conversion of an int ("%d", "%u", "0%o", "$%x", "%u%%").
        int value = 0;
        char extra = 0;
        const int scanned = std::sscanf(text.c_str(), (m_format + "%c").c_str(), &value, &extra);
        // Text that does not parse or lies out of range is ignored: with range 0 to 100, m_pos 7
        // and "500" in the buddy, a step of 1 gives 8.
        if (scanned >= 1 && value >= low && value <= high)
            m_pos = value;
    }
    // Widened, so that a step from the largest int is compared with the limits instead of
    // overflowing.
    const long long next = static_cast<long long>(m_pos) + delta;
    // A step past a limit is dropped, not clamped, and the buddy's text stays untouched.
    if (next < low || next > high)
        return;
    m_pos = int(next);
    if (m_buddy) {
        char buf[64];
        std::snprintf(buf, sizeof buf, m_format.c_str(), m_pos);
        m_buddy->setText(QString::fromLatin1(buf));
        // setText clears the modified flag, so it has to be set afterwards.
        m_buddy->setModified(true);
    }
}

void CInplaceSpinButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect up(0, 0, width(), height() / 2);
    // The lower half takes the odd pixel: height 21 gives 10 above and 11 below.
    const QRect down(0, height() / 2, width(), height() - height() / 2);
    for (int i = 0; i < 2; ++i) {
        QStyleOption option;
        option.initFrom(this);
        option.rect = i == 0 ? up : down;
        style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);
        option.rect.adjust(2, 1, -2, -1);
        style()->drawPrimitive(i == 0 ? QStyle::PE_IndicatorSpinUp : QStyle::PE_IndicatorSpinDown, &option,
                               &painter, this);
    }
}

void CInplaceSpinButton::mousePressEvent(QMouseEvent *event)
{
    // Splits at the same height() / 2 as paintEvent; the two must agree.
    Step(event->position().y() < height() / 2 ? 1 : -1);
    event->accept();
}
