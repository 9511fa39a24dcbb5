#pragma once
// Drop-down lists of the pages exchange their value as the text of the entry.

#include <string>

class QComboBox;

// Selects the entry whose text equals text without regard to case; a text that no entry has is
// added, so that a stored value is shown as it is.
void SelectComboText(QComboBox *combo, const std::string &text);
