#pragma once
// Dialog 421 "External Tool": the title, program and parameters of one external tool and its
// three run options; the caller presets the members and reads them back after OK.

#include "project/dialogs/initdialog.h"

#include <string>

class QCheckBox;
class QLineEdit;

class CToolDlg : public CInitDialog
{
    Q_OBJECT
public:
    explicit CToolDlg(QWidget *parent = nullptr);

    std::string m_title;
    std::string m_program;
    std::string m_parameters;
    bool m_wait = false;
    bool m_releaseComPorts = false;
    bool m_reloadProject = false;
    bool m_currentLanguageOnly = false;

    // The fields fit the record: title and parameters 255 characters, program 259.
    static constexpr int TITLE_LIMIT = 255;
    static constexpr int PROGRAM_LIMIT = 259;
    static constexpr int PARAMETERS_LIMIT = 255;

    // Loads the members into the controls now (the first exec or show does it otherwise).
    void LoadControls() { InitDialogOnce(); }

public Q_SLOTS:
    void accept() override;
    // "...": picks the program file, relative to the program folder when it lies inside it.
    void OnBrowse();

protected:
    void OnInitDialog() override;

private:
    void updateReload();

    QLineEdit *m_titleEdit = nullptr;      // 1132
    QLineEdit *m_programEdit = nullptr;    // 1131
    QLineEdit *m_parametersEdit = nullptr; // 1130
    QCheckBox *m_waitBox = nullptr;        // 1118
    QCheckBox *m_releaseBox = nullptr;     // 1135
    QCheckBox *m_reloadBox = nullptr;      // 2001
    QCheckBox *m_languageBox = nullptr;    // 1000
};
