#pragma once
// Preferences, Online Display (dialog 679): filled by the Preferences command but not part of the
// sheet in the terminal tool, so the user never sees it and nothing is read back.

#include "ui/propertypage.h"

class QCheckBox;

class CCfgOnline : public CPropertyPage
{
    Q_OBJECT
public:
    CCfgOnline();

    bool m_bits32 = false;
    bool m_bits64 = false;
    bool m_floats = false;
    bool m_fieldbus = true;
    bool m_strings = true;
    bool m_saveInProject = false;
    bool m_projectOpen = false;

protected:
    void OnInitDialog() override;
    bool DoDataExchange(bool save) override;

private:
    QCheckBox *m_boxes[6] = {};
};
