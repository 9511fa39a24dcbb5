/*
 * Selects a text's entry, adding it if needed; an empty text without an entry gives index -1,
 * which clears the selection.
 */
#include "project/pages/pagecombo.h"

#include "platform/codepage.h"

#include <QComboBox>

void SelectComboText(QComboBox *combo, const std::string &text)
{
    const QString value = plat::fromAnsi(text);
    int index = combo->findText(value, Qt::MatchFixedString);
    if (index < 0 && !value.isEmpty()) {
        combo->addItem(value);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}
