#pragma once
// Dialog 421 "External Tool": the title, program and parameters of one external tool and its
// three run options; the caller presets the members and reads them back after OK.

#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;

class CToolDlg : public QDialog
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

    int exec() override;
    // Loads the members into the controls (exec does it; tests call it before driving the controls).
    void LoadControls();

public Q_SLOTS:
    void accept() override;
    // "...": picks the program file, relative to the program folder when it lies inside it.
    void OnBrowse();

private:
    void updateReload();

    QLineEdit *m_titleEdit = nullptr;      // 1132
    QLineEdit *m_programEdit = nullptr;    // 1131
    QLineEdit *m_parametersEdit = nullptr; // 1130
    QCheckBox *m_waitBox = nullptr;        // 1118
    QCheckBox *m_releaseBox = nullptr;     // 1135
    QCheckBox *m_reloadBox = nullptr;      // 2001
    QCheckBox *m_languageBox = nullptr;    // 1000
    bool m_loaded = false;
};
