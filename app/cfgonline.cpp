/*
 * Builds six check boxes and copies them to and from the page's flags; texts, ids, boxes and
 * members are parallel arrays, so an index must mean the same option in each.
 */
#include "app/cfgonline.h"

#include <QCheckBox>
#include <QVBoxLayout>

CCfgOnline::CCfgOnline()
    : CPropertyPage(679, QStringLiteral("Online Display"))
{
}

void CCfgOnline::OnInitDialog()
{
    static const char *const texts[] = {"32 Bit Flagwords", "64 Bit Flagwords", "Floats ", "Valtaro Feldbus", "Strings",
                                        "Save in Project"};
    static const int ids[] = {2043, 2044, 2045, 2046, 2047, 1021};
    auto *layout = new QVBoxLayout(this);
    for (int i = 0; i < 6; ++i) {
        m_boxes[i] = new QCheckBox(QString::fromLatin1(texts[i]), this);
        m_boxes[i]->setObjectName(QString::number(ids[i]));
        layout->addWidget(m_boxes[i]);
    }
    // The hidden boxes still take part in the exchange, so m_bits64 and m_floats are saved with
    // the values they were loaded with.
    m_boxes[1]->hide();
    m_boxes[2]->hide();
    m_boxes[5]->setEnabled(m_projectOpen);
}

bool CCfgOnline::DoDataExchange(bool save)
{
    bool *members[] = {&m_bits32, &m_bits64, &m_floats, &m_fieldbus, &m_strings, &m_saveInProject};
    for (int i = 0; i < 6; ++i) {
        if (save)
            *members[i] = m_boxes[i]->isChecked();
        else
            m_boxes[i]->setChecked(*members[i]);
    }
    return true;
}
